#include "platform/desktop/ColorScheme.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QThread>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "DesktopTestSupport.h"

namespace plat::desktop {
namespace {

using testing_support::ScopedEnv;
using testing_support::TempFolder;

// A session without a portal whose PATH holds only a scripted `gsettings`
// (or none), so each fallback can be steered.
class ColorSchemeFallbackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing_support::EnsureGuiApp();
        SystemColorScheme::SetOverrideForTesting(std::nullopt);
        // The fake portal and gsettings answer whenever a busy machine lets them.
        SystemColorScheme::SetTimeLimitForTesting(kAnswerLimit);
    }
    void TearDown() override { SystemColorScheme::SetTimeLimitForTesting(std::nullopt); }

    static constexpr std::chrono::seconds kAnswerLimit{30};

    // `script` is the body run for `gsettings get org.gnome.desktop.interface color-scheme`.
    void FakeGsettings(const std::string& script)
    {
        const auto path = m_bin.Path() / "gsettings";
        std::ofstream(path) << "#!/bin/sh\n"
                               "[ \"$1 $2 $3\" = \"get org.gnome.desktop.interface color-scheme\" ] || exit 2\n"
                            << script << "\n";
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }

    TempFolder m_bin;
    ScopedEnv m_bus{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/veltra-test-bus"};
    ScopedEnv m_path{"PATH", m_bin.Path().string()};
};

TEST_F(ColorSchemeFallbackTest, GtkThemeThenGsettings)
{
    struct Case {
        const char* name;
        std::optional<std::string> gtkTheme;
        std::optional<std::string> gsettings;  // script body; nullopt: not installed
        ColorScheme expected;
        bool cutOff = false;  // read with the short limit, which ends it
    };
    const Case cases[] = {
        {"gsettings dark", std::nullopt, "echo \"'prefer-dark'\"", ColorScheme::Dark},
        {"gsettings light", std::nullopt, "echo \"'prefer-light'\"", ColorScheme::Light},
        {"gsettings default", std::nullopt, "echo \"'default'\"", ColorScheme::Unknown},
        {"gsettings fails", std::nullopt, "echo \"'prefer-dark'\"; exit 1", ColorScheme::Unknown},
        {"gsettings hangs", std::nullopt, "exec /bin/sleep 30", ColorScheme::Unknown, true},
        {"no gsettings", std::nullopt, std::nullopt, ColorScheme::Unknown},
        {"GTK_THEME dark wins", "Adwaita:dark", "echo \"'prefer-light'\"", ColorScheme::Dark},
        {"GTK_THEME without variant", "Adwaita", "echo \"'prefer-dark'\"", ColorScheme::Dark},
        {"GTK_THEME light variant", "Adwaita:light", std::nullopt, ColorScheme::Unknown},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(m_bin.Path() / "gsettings");
        if (c.gsettings) FakeGsettings(*c.gsettings);
        ScopedEnv gtk("GTK_THEME", c.gtkTheme);
        SystemColorScheme::SetTimeLimitForTesting(c.cutOff ? std::nullopt : std::optional(kAnswerLimit));
        EXPECT_EQ(SystemColorScheme::Refresh(), c.expected) << c.name;
        EXPECT_EQ(SystemColorScheme::Current(), c.expected) << c.name;
    }
}

TEST_F(ColorSchemeFallbackTest, AnswerIsCachedUntilRefresh)
{
    FakeGsettings("echo \"'prefer-dark'\"");
    ASSERT_EQ(SystemColorScheme::Refresh(), ColorScheme::Dark);
    FakeGsettings("echo \"'prefer-light'\"");
    EXPECT_EQ(SystemColorScheme::Current(), ColorScheme::Dark);
    EXPECT_EQ(SystemColorScheme::Refresh(), ColorScheme::Light);
}

TEST_F(ColorSchemeFallbackTest, OverrideWinsUntilRemoved)
{
    FakeGsettings("echo \"'prefer-dark'\"");
    SystemColorScheme::SetOverrideForTesting(ColorScheme::Light);
    EXPECT_EQ(SystemColorScheme::Current(), ColorScheme::Light);
    EXPECT_EQ(SystemColorScheme::Refresh(), ColorScheme::Light);
    SystemColorScheme::SetOverrideForTesting(std::nullopt);
    EXPECT_EQ(SystemColorScheme::Current(), ColorScheme::Dark);
}

// BeginRead asks on its own thread, and the next Current takes that answer
// instead of asking again: the scripted gsettings answers only once the caller
// has gone on (a read on the caller's thread would time out first), and
// counts how often it was started.
TEST_F(ColorSchemeFallbackTest, BeginReadAnswersWhileTheCallerGoesOn)
{
    const auto gate = m_bin.Path() / "gate";
    const auto runs = m_bin.Path() / "runs";
    FakeGsettings("echo run >> '" + runs.string() +
                  "'\n"
                  "while [ ! -e '" +
                  gate.string() +
                  "' ]; do sleep 0.01; done\n"
                  "echo \"'prefer-dark'\"");
    SystemColorScheme::BeginRead();
    SystemColorScheme::BeginRead();  // already being read: no second read
    // The worker has started gsettings before anything is asked of it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!std::filesystem::exists(runs) && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    ASSERT_TRUE(std::filesystem::exists(runs));
    std::ofstream(gate) << "go";
    EXPECT_EQ(SystemColorScheme::Current(), ColorScheme::Dark);
    EXPECT_EQ(SystemColorScheme::Current(), ColorScheme::Dark);
    std::ifstream in(runs);
    const std::string counted((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(counted, "run\n");
}

// A settings portal on a private bus, answering Read as the real one does. It
// lives on its own thread: the reader blocks the test's thread while it asks.
class FakePortal : public QDBusVirtualObject {
public:
    std::atomic<int> scheme = -1;  // -1: answers with an error

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.interface() != QStringLiteral("org.freedesktop.portal.Settings") ||
            message.member() != QStringLiteral("Read"))
            return false;
        if (message.arguments() !=
                QVariantList{QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme")} ||
            scheme < 0) {
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                                     QStringLiteral("Requested setting not found")));
            return true;
        }
        const QVariant inner = QVariant::fromValue(QDBusVariant(QVariant::fromValue(static_cast<uint>(scheme.load()))));
        connection.send(message.createReply(QVariant::fromValue(QDBusVariant(inner))));
        return true;
    }
    QString introspect(const QString&) const override { return {}; }
};

