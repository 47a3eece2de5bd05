// Groups, in their least form: the joined groups from the service, listed in
// the contacts page's right pane, and the first step of the new-group flow.
#include "app/MainWindow.h"
#include "common/Cards.h"
#include "common/JsonHelpers.h"
#include "platform/async/WeakRef.h"
#include "platform/core/Text.h"
#include "service/Api.h"

namespace winrt::VeltraIM::implementation {

using namespace plat::ui;

plat::fire_and_forget MainWindow::LoadGroups()
{
    auto strong = shared_from_this();
    if (!m_online) co_return;
    const std::uint64_t session = m_session;
    const plat::JsonObject reply = co_await veltra::Api::Instance().GetGroups();
    if (session != m_session || !veltra::IsSuccess(reply)) co_return;
    m_groups.clear();
    for (const plat::JsonObject& o : veltra::ListObjects(reply)) m_groups.push_back(GroupFromJson(o));
    if (ContactsPage()->Visibility() == Visibility::Visible && m_contactsMode == 2) RenderGroups();
}

plat::fire_and_forget MainWindow::LoadGroupDetail(std::int64_t groupId)
{
    auto strong = shared_from_this();
    if (groupId < 1 || m_groupDetailLoading[groupId]) co_return;
    m_groupDetailLoading[groupId] = true;
    const std::uint64_t session = m_session;
    // Both requests are under way together.
    auto groupOp = veltra::Api::Instance().GetGroup(groupId);
    auto membersOp = veltra::Api::Instance().GetGroupMembers(groupId);
    const plat::JsonObject group = co_await groupOp;
    const plat::JsonObject members = co_await membersOp;
    m_groupDetailLoading.erase(groupId);
    if (session != m_session) co_return;
    if (!veltra::IsSuccess(group) || !veltra::IsSuccess(members)) co_return;
    std::vector<GroupMemberItem> list;
    for (const plat::JsonObject& o : veltra::ListObjects(members)) list.push_back(GroupMemberFromJson(o));
    m_groupMemberCache[groupId] = std::move(list);
    if (m_activeConv >= 0 && m_activeConv < static_cast<int>(m_convs.size()) && m_convs[m_activeConv].isGroup &&
        m_convs[m_activeConv].targetId == groupId) {
        RenderDetailPanel();
        RenderMessages();
    }
}

void MainWindow::OnNewGroup(const Sender&, const RoutedEventArgs&)
{
    m_ngSelected.clear();
    m_ngQuery.clear();
    ShowOverlay(veltra::MakeCard(u"发起群聊", {veltra::MakePaneText(u"选择要加入群聊的好友")},
                                 plat::weak_handler(weak_from_this(), [](MainWindow& self) { self.HideOverlay(); })));
}

void MainWindow::RenderGroups()
{
    ContactsRightPane()->Children().Clear();
    auto list = make<StackPanel>();
    list->Spacing(2);
    list->Margin(Thickness{24, 20, 24, 20});
    for (const GroupItem& g : m_groups)
        list->Children().Append(
            veltra::MakeListRow(g.name, g.avatar, g.memberCount > 0 ? plat::Int64ToText(g.memberCount) + u" 人" : u""));
    if (m_groups.empty()) ContactsRightPane()->Children().Append(veltra::MakePaneText(u"暂无群聊"));
    else ContactsRightPane()->Children().Append(list);
}

}  // namespace winrt::VeltraIM::implementation
