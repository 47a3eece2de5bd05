// The destructive actions of the groups page: removing a member, and leaving
// a group, which for its owner dissolves it. Both send at the first click and
// bring the group data up to date only when the service accepted.
#include "app/MainWindow.h"
#include "common/JsonHelpers.h"
#include "groups/GroupReply.h"
#include "service/Api.h"

namespace winrt::VeltraIM::implementation {

void MainWindow::OnRemoveMemberClicked(std::int64_t groupId, std::int64_t userId)
{
    DoRemoveGroupMember(groupId, userId);
}

void MainWindow::OnLeaveGroupClicked(std::int64_t groupId, bool isOwner)
{
    DoLeaveGroup(groupId, isOwner);
}

plat::fire_and_forget MainWindow::DoRemoveGroupMember(std::int64_t groupId, std::int64_t userId)
{
    auto strong = shared_from_this();
    const std::uint64_t session = m_session;
    const plat::JsonObject reply = co_await GroupReply(veltra::Api::Instance().RemoveGroupMember(groupId, userId));
    if (session != m_session || !veltra::IsSuccess(reply)) co_return;
    // The member stays shown until the reloaded list replaces it.
    LoadGroupDetail(groupId);
}

plat::fire_and_forget MainWindow::DoLeaveGroup(std::int64_t groupId, bool isOwner)
{
    auto strong = shared_from_this();
    const std::uint64_t session = m_session;
    const plat::JsonObject reply = co_await GroupReply(
        (isOwner ? veltra::Api::Instance().DismissGroup(groupId) : veltra::Api::Instance().LeaveGroup(groupId)));
    if (session != m_session || !veltra::IsSuccess(reply)) co_return;
    std::erase_if(m_groups, [groupId](const GroupItem& g) { return g.id == groupId; });
    m_selectedGroupId = m_groups.empty() ? 0 : m_groups.front().id;
    auto it = m_groupMemberCache.find(m_selectedGroupId);
    m_groupMembers = it != m_groupMemberCache.end() ? it->second : std::vector<GroupMemberItem>{};
    HideOverlay();
    if (m_contactsMode == 2) {
        RenderGroups();
        if (m_selectedGroupId != 0) LoadGroupDetail(m_selectedGroupId);
    }
}

}  // namespace winrt::VeltraIM::implementation
