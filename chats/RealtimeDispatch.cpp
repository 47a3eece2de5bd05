// The realtime channel's events in the chats: the hook-up of the socket
// client, and one handler per event group. This is the one list of event
// names and payload keys; every name is compared exactly.
#include "app/MainWindow.h"
#include "chats/MessageMapping.h"
#include "common/Format.h"
#include "common/JsonHelpers.h"
#include "platform/async/DispatcherQueue.h"
#include "platform/async/WeakRef.h"
#include "platform/core/Clock.h"
#include "platform/ui/Panel.h"
#include "service/Api.h"

namespace winrt::VeltraIM::implementation {

using plat::JsonObject;
using veltra::JsonGetInt64Any;
using veltra::JsonGetStringAny;

namespace {

std::int64_t MyId()
{
    return JsonGetInt64Any(veltra::Api::Instance().CurrentUser(), {u"id"});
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
    callbacks.onEvent = [weak, queue, session](const std::u16string& name, const JsonObject& data) {
        queue.TryEnqueue([weak, session, name, data] {
            auto self = weak.lock();
            if (self && self->m_session == session) self->HandleRealtimeEvent(name, data);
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
    if (!data) return;
    if (IsAny(name, {u"newMessage", u"new_message"})) HandlePushedMessage(data);
    else if (IsAny(name, {u"userOnline", u"user_online"})) HandlePresence(data, true);
    else if (IsAny(name, {u"userOffline", u"user_offline"})) HandlePresence(data, false);
    else if (IsAny(name, {u"messages_read", u"messagesRead"})) HandleReadReceipt(data);
    else if (IsAny(name, {u"messageRevoked", u"message_revoked", u"message_revoke"})) {
        const std::int64_t mid = JsonGetInt64Any(data, {u"messageId", u"message_id", u"id"});
        if (mid <= 0) return;
        const std::int64_t me = MyId();
        const std::int64_t op =
            JsonGetInt64Any(data, {u"operatorId", u"operator_id", u"senderId", u"sender_id", u"userId", u"user_id"});
        MarkMessageRevoked(mid, me != 0 && op != 0 && me == op);
    } else if (IsAny(name, {u"forceDisconnected", u"force_disconnect"})) {
        ResetToSignIn();
    } else if (IsAny(name, {u"friendRequest", u"friend_request", u"newFriendRequest"})) {
        LoadFriendRequests();
    }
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

void MainWindow::HandlePushedMessage(const JsonObject& data)
{
    const std::int64_t me = MyId();
    const std::int64_t sender = JsonGetInt64Any(data, {u"senderId", u"sender_id", u"fromId"});
    // The own echo, from this device or another: the sender shows it already.
    if (me != 0 && sender == me) return;

    const ChatRef chat = PushedChat(data);
    const std::int64_t target = chat.targetId;
    const bool isGroup = chat.isGroup;
    if (target == 0) return;

    const std::u16string content = JsonGetStringAny(data, {u"content", u"text", u"message"});
    const std::u16string type = JsonGetStringAny(data, {u"messageType", u"message_type", u"type"});
    const std::u16string preview = PushedPreview(type, content);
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
            UpdateConvRow(index);
            RefreshConvRows();
            return;
        }
    }

    // Before the history is loaded its load brings the message.
    const bool appended = conv.historyLoaded;
    if (appended) conv.messages.push_back(ParsePushedMessage(data, me));
    conv.preview = preview;
    SetConvTime(conv, time);
    if (!IsViewingConv(index)) ++conv.unread;
    // Seen here: the service's count must not bring it back at the next list load.
    else if (m_online) MarkConversationRead(index);

    UpdateConvRow(index);
    RefreshConvRowsSoon();
    if (appended && index == m_activeConv) {
        UiMsg& added = m_convs[index].messages.back();
        MessagePanel()->Children().Append(MakeMessageRow(added, BubbleMaxWidth()));
    }
    if (appended) TrimKeptMessages(index);
    if (appended && index == m_activeConv && m_atBottom) ScrollToBottom();
    ShowMessageToast(index, m_convs[index].title, preview);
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
        const std::u16string preview = PushedPreview(JsonGetStringAny(data, {u"messageType", u"message_type", u"type"}),
                                                     JsonGetStringAny(data, {u"content", u"text", u"message"}));
        ShowMessageToast(index, m_convs[index].title, preview);
    }
}

void MainWindow::HandlePresence(const JsonObject& data, bool nameSaysOnline)
{
    const std::int64_t uid = JsonGetInt64Any(data, {u"userId", u"user_id", u"id"});
    if (uid == 0) return;
    // The payload's own flag wins over the event's name.
    const bool online = data.HasKey(u"isOnline") ? veltra::JsonGetBoolAny(data, {u"isOnline"}) : nameSaysOnline;
    // Only the dots of the peer's rows change: the list is not built again.
    for (std::size_t i = 0; i < m_convs.size(); ++i) {
        ConvItem& c = m_convs[i];
        if (c.isGroup || c.targetId != uid || c.online == online) continue;
        c.online = online;
        UpdateConvRowPresence(static_cast<int>(i));
    }
    ShowPeerPresence(uid, online);
}

void MainWindow::HandleReadReceipt(const JsonObject& data)
{
    const std::int64_t reader = JsonGetInt64Any(data, {u"readerId", u"reader_id"});
    // My own read mark from another device says nothing about my messages.
    if (reader != 0 && reader == MyId()) return;
    if (IsGroupChatType(JsonGetStringAny(data, {u"chatType", u"chat_type"}))) {
        const std::int64_t gid = JsonGetInt64Any(data, {u"groupId", u"group_id", u"targetId", u"target_id"});
        if (gid != 0) MarkOwnMessagesRead(gid, true);
        return;
    }
    if (reader != 0) MarkOwnMessagesRead(reader, false);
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
