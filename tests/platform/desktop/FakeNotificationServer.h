#pragma once
// A notification server on a private session bus, as a desktop runs one: it
// answers GetServerInformation, GetCapabilities and Notify, records every
// Notify and every launcher-entry Update it hears, and emits ActionInvoked and
// NotificationClosed when told. It can be absent, refuse Notify or never
// answer. It serves from its own thread, like a separate process would.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace veltra::test {

struct NotifyCall {
    std::u16string appName;
    std::uint32_t replacesId = 0;
    std::u16string icon, summary, body;
    std::vector<std::u16string> actions;
    std::map<std::u16string, std::u16string> hints;  // each value as text
    int expireMs = 0;
    std::uint32_t id = 0;  // what the server answered
};

struct LauncherUpdate {
    std::u16string appUri;
    std::int64_t count = 0;
    bool countVisible = false;
};

class FakeNotificationServer {
public:
    enum class Mode { Answer, Refuse, Silent };

    // Starts a private dbus-daemon and points DBUS_SESSION_BUS_ADDRESS at it;
    // the server takes its name unless `present` is false. The daemon listens
    // where listenAddress says ("unix:path=..."), else where it chooses.
    explicit FakeNotificationServer(bool present = true,
                                    std::vector<std::u16string> capabilities = {u"body", u"actions"},
                                    const std::string& listenAddress = {});
    ~FakeNotificationServer();
    bool Started() const;

    void SetMode(Mode mode);
    std::vector<NotifyCall> Calls() const;
    std::vector<LauncherUpdate> LauncherUpdates() const;
    int InformationQueries() const;

    void EmitActionInvoked(std::uint32_t id, const std::u16string& action);
    void EmitClosed(std::uint32_t id, std::uint32_t reason);

    struct Shared;
    struct Bus;

private:
    std::shared_ptr<Shared> m_shared;
    std::unique_ptr<Bus> m_bus;
};

}  // namespace veltra::test
