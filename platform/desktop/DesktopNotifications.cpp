/*
 * Talks to the notification server and to docks through Qt's D-Bus classes. Connect is the way to
 * get an object: it picks the bus with SessionBusAddress, opens a private connection and hooks the
 * receiver in Impl to the server's two signals. QueryServer and Notify share one path:
 * StartPending wraps the callback with a running timer, SendAsync sends the message, and the reply
 * or the timer, whichever is first, reaches the callback through Settle. Signals take another way,
 * from the bus to the receiver's slots to the handlers set last. The free functions at the end
 * need no connection, as they use Qt's application-wide names.
 */
#include "platform/desktop/DesktopNotifications.h"

#include <sys/stat.h>
#include <unistd.h>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QObject>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "platform/async/DispatcherTimer.h"
#include "platform/qt/QtText.h"

namespace plat::desktop {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

// Falls back from the message to the error's name and then to a fixed text, so the caller always
// gets something to show.
std::u16string ErrorText(const QDBusError& error)
{
    const QString message = error.message().isEmpty() ? error.name() : error.message();
    return qt::FromQString(message.isEmpty() ? QStringLiteral("D-Bus error") : message);
}

// One answer to deliver exactly once: by the reply, or by the time limit.
template <class T>
struct Pending {
    std::function<void(BusAnswer<T>)> done;
    // Empty until StartPending puts a real timer here, which is why Settle tests it before
    // stopping it.
    plat::DispatcherTimer timer{nullptr};

    void Settle(BusAnswer<T> answer)
    {
        // An empty callback means the answer has already gone out. A reply that arrives after the
        // time limit ends here, and so does a tick after the reply.
        if (!done) return;
        // The callback is taken out and cleared before it runs, so if it leads back into Settle
        // there is nothing left to deliver. The explicit nullptr matters because a moved-from
        // std::function is not guaranteed to be empty.
        auto call = std::move(done);
        done = nullptr;
        if (timer) timer.Stop();
        call(std::move(answer));
    }
};

template <class T>
std::shared_ptr<Pending<T>> StartPending(std::int64_t timeoutMs, std::function<void(BusAnswer<T>)> done)
{
    auto pending = std::make_shared<Pending<T>>();
    pending->done = std::move(done);
    pending->timer = plat::DispatcherTimer();
    pending->timer.Interval(std::chrono::milliseconds(timeoutMs));
    // The timer belongs to the record, so a strong pointer in its tick handler would form a cycle
    // and neither would ever be freed. The strong pointers travel in the reply closures instead,
    // which keep the record alive while a reply is still expected.
    std::weak_ptr<Pending<T>> weak = pending;
    pending->timer.Tick([weak] {
        if (auto p = weak.lock()) p->Settle({std::nullopt, u"no reply from the notification server"});
    });
    pending->timer.Start();
    return pending;
}

// Sends without waiting; the reply comes to `onReply` on this thread.
void SendAsync(QDBusConnection& bus, const QDBusMessage& call, std::function<void(const QDBusMessage&)> onReply)
{
    // The bus's own time limit stays long: the caller's timer decides, on the platform clock.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), QCoreApplication::instance());
    // The watcher is its own context object, so the connection and the closure in it go when the
    // watcher does. As a child of the application object, a watcher whose call never finishes is
    // deleted with the application.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [onReply = std::move(onReply)](QDBusPendingCallWatcher* w) {
                         onReply(w->reply());
                         // Deleting it at once would destroy the object whose signal is still
                         // being emitted, along with the closure running now.
                         w->deleteLater();
                     });
}

}  // namespace

// Receives the server's signals (a slot is what the bus connects to).
class NotificationSignals : public QObject {
    Q_OBJECT
public:
    // Both handlers start empty, and a signal that arrives before its handler is set is dropped,
    // not kept for later.
    std::function<void(std::uint32_t, const std::u16string&)> actionInvoked;
    std::function<void(std::uint32_t, std::uint32_t)> closed;

public Q_SLOTS:
    // Connect names the slots as text in SLOT(), so their names and parameter types must agree
    // with the strings there. A mismatch still compiles and shows only at run time, as signals
    // that never arrive.
    void OnActionInvoked(uint id, const QString& key)
    {
        if (actionInvoked) actionInvoked(id, qt::FromQString(key));
    }
    void OnClosed(uint id, uint reason)
    {
        if (closed) closed(id, reason);
    }
};

