// The destructive actions of the groups page: removing a member, and leaving
// a group, which for its owner dissolves it. Removing sends at the first
// click, leaving once confirmed; both bring the group data up to date only
// when the service accepted.
#include "app/MainWindow.h"
#include "common/Format.h"
#include "common/Dialogs.h"
#include "common/GroupReply.h"
#include "common/JsonHelpers.h"
#include "platform/async/WeakRef.h"
#include "service/Api.h"

namespace winrt::VeltraIM::implementation {

void MainWindow::OnRemoveMemberClicked(std::int64_t groupId, std::int64_t userId)
{
    DoRemoveGroupMember(groupId, userId);
}

void MainWindow::OnLeaveGroupClicked(std::int64_t groupId, bool isOwner)
{
    // Asked first: after a leave the next group's button sits under the
    // pointer, and dissolving cannot be undone for any member.
    std::u16string name;
    for (const GroupItem& g : m_groups)
        if (g.id == groupId) {
            name = u" \"" + veltra::BoundedLine(g.name) + u"\"";
            break;
        }
    veltra::ShowConfirmDialog(
        OverlayHost(), isOwner ? u"解散群聊" : u"退出群聊",
        isOwner ? u"将解散群聊" + name + u"，全部成员都将被移出，且无法恢复。" : u"将退出群聊" + name + u"。",
        isOwner ? u"解散" : u"退出", true, plat::weak_handler(weak_from_this(), [groupId, isOwner](MainWindow& self) {
            self.DoLeaveGroup(groupId, isOwner);
        }));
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
    // One await on each branch: with the choice inside the awaited
    // expression, g++ 12 started both requests, so a leave also asked to
    // dissolve the group and a dissolve also left it.
    plat::JsonObject reply;
    if (isOwner) reply = co_await GroupReply(veltra::Api::Instance().DismissGroup(groupId));
    else reply = co_await GroupReply(veltra::Api::Instance().LeaveGroup(groupId));
    if (session != m_session || !veltra::IsSuccess(reply)) co_return;
    DropLeftGroup(groupId);
    HideOverlay();
}

void MainWindow::DropLeftGroup(std::int64_t groupId)
{
    std::erase_if(m_groups, [groupId](const GroupItem& g) { return g.id == groupId; });
    m_selectedGroupId = m_groups.empty() ? 0 : m_groups.front().id;
    auto it = m_groupMemberCache.find(m_selectedGroupId);
    m_groupMembers = it != m_groupMemberCache.end() ? it->second : std::vector<GroupMemberItem>{};
    if (m_contactsMode == 2) {
        RenderGroups();
        if (m_selectedGroupId != 0) LoadGroupDetail(m_selectedGroupId);
    }
}

}  // namespace winrt::VeltraIM::implementation
