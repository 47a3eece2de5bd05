// The window's side of the notifications, in its least form.
#include "app/MainWindow.h"
#include "notify/Notif.h"

namespace winrt::VeltraIM::implementation {

void MainWindow::InitNotifications()
{
    if (m_notifInitialized || !m_hwnd) return;
    m_notifInitialized = true;
    veltra::Notif::Instance().SetBadge(0);
}

}  // namespace winrt::VeltraIM::implementation