// The state behind one connection. The name is kept because the destructor needs it to take the
// connection out of Qt's list. The receiver's address is handed to the bus, so Impl stays in one
// heap block and only the pointer to it moves.
struct DesktopNotifications::Impl {
    QString name;
    QDBusConnection bus{QString()};
    NotificationSignals receiver;
};

DesktopNotifications::DesktopNotifications(std::unique_ptr<Impl> impl) : m_impl(std::move(impl))
{}

DesktopNotifications::~DesktopNotifications()
{
    // This takes the name out of Qt's list. The connection itself closes when the last
    // QDBusConnection copy is gone: the one in m_impl, or one held by a QueryServer still waiting
    // for its first reply.
    QDBusConnection::disconnectFromBus(m_impl->name);
}

std::string SessionBusAddress()
{
    // A non-empty variable wins and is returned as it stands; the socket checks below apply only
    // to the fallback path.
    const char* named = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (named && *named) return named;
    // The user bus where desktops put it; libdbus takes it only as a socket
    // of this user, and so do we.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // Only an absolute directory counts. With /run/user/1000 the result is
    // unix:path=/run/user/1000/bus.
    if (!runtime || *runtime != '/') return {};
    const std::string path = std::string(runtime) + "/bus";
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode) || info.st_uid != ::getuid()) return {};
    // Bytes outside the address syntax's plain set are escaped as %XX.
    std::string address = "unix:path=";
    // The bytes are read as unsigned so that those above 0x7f format as two digits: 0xe5 gives
    // %e5, while a negative char would be widened to ffffffe5. A space becomes %20.
    for (const unsigned char c : path) {
        const bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' ||
                           c == '_' || c == '/' || c == '.' || c == '\\' || c == '*';
        if (plain) {
            address += static_cast<char>(c);
        } else {
            // Room for the percent sign, two hex digits and the terminating zero.
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02x", c);
            address += hex;
        }
    }
    return address;
}

std::shared_ptr<DesktopNotifications> DesktopNotifications::Connect(std::u16string* error)
{
    const std::string address = SessionBusAddress();
    if (address.empty()) {
        if (error) *error = u"no session bus (DBUS_SESSION_BUS_ADDRESS is not set, no $XDG_RUNTIME_DIR/bus)";
        return nullptr;
    }
    // A connection of our own: the bus named now, not the one the process met first.
    static std::atomic<int> counter{0};
    auto impl = std::make_unique<Impl>();
    // Qt keeps connections by name and returns the existing one when a name is used again, so each
    // attempt takes a new number, starting with veltra-notifications-1.
    impl->name = QStringLiteral("veltra-notifications-%1").arg(++counter);
    impl->bus = QDBusConnection::connectToBus(QString::fromLocal8Bit(address.c_str()), impl->name);
    if (!impl->bus.isConnected()) {
        if (error) *error = ErrorText(impl->bus.lastError());
        // A failed connection stays listed under its name too, so it is removed before Impl goes.
        QDBusConnection::disconnectFromBus(impl->name);
        return nullptr;
    }
    // Both signals are hooked up before the caller gets the object. An empty service name accepts
    // them from any sender.
    impl->bus.connect(QString(), kPath, kInterface, QStringLiteral("ActionInvoked"), &impl->receiver,
                      SLOT(OnActionInvoked(uint, QString)));
    impl->bus.connect(QString(), kPath, kInterface, QStringLiteral("NotificationClosed"), &impl->receiver,
                      SLOT(OnClosed(uint, uint)));
    return std::shared_ptr<DesktopNotifications>(new DesktopNotifications(std::move(impl)));
}

