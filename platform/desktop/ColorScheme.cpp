#include "platform/desktop/ColorScheme.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QStandardPaths>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

#include "platform/core/detail/SessionBus.h"

namespace plat::desktop {
namespace {

constexpr int kPortalTimeoutMs = 100;
constexpr int kGsettingsTimeoutMs = 300;
std::atomic<int> g_timeLimitMsForTesting{0};  // 0: the limits above

int TimeLimitMs(int ms)
{
    const int forTesting = g_timeLimitMsForTesting.load();
    return forTesting > 0 ? forTesting : ms;
}

std::mutex g_mutex;
std::optional<ColorScheme> g_cached;
std::optional<ColorScheme> g_override;
std::shared_future<ColorScheme> g_reading;  // BeginRead's answer until Current takes it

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
            const QDBusMessage reply = bus.call(call, QDBus::Block, TimeLimitMs(kPortalTimeoutMs));
            if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
                // Read wraps the value in a variant, some portals in two.
                QVariant value = reply.arguments().constFirst();
                while (value.canConvert<QDBusVariant>()) value = qvariant_cast<QDBusVariant>(value).variant();
                bool ok = false;
                const uint scheme = value.toUInt(&ok);
                if (ok)
                    result = scheme == 1 ? ColorScheme::Dark : scheme == 2 ? ColorScheme::Light : ColorScheme::Unknown;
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

// The standard output of a program, or nullopt when it cannot be started,
// fails or outlives the time limit (it is killed then). Spawned without
// copying this process's memory, and usable off the GUI thread (a QProcess
// there has no event loop to watch its pipes).
std::optional<std::string> RunBounded(const std::string& program, const std::vector<std::string>& args, int timeoutMs)
{
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        return std::nullopt;
    }

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    auto msLeft = [&] {
        return static_cast<int>(std::max<long long>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count()));
    };
    std::string text;
    bool ended = false;  // the program closed its output
    for (pollfd p{out[0], POLLIN, 0}; !ended && ::poll(&p, 1, msLeft()) > 0;) {
        char buffer[256];
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n > 0) text.append(buffer, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR) ended = true;
    }
    ::close(out[0]);
    int status = 0;
    pid_t reaped = 0;
    while (ended && (reaped = ::waitpid(pid, &status, WNOHANG)) == 0 && msLeft() > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (reaped != pid) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return std::nullopt;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return text;
}

// Step 3: gsettings prints the enum value quoted, e.g. 'prefer-dark'.
std::optional<ColorScheme> ReadGsettings()
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    if (program.isEmpty()) return std::nullopt;
    const std::optional<std::string> out =
        RunBounded(program.toStdString(), {"get", "org.gnome.desktop.interface", "color-scheme"},
                   TimeLimitMs(kGsettingsTimeoutMs));
    if (!out) return std::nullopt;
    const QByteArray value = QByteArray::fromStdString(*out).trimmed();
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
    std::shared_future<ColorScheme> reading;
    {
        std::lock_guard lock(g_mutex);
        if (g_override) return *g_override;
        if (g_cached) return *g_cached;
        reading = g_reading;
    }
    // Waited for outside the lock: BeginRead's worker never takes it.
    const ColorScheme answer = reading.valid() ? reading.get() : ReadPreference();
    std::lock_guard lock(g_mutex);
    if (g_override) return *g_override;
    if (!g_cached) g_cached = answer;
    g_reading = {};
    return *g_cached;
}

void SystemColorScheme::BeginRead()
{
    std::lock_guard lock(g_mutex);
    if (g_override || g_cached || g_reading.valid()) return;
    g_reading = std::async(std::launch::async, &ReadPreference).share();
}

ColorScheme SystemColorScheme::Refresh()
{
    std::lock_guard lock(g_mutex);
    if (g_override) return *g_override;
    g_cached = ReadPreference();
    return *g_cached;
}

void SystemColorScheme::SetTimeLimitForTesting(std::optional<std::chrono::milliseconds> limit)
{
    g_timeLimitMsForTesting = limit ? static_cast<int>(limit->count()) : 0;
}

void SystemColorScheme::SetOverrideForTesting(std::optional<ColorScheme> scheme)
{
    std::lock_guard lock(g_mutex);
    g_override = scheme;
    if (!scheme) {
        g_cached.reset();
        g_reading = {};
    }
}

}  // namespace plat::desktop
