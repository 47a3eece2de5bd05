// The user key kept by the desktop's Secret Service: a fake service on a
// private bus, and sessions whose bus has none.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QMap>
#include <QThread>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Text.h"
#include "platform/crypto/DataProtection.h"
#include "tests/support/ChildProcess.h"

namespace plat {
namespace {

namespace fs = std::filesystem;
using Attributes = QMap<QString, QString>;

// Enough of the Secret Service for the key: plain sessions, search, secrets of
// items, and new items in the default collection. Lives on its own thread, as
// the client blocks the test's thread while it asks.
class FakeSecretService : public QDBusVirtualObject {
public:
    // A locked item is still found by a search, but its secret is refused.
    struct Item {
        Attributes attributes;
        QByteArray value;
        bool locked = false;
    };

    // Returns a copy made under the lock, because requests can change the list on the service
    // thread while the test looks at it.
    std::vector<Item> Items()
    {
        std::lock_guard lock(m_mutex);
        return m_items;
    }
    void Add(Item item)
    {
        std::lock_guard lock(m_mutex);
        m_items.push_back(std::move(item));
    }
    void Clear()
    {
        std::lock_guard lock(m_mutex);
        m_items.clear();
    }
    // Atomic because the test thread sets it without taking m_mutex, while handleMessage reads it
    // on the service thread.
    std::atomic<bool> lockedCollection = false;  // creating an item would need the user's password

    // Picks the answer by member name and argument count. Each branch sends its own reply or error
    // and returns true, which tells Qt that the message has been dealt with. The lock is held
    // throughout, so a request never sees a half-made change from the test.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        std::lock_guard lock(m_mutex);
        const QString member = message.member();
        const QList<QVariant> args = message.arguments();
        // Only the "plain" algorithm is accepted, so secrets cross the bus unencrypted and the
        // session needs no key exchange. Another algorithm ends in the error branch.
        if (member == QStringLiteral("OpenSession") && args.size() == 2 && args[0] == QStringLiteral("plain")) {
            Reply(message, connection,
                  {QVariant::fromValue(QDBusVariant(QString())), QVariant::fromValue(QDBusObjectPath(kSession))});
        } else if (member == QStringLiteral("SearchItems") && args.size() == 1) {
            const Attributes wanted = qdbus_cast<Attributes>(args[0]);
            QList<QDBusObjectPath> unlocked, locked;
            for (std::size_t i = 0; i < m_items.size(); ++i) {
                bool match = true;
                // An item matches if it has each wanted pair. Further attributes of its own do not
                // matter, and an empty request matches all items.
                for (auto it = wanted.begin(); it != wanted.end(); ++it)
                    match &= m_items[i].attributes.value(it.key()) == it.value();
                // The reply carries two lists, unlocked paths first, which is how a client learns
                // that its item exists but cannot be read.
                if (match) (m_items[i].locked ? locked : unlocked).append(QDBusObjectPath(ItemPath(i)));
            }
            Reply(message, connection, {QVariant::fromValue(unlocked), QVariant::fromValue(locked)});
        } else if (member == QStringLiteral("GetSecret") && args.size() == 1 &&
                   message.path().startsWith(kItemPrefix)) {
            // Undoes ItemPath: a path ending in "login/3" gives index 3.
            const std::size_t index = message.path().mid(kItemPrefix.size()).toUInt();
            if (index >= m_items.size() || m_items[index].locked) return Error(message, connection);
            // The secret is one structure of four fields in fixed order: session path, parameters,
            // value, content type. The parameters are empty because a plain session has none.
            // CreateItem reads the same order back.
            QDBusArgument secret;
            secret.beginStructure();
            secret << qvariant_cast<QDBusObjectPath>(args[0]) << QByteArray() << m_items[index].value
                   << QStringLiteral("application/octet-stream");
            secret.endStructure();
            Reply(message, connection, {QVariant::fromValue(secret)});
        } else if (member == QStringLiteral("CreateItem") && args.size() == 3 &&
                   message.path() == QStringLiteral("/org/freedesktop/secrets/aliases/default")) {
            // An item path of "/" means that nothing was created, and the second path names a
            // prompt the user would have to answer. The list stays as it was, which the tests rely
            // on.
            if (lockedCollection) {
                Reply(message, connection,
                      {QVariant::fromValue(QDBusObjectPath("/")), QVariant::fromValue(QDBusObjectPath("/prompt/1"))});
                return true;
            }
            const QVariantMap properties = qdbus_cast<QVariantMap>(args[0]);
            Item item;
            // The attributes are a map nested inside the properties map, under the full property
            // name, so they need a second cast.
            item.attributes =
                qdbus_cast<Attributes>(properties.value(QStringLiteral("org.freedesktop.Secret.Item.Attributes")));
            const QDBusArgument secret = args[1].value<QDBusArgument>();
            QDBusObjectPath session;
            QByteArray parameters;
            QString contentType;
            secret.beginStructure();
            secret >> session >> parameters >> item.value >> contentType;
            secret.endStructure();
            // The item's index is the old size of the list, so its path stays valid until Clear.
            m_items.push_back(item);
            Reply(message, connection,
                  {QVariant::fromValue(QDBusObjectPath(ItemPath(m_items.size() - 1))),
                   QVariant::fromValue(QDBusObjectPath("/"))});
        } else if (member == QStringLiteral("Close")) {
            Reply(message, connection, {});
        } else {
            return Error(message, connection);
        }
        return true;
    }
    QString introspect(const QString&) const override { return {}; }

private:
    inline static const QString kSession = QStringLiteral("/org/freedesktop/secrets/session/s1");
    inline static const QString kItemPrefix = QStringLiteral("/org/freedesktop/secrets/collection/login/");

