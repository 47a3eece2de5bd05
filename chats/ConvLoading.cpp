// Loading the conversation list from the service and its reload back-off. Work started for one sign-in
// session does nothing when it completes in another (m_session).
#include <algorithm>
#include <chrono>
#include <unordered_map>

#include "app/MainWindow.h"
#include "common/JsonHelpers.h"
#include "common/ParseProbe.h"
#include "platform/async/DispatcherQueue.h"
#include "platform/async/Resume.h"
#include "platform/async/WeakRef.h"
#include "service/Api.h"

namespace winrt::VeltraIM::implementation {

using namespace plat::ui;
using plat::JsonObject;

namespace {

std::vector<ConvItem> ConvsFromReply(const JsonObject& reply)
{
    veltra::NoteParse(veltra::ParseSite::ConversationList);
    const std::vector<JsonObject> records = veltra::ListObjects(reply);
    std::vector<ConvItem> convs;
    // Grown one record at a time, a list of thousands is moved again at
    // every doubling, each time into freshly faulted pages.
    convs.reserve(records.size());
    for (const JsonObject& o : records) convs.push_back(ConvFromJson(o));
    return convs;
}

// A reload keeps what the chats already hold: each conversation that is
// listed again takes the messages of its old record, shown until its history
// is fetched again (its fresh record is not loaded, so that fetch comes).
// Own messages still sending or failed are among them; the service does not
// know them yet.
void KeepLoadedMessages(std::vector<ConvItem>& old, std::vector<ConvItem>& fresh)
{
    std::unordered_map<std::u16string, ConvItem*> byKey;
    for (ConvItem& c : old)
        if (!c.messages.empty()) byKey.emplace(ChatKey(c), &c);
    if (byKey.empty()) return;
    for (ConvItem& c : fresh) {
        auto it = byKey.find(ChatKey(c));
        if (it == byKey.end()) continue;
        c.messages = std::move(it->second->messages);
        byKey.erase(it);
    }
}

}  // namespace

plat::fire_and_forget MainWindow::LoadConversations()
{
    auto strong = shared_from_this();
    m_online = true;
    if (m_convsLoading) co_return;
    m_convsLoading = true;
    const std::uint64_t session = m_session;
    HookNetworkStatus();
    if (!m_convsLoaded && m_convs.empty()) ShowConvListStatus(u"正在加载会话…");

    JsonObject reply;
    try {
        reply = co_await veltra::Api::Instance().GetConversations();
    } catch (...) {
        reply = JsonObject();
    }
    // A load of a session that has ended: the new session runs its own.
    if (session != m_session) co_return;

    // Thousands of records are read, and their tree freed, on the pool: on
    // the UI thread they held it for tens of milliseconds. Like a timer tick,
    // the hop holds the window weakly, so it is never released off its thread.
    const plat::DispatcherQueue ui = plat::DispatcherQueue::GetForCurrentThread();
    const std::weak_ptr<MainWindow> weak = strong;
    strong.reset();
    co_await plat::resume_background();
    // A success without its list, or with nothing usable in it, is a failed
    // load too: it must not empty the list and the open chat.
    const bool usable = veltra::AnswersList(reply);
    std::vector<ConvItem> convs;
    if (usable) convs = ConvsFromReply(reply);
    reply = JsonObject(nullptr);
    if (!co_await plat::resume_foreground(ui)) co_return;
    strong = weak.lock();
    if (!strong || session != m_session) co_return;
    m_convsLoading = false;

    if (!usable) {
        if (!veltra::Api::Instance().HasSignIn()) {
            ResetToSignIn();
            SetLoginError(u"登录已过期，请重新登录");
        } else if (!m_convsLoaded) {
            ShowConvListStatus(u"网络异常，正在重连…");
            ScheduleConvReload();
        }
        // A list already shown stays as it is.
        co_return;
    }

    m_convsLoaded = true;
    m_reloadDelayMs = 2000;
    if (m_reloadTimer) m_reloadTimer.Stop();
    if (convs.empty()) {
        m_convs.clear();
        RenderConvList();
        MessagePanel()->Children().Clear();
        // Nothing is open: the header of a chat that is gone goes with it.
        ChatArea()->Visibility(Visibility::Collapsed);
        DetailPanelScroll()->Visibility(Visibility::Collapsed);
    } else {
        ApplyLoadedConversations(std::move(convs));
    }
    // An empty list is a successful load too: friends and requests follow it.
    RefreshContactCache();
    LoadFriendRequests();
}

void MainWindow::ApplyLoadedConversations(std::vector<ConvItem> convs)
{
    // The chat the user is in, by its key: its index changes with the list.
    const std::u16string openKey = m_activeConv >= 0 && m_activeConv < static_cast<int>(m_convs.size())
                                       ? ChatKey(m_convs[m_activeConv])
                                       : std::u16string();
    KeepLoadedMessages(m_convs, convs);
    m_convs = std::move(convs);
    LoadChatPrefs();
    int reopen = -1;
    for (std::size_t i = 0; i < m_convs.size(); ++i) {
        const std::u16string key = ChatKey(m_convs[i]);
        auto it = m_chatBlocked.find(key);
        if (it != m_chatBlocked.end()) m_convs[i].blocked = it->second;
        if (reopen < 0 && !openKey.empty() && key == openKey) reopen = static_cast<int>(i);
    }
    // The open chat stays open with the reply and the attachments being
    // written; else the chat at the top of the list opens.
    m_activeConv = reopen >= 0 ? reopen : ConvDisplayOrder().front();

    // The fresh records have no collages: each group is asked again as its
    // row is built, and the open one for its header.
    m_collageAsked.clear();
    m_collageQueue.clear();
    RenderConvList();
    if (reopen >= 0) ReopenConversation(m_activeConv);
    else OpenConversation(m_activeConv);
    const ConvItem& open = m_convs[m_activeConv];
    if (open.isGroup && open.avatar.empty() && open.targetId > 0) AskGroupConvAvatars(open.targetId);
    UpdateUnreadBadge();
    PrefetchHistories();
    // The toasts of pushes held for the list take a turn of their own: a
    // first sound loads the media backend, and after a list of thousands
    // both in one turn held the loop past its frame.
    const std::uint64_t session = m_session;
    plat::DispatcherQueue::GetForCurrentThread().TryEnqueue(
        plat::weak_handler(weak_from_this(), [session](MainWindow& self) {
            if (self.m_session == session) self.ToastHeldPushes();
        }));
}

void MainWindow::ScheduleConvReload()
{
    if (m_convsLoaded) return;
    StartTimer(m_reloadTimer, std::chrono::milliseconds(m_reloadDelayMs), [](MainWindow& self) {
        self.m_reloadTimer.Stop();
        if (!self.m_convsLoaded) self.LoadConversations();
    });
    m_reloadDelayMs = std::min(m_reloadDelayMs * 2, 30000);
}

}  // namespace winrt::VeltraIM::implementation
