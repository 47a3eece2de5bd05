/*
 * Runs a private dbus-daemon, takes the notification service's name on it and records what the
 * program under test sends. Messages reach FakeServerObject and LauncherListener on the Bus
 * thread, which write them into Shared; the test's thread reads copies from there and sends
 * signals over the same named connection. The mutex guards the lists, the id counter and the
 * replies' capabilities, while the mode and the query count are atomics. Check Started() after
 * construction, since a failed setup returns early without throwing.
 */
#include "tests/platform/desktop/FakeNotificationServer.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QThread>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <optional>

#include "platform/qt/QtText.h"

namespace veltra::test {

namespace {
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

using plat::qt::FromQString;
using plat::qt::ToQString;
}  // namespace

struct FakeNotificationServer::Shared {
    mutable std::mutex mutex;
    std::vector<NotifyCall> calls;
    std::vector<LauncherUpdate> updates;
    // Ids start at 1, since a replacesId of 0 stands for no earlier notification.
    uint nextId = 1;
    QStringList capabilities;
    std::atomic<Mode> mode{Mode::Answer};
    std::atomic<int> infoQueries{0};
};

using Mode = FakeNotificationServer::Mode;

class FakeServerObject : public QDBusVirtualObject {
public:
    explicit FakeServerObject(std::shared_ptr<FakeNotificationServer::Shared> shared) : m_shared(std::move(shared)) {}

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        // False hands the message back to Qt as not handled; true claims it, even when no reply is
        // sent.
        if (message.interface() != kInterface) return false;
        auto& shared = *m_shared;
        const QString member = message.member();
        if (member == QStringLiteral("GetServerInformation")) {
            ++shared.infoQueries;
            // Claimed but unanswered, so the caller waits until its own time limit. The query was
            // counted before this, so a silent server still shows that it was asked.
            if (shared.mode == Mode::Silent) return true;
            connection.send(message.createReply(QVariantList{QStringLiteral("fake"), QStringLiteral("veltra tests"),
                                                             QStringLiteral("1"), QStringLiteral("1.2")}));
            return true;
        }
        // Answered in every mode: Silent and Refuse do not affect this call.
        if (member == QStringLiteral("GetCapabilities")) {
            std::lock_guard lock(shared.mutex);
            connection.send(message.createReply(QVariant::fromValue(shared.capabilities)));
            return true;
        }
        if (member != QStringLiteral("Notify")) return false;
        const QVariantList a = message.arguments();
        NotifyCall call;
        // A call with another number of arguments is still answered and recorded, with its fields
        // left at their defaults.
        if (a.size() == 8) {
            call.appName = FromQString(a[0].toString());
            call.replacesId = a[1].toUInt();
            call.icon = FromQString(a[2].toString());
            call.summary = FromQString(a[3].toString());
            call.body = FromQString(a[4].toString());
            for (const QString& action : a[5].toStringList()) call.actions.push_back(FromQString(action));
            QVariantMap hints;
            // Qt delivers the nested map as a QDBusArgument, which has to be unpacked by hand.
            a[6].value<QDBusArgument>() >> hints;
            // Values are kept as text, so a boolean hint becomes "true" or "false"; one that has
            // no text form becomes an empty string.
            for (auto it = hints.cbegin(); it != hints.cend(); ++it)
                call.hints[FromQString(it.key())] = FromQString(it.value().toString());
            call.expireMs = a[7].toInt();
        }
        switch (shared.mode.load()) {
        case Mode::Silent: break;
        case Mode::Refuse:
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"),
                                                     QStringLiteral("refused by the test")));
            break;
        case Mode::Answer: {
            // This lock ends with the case's own block. It has to be released before the lock
            // below, because std::mutex cannot be locked twice by one thread.
            std::lock_guard lock(shared.mutex);
            // Only answered calls use up an id: answer, refuse, answer gives 1, 0, 2 in the
            // records. A call that replaces an earlier one gets a new id too.
            call.id = shared.nextId++;
            connection.send(message.createReply(QVariant::fromValue(call.id)));
            break;
        }
        }
        // Reached in all three modes, so refused and unanswered calls are recorded as well, with
        // id 0.
        std::lock_guard lock(shared.mutex);
        shared.calls.push_back(call);
        return true;
    }
    QString introspect(const QString&) const override { return {}; }

private:
    std::shared_ptr<FakeNotificationServer::Shared> m_shared;
};

// Hears the launcher-entry signals that docks read.
class LauncherListener : public QObject {
    Q_OBJECT
public:
    explicit LauncherListener(std::shared_ptr<FakeNotificationServer::Shared> shared) : m_shared(std::move(shared)) {}

public Q_SLOTS:
    void OnUpdate(const QString& appUri, const QVariantMap& properties)
    {
        std::lock_guard lock(m_shared->mutex);
        // A property missing from the signal reads as count 0 or not visible.
        m_shared->updates.push_back({FromQString(appUri), properties.value(QStringLiteral("count")).toLongLong(),
                                     properties.value(QStringLiteral("count-visible")).toBool()});
    }

private:
    std::shared_ptr<FakeNotificationServer::Shared> m_shared;
};