    static QString ItemPath(std::size_t index) { return kItemPrefix + QString::number(index); }
    static void Reply(const QDBusMessage& message, const QDBusConnection& connection, const QList<QVariant>& args)
    {
        connection.send(message.createReply(args));
    }
    static bool Error(const QDBusMessage& message, const QDBusConnection& connection)
    {
        connection.send(
            message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), message.member()));
        return true;
    }

    std::mutex m_mutex;
    std::vector<Item> m_items;
};

// Qt's D-Bus classes need a QCoreApplication. An existing one is reused; otherwise one is made on
// the first call and left alive for the rest of the process. Registering Attributes lets Qt read
// and write that map type on the bus.
void EnsureApp()
{
    // QCoreApplication keeps references to argc and argv, so they must live as long as it does;
    // hence the statics.
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
    qDBusRegisterMetaType<Attributes>();
}

// A private session bus (the service is registered on it only where a test
// asks), a fresh data folder, and the Secret Service switched on for the key.
class SecretServiceTest : public testing::Test {
protected:
    void SetUp() override
    {
        EnsureApp();
        std::string pattern = (fs::temp_directory_path() / "secret-service-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        Save("LOCALAPPDATA", (m_root / "appdata").string());

        // Not through QProcess: its child shares the test thread's memory
        // until it execs and leaves the thread sanitizer blind to that
        // thread's locks from then on.
        try {
            // With --nofork the daemon stays in the child itself, so m_daemon refers to the
            // running bus. With --print-address it writes the address that is read below.
            m_daemon = std::make_unique<veltra::test::ChildProcess>(
                std::vector<std::string>{"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address"}, true);
        } catch (const std::exception&) {
            // The skip leaves SetUp, but TearDown still runs, so that has to cope with no daemon,
            // no descriptor and a thread that never started.
            GTEST_SKIP() << "no dbus-daemon";
        }
        m_daemonOut = m_daemon->TakeStdout();
        const std::optional<std::string> address = ReadLine(m_daemonOut, std::chrono::seconds(20));
        ASSERT_TRUE(address) << "dbus-daemon printed no address";
        m_address = QString::fromStdString(*address);
        // Sends clients that look up the session bus to the private one.
        Save("DBUS_SESSION_BUS_ADDRESS", m_address.toStdString());
        UseSecretServiceForTesting(true);
    }
    void TearDown() override
    {
        UseSecretServiceForTesting(std::nullopt);
        // Cuts the service off from the bus first, then stops its thread, and only then ends the
        // daemon. The wait matters because a QThread must not be destroyed while it is running.
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-secret-service"));
        m_serviceThread.quit();
        m_serviceThread.wait();
        m_daemon.reset();
        if (m_daemonOut >= 0) ::close(m_daemonOut);
        // Restores in reverse order, so that if a name was saved twice, its earliest value is
        // written last and wins.
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            it->second ? ::setenv(it->first.c_str(), it->second->c_str(), 1) : ::unsetenv(it->first.c_str());
        }
        fs::remove_all(m_root);
    }

    void StartService()
    {
        QDBusConnection bus = QDBusConnection::connectToBus(m_address, QStringLiteral("fake-secret-service"));
        ASSERT_TRUE(bus.isConnected());
        m_serviceThread.start();
        // Moved before it is registered, so that requests are handled on the service thread. On
        // the test's thread they would wait for a client that is itself blocked waiting for the
        // answer.
        m_service->moveToThread(&m_serviceThread);
        // SubPath hands this one object the whole tree below the root path, including the items
        // and the default alias, which have no objects of their own.
        ASSERT_TRUE(bus.registerVirtualObject(QStringLiteral("/org/freedesktop/secrets"), m_service.get(),
                                              QDBusConnection::SubPath));
        // The name is claimed last, so a client that finds the service also finds the object in
        // place.
        ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.secrets")));
    }

    void Save(const char* name, const std::string& value)
    {
        const char* old = std::getenv(name);
        // Records an unset variable as an empty optional, which TearDown turns back into unsetenv.
        m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(name, value.c_str(), 1);
    }

