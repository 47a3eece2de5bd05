#include "platform/desktop/ColorScheme.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QStandardPaths>
#include <atomic>
#include <mutex>

#include "platform/core/detail/SessionBus.h"

namespace plat::desktop {
namespace {

constexpr int kPortalTimeoutMs = 100;
constexpr int kGsettingsTimeoutMs = 300;

std::mutex g_mutex;
std::optional<ColorScheme> g_cached;
std::optional<ColorScheme> g_override;

// Step 1: nullopt when the portal did not answer; Unknown for "no preference".
std::optional<ColorScheme> ReadPortal()
{
    // QtDBus needs the application object for its connection thread.
    if (!QCoreApplication::instance()) return std::nullopt;
    const QString address = QString::fromStdString(plat::detail::SessionBusAddress());
    if (address.isEmpty()) return std::nullopt;

    static std::atomic<int> serial{0};
    const QString name = QStringLiteral("veltra-color-scheme-%1").arg(++serial);
    std::optional<ColorScheme> result;
    {
        QDBusConnection bus = QDBusConnection::connectToBus(address, name);
        if (bus.isConnected()) {
            QDBusMessage call = QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
                QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
            call << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
            call.setAutoStartService(false);  // starting a portal would take far longer than a read
            const QDBusMessage reply = bus.call(call, QDBus::Block, kPortalTimeoutMs);
            if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
                // Read wraps the value in a variant, some portals in two.
                QVariant value = reply.arguments().constFirst();
                while (value.canConvert<QDBusVariant>()) value = qvariant_cast<QDBusVariant>(value).variant();
                bool ok = false;
                const uint scheme = value.toUInt(&ok);
                if (ok) result = scheme == 1 ? ColorScheme::Dark : scheme == 2 ? ColorScheme::Light : ColorScheme::Unknown;
            }
        }
    }
    QDBusConnection::disconnectFromBus(name);
    return result;
}

// Step 2: GTK_THEME is "name" or "name:variant".
std::optional<ColorScheme> ReadGtkTheme()
{
    if (QString::fromUtf8(qgetenv("GTK_THEME")).endsWith(QStringLiteral(":dark"), Qt::CaseInsensitive))
        return ColorScheme::Dark;
    return std::nullopt;
}

// Step 3: gsettings prints the enum value quoted, e.g. 'prefer-dark'.
std::optional<ColorScheme> ReadGsettings()
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    if (program.isEmpty()) return std::nullopt;
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.interface"),
                            QStringLiteral("color-scheme")});
    if (!process.waitForFinished(kGsettingsTimeoutMs)) {
        process.kill();
        process.waitForFinished(kGsettingsTimeoutMs);
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) return std::nullopt;
    const QByteArray value = process.readAllStandardOutput().trimmed();
    if (value == "'prefer-dark'") return ColorScheme::Dark;
    if (value == "'prefer-light'") return ColorScheme::Light;
    return std::nullopt;
}

ColorScheme ReadPreference()
{
    const std::optional<ColorScheme> portal = ReadPortal();
    if (portal && *portal != ColorScheme::Unknown) return *portal;
    if (auto gtk = ReadGtkTheme()) return *gtk;
    // A portal that answered "no preference" speaks for the desktop's own setting.
    if (!portal)
        if (auto gnome = ReadGsettings()) return *gnome;
    return ColorScheme::Unknown;
}

}  // namespace

ColorScheme SystemColorScheme::Current()
{
    std::lock_guard lock(g_mutex);
    if (g_override) return *g_override;
    if (!g_cached) g_cached = ReadPreference();
    return *g_cached;
}

ColorScheme SystemColorScheme::Refresh()
{
    std::lock_guard lock(g_mutex);
    if (g_override) return *g_override;
    g_cached = ReadPreference();
    return *g_cached;
}

void SystemColorScheme::SetOverrideForTesting(std::optional<ColorScheme> scheme)
{
    std::lock_guard lock(g_mutex);
    g_override = scheme;
    if (!scheme) g_cached.reset();
}

}  // namespace plat::desktop
