// The window's side of the notifications: the unread total on the rail, the
// launcher badge and the window icon; the toast, sound and flash of a new
// message; and a clicked toast's chat opened.
#include <algorithm>
#include <climits>

#include "app/MainWindow.h"
#include "common/Format.h"
#include "notify/Notif.h"
#include "platform/async/DispatcherQueue.h"
#include "platform/core/Clock.h"
#include "platform/core/TextCut.h"

namespace winrt::VeltraIM::implementation {

using namespace plat::ui;

namespace {

constexpr std::size_t kBodyUnits = 50;

// The first 50 UTF-16 units and "…" when longer; a surrogate pair at the cut
// stays whole by ending the cut before it. Direction controls go first (and
// the marks of a link or file name, as the text shows them), read only as far
// as the body reaches and a word beyond: the text may be megabytes long.
std::u16string ToastBody(std::u16string_view text)
{
    constexpr std::size_t kWordBeyond = 256;
    std::size_t end = 0;
    for (std::size_t kept = 0; end < text.size() && kept <= kBodyUnits; ++end)
        if (!veltra::IsDirectionControl(text[end])) ++kept;
    end = std::min(text.size(), end + kWordBeyond);
    return plat::CutText(veltra::ShownProse(text.substr(0, end)), kBodyUnits, u"…");
}

}  // namespace

bool MainWindow::HasNotificationWindow() const
{
    return static_cast<bool>(veltra::Notif::Instance().Window());
}

void MainWindow::InitNotifications()
{
    if (m_notifInitialized || !m_hwnd) return;
    m_notifInitialized = true;
    std::weak_ptr<MainWindow> weak = weak_from_this();
    plat::DispatcherQueue queue = plat::DispatcherQueue::GetForCurrentThread();
    veltra::Notif::Instance().Initialize(
        m_hwnd, [](int count) { return MakeBadgeIcon(count); },
        // May run on any thread: it only posts to the window's queue.
        [weak, queue](std::u16string key) {
            queue.TryEnqueue([weak, key = std::move(key)]() mutable {
                if (auto self = weak.lock()) self->OnToastActivated(std::move(key));
            });
        });
    UpdateUnreadBadge();
}

void MainWindow::UpdateUnreadBadge()
{
    // Summed wide and capped: counts from the service may be huge or negative.
    std::int64_t total = 0;
    for (const ConvItem& c : m_convs)
        if (c.unread > 0) total = std::min<std::int64_t>(total + c.unread, INT32_MAX);
    const auto count = static_cast<std::int32_t>(total);
    NavChatsBadge()->Visibility(count < 1 ? Visibility::Collapsed : Visibility::Visible);
    if (count >= 1) NavChatsBadgeText()->Text(veltra::BadgeText(count));

    veltra::Notif::Instance().SetBadge(count);

    if (!m_hwnd) return;
    try {
        IconHandle icon = MakeWindowIcon(count);
        // The same picture as shown already: the window keeps it.
        if (icon && icon != m_windowIconHandle) {
            SetWindowIconHandle(AppWindow(), icon);
            m_windowIconHandle = icon;  // the previous one goes with its last reference
        }
    } catch (...) {
        // The old icon stays.
    }
}

std::u16string MainWindow::ConvKey(int index)
{
    if (index < 0 || index >= static_cast<int>(m_convs.size())) return {};
    return ChatKey(m_convs[index]);
}

void MainWindow::OnToastActivated(std::u16string chatKey)
{
    if (chatKey.empty()) return;
    if (m_hwnd) {
        if (AppWindow().IsMinimized()) AppWindow().Restore();
        AppWindow().BringToFront();
    }
    for (int i = 0; i < static_cast<int>(m_convs.size()); ++i) {
        if (ConvKey(i) != chatKey) continue;
        SelectNav(0);
        OpenConversation(i);
        UpdateUnreadBadge();
        return;
    }
}

void MainWindow::ShowMessageToast(int index, const std::u16string& title, const std::u16string& text)
{
    if (index < 0 || index >= static_cast<int>(m_convs.size())) return;
    UpdateUnreadBadge();

    veltra::Notif& notif = veltra::Notif::Instance();
    const bool serviceHasWindow = notif.Window() != 0;
    const bool inView = serviceHasWindow && AppWindow().IsForeground() && !AppWindow().IsMinimized();
    if (IsViewingConv(index)) return;

    const MessageAlerts alerts = MessageAlertsFor(m_convs[index]);
    // The sound is played here alone: a toast that fails must not ding a second time.
    if (alerts.toast) notif.ShowToast(veltra::BoundedLine(title), ToastBody(text), ConvKey(index), false);
    if (alerts.sound) notif.PlaySound();
    if (alerts.flash && serviceHasWindow && !inView && m_hwnd) AppWindow().RequestAttention();
}

MessageAlerts MainWindow::MessageAlertsFor(const ConvItem& conv) const
{
    MessageAlerts alerts = SettingsAlerts(m_settings, plat::SystemNowMs());
    // A muted chat still counts and flashes, but neither pops up nor sounds.
    if (conv.muted) alerts.toast = alerts.sound = false;
    return alerts;
}

}  // namespace winrt::VeltraIM::implementation