    // The first line the daemon prints, without its line end.
    static std::optional<std::string> ReadLine(int fd, std::chrono::milliseconds limit)
    {
        // One deadline covers the whole line, so a daemon that prints slowly cannot renew the
        // limit with each character.
        const auto deadline = std::chrono::steady_clock::now() + limit;
        std::string line;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd readable{fd, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&readable, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
            // Reads byte by byte so that nothing after the line end is consumed. End of file makes
            // read return 0 and gives nullopt, even if part of a line has arrived.
            char c;
            if (::read(fd, &c, 1) != 1) return std::nullopt;
            if (c == '\n') return line;
            line += c;
        }
    }

    bool KeyFileExists() const { return fs::exists(Utf16ToUtf8(UserKeyFilePath())); }

    fs::path m_root;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
    std::unique_ptr<veltra::test::ChildProcess> m_daemon;
    int m_daemonOut = -1;
    QString m_address;
    QThread m_serviceThread;
    std::unique_ptr<FakeSecretService> m_service = std::make_unique<FakeSecretService>();
};

TEST_F(SecretServiceTest, KeyIsKeptByTheServiceAndNoFileIsWritten)
{
    StartService();
    EXPECT_EQ(UnprotectForUser(Bytes(29, 1)), std::nullopt);
    EXPECT_TRUE(m_service->Items().empty()) << "unprotecting must not create a key";

    const Bytes sealed = ProtectForUser(AsBytes("token"));
    const std::vector<FakeSecretService::Item> items = m_service->Items();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].value.size(), 32);
    EXPECT_EQ(items[0].attributes.value(QStringLiteral("application")), QStringLiteral("VeltraIM"));
    EXPECT_FALSE(KeyFileExists());

    // With the key gone from memory and no key file on disk, the value can open only if the key
    // comes back from the service.
    ForgetUserKeyForTesting();
    EXPECT_EQ(UnprotectForUser(sealed), Bytes({'t', 'o', 'k', 'e', 'n'}));
    // A second sealing must find the stored item and not add another, so the count stays at one.
    ProtectForUser(AsBytes("again"));
    EXPECT_EQ(m_service->Items().size(), 1u);

    // The same secret on another machine derives another key.
    BindUserKeyForTesting("0123456789abcdef0123456789abcdef", std::nullopt);
    EXPECT_EQ(UnprotectForUser(sealed), std::nullopt);
    BindUserKeyForTesting(std::nullopt, std::nullopt);
}

TEST_F(SecretServiceTest, RedirectedDataKeepsItsKeyOutOfTheKeyring)
{
    // As every test run redirects $LOCALAPPDATA: the real keyring is never written.
    StartService();
    // Removes the forced choice made in SetUp, so the default decides. The service is running and
    // could answer, so an empty list means it was passed over, not that it failed.
    UseSecretServiceForTesting(std::nullopt);
    ProtectForUser(AsBytes("token"));
    EXPECT_TRUE(m_service->Items().empty());
    EXPECT_TRUE(KeyFileExists());
}

TEST_F(SecretServiceTest, KeyFileServesWhenTheServiceCannot)
{
    struct Case {
        const char* name;
        bool service;
        bool lockedItem;
        bool lockedCollection;
        bool fileFirst;  // a key file made while no keyring answered stays in use
    } cases[] = {
        {"no service on the bus", false, false, false, false},
        {"our item is locked", true, true, false, false},
        {"creating would ask for a password", true, false, true, false},
        {"a key file from before", true, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Once started, the service stays on the bus for the later cases, so the case without a
        // service has to come first in the table.
        if (c.service && !m_serviceThread.isRunning()) StartService();
        m_service->Clear();
        m_service->lockedCollection = c.lockedCollection;
        if (c.lockedItem) {
            // Carries the attributes the client searches for, so the search does find this item,
            // but in the locked list.
            m_service->Add({{{QStringLiteral("application"), QStringLiteral("VeltraIM")},
                             {QStringLiteral("type"), QStringLiteral("user-key")}},
                            QByteArray(32, 'k'),
                            true});
        }
        // Removes the key file of the case before, so that KeyFileExists speaks for this case
        // alone.
        fs::remove_all(m_root / "appdata");
        std::optional<Bytes> sealed;
        if (c.fileFirst) {
            // With the service switched off the key goes into a file. It is then switched on with
            // an empty collection, and the value must still open with the key from the file.
            UseSecretServiceForTesting(false);
            sealed = ProtectForUser(AsBytes("token"));
        }
        UseSecretServiceForTesting(true);

        if (!sealed) sealed = ProtectForUser(AsBytes("token"));
        EXPECT_TRUE(KeyFileExists());
        ForgetUserKeyForTesting();
        EXPECT_EQ(UnprotectForUser(*sealed), Bytes({'t', 'o', 'k', 'e', 'n'}));
        // Forgets the key once more, so that sealing a new value has to choose its source again.
        // It must settle on the file and leave the service without an item.
        ForgetUserKeyForTesting();
        EXPECT_EQ(UnprotectForUser(ProtectForUser(AsBytes("new"))), Bytes({'n', 'e', 'w'}));
        // The locked case is left out because the test itself put an item there.
        if (c.service && !c.lockedItem) {
            EXPECT_TRUE(m_service->Items().empty());
        }
    }
}

}  // namespace
}  // namespace plat
