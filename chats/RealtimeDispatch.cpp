// The realtime channel's events in the chats: the hook-up of the socket
// client, and one handler per event group. This is the one list of event
// names and payload keys; every name is compared exactly.
#include <algorithm>
#include <mutex>

#include "app/MainWindow.h"
#include "chats/MessageMapping.h"
#include "common/Format.h"
#include "common/JsonHelpers.h"
#include "platform/async/DispatcherQueue.h"
#include "platform/async/FreedMemory.h"
#include "platform/async/ThreadPool.h"
#include "platform/async/WeakRef.h"
#include "platform/core/Clock.h"
#include "platform/ui/Border.h"
#include "platform/ui/Panel.h"
#include "service/Api.h"

namespace winrt::VeltraIM::implementation {

using plat::JsonObject;
using veltra::JsonGetInt64Any;
using veltra::JsonGetStringAny;

namespace {

// The signed-in user's id, read once a slice: reading it parses the stored user.
std::int64_t MyId(std::optional<std::int64_t>& read)
{
    if (!read) read = JsonGetInt64Any(veltra::Api::Instance().CurrentUser(), {u"id"});
    return *read;
}

bool IsGroupChatType(const std::u16string& chatType)
{
    return chatType == u"group" || chatType == u"groupchat";
}

bool IsAny(const std::u16string& name, std::initializer_list<std::u16string_view> names)
{
    for (std::u16string_view n : names)
        if (name == n) return true;
    return false;
}

// The chat a pushed message belongs to; target 0 when it names none.
ChatRef PushedChat(const JsonObject& data)
{
    const std::int64_t sender = JsonGetInt64Any(data, {u"senderId", u"sender_id", u"fromId"});
    const bool group = IsGroupChatType(JsonGetStringAny(data, {u"chatType", u"chat_type"}));
    const std::int64_t gid = JsonGetInt64Any(data, {u"groupId", u"group_id"});
    const std::int64_t rid = JsonGetInt64Any(data, {u"receiverId", u"receiver_id", u"toId"});
    // A group id alone makes a group message, whatever the chat type says.
    const bool isGroup = gid != 0 || group;
    std::int64_t target = gid != 0 ? gid : (group ? 0 : sender);
    if (target == 0) target = rid;
    return {target, isGroup};
}

// Pushes held for chats not in the list yet; a burst beyond this is left to the list's unread counts.
constexpr std::size_t kHeldPushesMax = 20;

// A slice of the realtime backlog, its handling and the drawing at its end,
// lasts about this long, so input and paint come between slices.
constexpr std::int64_t kSliceBudgetNs = 5'000'000;
// What a slice handles for however long the drawing took: a machine too busy
// to draw within the budget still moves on by a fair share of its turn,
// which at a few microseconds a message is still hundreds of them.
constexpr std::int64_t kSliceHandlingFloorNs = 1'000'000;
// The open chat's new messages taken in one slice. Each joins as a stand-in
// row, so a slice costs little more for many than for few, while every slice
// draws the list and the chat, raises its toast and marks the chat read.
constexpr std::size_t kOpenRowsPerSlice = 500;
// The people whose presence one slice shows: each is looked for on every
// surface that shows people.
constexpr std::size_t kPresencePerSlice = 256;

// A slice whose messages hold this many units of text asks what they freed back.
constexpr std::size_t kBigTextUnits = std::size_t{1} << 20;

// Handled events are handed to the pool to be freed this many at a time: the
// socket's thread made them, and freeing them here would wait on its
// allocator while it reads on, and each hand-over may wait on a pool thread.
constexpr std::size_t kSpentEventsPerRelease = 1024;

// What the socket's thread has read and the window not taken yet. One post
// takes all of it, so a burst crosses in a few posts, not one a frame.
struct RealtimeInbox {
    std::mutex mutex;
    MainWindow::RealtimeBatch events;
    bool wakePosted = false;
};

// Frees `what` on a pool thread.
template <class T>
void FreeOffThread(T what)
{
    plat::ThreadPool::Run([spent = std::move(what)] {});
}

// Adds a chat's index to a slice's list unless it is there already.
void AddOnce(std::vector<int>& indices, int index)
{
    if (std::find(indices.begin(), indices.end(), index) == indices.end()) indices.push_back(index);
}

}  // namespace

void MainWindow::StartRealtime()
{
    std::weak_ptr<MainWindow> weak = weak_from_this();
    plat::DispatcherQueue queue = plat::DispatcherQueue::GetForCurrentThread();
    const std::uint64_t session = m_session;
    // Both callbacks run on pool threads: they only post to the UI thread, and
    // what they post does nothing once the session has ended.
    // They replace the last sign-in's pair in one step, while its last frame may still be delivered.
    veltra::SocketClient::Callbacks callbacks;
    auto inbox = std::make_shared<RealtimeInbox>();
    callbacks.onEvent = [weak, queue, session, inbox](const std::u16string& name, const JsonObject& data) {
        RealtimeEvent event(name, data);
        if (IsAny(name, {u"newMessage", u"new_message"})) event.text = LongPushedText(data);
        {
            std::lock_guard lock(inbox->mutex);
            inbox->events.push_back(std::move(event));
            if (std::exchange(inbox->wakePosted, true)) return;
        }
        queue.TryEnqueue([weak, session, inbox] {
            RealtimeBatch batch;
            {
                std::lock_guard lock(inbox->mutex);
                batch.swap(inbox->events);
                inbox->wakePosted = false;
            }
            auto self = weak.lock();
            if (self && self->m_session == session) self->HandleRealtimeEvents(std::move(batch));
            else FreeOffThread(std::move(batch));
        });
    };
    callbacks.onConnectionChanged = [weak, queue, session](bool connected) {
        if (!connected) return;
        queue.TryEnqueue([weak, session] {
            auto self = weak.lock();
            if (self && self->m_session == session) self->ResyncConversations();
        });
    };
    m_socketClient.SetCallbacks(std::move(callbacks));
    m_socketClient.Start();
}

void MainWindow::HandleRealtimeEvent(const std::u16string& name, const JsonObject& data)
{
    HandleRealtimeEvents({{name, data}});
}

void MainWindow::HandleRealtimeEvents(RealtimeBatch batch)
{
    if (m_realtimeSession != m_session) {
        // Whatever a signed-out session left waiting is not this one's.
        FreeOffThread(std::exchange(m_realtimeBacklog, {}));
        m_realtimeNext = 0;
        m_realtimeSlice = {};
        m_realtimeSession = m_session;
    }
    if (!m_realtimeClock) m_realtimeClock = [] { return plat::SteadyNowNs(); };
    if (batch.empty()) return;
    m_realtimeBacklog.push_back(std::move(batch));
    // A slice is due: it takes these in their order.
    if (m_realtimeSliceQueued) return;
    // Events posted one by one share the turn they are run in: it lasts until
    // the loop has run what was posted before it.
    const std::int64_t now = m_realtimeClock();
    if (!m_realtimeTurnOpen) {
        m_realtimeTurnOpen = true;
        m_realtimeTurnStartNs = now;
        plat::DispatcherQueue::GetForCurrentThread().TryEnqueue(
            plat::weak_handler(weak_from_this(), [](MainWindow& self) { self.m_realtimeTurnOpen = false; }));
    }
    if (now - m_realtimeTurnStartNs >= RealtimeHandlingBudgetNs()) {
        QueueRealtimeSlice();
        return;
    }
    RunRealtimeSlice(m_realtimeTurnStartNs);
}

void MainWindow::QueueRealtimeSlice()
{
    m_realtimeSliceQueued = true;
    const std::uint64_t session = m_session;
    plat::DispatcherQueue::GetForCurrentThread().TryEnqueue(
        plat::weak_handler(weak_from_this(), [session](MainWindow& self) {
            self.m_realtimeSliceQueued = false;
            if (self.m_session != session) {
                FreeOffThread(std::exchange(self.m_realtimeBacklog, {}));
                self.m_realtimeNext = 0;
                return;
            }
            self.RunRealtimeSlice(self.m_realtimeClock());
            // The last slice of a burst: what the burst freed goes back to the system.
            if (self.m_realtimeBacklog.empty()) plat::ReturnFreedMemorySoon();
        }));
}

std::int64_t MainWindow::RealtimeHandlingBudgetNs() const
{
    return std::max(kSliceHandlingFloorNs, kSliceBudgetNs - m_realtimeDrawNs);
}

void MainWindow::RunRealtimeSlice(std::int64_t sliceStartNs)
{
    const std::uint64_t session = m_session;
    const std::int64_t budget = RealtimeHandlingBudgetNs();
    std::size_t handled = 0;
    while (!m_realtimeBacklog.empty()) {
        const bool rowsFull = m_activeConv >= 0 && m_realtimeSlice.appended.count(m_activeConv) &&
                              m_realtimeSlice.appended[m_activeConv] >= kOpenRowsPerSlice;
        const bool peopleFull = m_realtimeSlice.presence.size() >= kPresencePerSlice;
        if (handled > 0 && (rowsFull || peopleFull || m_realtimeClock() - sliceStartNs >= budget)) break;
        // Copies of the handles: the batch stays whole until it is freed off
        // this thread. A long text copied where it was read is moved on.
        RealtimeBatch& batch = m_realtimeBacklog.front();
        RealtimeEvent& next = batch[m_realtimeNext++];
        const std::u16string name = next.name;
        const JsonObject data = next.data;
        std::optional<std::u16string> text = std::move(next.text);
        if (m_realtimeNext == batch.size()) {
            m_realtimeSpentEvents += batch.size();
            m_realtimeSpent.push_back(std::move(batch));
            m_realtimeBacklog.pop_front();
            m_realtimeNext = 0;
        }
        ++handled;
        if (data) DispatchRealtimeEvent(name, data, std::move(text));
        if (m_session != session) {
            // Signed out (or in again) by this event: the rest was the old session's.
            FreeOffThread(std::exchange(m_realtimeBacklog, {}));
            m_realtimeNext = 0;
            m_realtimeSlice = {};
            ReleaseSpentRealtimeBatches(true);
            return;
        }
    }
    const bool bigTexts = m_realtimeSlice.textUnits >= kBigTextUnits;
    // The drawing is timed too: on a busy machine it takes the turn's larger part.
    const std::int64_t drawStart = m_realtimeClock();
    FlushRealtimeSlice();
    ReleaseSpentRealtimeBatches(m_realtimeBacklog.empty() || bigTexts);
    m_realtimeDrawNs = std::max<std::int64_t>(0, m_realtimeClock() - drawStart);
    // Texts of megabytes leave as much freed behind them (the frame, its
    // parse, the event) even when they come one at a time: it goes back.
    if (bigTexts) plat::ReturnFreedMemorySoon();
    if (!m_realtimeBacklog.empty() && !m_realtimeSliceQueued) QueueRealtimeSlice();
}

void MainWindow::ReleaseSpentRealtimeBatches(bool all)
{
    if (m_realtimeSpent.empty() || (!all && m_realtimeSpentEvents < kSpentEventsPerRelease)) return;
    FreeOffThread(std::exchange(m_realtimeSpent, {}));
    m_realtimeSpentEvents = 0;
}

void MainWindow::DispatchRealtimeEvent(const std::u16string& name, const JsonObject& data,
                                       std::optional<std::u16string> text)
{
    if (IsAny(name, {u"newMessage", u"new_message"})) HandlePushedMessage(data, std::move(text));
    else if (IsAny(name, {u"userOnline", u"user_online"})) HandlePresence(data, true);
    else if (IsAny(name, {u"userOffline", u"user_offline"})) HandlePresence(data, false);
    else if (IsAny(name, {u"messages_read", u"messagesRead"})) HandleReadReceipt(data);
    else if (IsAny(name, {u"messageRevoked", u"message_revoked", u"message_revoke"})) {
        const std::int64_t mid = JsonGetInt64Any(data, {u"messageId", u"message_id", u"id"});
        if (mid <= 0) return;
        const std::int64_t me = MyId(m_realtimeSlice.me);
        const std::int64_t op =
            JsonGetInt64Any(data, {u"operatorId", u"operator_id", u"senderId", u"sender_id", u"userId", u"user_id"});
        MarkMessageRevoked(mid, me != 0 && op != 0 && me == op);
    } else if (IsAny(name, {u"forceDisconnected", u"force_disconnect"})) {
        ResetToSignIn();
    } else if (IsAny(name, {u"friendRequest", u"friend_request", u"newFriendRequest"})) {
        // However many come, the loader asks once now and once after.
        LoadFriendRequests();
    }
}

void MainWindow::TouchConvInSlice(int index)
{
    AddOnce(m_realtimeSlice.touched, index);
}

void MainWindow::FlushRealtimeSlice()
{
    RealtimeSliceWork work = std::move(m_realtimeSlice);
    m_realtimeSlice = {};

    // Presence: the last state of each user, in one pass over the list.
    if (!work.presence.empty()) {
        for (std::size_t i = 0; i < m_convs.size(); ++i) {
            ConvItem& c = m_convs[i];
            if (c.isGroup) continue;
            auto it = work.presence.find(c.targetId);
            if (it == work.presence.end() || c.online == it->second) continue;
            c.online = it->second;
            // Only the dots of the peer's rows change: the list is not built again.
            UpdateConvRowPresence(static_cast<int>(i));
        }
        // The other surfaces that show these people.
        for (const auto& [uid, online] : work.presence) ShowPeerPresence(uid, online);
    }
    for (const auto& [target, group] : work.readBy) MarkOwnMessagesRead(target, group);

    // Messages: each chat's new rows, its trim and its row, once.
    for (int index : work.touched) {
        if (index < 0 || index >= static_cast<int>(m_convs.size())) continue;
        auto added = work.appended.find(index);
        if (added != work.appended.end() && added->second > 0) {
            if (index == m_activeConv) ShowAppendedRows(index, added->second);
            else TrimKeptChat(index);
        }
        UpdateConvRow(index);
    }
    // All chats within their bound once a slice, however many it touched.
    if (!work.appended.empty()) TrimKeptHistory();
    for (int index : work.seen)
        if (index >= 0 && index < static_cast<int>(m_convs.size())) MarkConversationRead(index);
    if (work.reorder) RefreshConvRowsSoon();
    else if (!work.touched.empty()) RefreshConvRows();
    for (const auto& [index, preview] : work.toasts)
        if (index < static_cast<int>(m_convs.size())) ShowMessageToast(index, m_convs[index].title, preview);
}

void MainWindow::ShowAppendedRows(int index, std::size_t count)
{
    std::vector<UiMsg>& messages = m_convs[index].messages;
    auto panel = MessagePanel();
    auto& rows = panel->Children();
    if (count > messages.size() || rows.Size() + count != messages.size()) {
        // Rows out of step with the messages are drawn again whole.
        TrimKeptChat(index);
        RenderMessages();
        return;
    }
    // A stand-in for each new message, so that the trim drops the rows of
    // the messages it drops; only those the view comes near are built.
    for (std::size_t k = messages.size() - count; k < messages.size(); ++k)
        rows.Append(MakeMessageRowStandIn(messages[k]));
    TrimKeptChat(index);
    PlaceNewMessageRows();
}

void MainWindow::RefreshConvRowsSoon()
{
    if (m_convRowsRefreshPending) return;
    m_convRowsRefreshPending = true;
    // Behind the events already posted: a burst re-orders the list once.
    plat::DispatcherQueue::GetForCurrentThread().TryEnqueue(plat::weak_handler(weak_from_this(), [](MainWindow& self) {
        self.m_convRowsRefreshPending = false;
        self.RefreshConvRows();
    }));
}

bool MainWindow::IsShowingConv(int index)
{
    // Open behind another page is not seen.
    return index == m_activeConv && ChatsPage()->Visibility() == plat::ui::Visibility::Visible;
}

bool MainWindow::IsViewingConv(int index)
{
    if (!IsShowingConv(index)) return false;
    // The window the notifications were given; none when they never started.
    if (!HasNotificationWindow()) return true;
    return AppWindow().IsForeground() && !AppWindow().IsMinimized();
}

void MainWindow::HandlePushedMessage(const JsonObject& data, std::optional<std::u16string> text)
{
    const std::int64_t me = MyId(m_realtimeSlice.me);
    const std::int64_t sender = JsonGetInt64Any(data, {u"senderId", u"sender_id", u"fromId"});
    // The own echo, from this device or another: the sender shows it
    // already, or gave up on it and its bubble takes the stored copy.
    if (me != 0 && sender == me) return TakePushedOwnCopy(data, me);

    const ChatRef chat = PushedChat(data);
    const std::int64_t target = chat.targetId;
    const bool isGroup = chat.isGroup;
    if (target == 0) return;

    // The text's one copy is the message's own, made once below; the row
    // and the toast keep only its start.
    const std::u16string preview = PushedPreview(data);
    const std::u16string time = JsonGetStringAny(data, {u"createdAt", u"created_at", u"timestamp", u"sentAt", u"time"});

    const int index = FindConv(target, isGroup);
    // A blocked peer's messages show nothing: no row, unread, toast or sound.
    if (!isGroup && (IsPeerBlockedHere(target) || (index >= 0 && m_convs[index].blocked))) return;
    if (index < 0) {
        // A chat the list does not hold yet: the resynchronisation reloads
        // the list, which brings its row and unread, and the toast follows.
        if (m_heldPushesSession != m_session) m_heldPushes.clear();
        m_heldPushesSession = m_session;
        if (m_heldPushes.size() < kHeldPushesMax) m_heldPushes.push_back(data);
        ResyncSoon();
        return;
    }
    ConvItem& conv = m_convs[index];

    const std::int64_t mid = JsonGetInt64Any(data, {u"id", u"messageId"});
    if (mid != 0) {
        for (const UiMsg& m : conv.messages) {
            if (m.serverId != mid) continue;
            conv.preview = preview;
            SetConvTime(conv, time);
            TouchConvInSlice(index);
            return;
        }
    }

    // Shown whatever the state of the history's loads: a load that comes
    // later keeps it or brings the service's copy.
    conv.messages.push_back(ParsePushedMessage(data, me, std::move(text)));
    m_realtimeSlice.textUnits += conv.messages.back().text.size();
    // A sender the kept members lack may have just joined: named once they are fetched again.
    if (isGroup) AskGroupMembersForSender(target, sender);
    conv.preview = preview;
    SetConvTime(conv, time);
    if (!IsViewingConv(index)) ++conv.unread;
    // Seen here: the service's count must not bring it back at the next list load.
    else if (m_online) AddOnce(m_realtimeSlice.seen, index);

    // The row and the open chat's new rows come at the end of the slice.
    TouchConvInSlice(index);
    m_realtimeSlice.reorder = true;
    ++m_realtimeSlice.appended[index];
    // A chat's messages of one slice raise one toast, with the newest.
    auto& toasts = m_realtimeSlice.toasts;
    auto toast = std::find_if(toasts.begin(), toasts.end(), [index](const auto& t) { return t.first == index; });
    if (toast == toasts.end()) toasts.emplace_back(index, preview);
    else toast->second = preview;
}

void MainWindow::ToastHeldPushes()
{
    std::vector<JsonObject> held = std::move(m_heldPushes);
    m_heldPushes.clear();
    if (m_heldPushesSession != m_session) return;
    // Pushes that came while this list was asked for wait for the reload due after it.
    const bool reloadDue = m_resyncSoonTimer && m_resyncSoonTimer.IsEnabled();
    for (const JsonObject& data : held) {
        const ChatRef chat = PushedChat(data);
        const int index = FindConv(chat.targetId, chat.isGroup);
        if (index < 0 && reloadDue) m_heldPushes.push_back(data);
        // The list is the service's word now: a chat it does not bring stays unseen.
        if (index < 0 || (!chat.isGroup && m_convs[index].blocked)) continue;
        ShowMessageToast(index, m_convs[index].title, PushedPreview(data));
    }
}

void MainWindow::HandlePresence(const JsonObject& data, bool nameSaysOnline)
{
    const std::int64_t uid = JsonGetInt64Any(data, {u"userId", u"user_id", u"id"});
    if (uid == 0) return;
    // The payload's own flag wins over the event's name.
    const bool online = data.HasKey(u"isOnline") ? veltra::JsonGetBoolAny(data, {u"isOnline"}) : nameSaysOnline;
    // A user's flips within a slice end in the last one.
    m_realtimeSlice.presence[uid] = online;
}

void MainWindow::HandleReadReceipt(const JsonObject& data)
{
    const std::int64_t reader = JsonGetInt64Any(data, {u"readerId", u"reader_id"});
    // My own read mark from another device says nothing about my messages.
    if (reader != 0 && reader == MyId(m_realtimeSlice.me)) return;
    if (IsGroupChatType(JsonGetStringAny(data, {u"chatType", u"chat_type"}))) {
        const std::int64_t gid = JsonGetInt64Any(data, {u"groupId", u"group_id", u"targetId", u"target_id"});
        if (gid != 0) m_realtimeSlice.readBy.emplace(gid, true);
        return;
    }
    if (reader != 0) m_realtimeSlice.readBy.emplace(reader, false);
}

void MainWindow::MarkOwnMessagesRead(std::int64_t targetId, bool isGroup)
{
    const int index = FindConv(targetId, isGroup);
    if (index < 0) return;
    std::vector<UiMsg>& messages = m_convs[index].messages;
    for (std::size_t i = 0; i < messages.size(); ++i) {
        UiMsg& m = messages[i];
        if (!m.mine || m.meta.size() < 3) continue;
        const std::size_t at = m.meta.find(u"已送达");
        if (at == std::u16string::npos) continue;
        m.meta.replace(at, 3, u"已读");
        if (index == m_activeConv) UpdateMessageRowStatus(static_cast<int>(i));
    }
}

}  // namespace winrt::VeltraIM::implementation
