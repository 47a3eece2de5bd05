// The six actions of the chat detail panel: mute, pin, clear, block or
// unblock, leave a group and delete its chat, delete a friend with the chat.
//
// Each action names its chat by target and kind, not by index: while a reply
// is awaited a list reload, a resynchronisation or another delete can move
// the chats, so after every reply the chat is found again, and nothing
// changes when it is gone or the session has ended. A refusal shows the
// service's reason: mute, pin and block put their flag back, clear and delete
// change nothing.
#include <algorithm>
#include <unordered_set>

#include "app/MainWindow.h"
#include "common/Dialogs.h"
#include "common/GroupReply.h"
#include "common/JsonHelpers.h"
#include "service/Api.h"

namespace winrt::VeltraIM::implementation {

namespace {

using veltra::RefusalText;

// Marks an action on a chat as running while it lives, so that every way
// out of the action, an ended session's included, lets the chat be acted on again.
class RunningAction {
public:
    RunningAction(std::unordered_set<std::u16string>& running, std::u16string key)
        : m_running(running), m_key(std::move(key)), m_started(m_running.insert(m_key).second)
    {
    }
    RunningAction(const RunningAction&) = delete;
    RunningAction& operator=(const RunningAction&) = delete;
    ~RunningAction()
    {
        if (m_started) m_running.erase(m_key);
    }
    // false: the same action on the same chat was running already.
    bool Started() const { return m_started; }

private:
    std::unordered_set<std::u16string>& m_running;
    std::u16string m_key;
    bool m_started;
};

// A pin or mute on its way, from its start to every way out (an ended
// session's included): a list read meanwhile may not hold it yet.
class SendingFlag {
public:
    explicit SendingFlag(MainWindow& w) : m_w(w)
    {
        ++m_w.m_convFlagChanges;
        ++m_w.m_convFlagsSending;
    }
    SendingFlag(const SendingFlag&) = delete;
    SendingFlag& operator=(const SendingFlag&) = delete;
    ~SendingFlag() { --m_w.m_convFlagsSending; }

private:
    MainWindow& m_w;
};

// Mute and pin: the flag and the rows change at once (a pinned row moves
// before the reply); a refusal puts them back, unless the flag changed again
// since. A chat the service does not hold yet cannot keep the flag: it goes
// back as after a refusal.
plat::fire_and_forget SetConvFlag(std::shared_ptr<MainWindow> self, int index, bool value, bool ConvItem::*flag,
                                  plat::IAsyncOperation<plat::JsonObject> (veltra::Api::*send)(std::int64_t, bool))
{
    MainWindow& w = *self;
    if (index < 0 || index >= static_cast<int>(w.m_convs.size())) co_return;
    const ChatRef chat{w.m_convs[index].targetId, w.m_convs[index].isGroup};
    std::int64_t conversationId = w.m_convs[index].conversationId;
    const std::uint64_t session = w.m_session;
    w.m_convs[index].*flag = value;
    w.RefreshConvRows();
    const SendingFlag sending(w);
    if (conversationId < 1) {
        conversationId = co_await w.LearnConversationId(chat);
        if (session != w.m_session) co_return;
    }
    // Unsent, it reads as refused with no reason of the service's.
    plat::JsonObject reply;
    if (conversationId > 0) {
        reply = co_await GroupReply((veltra::Api::Instance().*send)(conversationId, value));
        if (session != w.m_session) co_return;
    }
    if (veltra::IsSuccess(reply)) co_return;
    const int now = w.FindConv(chat.targetId, chat.isGroup);
    if (now >= 0 && w.m_convs[now].*flag == value) {
        w.m_convs[now].*flag = !value;
        w.RefreshConvRows();
        if (now == w.m_activeConv) w.RenderDetailPanel();
    }
    veltra::ShowInfoDialog(w.Content(), RefusalText(reply));
}

}  // namespace

plat::fire_and_forget MainWindow::SetConvMuted(int index, bool muted)
{
    return SetConvFlag(std::static_pointer_cast<MainWindow>(shared_from_this()), index, muted, &ConvItem::muted,
                       &veltra::Api::SetConversationMuted);
}

plat::fire_and_forget MainWindow::SetConvPinned(int index, bool pinned)
{
    return SetConvFlag(std::static_pointer_cast<MainWindow>(shared_from_this()), index, pinned, &ConvItem::pinned,
                       &veltra::Api::SetConversationPinned);
}

plat::fire_and_forget MainWindow::ClearChatHistory(int index)
{
    auto strong = shared_from_this();
    if (index < 0 || index >= static_cast<int>(m_convs.size())) co_return;
    const ChatRef chat{m_convs[index].targetId, m_convs[index].isGroup};
    RunningAction running(m_detailActionsRunning, u"clear:" + ChatKey(chat.targetId, chat.isGroup));
    if (!running.Started()) co_return;
    const std::uint64_t session = m_session;
    const plat::JsonObject reply =
        co_await GroupReply(veltra::Api::Instance().ClearMessages(chat.targetId, chat.isGroup ? u"group" : u"private"));
    if (session != m_session) co_return;
    if (!veltra::IsSuccess(reply)) {
        HideOverlay();
        veltra::ShowInfoDialog(Content(), RefusalText(reply));
        co_return;
    }
    const int now = FindConv(chat.targetId, chat.isGroup);
    if (now < 0) {
        HideOverlay();
        co_return;
    }
    ConvItem& conv = m_convs[now];
    conv.messages.clear();
    conv.preview.clear();
    // Opening it again does not fetch what was just cleared.
    conv.historyLoaded = true;
    if (now == m_activeConv) {
        RenderMessages();
        RenderDetailPanel();
    }
    RenderConvList();
    HideOverlay();
}

plat::fire_and_forget MainWindow::ToggleBlockContact(int index, bool blocked)
{
    auto strong = shared_from_this();
    if (index < 0 || index >= static_cast<int>(m_convs.size())) co_return;
    const std::int64_t peerId = m_convs[index].targetId;
    const std::uint64_t session = m_session;
    m_convs[index].blocked = blocked;
    SetChatBlocked(peerId, blocked);
    if (peerId > 0) {
        const plat::JsonObject reply = co_await GroupReply(veltra::Api::Instance().SetBlocked(peerId, blocked));
        if (session != m_session) co_return;
        if (!veltra::IsSuccess(reply)) {
            // No one may think a peer blocked when the service refused.
            SetChatBlocked(peerId, !blocked);
            const int now = FindConv(peerId, false);
            if (now >= 0) m_convs[now].blocked = !blocked;
            if (now >= 0 && now == m_activeConv) RenderDetailPanel();
            HideOverlay();
            veltra::ShowInfoDialog(Content(), RefusalText(reply));
            co_return;
        }
    }
    const int now = FindConv(peerId, false);
    if (now >= 0 && now == m_activeConv) RenderDetailPanel();
    HideOverlay();
}

plat::fire_and_forget MainWindow::DeleteGroupChat(int index)
{
    auto strong = shared_from_this();
    if (index < 0 || index >= static_cast<int>(m_convs.size())) co_return;
    const ChatRef chat{m_convs[index].targetId, m_convs[index].isGroup};
    std::int64_t conversationId = m_convs[index].conversationId;
    RunningAction running(m_detailActionsRunning, u"delete:" + ChatKey(chat.targetId, chat.isGroup));
    if (!running.Started()) co_return;
    const std::uint64_t session = m_session;
    plat::JsonObject reply;
    bool accepted = true;
    // A member leaves the group before its chat goes; the owner, whom the
    // service does not let leave, keeps both and hears why.
    const bool leaves = chat.isGroup && chat.targetId > 0;
    if (leaves) {
        reply = co_await GroupReply(veltra::Api::Instance().LeaveGroup(chat.targetId));
        accepted = veltra::IsSuccess(reply);
        if (session != m_session) co_return;
        if (accepted) DropLeftGroup(chat.targetId);
    }
    if (accepted && conversationId < 1) {
        // A chat made here may exist on the service by now: it goes there too.
        conversationId = co_await LearnConversationId(chat);
        if (session != m_session) co_return;
    }
    if (accepted && conversationId > 0) {
        const plat::JsonObject deleted =
            co_await GroupReply(veltra::Api::Instance().DeleteConversation(conversationId));
        if (session != m_session) co_return;
        // Once the group is left its chat goes whatever this reply says: the
        // service may have dropped the conversation with the membership.
        if (!leaves) {
            reply = deleted;
            accepted = veltra::IsSuccess(deleted);
        }
    }
    HideOverlay();
    if (!accepted) {
        veltra::ShowInfoDialog(Content(), RefusalText(reply));
        co_return;
    }
    const int now = FindConv(chat.targetId, chat.isGroup);
    if (now >= 0) RemoveConversation(now);
}

plat::fire_and_forget MainWindow::DeleteFriendChat(int index)
{
    auto strong = shared_from_this();
    if (index < 0 || index >= static_cast<int>(m_convs.size())) co_return;
    const ChatRef chat{m_convs[index].targetId, m_convs[index].isGroup};
    const std::int64_t friendId = chat.targetId;
    std::int64_t conversationId = m_convs[index].conversationId;
    RunningAction running(m_detailActionsRunning, u"delete:" + ChatKey(chat.targetId, chat.isGroup));
    if (!running.Started()) co_return;
    const std::uint64_t session = m_session;
    plat::JsonObject refusal;
    bool friendGone = false, convGone = false;
    if (friendId > 0) {
        const plat::JsonObject reply = co_await GroupReply(veltra::Api::Instance().DeleteFriend(friendId));
        // The next account's token must not delete this account's chat.
        if (session != m_session) co_return;
        if (veltra::IsSuccess(reply)) friendGone = true;
        else refusal = reply;
    }
    // The chat goes only with the friend: a refused friend deletion keeps both.
    if (friendId <= 0 || friendGone) {
        if (conversationId < 1) {
            // A chat made here may exist on the service by now: it goes there too.
            conversationId = co_await LearnConversationId(chat);
            if (session != m_session) co_return;
        }
        if (conversationId > 0) {
            const plat::JsonObject reply =
                co_await GroupReply(veltra::Api::Instance().DeleteConversation(conversationId));
            if (session != m_session) co_return;
            if (veltra::IsSuccess(reply)) convGone = true;
            else refusal = reply;
        } else {
            convGone = true;
        }
    }
    HideOverlay();
    if (friendGone) {
        std::erase_if(m_contacts, [friendId](const ContactItem& c) { return c.id == friendId; });
        m_contactById.erase(friendId);
        if (m_contactSel >= static_cast<int>(m_contacts.size())) m_contactSel = static_cast<int>(m_contacts.size()) - 1;
        if (m_contactsMode == 0) {
            RenderContactsList();
            RenderContactProfile();
        }
    }
    if (convGone) {
        const int now = FindConv(chat.targetId, chat.isGroup);
        if (now >= 0) RemoveConversation(now);
    }
    if ((!friendGone && friendId > 0) || !convGone) veltra::ShowInfoDialog(Content(), RefusalText(refusal));
}

void MainWindow::RemoveConversation(int index)
{
    if (index < 0 || index >= static_cast<int>(m_convs.size())) return;
    const bool wasOpen = index == m_activeConv;
    m_convs.erase(m_convs.begin() + index);
    const int count = static_cast<int>(m_convs.size());
    // Another chat open stays open; the open one gives its place to the one
    // stored after it, or to the new last one.
    if (index < m_activeConv) --m_activeConv;
    if (m_activeConv >= count) m_activeConv = count - 1;
    RenderConvList();
    if (!wasOpen) return;
    if (m_activeConv >= 0) {
        OpenConversation(m_activeConv);
    } else {
        MessagePanel()->Children().Clear();
        DetailPanel()->Children().Clear();
    }
}

}  // namespace winrt::VeltraIM::implementation
