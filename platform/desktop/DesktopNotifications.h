#pragma once
// Toasts and the taskbar badge of a freedesktop session: the notification
// server (org.freedesktop.Notifications) and the launcher-entry signal that
// docks and task managers read, over one connection to the session bus.
//
// Nothing here waits for the bus: every call is sent and its answer comes to
// a callback on the GUI thread, once, with a reply, an error, or, when the
// server stays silent past the time limit (on the platform clock, so virtual
// time moves it), a timeout error. Use on the GUI thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plat::desktop {

struct NotificationServerInfo {
    std::u16string name, vendor, version, specVersion;
    std::vector<std::u16string> capabilities;
};

struct NotificationRequest {
    std::u16string appName;
    std::uint32_t replacesId = 0;
    std::u16string appIcon;  // a file path or an icon name
    std::u16string summary;
    std::u16string body;
    std::vector<std::u16string> actions;  // key, label, key, label, ...
    std::u16string desktopEntry;  // the "desktop-entry" hint; none when empty
    std::int32_t expireTimeoutMs = -1;  // -1: the server's default
};

// What came back: the value, or the bus's error message.
template <class T>
struct BusAnswer {
    std::optional<T> value;
    std::u16string error;
};

class DesktopNotifications {
public:
    // Connects to the session bus that DBUS_SESSION_BUS_ADDRESS names, or
    // without it to the user bus at $XDG_RUNTIME_DIR/bus; null, with the
    // reason in `error`, when there is none.
    static std::shared_ptr<DesktopNotifications> Connect(std::u16string* error = nullptr);
    ~DesktopNotifications();
    DesktopNotifications(const DesktopNotifications&) = delete;
    DesktopNotifications& operator=(const DesktopNotifications&) = delete;

    // GetServerInformation and GetCapabilities; answers once with both.
    void QueryServer(std::int64_t timeoutMs, std::function<void(BusAnswer<NotificationServerInfo>)> done);
    // Notify; answers with the server's notification id.
    void Notify(const NotificationRequest& request, std::int64_t timeoutMs,
                std::function<void(BusAnswer<std::uint32_t>)> done);

    // The server's signals, from any sender on the bus.
    void OnActionInvoked(std::function<void(std::uint32_t id, const std::u16string& actionKey)> handler);
    void OnNotificationClosed(std::function<void(std::uint32_t id, std::uint32_t reason)> handler);

    // com.canonical.Unity.LauncherEntry.Update for "application://<desktop file name>"
    // with count and count-visible; false when the bus refused the signal.
    bool UpdateLauncherEntry(const std::u16string& desktopFileName, std::int64_t count, bool countVisible);

    struct Impl;

private:
    explicit DesktopNotifications(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

// The session bus's D-Bus address: DBUS_SESSION_BUS_ADDRESS, else
// "unix:path=" and $XDG_RUNTIME_DIR/bus when that is a socket of this user,
// as the freedesktop libraries look for it; empty when there is neither.
std::string SessionBusAddress();

// The desktop file name the windows carry (Wayland's app id, the window
// manager's hint on X11), so that the desktop ties them to their entry.
void DeclareDesktopFileName(const std::u16string& baseName);
// The name declared, empty while none is.
std::u16string DeclaredDesktopFileName();
// The class name the windows carry for the window manager (WM_CLASS), which
// the desktop entry's StartupWMClass must repeat.
std::u16string WindowClassName();

}  // namespace plat::desktop
