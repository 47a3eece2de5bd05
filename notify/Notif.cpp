#include "notify/Notif.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "common/AppFolder.h"
#include "notify/WindowIcon.h"
#include "platform/core/Clock.h"
#include "platform/core/Environment.h"
#include "platform/core/File.h"
#include "platform/core/LocalTime.h"
#include "platform/core/Text.h"
#include "platform/desktop/DesktopEntry.h"
#include "platform/desktop/DesktopNotifications.h"
#include "platform/media/MediaPlayer.h"

namespace veltra {

namespace {

// The result positions of the log carry these codes: the desktop has no
// HRESULTs, so success and any bus or file failure map to the two below.
constexpr std::uint32_t kOk = 0x00000000;
constexpr std::uint32_t kFail = 0x80004005;

std::u16string Hex(std::uint32_t code)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", code);
    return plat::Utf8ToUtf16(text);
}

std::u16string Flag(bool on)
{
    return on ? u"1" : u"0";
}

std::u16string DesktopFileName()
{
    return std::u16string(Notif::kAumid) + u".desktop";
}

// Async answers carry the generation they were asked in; a reset for tests
// makes the late ones of an earlier run count for nothing.
std::uint64_t g_generation = 0;

}  // namespace

std::string NotifLogLine(std::u16string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    for (char16_t c : text) {
        switch (c) {
        case u'\r': out += u"\\r"; continue;
        case u'\n': out += u"\\n"; continue;
        case u'\t': out += u"\\t"; continue;
        case u'\\': out += u"\\\\"; continue;
        default: break;
        }
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(c));
            out += plat::Utf8ToUtf16(hex);
        } else if (c == 0x2028 || c == 0x2029) {
            out += c == 0x2028 ? u"\\u2028" : u"\\u2029";
        } else {
            out += c;
        }
    }
    return plat::Utf16ToUtf8(out);
}

Notif& Notif::Instance()
{
    static Notif instance;
    return instance;
}

Notif::~Notif() = default;

void Notif::ResetForTesting()
{
    Notif& n = Instance();
    ++g_generation;
    n.m_window = 0;
    n.m_aumid.clear();
    n.m_taskbar.reset();
    n.m_badgeIconFactory = nullptr;
    n.m_onActivated = nullptr;
    n.m_notifRegistered = false;
    n.m_registering = false;
    n.m_bodyMarkup = false;
    n.m_shown.clear();
    n.m_badge = 0;
    n.m_badgeDescription.clear();
    n.m_badgeIcon.reset();
    n.m_lastToastDocument.clear();
    n.m_toastsRequested = 0;
    n.m_soundsPlayed = 0;
    n.m_soundPlayer.reset();
    n.m_noAudio = false;
}

namespace {

std::u16string LogBesideExecutable()
{
    return plat::JoinPath(plat::ExecutableFolder(), u"notif.log");
}

std::ofstream OpenForAppend(const std::u16string& path)
{
    return std::ofstream(std::filesystem::path(plat::Utf16ToUtf8(path)), std::ios::binary | std::ios::app);
}

}  // namespace

std::u16string Notif::LogPath()
{
    return OpenForAppend(LogBesideExecutable()) ? LogBesideExecutable() : AppFilePath(u"notif.log");
}

void Notif::Log(std::u16string_view text)
{
    try {
        const std::int64_t nowMs = plat::SystemNowMs();
        const auto civil = plat::ToLocalCivil(nowMs / 1000);
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d.%03d ", civil ? civil->hour : 0, civil ? civil->minute : 0,
                      civil ? civil->second : 0, static_cast<int>(nowMs % 1000));
        // Beside the executable, or in the application folder where that folder cannot be written.
        std::ofstream out = OpenForAppend(LogBesideExecutable());
        if (!out) out = OpenForAppend(AppFilePath(u"notif.log"));
        if (!out) return;
        out << stamp << NotifLogLine(text) << "\r\n";
    } catch (...) {
        // A lost line is all a failing log may cost.
    }
}

std::u16string Notif::XmlEscape(std::u16string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    for (char16_t c : text) {
        switch (c) {
        case u'&': out += u"&amp;"; break;
        case u'<': out += u"&lt;"; break;
        case u'>': out += u"&gt;"; break;
        case u'"': out += u"&quot;"; break;
        case u'\'': out += u"&apos;"; break;
        default: out += c;
        }
    }
    return out;
}

std::u16string Notif::DesktopEntryPath()
{
    const std::u16string folder = plat::desktop::ApplicationsFolder();
    return folder.empty() ? std::u16string() : plat::JoinPath(folder, DesktopFileName());
}