// What lives on the bus side: the daemon, the connection and the thread that serves it.
struct FakeNotificationServer::Bus {
    QString connection;
    QProcess daemon;
    QThread thread;
    // Both objects are destroyed with Bus, after the destructor's body has joined the thread, so
    // deleting them from the test's thread is allowed.
    std::unique_ptr<FakeServerObject> object;
    std::unique_ptr<LauncherListener> listener;
    // nullopt means the variable was not set, and the destructor then unsets it.
    std::optional<std::string> oldAddress;
    bool started = false;
};

FakeNotificationServer::FakeNotificationServer(bool present, std::vector<std::u16string> capabilities,
                                               const std::string& listenAddress)
    : m_shared(std::make_shared<Shared>()), m_bus(std::make_unique<Bus>())
{
    Bus& b = *m_bus;
    // A name of its own: a connection of an earlier server may still be winding down.
    static std::atomic<int> counter{0};
    b.connection = QStringLiteral("fake-notification-server-%1").arg(++counter);
    for (const std::u16string& c : capabilities) m_shared->capabilities.push_back(ToQString(c));
    // Saved before the first early return, because the destructor restores it even after a failed
    // start.
    if (const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS")) b.oldAddress = old;
    // Without forking, the daemon stays the child that QProcess can kill. It prints its address as
    // a line on standard output, which is read below.
    QStringList daemonArgs{QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")};
    if (!listenAddress.empty()) daemonArgs << QStringLiteral("--address=") + QString::fromStdString(listenAddress);
    b.daemon.start(QStringLiteral("/usr/bin/dbus-daemon"), daemonArgs);
    if (!b.daemon.waitForStarted(5000) || !b.daemon.waitForReadyRead(5000)) return;
    const QString address = QString::fromUtf8(b.daemon.readLine().trimmed());
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8().constData(), 1);

    QDBusConnection bus = QDBusConnection::connectToBus(address, b.connection);
    if (!bus.isConnected()) return;
    b.thread.start();
    b.object = std::make_unique<FakeServerObject>(m_shared);
    // Moved before they are registered or connected, so that the first message is already
    // delivered on the serving thread.
    b.object->moveToThread(&b.thread);
    b.listener = std::make_unique<LauncherListener>(m_shared);
    b.listener->moveToThread(&b.thread);
    // The empty service and path match every sender, as a dock would listen.
    bus.connect(QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"),
                b.listener.get(), SLOT(OnUpdate(QString, QVariantMap)));
    // Without the name, launcher updates are still heard and Started() is still true, but Notify
    // finds no owner.
    if (present) {
        // The object comes before the name: a client that sees the name appear may call at once.
        if (!bus.registerVirtualObject(kPath, b.object.get())) return;
        if (!bus.registerService(kInterface)) return;
    }
    b.started = true;
}

FakeNotificationServer::~FakeNotificationServer()
{
    Bus& b = *m_bus;
    // Nothing more is delivered to the objects, and what the bus already
    // posted to their thread runs there before the thread ends: a call left
    // pending with the object is answered, when the object goes, through a
    // connection that is gone by then.
    QDBusConnection bus(b.connection);
    bus.unregisterObject(kPath);
    bus.unregisterService(kInterface);
    if (b.listener)
        bus.disconnect(QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"),
                       b.listener.get(), SLOT(OnUpdate(QString, QVariantMap)));
    // The empty call blocks until the thread has worked through what was queued before it. It
    // needs a running event loop, or the wait would not end.
    if (b.object && b.thread.isRunning())
        QMetaObject::invokeMethod(b.object.get(), [] {}, Qt::BlockingQueuedConnection);
    QDBusConnection::disconnectFromBus(b.connection);
    b.thread.quit();
    b.thread.wait();
    b.daemon.kill();
    b.daemon.waitForFinished(5000);
    if (b.oldAddress) ::setenv("DBUS_SESSION_BUS_ADDRESS", b.oldAddress->c_str(), 1);
    else ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

bool FakeNotificationServer::Started() const
{
    return m_bus->started;
}

void FakeNotificationServer::SetMode(Mode mode)
{
    m_shared->mode = mode;
}

int FakeNotificationServer::InformationQueries() const
{
    return m_shared->infoQueries;
}

std::vector<NotifyCall> FakeNotificationServer::Calls() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->calls;
}

std::vector<LauncherUpdate> FakeNotificationServer::LauncherUpdates() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->updates;
}

void FakeNotificationServer::EmitActionInvoked(std::uint32_t id, const std::u16string& action)
{
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("ActionInvoked"));
    // The explicit uint gives the D-Bus type u; a receiver matches on the signature, here an id
    // and a string.
    signal << uint(id) << ToQString(action);
    QDBusConnection(m_bus->connection).send(signal);
}

void FakeNotificationServer::EmitClosed(std::uint32_t id, std::uint32_t reason)
{
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("NotificationClosed"));
    signal << uint(id) << uint(reason);
    QDBusConnection(m_bus->connection).send(signal);
}

}  // namespace veltra::test

#include "FakeNotificationServer.moc"