class ColorSchemePortalTest : public ColorSchemeFallbackTest {
protected:
    void SetUp() override
    {
        ColorSchemeFallbackTest::SetUp();
        m_daemon.start(QStringLiteral("/usr/bin/dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        if (!m_daemon.waitForStarted(5000) || !m_daemon.waitForReadyRead(5000)) GTEST_SKIP() << "no dbus-daemon";
        const QString address = QString::fromUtf8(m_daemon.readLine().trimmed());
        m_portalBus = std::make_unique<ScopedEnv>("DBUS_SESSION_BUS_ADDRESS", address.toStdString());

        QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("fake-portal"));
        ASSERT_TRUE(bus.isConnected());
        m_portalThread.start();
        m_portal->moveToThread(&m_portalThread);
        ASSERT_TRUE(bus.registerVirtualObject(QStringLiteral("/org/freedesktop/portal/desktop"), m_portal.get()));
        ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    }
    void TearDown() override
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-portal"));
        m_portalThread.quit();
        m_portalThread.wait();
        m_portalBus.reset();
        m_daemon.kill();
        m_daemon.waitForFinished(5000);
        ColorSchemeFallbackTest::TearDown();
    }

    QProcess m_daemon;
    std::unique_ptr<ScopedEnv> m_portalBus;
    QThread m_portalThread;
    std::unique_ptr<FakePortal> m_portal = std::make_unique<FakePortal>();
};

TEST_F(ColorSchemePortalTest, PortalAnswerComesFirst)
{
    struct Case {
        std::optional<uint> portal;
        std::optional<std::string> gtkTheme;
        ColorScheme expected;
    };
    FakeGsettings("echo \"'prefer-dark'\"");
    const Case cases[] = {
        {1, std::nullopt, ColorScheme::Dark},
        {2, "Adwaita:dark", ColorScheme::Light},  // the portal outranks GTK_THEME
        {0, std::nullopt, ColorScheme::Unknown},  // no preference: gsettings is not asked
        {0, "Adwaita:dark", ColorScheme::Dark},  // ... but GTK_THEME still counts
        {7, std::nullopt, ColorScheme::Unknown},  // a value from a newer portal
        {std::nullopt, std::nullopt, ColorScheme::Dark},  // portal error: gsettings decides
    };
    for (const Case& c : cases) {
        m_portal->scheme = c.portal ? static_cast<int>(*c.portal) : -1;
        ScopedEnv gtk("GTK_THEME", c.gtkTheme);
        EXPECT_EQ(SystemColorScheme::Refresh(), c.expected) << "portal " << c.portal.value_or(99);
    }

    // The same bus read from BeginRead's worker thread.
    FakeGsettings("echo \"'prefer-light'\"");
    m_portal->scheme = 1;
    SystemColorScheme::SetOverrideForTesting(std::nullopt);
    SystemColorScheme::BeginRead();
    EXPECT_EQ(SystemColorScheme::Current(), ColorScheme::Dark);
}

}  // namespace
}  // namespace plat::desktop