void Notif::Initialize(WindowHandle window, BadgeIconFactory factory, ActivationCallback onActivated)
{
    try {
        // Step 1: the window, the callbacks and the application's id.
        m_window = window;
        m_badgeIconFactory = std::move(factory);
        m_onActivated = std::move(onActivated);
        m_aumid = std::u16string(kAumid);
        plat::desktop::DeclareDesktopFileName(m_aumid);
        Log(u"[Init] hwnd=" + plat::Int64ToText(static_cast<std::int64_t>(window)) + u" aumid=" + m_aumid);

        // Step 2: the session bus stands in for the taskbar interface.
        if (!m_taskbar) {
            std::u16string error;
            m_taskbar = plat::desktop::DesktopNotifications::Connect(&error);
            const std::uint32_t code = m_taskbar ? kOk : kFail;
            Log(u"[Init] TaskbarList CoCreate=" + Hex(code) + u" HrInit=" + Hex(code));
            if (m_taskbar) {
                m_taskbar->OnActionInvoked(
                    [this](std::uint32_t id, const std::u16string& action) { OnActionInvoked(id, action); });
                m_taskbar->OnNotificationClosed([this](std::uint32_t id, std::uint32_t) { m_shown.erase(id); });
            }
        }
    } catch (...) {
        Log(u"[Init] TaskbarList exception");
    }
    // Step 3: the notification server answering stands for the registration.
    if (!m_notifRegistered && !m_registering) Register();
}

void Notif::Register()
{
    try {
        if (!m_taskbar) {
            Log(u"[Init] Register hresult_error " + Hex(kFail) + u" : no session bus");
            return;
        }
        m_registering = true;
        const std::uint64_t generation = g_generation;
        m_taskbar->QueryServer(kReplyTimeoutMs,
                               [this, generation](plat::desktop::BusAnswer<plat::desktop::NotificationServerInfo> a) {
                                   if (generation != g_generation) return;
                                   m_registering = false;
                                   if (!a.value) {
                                       Log(u"[Init] Register hresult_error " + Hex(kFail) + u" : " + a.error);
                                       return;
                                   }
                                   const auto& caps = a.value->capabilities;
                                   m_bodyMarkup = std::find(caps.begin(), caps.end(), u"body-markup") != caps.end();
                                   m_notifRegistered = true;
                                   Log(u"[Init] AppNotificationManager.Register OK");
                                   RegisterAumid();
                                   EnsureShortcut();
                               });
    } catch (...) {
        m_registering = false;
        Log(u"[Init] Register unknown exception");
    }
}

void Notif::RegisterAumid()
{
    Log(u"[Aumid] key=" + m_aumid);
    const std::u16string path = DesktopEntryPath();
    const std::u16string icon = winrt::VeltraIM::implementation::ToastLogoPath();
    try {
        if (path.empty()) throw std::runtime_error("no applications folder");
        plat::desktop::DesktopEntryKeys keys = plat::desktop::ReadDesktopEntry(path);
        if (keys.empty()) plat::desktop::SetDesktopEntryValue(keys, u"Type", u"Application");
        plat::desktop::SetDesktopEntryValue(keys, u"Name", kDisplayName);
        plat::desktop::SetDesktopEntryValue(keys, u"Icon", icon);
        plat::desktop::WriteDesktopEntry(path, keys);
    } catch (...) {
        Log(u"[Aumid] open key fail");
        return;
    }
    Log(u"[Aumid] enriched DisplayName/IconUri icon=" + icon);
}

void Notif::EnsureShortcut()
{
    try {
        const std::u16string folder = plat::desktop::ApplicationsFolder();
        if (folder.empty()) {
            Log(u"[Shortcut] SHGetKnownFolderPath fail");
            return;
        }
        const std::u16string exe = plat::desktop::RunningExecutablePath();
        if (exe.empty()) {
            Log(u"[Shortcut] CoCreate ShellLink fail");
            return;
        }
        const std::u16string path = plat::JoinPath(folder, DesktopFileName());
        // Written whole each time, so the entry follows a moved executable.
        plat::desktop::DesktopEntryKeys keys;
        plat::desktop::SetDesktopEntryValue(keys, u"Type", u"Application");
        plat::desktop::SetDesktopEntryValue(keys, u"Name", kDisplayName);
        plat::desktop::SetDesktopEntryValue(keys, u"Icon", winrt::VeltraIM::implementation::ToastLogoPath());
        plat::desktop::SetDesktopEntryValue(keys, u"Exec", plat::desktop::QuoteExecArgument(exe));
        plat::desktop::SetDesktopEntryValue(keys, u"Path", plat::ExecutableFolder());
        plat::desktop::SetDesktopEntryValue(keys, u"StartupWMClass", plat::desktop::WindowClassName());
        std::uint32_t code = kOk;
        try {
            plat::desktop::WriteDesktopEntry(path, keys);
        } catch (...) {
            code = kFail;
        }
        Log(u"[Shortcut] save hr=" + Hex(code) + u" path=" + path);
    } catch (...) {
        Log(u"[Shortcut] exception");
    }
}

