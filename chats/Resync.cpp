// Catching up after the realtime channel was down: a conversation the list
// does not hold reloads the list; otherwise every loaded chat fetches its
// newest page again and takes the messages it has not seen.
#include <algorithm>
#include <unordered_set>

#include "app/MainWindow.h"
#include "chats/MessageMapping.h"
#include "common/Format.h"
#include "common/JsonHelpers.h"
#include "common/KeptText.h"
#include "platform/ui/Panel.h"
#include "service/Api.h"

namespace winrt::VeltraIM::implementation {

namespace {

std::u16string ResyncPreview(const UiMsg& m)
{
    if (m.type == u"image") return u"[图片]";
    if (m.type == u"voice") return u"[语音]";
    if (m.type == u"video") return u"[视频]";
    if (m.type == u"file") return m.fileName.empty() ? u"[文件]" : u"[文件] " + m.fileName;
    return veltra::KeptPreview(m.text);
}

std::unordered_set<std::int64_t> KnownIds(const ConvItem& conv)
{
    std::unordered_set<std::int64_t> ids;
    for (const UiMsg& m : conv.messages) {
        if (m.serverId != 0) ids.insert(m.serverId);
        for (const ImageSetItem& item : m.setItems)
            if (item.serverId != 0) ids.insert(item.serverId);
    }
    return ids;
}

// Where a message with that server id belongs: after every message with a
// lower id; own messages the service has not acknowledged stay last.
std::size_t PlaceById(const std::vector<UiMsg>& messages, std::int64_t id)
{
    std::size_t at = messages.size();
    while (at > 0 && (messages[at - 1].serverId == 0 || messages[at - 1].serverId > id)) --at;
    return at;
}

}  // namespace

plat::fire_and_forget MainWindow::ResyncConversations()
{
    auto strong = shared_from_this();
    if (!m_online || m_resyncRunning) co_return;
    m_resyncRunning = true;
    const std::uint64_t session = m_session;
    const std::int64_t me = veltra::JsonGetInt64Any(veltra::Api::Instance().CurrentUser(), {u"id"});

    // A pin or mute sent meanwhile may not be in the list the service answers.
    const std::uint64_t flagsBefore = m_convFlagChanges;
    const std::uint64_t namesBefore = m_convNameChanges;
    const plat::JsonObject list = co_await veltra::Api::Instance().GetConversations();
    // A new session has its own flag (the shell cleared it).
    if (session != m_session) co_return;
    if (!m_online) {
        m_resyncRunning = false;
        co_return;
    }
    if (veltra::IsSuccess(list)) {
        const bool pinsSettled = flagsBefore == m_convFlagChanges && m_convFlagsSending == 0;
        const bool namesSettled = namesBefore == m_convNameChanges;
        bool pinsChanged = false, renamed = false;
        for (const plat::JsonObject& o : veltra::ListObjects(list)) {
            // Read as the list load reads it: a group and a peer may share an id.
            const ConvItem listed = ConvFromJson(o);
            if (listed.targetId == 0) continue;
            if (const int held = FindConv(listed.targetId, listed.isGroup); held >= 0) {
                ConvItem& conv = m_convs[held];
                // A chat made here learns its service id once the service lists it.
                if (conv.conversationId < 1) conv.conversationId = listed.conversationId;
                // A chat renamed on the service: the list's names replace the
                // kept ones, unless a name was given here since it was asked;
                // an entry without a name renames nothing.
                if (!listed.nickname.empty()) conv.nickname = listed.nickname;
                if (namesSettled && conv.title != listed.title && !ConvNameFromJson(o).empty()) {
                    conv.title = listed.title;
                    renamed = true;
                    if (held == m_activeConv) {
                        ShowChatHeader(conv);
                        RenderDetailPanel();
                    }
                }
                // A pin made on another device, or one the service never
                // stored: the list is the service's word where it says.
                if (pinsSettled && conv.pinned != listed.pinned && (o.HasKey(u"isPinned") || o.HasKey(u"is_pinned"))) {
                    conv.pinned = listed.pinned;
                    pinsChanged = true;
                    if (held == m_activeConv) RenderDetailPanel();
                }
                continue;
            }
            m_resyncRunning = false;
            // The rows shown stay until the reload succeeds.
            LoadConversations();
            co_return;
        }
        // A pinned row moves now, not after the refetch; a renamed one is drawn again.
        if (renamed) RenderConvList();
        else if (pinsChanged) RefreshConvRows();
    }
    // Member lists that failed to load ask again with the channel back.
    AskFailedGroupMembers();

    // Chats whose history failed to load ask again; the catch-up below
    // would pass them by, and the open one would stay blank.
    for (std::size_t i = 0; i < m_convs.size(); ++i)
        if (m_convs[i].historyFailed && !m_convs[i].historyLoaded) LoadHistory(static_cast<int>(i));

    // The chats to refetch, by what stays true while the list changes.
    std::vector<ChatRef> loaded;
    for (const ConvItem& c : m_convs)
        if (c.targetId >= 1 && c.historyLoaded) loaded.push_back({c.targetId, c.isGroup});

    for (const ChatRef& chat : loaded) {
        if (!m_online) break;
        const plat::JsonObject reply =
            co_await veltra::Api::Instance().GetMessages(chat.targetId, chat.isGroup ? u"group" : u"private", kNewestPage);
        if (session != m_session) co_return;
        if (!m_online) break;
        const int index = FindConv(chat.targetId, chat.isGroup);
        if (index < 0 || !m_convs[index].historyLoaded || !veltra::IsSuccess(reply)) continue;
        ResyncApplyPage(index, reply, me);
    }
    RefreshConvRows();
    UpdateUnreadBadge();
    m_resyncRunning = false;
}

void MainWindow::ResyncApplyPage(int index, const plat::JsonObject& reply, std::int64_t me)
{
    ConvItem& conv = m_convs[index];
    const std::unordered_set<std::int64_t> known = KnownIds(conv);
    std::vector<std::pair<std::int64_t, UiMsg>> found;
    for (const plat::JsonObject& o : veltra::ListObjects(reply, kNewestPage)) {
        UiMsg m = ParseServerMessage(o, me);
        // A record without an id cannot be told from one held: the next history load brings it.
        if (m.serverId == 0 || known.contains(m.serverId)) continue;
        const std::int64_t id = m.serverId;
        found.emplace_back(id, std::move(m));
    }
    if (found.empty()) return;
    // The row's last message shown for a chat answered empty gives way to the
    // messages the service now has.
    std::erase_if(conv.messages, [](const UiMsg& m) { return m.isSystem && m.serverId == 0; });
    std::sort(found.begin(), found.end(), HistoryOrderLess);
    // A page may repeat a record: the first copy counts.
    found.erase(
        std::unique(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
        found.end());

    const bool open = index == m_activeConv;
    auto& rows = MessagePanel()->Children();
    const bool rowsMatch = open && rows.Size() == conv.messages.size();
    int peers = 0;
    bool newestIsLast = false;
    for (auto& [id, m] : found) {
        // An own message given up on, or still waiting, that the service stored.
        if (m.mine && TakeStoredCopy(index, m)) continue;
        if (!m.mine) ++peers;
        const std::size_t at = PlaceById(conv.messages, id);
        conv.messages.insert(conv.messages.begin() + static_cast<std::ptrdiff_t>(at), std::move(m));
        if (rowsMatch) rows.InsertAt(at, MakeMessageRow(conv.messages[at], BubbleMaxWidth()));
        newestIsLast = at == PlaceById(conv.messages, INT64_MAX) - 1;
    }
    // Rows out of step with the messages are drawn again whole.
    if (open && !rowsMatch) RenderMessages();

    const UiMsg& newest = *std::find_if(conv.messages.begin(), conv.messages.end(),
                                        [&](const UiMsg& m) { return m.serverId == found.back().first; });
    if (newestIsLast) conv.preview = ResyncPreview(newest);
    // The list time follows the newest message found, and never goes back.
    if (newest.createdMs > conv.lastTimeMs) {
        conv.lastTimeMs = newest.createdMs / 1000 * 1000;
        conv.timeText = veltra::FormatMsgTime(newest.createdMs / 1000);
    }
    // The open chat is not seen behind another page or window, or minimised;
    // the one seen is read on the service too, as a pushed message is.
    if (!IsViewingConv(index)) conv.unread += peers;
    else if (peers > 0) MarkConversationRead(index);
    UpdateConvRow(index);
    TrimKeptMessages(index);
    if (open && m_atBottom) ScrollToBottom();
}

}  // namespace winrt::VeltraIM::implementation
