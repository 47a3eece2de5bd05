// The window's side of the notifications, in its least form: the unread
// badge, and a note of each new-message toast (the desktop toast comes later).
#include <algorithm>
#include <climits>

#include "app/LeastForms.h"
#include "app/MainWindow.h"
#include "common/Format.h"
#include "notify/Notif.h"
#include "platform/core/Text.h"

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

void MainWindow::ShowMessageToast(int index, const std::u16string& title, const std::u16string& text)
{
    UpdateUnreadBadge();
    if (IsViewingConv(index)) return;
    const std::u16string shown = text.size() > 50 ? text.substr(0, 50) + u"…" : text;
    NoteLeastFormCall(u"ShowMessageToast(" + plat::Int64ToText(index) + u", " + title + u", " + shown + u")");
}

}  // namespace winrt::VeltraIM::implementation
