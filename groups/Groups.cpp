// Creating a group and inviting members, in their least form: the cards open
// and close; choosing and sending come with the new-group and invite flows.
#include "app/MainWindow.h"
#include "common/Cards.h"
#include "platform/async/WeakRef.h"

namespace winrt::VeltraIM::implementation {

using namespace plat::ui;

void MainWindow::OnNewGroup(const Sender&, const RoutedEventArgs&)
{
    m_ngSelected.clear();
    m_ngQuery.clear();
    ShowOverlay(veltra::MakeCard(u"发起群聊", {veltra::MakePaneText(u"选择要加入群聊的好友")},
                                 plat::weak_handler(weak_from_this(), [](MainWindow& self) { self.HideOverlay(); })));
}

void MainWindow::ShowInviteMembers(std::int64_t)
{
    ShowOverlay(veltra::MakeCard(u"邀请成员", {veltra::MakePaneText(u"选择要邀请的好友")},
                                 plat::weak_handler(weak_from_this(), [](MainWindow& self) { self.HideOverlay(); })));
}

}  // namespace winrt::VeltraIM::implementation
