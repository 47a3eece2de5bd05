#pragma once
// The process's notification service: new-message toasts on the desktop's
// notification server, the unread badge of the launcher entry, the desktop
// entry that names the application, clicks on toasts turned into calls of the
// activation callback, and the diagnostic log notif.log. It knows nothing of
// conversations: the window hands it its handle, a painter of the badge icon
// and the callback. No operation throws or returns an error; outcomes go to
// the log. Every operation but Log belongs to the UI thread.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace plat::desktop {
class DesktopNotifications;
}
namespace plat::media {
class MediaPlayer;
}

namespace veltra {

class Notif {
public:
    using WindowHandle = std::uintptr_t;
    using Icon = std::shared_ptr<const std::vector<std::uint8_t>>;
    using BadgeIconFactory = std::function<Icon(int count)>;
    using ActivationCallback = std::function<void(std::u16string chatKey)>;

    static constexpr std::u16string_view kAumid = u"Veltra.IM.App.v3";
    static constexpr std::u16string_view kDisplayName = u"翎澜";
    // How long a Notify or the registration may go unanswered.
    static constexpr std::int64_t kReplyTimeoutMs = 2000;

    static Notif& Instance();
    Notif(const Notif&) = delete;
    Notif& operator=(const Notif&) = delete;
    ~Notif();

    void Initialize(WindowHandle window, BadgeIconFactory factory, ActivationCallback onActivated);
    // The launcher entry's count (0 or less removes it) and the badge icon.
    void SetBadge(std::int32_t count);
    // A toast that cannot be shown plays the sound instead, unless
    // soundIfNotShown is false (the caller plays its own).
    void ShowToast(const std::u16string& title, const std::u16string& body, const std::u16string& chatKey,
                   bool soundIfNotShown = true);
    static void Log(std::u16string_view text);
    static std::u16string XmlEscape(std::u16string_view text);

    // The window given to Initialize; 0 before.
    WindowHandle Window() const { return m_window; }
    // The desktop entry: Veltra.IM.App.v3.desktop in the applications folder.
    static std::u16string DesktopEntryPath();
    // Where Log writes: beside the executable, or in the application folder
    // when the executable's folder cannot be written.
    static std::u16string LogPath();

    // What the last calls left, for the window's tests and the benchmarks.
    std::int32_t Badge() const { return m_badge; }
    const std::u16string& BadgeDescription() const { return m_badgeDescription; }
    const Icon& BadgeIcon() const { return m_badgeIcon; }
    const std::u16string& LastToastDocument() const { return m_lastToastDocument; }
    int ToastsRequested() const { return m_toastsRequested; }
    int SoundsPlayed() const { return m_soundsPlayed; }
    bool Registered() const { return m_notifRegistered; }
    // Whether a toast of ours with that server id is on screen.
    bool HoldsToast(std::uint32_t id) const { return m_shown.count(id) != 0; }
    // Back to the state of a fresh process (tests).
    static void ResetForTesting();

    // The sound of a new message.
    void PlaySound();

private:
    Notif() = default;
    void Register();
    void RegisterAumid();
    void EnsureShortcut();
    void OnActionInvoked(std::uint32_t id, const std::u16string& actionKey);

    struct ShownToast {
        std::u16string chatKey;
        ActivationCallback onActivated;
    };

    WindowHandle m_window = 0;
    std::u16string m_aumid;
    // Stands in for the taskbar interface: present while a session bus is connected.
    std::shared_ptr<plat::desktop::DesktopNotifications> m_taskbar;
    BadgeIconFactory m_badgeIconFactory;
    ActivationCallback m_onActivated;
    bool m_notifRegistered = false;
    bool m_registering = false;
    bool m_bodyMarkup = false;
    // The toasts on screen, by the server's id: their chat keys.
    std::map<std::uint32_t, ShownToast> m_shown;

    std::int32_t m_badge = 0;
    std::u16string m_badgeDescription;
    Icon m_badgeIcon;
    std::u16string m_lastToastDocument;
    int m_toastsRequested = 0;
    int m_soundsPlayed = 0;
    std::shared_ptr<plat::media::MediaPlayer> m_soundPlayer;
    bool m_noAudio = false;
};

// One notif.log line as written after the time stamp: control characters as
// escapes (\r, \n, \t, \xNN, \u2028), the backslash doubled, UTF-8.
std::string NotifLogLine(std::u16string_view text);

}  // namespace veltra
