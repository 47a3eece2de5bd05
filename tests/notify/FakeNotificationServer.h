#pragma once
// A notification server on a private session bus, as a desktop runs one: it
// answers GetServerInformation, GetCapabilities and Notify, records every
// Notify and every launcher-entry Update it hears, and emits ActionInvoked and
// NotificationClosed when told. It can be absent, refuse Notify or never
// answer. It serves from its own thread, like a separate process would.
#include <QDBusVirtualObject>
#include <QProcess>
#include <QStringList>
#include <QThread>
#include <QVariantMap>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace veltra::test {

struct NotifyCall {
    QString appName;
    uint replacesId = 0;
    QString icon, summary, body;
    QStringList actions;
    QVariantMap hints;
    int expireMs = 0;
    uint id = 0;  // what the server answered
};

struct LauncherUpdate {
    QString appUri;
    qint64 count = 0;
    bool countVisible = false;
};

class FakeNotificationServer {
public:
    enum class Mode { Answer, Refuse, Silent };

    // Starts a private dbus-daemon and points DBUS_SESSION_BUS_ADDRESS at it;
    // the server takes its name unless `present` is false.
    explicit FakeNotificationServer(bool present = true,
                                    QStringList capabilities = {QStringLiteral("body"), QStringLiteral("actions")});
    ~FakeNotificationServer();
    bool Started() const { return m_started; }

    void SetMode(Mode mode) { m_mode = mode; }
    std::vector<NotifyCall> Calls() const;
    std::vector<LauncherUpdate> LauncherUpdates() const;
    int InformationQueries() const { return m_infoQueries; }

    void EmitActionInvoked(uint id, const QString& action);
    void EmitClosed(uint id, uint reason);

    struct Shared;

private:
    QString m_connection;
    QProcess m_daemon;
    QThread m_thread;
    std::shared_ptr<Shared> m_shared;
    std::unique_ptr<QDBusVirtualObject> m_object;
    std::unique_ptr<QObject> m_listener;
    std::optional<std::string> m_oldAddress;
    std::atomic<Mode> m_mode{Mode::Answer};
    std::atomic<int> m_infoQueries{0};
    bool m_started = false;
    friend class FakeServerObject;
};

}  // namespace veltra::test