void DesktopNotifications::QueryServer(std::int64_t timeoutMs,
                                       std::function<void(BusAnswer<NotificationServerInfo>)> done)
{
    // One record, and so one time limit, covers both calls: with 1000 ms, a first reply after 700
    // ms leaves 300 ms for the second.
    auto pending = StartPending<NotificationServerInfo>(timeoutMs, std::move(done));
    auto info = std::make_shared<NotificationServerInfo>();
    // Information first, then the capabilities; either error ends the query.
    QDBusConnection bus = m_impl->bus;
    // The closures hold the record, the info and a copy of the connection but not `this`, so the
    // second call can be sent even if this object has been destroyed meanwhile. The closure is
    // mutable because SendAsync takes the connection by non-const reference.
    SendAsync(
        m_impl->bus,
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetServerInformation")),
        [pending, info, bus](const QDBusMessage& reply) mutable {
            if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 4) {
                pending->Settle(
                    {std::nullopt,
                     reply.type() == QDBusMessage::ErrorMessage
                         ? qt::FromQString(reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage())
                         : u"malformed server information"});
                return;
            }
            const QVariantList a = reply.arguments();
            info->name = qt::FromQString(a[0].toString());
            info->vendor = qt::FromQString(a[1].toString());
            info->version = qt::FromQString(a[2].toString());
            info->specVersion = qt::FromQString(a[3].toString());
            SendAsync(bus,
                      QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities")),
                      [pending, info](const QDBusMessage& caps) {
                          // Without an answer the server announces nothing extra.
                          if (caps.type() == QDBusMessage::ReplyMessage && !caps.arguments().isEmpty())
                              for (const QString& c : caps.arguments()[0].toStringList())
                                  info->capabilities.push_back(qt::FromQString(c));
                          // This also runs when GetCapabilities fails: the answer then still
                          // carries the server's name and versions, with an empty capability list
                          // and no error.
                          pending->Settle({*info, {}});
                      });
        });
}

void DesktopNotifications::Notify(const NotificationRequest& request, std::int64_t timeoutMs,
                                  std::function<void(BusAnswer<std::uint32_t>)> done)
{
    auto pending = StartPending<std::uint32_t>(timeoutMs, std::move(done));
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    QStringList actions;
    for (const auto& a : request.actions) actions << qt::ToQString(a);
    QVariantMap hints;
    if (!request.desktopEntry.empty())
        hints.insert(QStringLiteral("desktop-entry"), qt::ToQString(request.desktopEntry));
    // Qt derives the D-Bus types from the C++ ones, so the order and the casts together form the
    // signature the server expects: the id goes as an unsigned and the expiry as a signed 32-bit
    // integer. The actions and hints are sent even when empty, since every argument is required.
    call << qt::ToQString(request.appName) << static_cast<uint>(request.replacesId) << qt::ToQString(request.appIcon)
         << qt::ToQString(request.summary) << qt::ToQString(request.body) << actions << hints
         << static_cast<int>(request.expireTimeoutMs);
    SendAsync(m_impl->bus, call, [pending](const QDBusMessage& reply) {
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            pending->Settle({reply.arguments()[0].toUInt(), {}});
            return;
        }
        pending->Settle(
            {std::nullopt, qt::FromQString(reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage())});
    });
}

// A new handler replaces the earlier one, and an empty function switches delivery off.
void DesktopNotifications::OnActionInvoked(std::function<void(std::uint32_t, const std::u16string&)> handler)
{
    m_impl->receiver.actionInvoked = std::move(handler);
}

void DesktopNotifications::OnNotificationClosed(std::function<void(std::uint32_t, std::uint32_t)> handler)
{
    m_impl->receiver.closed = std::move(handler);
}

bool DesktopNotifications::UpdateLauncherEntry(const std::u16string& desktopFileName, std::int64_t count,
                                               bool countVisible)
{
    QDBusMessage signal =
        QDBusMessage::createSignal(QStringLiteral("/com/veltra/im/launcherentry"),
                                   QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"));
    QVariantMap properties;
    // The cast and fromValue fix the D-Bus type of the count as a signed 64-bit integer inside the
    // property map.
    properties.insert(QStringLiteral("count"), QVariant::fromValue(static_cast<qint64>(count)));
    properties.insert(QStringLiteral("count-visible"), countVisible);
    signal << QStringLiteral("application://") + qt::ToQString(desktopFileName) << properties;
    // A signal has no reply, so true says only that the bus connection took it, not that a dock
    // has read it.
    return m_impl->bus.send(signal);
}

// No copy is kept here: Qt's setting is the only store, so DeclaredDesktopFileName also sees a
// name set directly through Qt.
void DeclareDesktopFileName(const std::u16string& baseName)
{
    QGuiApplication::setDesktopFileName(qt::ToQString(baseName));
}

std::u16string DeclaredDesktopFileName()
{
    return qt::FromQString(QGuiApplication::desktopFileName());
}

// Read from Qt on every call, so the answer follows a later change of the application name.
std::u16string WindowClassName()
{
    return qt::FromQString(QCoreApplication::applicationName());
}

}  // namespace plat::desktop

#include "DesktopNotifications.moc"
