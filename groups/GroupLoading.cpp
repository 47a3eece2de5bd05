// The group data and its loaders: the joined groups, each group's detail and
// members, the prefetch of the members of every group, the collage avatars,
// and the contacts page's groups sub-tab that starts them.
#include <algorithm>
#include <chrono>

#include "app/MainWindow.h"
#include "common/GroupReply.h"
#include "common/JsonHelpers.h"
#include "platform/async/DispatcherQueue.h"
#include "platform/async/Resume.h"
#include "platform/core/Clock.h"
#include "service/Api.h"

namespace winrt::VeltraIM::implementation {

namespace {

// A failed member fetch is asked again no sooner than this after it.
constexpr std::int64_t kGroupMembersRetryMs = 5000;

}  // namespace

void MainWindow::OnGroupsTabTapped()
{
    m_contactsMode = 2;
    UpdateContactsNav();
    RenderContactsList();
    LoadGroups();
    // Drawn at once from what is held; the list reply draws it again.
    RenderGroups();
}

plat::fire_and_forget MainWindow::LoadGroups()
{
    auto strong = shared_from_this();
    const std::uint64_t session = m_session;
    const plat::JsonObject reply = co_await GroupReply(veltra::Api::Instance().GetGroups());
    if (session != m_session) co_return;
    // A reply without its list is a failed load: the shown list stays, and
    // none loaded yet is said as a failure.
    if (!veltra::AnswersList(reply)) {
        if (m_groupsLoaded || m_groupsFailed) co_return;
        m_groupsFailed = true;
        if (m_contactsMode == 2) RenderGroups();
        co_return;
    }
    m_groupsLoaded = true;
    m_groupsFailed = false;

    std::vector<GroupItem> groups = GroupsFromReply(reply);
    for (GroupItem& g : groups)
        if (auto it = m_groupAvatarCache.find(g.id); it != m_groupAvatarCache.end()) g.memberAvatars = it->second;
    m_groups = std::move(groups);
    // A selection stays even when the new list no longer holds it.
    if (m_selectedGroupId == 0 && !m_groups.empty()) m_selectedGroupId = m_groups.front().id;
    if (auto it = m_groupMemberCache.find(m_selectedGroupId); it != m_groupMemberCache.end())
        m_groupMembers = it->second;

    if (m_contactsMode == 2) {
        RenderGroups();
        if (m_selectedGroupId != 0) LoadGroupDetail(m_selectedGroupId);
        std::vector<std::int64_t> withoutPicture;
        for (const GroupItem& g : m_groups)
            if (g.avatar.empty() && g.memberAvatars.empty()) withoutPicture.push_back(g.id);
        for (std::int64_t id : withoutPicture) LoadGroupAvatars(id);
    }
    PrefetchGroupDetails();
}

plat::fire_and_forget MainWindow::LoadGroupDetail(std::int64_t groupId)
{
    if (groupId < 1) co_return;
    // Asked while a load runs (after an invitation, say), it runs once that
    // load ends: the reply in flight may be older than the change.
    if (m_groupDetailLoading[groupId]) {
        m_groupDetailAgain.insert(groupId);
        co_return;
    }
    m_groupDetailLoading[groupId] = true;
    auto strong = shared_from_this();
    const std::uint64_t session = m_session;
    // The member request follows the detail request, whatever its outcome.
    const plat::JsonObject detail = co_await GroupReply(veltra::Api::Instance().GetGroup(groupId));
    if (session != m_session) co_return;
    const plat::JsonObject members = co_await GroupReply(veltra::Api::Instance().GetGroupMembers(groupId));
    if (session != m_session) co_return;
    m_groupDetailLoading[groupId] = false;

    if (veltra::IsSuccess(detail)) {
        for (GroupItem& g : m_groups)
            if (g.id == groupId) {
                MergeGroupDetail(g, GroupDetailObject(detail));
                break;
            }
    }

    // A reply without its list leaves the members and the chat's count as they are.
    if (!veltra::AnswersList(members)) {
        // With a list held the failure goes unseen: the held list stays in use.
        if (m_groupMemberCache.contains(groupId)) m_groupMembersFailed.erase(groupId);
        else m_groupMembersFailed.insert(groupId);
        // Either way it may be out of date: asked again later.
        m_groupMembersFetchFailedMs[groupId] = plat::SteadyNowMs();
    } else {
        m_groupMembersFetchFailedMs.erase(groupId);
        GroupMembersParse parsed = GroupMembersFromReply(members);
        if (!parsed.collage.empty()) {
            for (GroupItem& g : m_groups)
                if (g.id == groupId) {
                    g.memberAvatars = parsed.collage;
                    break;
                }
            m_groupAvatarCache[groupId] = std::move(parsed.collage);
        }
        // The chat's "群聊 · N 位成员" counts the same list as its "成员 · N".
        const int conv = FindConv(groupId, true);
        if (conv >= 0) m_convs[conv].memberCount = static_cast<std::int32_t>(parsed.members.size());
        m_groupMemberCache[groupId] = parsed.members;
        if (m_selectedGroupId == groupId) m_groupMembers = std::move(parsed.members);
        m_groupMembersFailed.erase(groupId);
    }

    if (m_contactsMode == 2 && m_selectedGroupId == groupId) RenderGroups();
    if (m_activeConv >= 0 && m_activeConv < static_cast<int>(m_convs.size()) && m_convs[m_activeConv].isGroup &&
        m_convs[m_activeConv].targetId == groupId) {
        RenderDetailPanel();
        RenderMessages();
    }
    if (m_groupDetailAgain.erase(groupId) > 0) LoadGroupDetail(groupId);
}

plat::fire_and_forget MainWindow::PrefetchGroupDetails()
{
    auto strong = shared_from_this();
    const std::uint64_t session = m_session;
    const plat::DispatcherQueue ui = plat::DispatcherQueue::GetForCurrentThread();
    std::vector<std::int64_t> ids;
    ids.reserve(m_groups.size());
    for (const GroupItem& g : m_groups) ids.push_back(g.id);
    for (std::int64_t id : ids) {
        if (m_groupMemberCache.contains(id)) continue;
        LoadGroupDetail(id);
        // The starts are 150 ms apart, whatever each load takes. Like a timer
        // tick, the wait holds the window weakly: a window closed meanwhile
        // ends the job.
        const std::weak_ptr<MainWindow> weak = strong;
        strong.reset();
        co_await plat::resume_after(std::chrono::milliseconds(150));
        if (!co_await plat::resume_foreground(ui)) co_return;
        strong = weak.lock();
        if (!strong || session != m_session) co_return;
    }
}

plat::fire_and_forget MainWindow::LoadGroupAvatars(std::int64_t groupId)
{
    if (groupId < 1 || m_groupAvatarCache.contains(groupId) || m_groupAvatarLoading[groupId]) co_return;
    m_groupAvatarLoading[groupId] = true;
    auto strong = shared_from_this();
    const std::uint64_t session = m_session;
    const plat::JsonObject reply = co_await GroupReply(veltra::Api::Instance().GetGroupMembers(groupId));
    if (session != m_session) co_return;
    m_groupAvatarLoading[groupId] = false;
    // Nothing is cached, so the next list load on the groups page asks again.
    if (!veltra::AnswersList(reply)) co_return;
    // Stored also when empty: the group is then not asked again.
    std::vector<std::u16string> urls = GroupCollageFromReply(reply);
    for (GroupItem& g : m_groups)
        if (g.id == groupId) {
            g.memberAvatars = urls;
            break;
        }
    m_groupAvatarCache[groupId] = std::move(urls);
    if (m_contactsMode == 2) RenderGroups();
}

void MainWindow::AskGroupMembersOnce(std::int64_t groupId)
{
    if (!m_online || groupId < 1 || m_groupMemberCache.contains(groupId)) return;
    if (!m_groupChatLoadsAsked.insert(groupId).second) return;
    LoadGroupDetail(groupId);
}

void MainWindow::OnGroupChatOpened(std::int64_t groupId)
{
    m_groupChatLoadsAsked.erase(groupId);
}

bool MainWindow::GroupMembersRetryDue(std::int64_t groupId) const
{
    const auto failed = m_groupMembersFetchFailedMs.find(groupId);
    if (failed == m_groupMembersFetchFailedMs.end()) return false;
    const auto loading = m_groupDetailLoading.find(groupId);
    if (loading != m_groupDetailLoading.end() && loading->second) return false;
    return plat::SteadyNowMs() - failed->second >= kGroupMembersRetryMs;
}

void MainWindow::AskFailedGroupMembers()
{
    if (!m_online) return;
    std::vector<std::int64_t> due;
    for (const auto& [groupId, when] : m_groupMembersFetchFailedMs)
        if (GroupMembersRetryDue(groupId)) due.push_back(groupId);
    for (std::int64_t groupId : due) {
        m_groupMembersFetchFailedMs[groupId] = plat::SteadyNowMs();
        LoadGroupDetail(groupId);
    }
}

void MainWindow::AskGroupMembersForSender(std::int64_t groupId, std::int64_t senderId)
{
    auto kept = m_groupMemberCache.find(groupId);
    if (!m_online || senderId < 1) return;
    if (kept != m_groupMemberCache.end() &&
        std::any_of(kept->second.begin(), kept->second.end(),
                    [senderId](const GroupMemberItem& m) { return m.userId == senderId; }))
        return;
    if (m_groupMembersFetchFailedMs.contains(groupId)) {
        // The last fetch failed: any sender it may lack asks again, a while
        // after; the spacing counts from this ask, so a burst asks once.
        if (!GroupMembersRetryDue(groupId)) return;
        m_groupMembersFetchFailedMs[groupId] = plat::SteadyNowMs();
    } else {
        // Nothing kept yet: the chat's own opening asks.
        if (kept == m_groupMemberCache.end()) return;
        // One the fetched list still lacks (gone again, or never a member) is not asked about again.
        if (!m_groupSendersAsked.emplace(groupId, senderId).second) return;
    }
    // Asked while a row is built: the load, which draws the rows again, starts after.
    const std::weak_ptr<MainWindow> weak = weak_from_this();
    plat::DispatcherQueue::GetForCurrentThread().TryEnqueue([weak, session = m_session, groupId] {
        auto self = weak.lock();
        if (self && self->m_session == session) self->LoadGroupDetail(groupId);
    });
}

void MainWindow::ClearGroups()
{
    m_groups.clear();
    m_groupsLoaded = false;
    m_groupsFailed = false;
    m_selectedGroupId = 0;
    m_groupTab = 0;
    m_groupQuery.clear();
    m_groupMembers.clear();
    m_groupMemberCache.clear();
    m_groupAvatarCache.clear();
    // Loads of the session that ends drop their replies (the session counter),
    // so their marks go with it.
    m_groupAvatarLoading.clear();
    m_groupDetailLoading.clear();
    m_groupDetailAgain.clear();
    m_groupMembersFailed.clear();
    m_groupChatLoadsAsked.clear();
    m_groupSendersAsked.clear();
    m_groupMembersFetchFailedMs.clear();
    // The page left behind the sign-in screen shows nothing of the account.
    if (m_contactsMode == 2) RenderGroups();
}

}  // namespace winrt::VeltraIM::implementation