void Notif::SetBadge(std::int32_t count)
{
    m_badge = std::max(0, count);
    if (!m_taskbar || !m_window) {
        Log(u"[Badge] skip (taskbar=" + Flag(m_taskbar != nullptr) + u" hwnd=" + Flag(m_window != 0) + u")");
        return;
    }
    try {
        if (count > 0) {
            m_badgeIcon = m_badgeIconFactory ? m_badgeIconFactory(count) : nullptr;
            m_badgeDescription = count > 99 ? u"99+ 条未读" : u"未读消息";
            const bool sent = m_taskbar->UpdateLauncherEntry(DesktopFileName(), count, true);
            Log(u"[Badge] set " + plat::Int64ToText(count) + u" icon=" + Flag(m_badgeIcon != nullptr) + u" hr=" +
                Hex(sent ? kOk : kFail));
        } else {
            m_badgeIcon.reset();
            m_badgeDescription.clear();
            const bool sent = m_taskbar->UpdateLauncherEntry(DesktopFileName(), 0, false);
            Log(u"[Badge] clear hr=" + Hex(sent ? kOk : kFail));
        }
    } catch (...) {
        // The badge is a hint; the log line is lost with it.
    }
}

void Notif::ShowToast(const std::u16string& title, const std::u16string& body, const std::u16string& chatKey,
                      bool soundIfNotShown)
{
    ++m_toastsRequested;
    if (m_aumid.empty()) {
        Log(u"[Toast] no aumid, ding");
        if (soundIfNotShown) PlaySound();
        return;
    }
    try {
        m_lastToastDocument = u"<toast><visual><binding template='ToastGeneric'><text hint-maxLines='1'>" +
                              XmlEscape(title) + u"</text><text>" + XmlEscape(body) +
                              u"</text></binding></visual></toast>";
        if (!m_taskbar) {
            Log(u"[Toast] Show hresult_error " + Hex(kFail) + u" : no session bus");
            if (soundIfNotShown) PlaySound();
            return;
        }
        plat::desktop::NotificationRequest request;
        request.appName = std::u16string(kDisplayName);
        request.appIcon = winrt::VeltraIM::implementation::ToastLogoPath();
        request.summary = title;
        // Servers that take markup would read < and & as tags and entities.
        request.body = m_bodyMarkup ? XmlEscape(body) : body;
        request.actions = {u"default", u""};
        request.desktopEntry = m_aumid;
        const std::uint64_t generation = g_generation;
        ShownToast shown{chatKey, m_onActivated};
        m_taskbar->Notify(request, kReplyTimeoutMs,
                          [this, generation, title, soundIfNotShown,
                           shown = std::move(shown)](plat::desktop::BusAnswer<std::uint32_t> a) {
                              if (generation != g_generation) return;
                              if (!a.value) {
                                  Log(u"[Toast] Show hresult_error " + Hex(kFail) + u" : " + a.error);
                                  if (soundIfNotShown) PlaySound();
                                  return;
                              }
                              m_shown[*a.value] = shown;
                              Log(u"[Toast] shown(classic) title=" + title);
                          });
    } catch (...) {
        Log(u"[Toast] Show unknown exception");
        if (soundIfNotShown) PlaySound();
    }
}

void Notif::OnActionInvoked(std::uint32_t id, const std::u16string& actionKey)
{
    if (actionKey != u"default") return;
    // Another program's notification shares the signal: only our own ids count.
    auto it = m_shown.find(id);
    if (it == m_shown.end()) return;
    const ShownToast toast = it->second;
    Log(u"[Invoked] conv=" + toast.chatKey);
    if (!toast.chatKey.empty() && toast.onActivated) toast.onActivated(toast.chatKey);
}

void Notif::PlaySound()
{
    ++m_soundsPlayed;
    try {
        if (m_noAudio) return;
        if (!m_soundPlayer) {
            auto player = std::make_shared<plat::media::MediaPlayer>();
            // Without an audio device there is nothing to play into.
            if (!player->IsFake() && !plat::media::MediaPlayer::HasAudioOutput()) {
                m_noAudio = true;
                return;
            }
            player->Source(u"file://" + winrt::VeltraIM::implementation::NotificationSoundPath());
            m_soundPlayer = player;
        }
        m_soundPlayer->Play();
    } catch (...) {}
}

}  // namespace veltra
