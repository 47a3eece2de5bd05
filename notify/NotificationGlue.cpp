// The window's side of the notifications, in its least form: the unread badge.
#include <algorithm>
#include <climits>

#include "app/MainWindow.h"
#include "common/Format.h"
#include "notify/Notif.h"

namespace winrt::VeltraIM::implementation {

using namespace plat::ui;

void MainWindow::InitNotifications()
{
    if (m_notifInitialized || !m_hwnd) return;
    m_notifInitialized = true;
    veltra::Notif::Instance().SetBadge(0);
}

void MainWindow::UpdateUnreadBadge()
{
    std::int64_t total = 0;
    for (const ConvItem& c : m_convs)
        if (c.unread > 0) total += c.unread;
    const std::int32_t count = static_cast<std::int32_t>(std::min<std::int64_t>(total, INT32_MAX));
    NavChatsBadge()->Visibility(count > 0 ? Visibility::Visible : Visibility::Collapsed);
    if (count > 0) NavChatsBadgeText()->Text(veltra::BadgeText(count));

    const bool changed = veltra::Notif::Instance().Badge() != count;
    veltra::Notif::Instance().SetBadge(count);
    // The icon is drawn anew only when its count changes.
    if (changed && m_hwnd) {
        if (IconHandle icon = MakeWindowIcon(count)) {
            SetWindowIconHandle(AppWindow(), icon);
            m_windowIconHandle = icon;
        }
    }
}

}  // namespace winrt::VeltraIM::implementation
