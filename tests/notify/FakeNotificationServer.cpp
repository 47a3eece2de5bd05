/*
 * Runs a dbus-daemon as a child process and plays the notification server on it. Calls from the
 * bus reach a virtual object, and launcher signals a listener, both living on a worker thread;
 * they append to one shared record, which the test's thread reads as copies under the same mutex.
 * The mode and the query counter are atomics beside it. The constructor sets up daemon,
 * environment, thread, objects and bus name in that order, and the destructor disconnects and ends
 * the thread before the objects go.
 */
#include "tests/notify/FakeNotificationServer.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <cstdlib>

namespace veltra::test {

namespace {
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
}  // namespace

// What both threads touch, guarded by the mutex. The server and the listener each hold a shared
// pointer to it.
struct FakeNotificationServer::Shared {
    mutable std::mutex mutex;
    std::vector<NotifyCall> calls;
    std::vector<LauncherUpdate> updates;
    // Starts at 1, so an id of 0 in a recorded call means that it was never answered with one.
    uint nextId = 1;
    QStringList capabilities;
};

class FakeServerObject : public QDBusVirtualObject {
public:
    explicit FakeServerObject(FakeNotificationServer& server) : m_server(server) {}

    // Returning true claims the message even if no reply was sent; returning false lets QtDBus
    // answer with an error. Silent mode depends on that difference: the caller gets nothing at all
    // and must run into its own timeout.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.interface() != kInterface) return false;
        auto& shared = *m_server.m_shared;
        const QString member = message.member();
        if (member == QStringLiteral("GetServerInformation")) {
            // Counted before the mode is looked at, so a query left without an answer counts too.
            ++m_server.m_infoQueries;
            if (m_server.m_mode == FakeNotificationServer::Mode::Silent) return true;
            connection.send(message.createReply(QVariantList{QStringLiteral("fake"), QStringLiteral("veltra tests"),
                                                             QStringLiteral("1"), QStringLiteral("1.2")}));
            return true;
        }
        if (member == QStringLiteral("GetCapabilities")) {
            std::lock_guard lock(shared.mutex);
            connection.send(message.createReply(QVariant::fromValue(shared.capabilities)));
            return true;
        }
        if (member != QStringLiteral("Notify")) return false;
        const QVariantList a = message.arguments();
        NotifyCall call;
        // Notify has eight arguments. With another number the call is still recorded and answered,
        // but its fields keep their defaults.
        if (a.size() == 8) {
            call.appName = a[0].toString();
            call.replacesId = a[1].toUInt();
            call.icon = a[2].toString();
            call.summary = a[3].toString();
            call.body = a[4].toString();
            call.actions = a[5].toStringList();
            // A map inside a message arrives still marshalled, so it is read out through
            // QDBusArgument and not by a plain conversion.
            const QDBusArgument hints = a[6].value<QDBusArgument>();
            hints >> call.hints;
            call.expireMs = a[7].toInt();
        }
        switch (m_server.m_mode.load()) {
        case FakeNotificationServer::Mode::Silent: break;
        case FakeNotificationServer::Mode::Refuse:
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"),
                                                     QStringLiteral("refused by the test")));
            break;
        // The braces end this lock before the one below is taken; the mutex isn't recursive, and
        // locking it twice would hang the thread. Each answered call gets a new id, even if it
        // asked to replace an older one.
        case FakeNotificationServer::Mode::Answer: {
            std::lock_guard lock(shared.mutex);
            call.id = shared.nextId++;
            connection.send(message.createReply(QVariant::fromValue(call.id)));
            break;
        }
        }
        std::lock_guard lock(shared.mutex);
        // Refused and unanswered calls are recorded as well, with id 0.
        shared.calls.push_back(call);
        return true;
    }
    QString introspect(const QString&) const override { return {}; }

private:
    FakeNotificationServer& m_server;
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
        // A property that the signal lacks reads as 0 or false.
        m_shared->updates.push_back({appUri, properties.value(QStringLiteral("count")).toLongLong(),
                                     properties.value(QStringLiteral("count-visible")).toBool()});
    }

private:
    std::shared_ptr<FakeNotificationServer::Shared> m_shared;
};

// Each failing step returns early and leaves Started() false. With `present` false the bus runs
// and launcher signals are heard, but nobody owns the notification name.
FakeNotificationServer::FakeNotificationServer(bool present, QStringList capabilities)
    : m_shared(std::make_shared<Shared>())
{
    // A name of its own: a connection of an earlier server may still be winding down.
    static std::atomic<int> counter{0};
    m_connection = QStringLiteral("fake-notification-server-%1").arg(++counter);
    m_shared->capabilities = std::move(capabilities);
    if (const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS")) m_oldAddress = old;
    // With --nofork the daemon stays the process started here, so the destructor's kill reaches
    // it. It prints its address as a line on standard output, which is read below.
    m_daemon.start(QStringLiteral("/usr/bin/dbus-daemon"),
                   {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
    if (!m_daemon.waitForStarted(5000) || !m_daemon.waitForReadyRead(5000)) return;
    const QString address = QString::fromUtf8(m_daemon.readLine().trimmed());
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8().constData(), 1);

    QDBusConnection bus = QDBusConnection::connectToBus(address, m_connection);
    if (!bus.isConnected()) return;
    m_thread.start();
    m_object = std::make_unique<FakeServerObject>(*this);
    // Moved before it is registered, so that calls are handled on the worker thread from the first
    // one on.
    m_object->moveToThread(&m_thread);
    m_listener = std::make_unique<LauncherListener>(m_shared);
    m_listener->moveToThread(&m_thread);
    // Empty service and path match any sender. The slot's signature is given as text and must stay
    // the same as OnUpdate's.
    bus.connect(QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"),
                m_listener.get(), SLOT(OnUpdate(QString, QVariantMap)));
    if (present) {
        // The object comes before the name: a client that sees the name appear can call it at
        // once.
        if (!bus.registerVirtualObject(kPath, m_object.get())) return;
        if (!bus.registerService(kInterface)) return;
    }
    m_started = true;
}

FakeNotificationServer::~FakeNotificationServer()
{
    // Disconnecting first stops new deliveries. Once the thread has ended, the objects that lived
    // on it can be destroyed from here.
    QDBusConnection::disconnectFromBus(m_connection);
    m_thread.quit();
    m_thread.wait();
    m_daemon.kill();
    m_daemon.waitForFinished(5000);
    if (m_oldAddress) ::setenv("DBUS_SESSION_BUS_ADDRESS", m_oldAddress->c_str(), 1);
    else ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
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

void FakeNotificationServer::EmitActionInvoked(uint id, const QString& action)
{
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("ActionInvoked"));
    signal << id << action;
    QDBusConnection(m_connection).send(signal);
}

void FakeNotificationServer::EmitClosed(uint id, uint reason)
{
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("NotificationClosed"));
    signal << id << reason;
    QDBusConnection(m_connection).send(signal);
}

}  // namespace veltra::test

#include "FakeNotificationServer.moc"
