#include "platform/desktop/Clipboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QUrl>
#include <algorithm>
#include <utility>

#include "platform/async/UnhandledException.h"
#include "platform/desktop/QtBridge.h"
#include "platform/qt/QtText.h"

namespace plat::desktop {
namespace {

using qt::FromQString;
using qt::ToQString;

QClipboard& SystemClipboard(const char16_t* what)
{
    QGuiApplication& app = detail::RequireGuiThread(what);
    return *app.clipboard();
}

const QMimeData* Content(const char16_t* what)
{
    return SystemClipboard(what).mimeData(QClipboard::Clipboard);
}

bool IsPng(const QByteArray& bytes)
{
    static const char signature[] = "\x89PNG\r\n\x1a\n";
    return bytes.size() > 8 && std::equal(signature, signature + 8, bytes.constData());
}

// Other programs may offer PNG bytes without Qt's image format.
bool HasImage(const QMimeData* content)
{
    return content && (content->hasImage() || content->hasFormat(QStringLiteral("image/png")));
}

std::vector<std::u16string> LocalPaths(const QMimeData* content)
{
    std::vector<std::u16string> paths;
    if (!content || !content->hasUrls()) return paths;
    for (const QUrl& url : content->urls())
        if (url.isLocalFile() && !url.toLocalFile().isEmpty()) paths.push_back(FromQString(url.toLocalFile()));
    return paths;
}

// Handlers of ContentChanged; UI thread only, so no lock.
struct ChangeHandlers {
    std::vector<std::pair<EventToken, std::function<void()>>> list;
    std::int64_t lastToken = 0;
    bool connected = false;

    void Raise()
    {
        auto copy = list;  // a handler may add or remove handlers
        for (auto& entry : copy) InvokeReporting(entry.second);
    }
};

ChangeHandlers& Handlers()
{
    static ChangeHandlers handlers;
    return handlers;
}

}  // namespace

void Clipboard::SetText(const std::u16string& text)
{
    SystemClipboard(u"Clipboard.SetText").setText(ToQString(text), QClipboard::Clipboard);
}

std::optional<std::u16string> Clipboard::GetText()
{
    const QMimeData* content = Content(u"Clipboard.GetText");
    if (!content || !content->hasText()) return std::nullopt;
    return FromQString(content->text());
}

bool Clipboard::HasBitmap()
{
    return HasImage(Content(u"Clipboard.HasBitmap"));
}

std::vector<std::uint8_t> Clipboard::GetBitmapPng()
{
    const QMimeData* content = Content(u"Clipboard.GetBitmapPng");
    if (!HasImage(content)) return {};

    // PNG offered as such is passed on unchanged; anything else is re-encoded.
    QByteArray png;
    if (content->hasFormat(QStringLiteral("image/png"))) png = content->data(QStringLiteral("image/png"));
    if (!IsPng(png)) {
        png.clear();
        const QImage image = qvariant_cast<QImage>(content->imageData());
        if (image.isNull()) return {};
        // Fast, light compression: this runs on the UI thread, and uploads
        // re-encode the image anyway.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG", 90)) return {};
    }
    return std::vector<std::uint8_t>(png.begin(), png.end());
}

bool Clipboard::HasFiles()
{
    return !LocalPaths(Content(u"Clipboard.HasFiles")).empty();
}

std::vector<std::u16string> Clipboard::GetFiles()
{
    return LocalPaths(Content(u"Clipboard.GetFiles"));
}

EventToken Clipboard::ContentChanged(std::function<void()> handler)
{
    QClipboard& clipboard = SystemClipboard(u"Clipboard.ContentChanged");
    ChangeHandlers& handlers = Handlers();
    if (!handlers.connected) {
        QObject::connect(&clipboard, &QClipboard::dataChanged, &clipboard, [] { Handlers().Raise(); });
        handlers.connected = true;
    }
    EventToken token{++handlers.lastToken};
    handlers.list.emplace_back(token, std::move(handler));
    return token;
}

void Clipboard::ContentChanged(EventToken token)
{
    detail::RequireGuiThread(u"Clipboard.ContentChanged");
    std::erase_if(Handlers().list, [&](const auto& entry) { return entry.first == token; });
}

}  // namespace plat::desktop
