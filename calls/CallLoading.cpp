// The call records of the signed-in user: loading them, completing their
// peers, the filter of the page, deleting one, and clearing them at sign-out.
#include <algorithm>
#include <utility>

#include "app/MainWindow.h"
#include "common/Dialogs.h"
#include "common/JsonHelpers.h"
#include "platform/core/Text.h"
#include "service/Api.h"

namespace winrt::VeltraIM::implementation {

// Asks for up to 50 records and replaces the shown list with the reply. A failed reply puts up the
// failure state only when no load has succeeded yet. Once records are shown, a failed refresh
// changes nothing on the page.
plat::fire_and_forget MainWindow::LoadCallRecords()
{
    // Keeps the window alive while the coroutine is suspended; without it the members used after
    // co_await could be gone.
    auto strong = shared_from_this();
    if (!m_online) co_return;
    const std::uint64_t session = m_session;
    const plat::JsonObject reply = co_await veltra::Api::Instance().GetCallRecords(50);
    // The session changed while the request was under way, so the reply belongs to another sign-in
    // and must not reach the page.
    if (session != m_session) co_return;
    // A reply without its list is a failed load: the shown records stay.
    if (!veltra::AnswersList(reply)) {
        if (m_callsLoaded) co_return;
        m_callsFailed = true;
        RenderCallTabs();
        RenderCallList();
        RenderCallDetail();
        co_return;
    }
    std::vector<CallItem> records;
    for (const plat::JsonObject& o : veltra::ListObjects(reply)) {
        CallItem c = CallFromJson(o, m_favOwnerId);
        // Peers are completed here, before the sort and the render, from the chats and contacts as
        // they are at this moment.
        FillCallPeerInfo(c);
        records.push_back(std::move(c));
    }
    SortCallRecords(records);
    m_callRecords = std::move(records);
    // Tells a delete still waiting for its reply that the list was replaced, so that it does not
    // put records back at indexes of the old one.
    ++m_callsGeneration;
    m_callsLoaded = true;
    m_callsFailed = false;
    m_selectedCallId = CallSelectionAfterLoad(m_callRecords, m_selectedCallId);
    RenderCallTabs();
    RenderCallList();
    RenderCallDetail();
}

// Fills the peer fields by rank. A chat's title and avatar replace what the service sent, while
// its account number and signature only fill gaps; the contact then fills whatever is still empty.
// With the name "A" from the service, "B" from the chat and "C" from the contact, the record shows
// "B".
void MainWindow::FillCallPeerInfo(CallItem& c) const
{
    if (c.peerId <= 0) {
        if (c.peerName.empty()) c.peerName = u"未知联系人";
        return;
    }
    for (const ConvItem& conv : m_convs) {
        // Group chats are passed over even when their targetId equals the peer's id.
        if (conv.isGroup || conv.targetId != c.peerId) continue;
        if (!conv.title.empty()) c.peerName = conv.title;
        if (!conv.avatar.empty()) c.avatar = conv.avatar;
        c.online = conv.online;
        if (c.accountNo.empty()) c.accountNo = conv.accountNo;
        if (c.signature.empty()) c.signature = conv.signature;
        break;
    }
    if (auto it = m_contactById.find(c.peerId); it != m_contactById.end()) {
        const ContactItem& friendItem = it->second;
        if (c.peerName.empty()) c.peerName = friendItem.name;
        if (c.avatar.empty()) c.avatar = friendItem.avatar;
        if (c.accountNo.empty()) c.accountNo = friendItem.accountNo;
        if (c.signature.empty()) c.signature = friendItem.signature;
        // A contact can turn the online mark on, but cannot turn off the one the chat gave.
        if (!c.online) c.online = friendItem.online;
    }
    // Last resort, so that the name is never empty: peer 42 becomes "用户#42".
    if (c.peerName.empty()) c.peerName = u"用户#" + plat::Int64ToText(c.peerId);
}

std::vector<CallItem> MainWindow::FilterCallRecords() const
{
    return FilterCalls(m_callRecords, m_callTab, m_callQuery);
}

void MainWindow::ClearCalls()
{
    m_callRecords.clear();
    m_selectedCallId = 0;
    m_callsLoaded = false;
    m_callsFailed = false;
    // A delete still in flight sees the new generation and does not bring its record back into the
    // cleared list.
    ++m_callsGeneration;
    // The page as before the first load: the skeleton's empty list.
    if (auto list = CallListPanel()) list->Children().Clear();
    RenderCallTabs();
    RenderCallDetail();
}

// Removes the record from the page first and asks the service afterwards. A refusal puts the
// record and the selection back, then shows the reason.
plat::fire_and_forget MainWindow::DoDeleteCallRecord(std::int64_t id)
{
    auto strong = shared_from_this();
    if (id < 1) co_return;
    // What the refusal puts back: each removed record at its index.
    std::vector<std::pair<std::size_t, CallItem>> removed;
    // Indexes are taken before the erase and in ascending order. Putting records back in that
    // order restores their places: from five records with 1 and 3 removed, inserting at 1 and then
    // at 3 gives the old list.
    for (std::size_t i = 0; i < m_callRecords.size(); ++i)
        if (m_callRecords[i].id == id) removed.emplace_back(i, m_callRecords[i]);
    std::erase_if(m_callRecords, [id](const CallItem& c) { return c.id == id; });
    const bool wasSelected = m_selectedCallId == id;
    if (wasSelected) m_selectedCallId = m_callRecords.empty() ? 0 : m_callRecords.front().id;
    const std::int64_t selectedAfter = m_selectedCallId;
    RenderCallTabs();
    RenderCallList();
    RenderCallDetail();

    const std::uint64_t session = m_session;
    const std::uint64_t generation = m_callsGeneration;
    const plat::JsonObject reply = co_await veltra::Api::Instance().DeleteCallRecord(id);
    if (session != m_session || veltra::IsSuccess(reply)) co_return;
    const bool back =
        std::any_of(m_callRecords.begin(), m_callRecords.end(), [id](const CallItem& c) { return c.id == id; });
    // Puts back only into the list the indexes came from. The clamp covers a list shortened
    // meanwhile by another delete: index 4 with three records left inserts at 3.
    if (generation == m_callsGeneration && !back) {
        for (auto& [index, record] : removed)
            m_callRecords.insert(
                m_callRecords.begin() + static_cast<std::ptrdiff_t>(std::min(index, m_callRecords.size())),
                std::move(record));
        // The selection the delete moved goes back with its record.
        if (wasSelected && m_selectedCallId == selectedAfter) m_selectedCallId = id;
        RenderCallTabs();
        RenderCallList();
        RenderCallDetail();
    }
    veltra::ShowInfoDialog(Content(), u"删除失败：" + veltra::ReplyText(reply, {u"message", u"error"}, u"请稍后重试"));
}

}  // namespace winrt::VeltraIM::implementation
