// A peer's presence, pushed by the service, on every surface that shows the
// peer: the open chat's header, the friends list and profile, the group
// members, the call records and the new-group picker. The conversation rows
// follow in the realtime handler itself.
#include "app/MainWindow.h"
#include "platform/ui/Shapes.h"
#include "platform/ui/TextBlock.h"

namespace winrt::VeltraIM::implementation {

using namespace plat::ui;

void MainWindow::ShowPeerPresence(std::int64_t userId, bool online)
{
    if (userId <= 0) return;
    // A group's header says "离线" whatever its members do: only a private chat follows.
    if (m_activeConv >= 0 && m_activeConv < static_cast<int>(m_convs.size())) {
        const ConvItem& open = m_convs[m_activeConv];
        if (!open.isGroup && open.targetId == userId) {
            ChatStatusText()->Text(online ? u"在线" : u"离线");
            ChatOnlineDot()->Fill(
                make<SolidColorBrush>(online ? Color{255, 16, 185, 129} : Color{255, 176, 176, 176}));
        }
    }
    bool profileShown = false;
    for (std::size_t i = 0; i < m_contacts.size(); ++i) {
        if (m_contacts[i].id != userId) continue;
        m_contacts[i].online = online;
        if (static_cast<std::int32_t>(i) == m_contactSel) profileShown = true;
    }
    if (auto it = m_contactById.find(userId); it != m_contactById.end()) it->second.online = online;
    for (auto& [groupId, members] : m_groupMemberCache)
        for (GroupMemberItem& m : members)
            if (m.userId == userId) m.online = online;
    for (GroupMemberItem& m : m_groupMembers)
        if (m.userId == userId) m.online = online;
    for (CallItem& c : m_callRecords)
        if (c.peerId == userId) c.online = online;
    for (NgCandidate& c : m_ngCandidates)
        if (c.id == userId) c.online = online;
    m_presenceDots.Show(userId, online);
    // The profile says it in words too.
    if (profileShown && m_contactsMode == 0 && ContactsPage()->Visibility() == Visibility::Visible)
        RenderContactProfile();
}

}  // namespace winrt::VeltraIM::implementation
