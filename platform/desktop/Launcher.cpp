#include "platform/desktop/Launcher.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <mutex>

#include "platform/core/Uri.h"
#include "platform/desktop/QtBridge.h"
#include "platform/qt/QtText.h"

namespace plat::desktop {
namespace {

using qt::ToQString;

std::mutex g_sinkMutex;
Launcher::Sink g_sink;

// Returns true when a sink took the request, with its answer in `accepted`.
bool SendToSink(LaunchKind kind, const std::u16string& target, bool& accepted)
{
    Launcher::Sink sink;
    {
        std::lock_guard lock(g_sinkMutex);
        sink = g_sink;
    }
    if (!sink) return false;
    accepted = sink(kind, target);
    return true;
}

bool OpenWithDesktop(const QUrl& url)
{
    // Qt's platform services pick the session's opener (the portal in a
    // sandbox, xdg-open otherwise) and start it with an argument list. Some
    // platform plugins (offscreen) have none: start xdg-open ourselves.
    if (detail::GuiAppOnThisThread() && QDesktopServices::openUrl(url)) return true;
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) return false;
    return QProcess::startDetached(opener, {url.toString(QUrl::FullyEncoded)});
}

}  // namespace

bool Launcher::LaunchUri(const Uri& uri)
{
    const QUrl url(ToQString(uri.AbsoluteUri()), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty()) return false;
    bool accepted = false;
    if (SendToSink(LaunchKind::Uri, uri.AbsoluteUri(), accepted)) return accepted;
    return OpenWithDesktop(url);
}

bool Launcher::LaunchFile(const std::u16string& path)
{
    if (path.empty() || path.front() != u'/' || path.find(u'\0') != std::u16string::npos) return false;
    const QString local = ToQString(path);
    if (!QFileInfo::exists(local)) return false;
    bool accepted = false;
    if (SendToSink(LaunchKind::File, path, accepted)) return accepted;
    return OpenWithDesktop(QUrl::fromLocalFile(local));
}

void Launcher::SetSinkForTesting(Sink sink)
{
    std::lock_guard lock(g_sinkMutex);
    g_sink = std::move(sink);
}

}  // namespace plat::desktop
