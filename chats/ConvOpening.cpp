// Opening a conversation and loading its history and read mark. Work that
// waits for the service finds its conversation again by its chat key when the
// answer comes: a list reload or a chat added at the top moves conversations
// to other indices meanwhile.
#include <algorithm>
#include <unordered_set>

#include "app/MainWindow.h"
#include "chats/MessageMapping.h"
#include "common/Avatar.h"
#include "common/Brushes.h"
#include "common/Format.h"
#include "common/JsonHelpers.h"
#include "common/ParseProbe.h"
#include "platform/async/DispatcherQueue.h"
#include "platform/async/Resume.h"
#include "service/Api.h"

namespace winrt::VeltraIM::implementation {

using namespace plat::ui;

namespace {

constexpr double kHistoryNoteRoom = 30;

// Empty first pages of a chat whose row shows a message that are asked again
// before the emptiness is believed: a service may keep no history.
constexpr std::int32_t kEmptyPagesBelieved = 4;

// An own message still sending or failed; a text says so in its meta line alone.
bool AwaitsStoring(const UiMsg& m)
{
    const auto says = [&m](std::u16string_view state) { return m.meta.ends_with(state); };
    return m.sending || m.failed || says(u"发送中") || says(u"发送失败");
}

// A fetched page cannot know what reached the chat while it was asked for,
// nor own messages the service has not taken: they stay after it, in their
// order. An own message the page holds under its client id is the page's
// copy now. Everything else held is replaced by the page.
void KeepWhatThePageCannotKnow(std::vector<UiMsg>& held, const std::unordered_set<std::int64_t>& heldBefore,
                               std::vector<UiMsg>& page)
{
    std::int64_t newest = 0;
    std::unordered_set<std::u16string> stored;
    for (const UiMsg& m : page) {
        newest = std::max(newest, m.serverId);
        if (m.mine && !m.clientId.empty()) stored.insert(m.clientId);
    }
    for (UiMsg& m : held) {
        const bool unsentOwn = m.mine && m.serverId == 0 && AwaitsStoring(m) && !stored.contains(m.clientId);
        const bool arrivedMeanwhile = m.serverId > newest && !heldBefore.contains(m.serverId);
        if (unsentOwn || arrivedMeanwhile) page.push_back(std::move(m));
    }
}

// The list named a last message or unread ones, or a push came since: the
// service holds messages of this chat, and a page without any is no answer.
// A chat the service knows nothing of yet may well be empty.
bool HoldsMessages(const ConvItem& conv)
{
    return !conv.preview.empty() || conv.unread > 0;
}

// The chat's last message as its row shows it, for a chat whose history the
// service answers empty: a line of its own, with no sender or id the row
// does not know. A page with messages replaces it.
UiMsg KnownLastMessage(const ConvItem& conv)
{
    UiMsg m;
    m.isSystem = true;
    m.text = conv.preview;
    m.meta = conv.timeText;
    m.createdMs = conv.lastTimeMs;
    return m;
}

// The service id the list gives that chat; 0 when it lists none.
std::int64_t ListedConversationId(const plat::JsonObject& list, ChatRef chat)
{
    veltra::NoteParse(veltra::ParseSite::ConversationList);
    for (const plat::JsonObject& o : veltra::ListObjects(list)) {
        // Read as the list load reads it: a group and a peer may share an id.
        const ConvItem listed = ConvFromJson(o);
        if (listed.targetId == chat.targetId && listed.isGroup == chat.isGroup && listed.conversationId >= 1)
            return listed.conversationId;
    }
    return 0;
}

}  // namespace

int MainWindow::FindConv(std::int64_t targetId, bool isGroup) const
{
    for (std::size_t i = 0; i < m_convs.size(); ++i)
        if (m_convs[i].targetId == targetId && m_convs[i].isGroup == isGroup) return static_cast<int>(i);
    return -1;
}

HeldChat MainWindow::HoldChat(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_convs.size())) return {ChatRef{}, m_session};
    return {ChatRef{m_convs[index].targetId, m_convs[index].isGroup}, m_session};
}

int MainWindow::FindHeldChat(const HeldChat& held) const
{
    if (held.session != m_session) return -1;
    return FindConv(held.chat.targetId, held.chat.isGroup);
}

std::function<void()> MainWindow::ForHeldChat(int index, std::function<void(MainWindow&, int)> act, bool closesCard)
{
    return [weak = weak_from_this(), held = HoldChat(index), act = std::move(act), closesCard] {
        auto self = std::static_pointer_cast<MainWindow>(weak.lock());
        if (!self) return;
        const int now = self->FindHeldChat(held);
        if (now >= 0) act(*self, now);
        // A card of an ended session has gone with it; one of this session closes.
        else if (closesCard && held.session == self->m_session) self->HideOverlay();
    };
}

ChatRef MainWindow::OpenChatRef() const
{
    if (m_activeConv < 0 || m_activeConv >= static_cast<int>(m_convs.size())) return {};
    return ChatRef{m_convs[m_activeConv].targetId, m_convs[m_activeConv].isGroup};
}

void MainWindow::OpenConversation(int index)
{
    if (index < 0 || index >= static_cast<int>(m_convs.size())) return;
    m_activeConv = index;
    m_atBottom = true;
    m_convs[index].unread = 0;
    ClearReply();
    ClearAttachTray();
    if (m_convs[index].isGroup) OnGroupChatOpened(m_convs[index].targetId);
    ShowOpenConversation(index);
}

void MainWindow::ReopenConversation(int index)
{
    if (index < 0 || index >= static_cast<int>(m_convs.size())) return;
    m_activeConv = index;
    m_atBottom = true;
    m_convs[index].unread = 0;
    ShowOpenConversation(index);
}

void MainWindow::ShowOpenConversation(int index)
{
    const ConvItem& conv = m_convs[index];
    ChatArea()->Visibility(Visibility::Visible);
    DetailPanelScroll()->Visibility(Visibility::Visible);
    ShowChatHeader(conv);

    UpdateConvRowBackgrounds();
    RenderDetailPanel();
    ApplyChatBackground();
    RenderMessages();

    RenderHistoryNote();
    if (m_online) {
        if (conv.isGroup) AskGroupMembersOnce(conv.targetId);
        if (!conv.historyLoaded && conv.targetId >= 1) LoadHistory(index);
        if (conv.conversationId >= 1) MarkConversationRead(index);
    }
    UpdateConvRow(index);
    UpdateUnreadBadge();
}

void MainWindow::ShowChatHeader(const ConvItem& conv)
{
    ChatTitleText()->Text(veltra::BoundedLine(conv.title));
    // The composer names the chat as the header does, a new remark included,
    // with the whole title but not its direction controls: an override in a
    // peer's name would turn the rest of the hint around.
    std::u16string hint = u"发送消息给 " + veltra::WithoutDirectionControls(conv.title);
    hint.append(u"（可粘贴或拖入图片/文件）");
    ComposerBox()->PlaceholderText(std::move(hint));
    ChatBadgeHost()->Children().Clear();
    if (conv.official) ChatBadgeHost()->Children().Append(veltra::MakeOfficialBadge(10));
    ChatAvatarHost()->Children().Clear();
    ChatAvatarHost()->Children().Append(
        veltra::MakeAvatar(conv.title, conv.avatar, 36, conv.online, false, conv.memberAvatars));
    ChatStatusText()->Text(conv.online ? u"在线" : u"离线");
    ChatOnlineDot()->Fill(make<SolidColorBrush>(conv.online ? Color{255, 16, 185, 129} : Color{255, 176, 176, 176}));
}

void MainWindow::OpenOrCreateChat(std::int64_t targetId, const std::u16string& name, const std::u16string& avatar,
                                  bool isGroup, const std::u16string& accountNo, const std::u16string& signature)
{
    if (targetId <= 0) return;
    int index = FindConv(targetId, isGroup);
    if (index < 0) {
        ConvItem conv;
        conv.title = veltra::KeptName(name);
        conv.avatar = avatar;
        conv.targetId = targetId;
        conv.isGroup = isGroup;
        conv.accountNo = accountNo;
        conv.signature = signature;
        m_convs.insert(m_convs.begin(), std::move(conv));
        RenderConvList();
        index = 0;
    }
    SelectNav(0);
    OpenConversation(index);
}

void MainWindow::KeepConversationId(ChatRef chat, const plat::JsonObject& sendReply)
{
    if (!veltra::IsSuccess(sendReply)) return;
    const plat::JsonObject data = veltra::JsonGetObject(sendReply, u"data");
    const std::int64_t id = veltra::JsonGetInt64Any(data ? data : sendReply, {u"conversationId", u"conversation_id"});
    const int index = FindConv(chat.targetId, chat.isGroup);
    if (id > 0 && index >= 0 && m_convs[index].conversationId < 1) m_convs[index].conversationId = id;
}

plat::IAsyncOperation<std::int64_t> MainWindow::LearnConversationId(ChatRef chat)
{
    auto strong = shared_from_this();
    const int index = FindConv(chat.targetId, chat.isGroup);
    if (index >= 0 && m_convs[index].conversationId > 0) co_return m_convs[index].conversationId;
    // Signed out (the demo chats), there is no service to ask.
    if (chat.targetId < 1 || !veltra::Api::Instance().HasSignIn()) co_return 0;
    const std::uint64_t session = m_session;
    plat::JsonObject list;
    try {
        list = co_await veltra::Api::Instance().GetConversations();
    } catch (...) {
        co_return 0;
    }
    if (session != m_session || !veltra::IsSuccess(list)) co_return 0;

    // Thousands of records are read, and their tree freed, on the pool, as the
    // list load reads them. Like a timer tick, the hop holds the window
    // weakly, so it is never released off its thread.
    const plat::DispatcherQueue ui = plat::DispatcherQueue::GetForCurrentThread();
    const std::weak_ptr<MainWindow> weak = strong;
    strong.reset();
    co_await plat::resume_background();
    const std::int64_t listedId = ListedConversationId(list, chat);
    list = plat::JsonObject(nullptr);
    if (!co_await plat::resume_foreground(ui)) co_return 0;
    strong = weak.lock();
    if (!strong || session != m_session || listedId < 1) co_return 0;
    const int now = FindConv(chat.targetId, chat.isGroup);
    if (now >= 0 && m_convs[now].conversationId < 1) m_convs[now].conversationId = listedId;
    co_return listedId;
}

plat::fire_and_forget MainWindow::LoadHistory(int index)
{
    auto strong = shared_from_this();
    if (index < 0 || index >= static_cast<int>(m_convs.size())) co_return;
    ConvItem& asked = m_convs[index];
    if (asked.historyLoaded || asked.historyLoading || asked.targetId < 1) co_return;
    asked.historyLoading = true;
    const std::uint64_t session = m_session;
    const std::int64_t targetId = asked.targetId;
    const bool group = asked.isGroup;
    std::unordered_set<std::int64_t> heldBefore;
    for (const UiMsg& m : asked.messages)
        if (m.serverId > 0) heldBefore.insert(m.serverId);

    const plat::JsonObject reply =
        co_await veltra::Api::Instance().GetMessages(targetId, group ? u"group" : u"private", kNewestPage);
    if (session != m_session) co_return;
    const int at = FindConv(targetId, group);
    // Gone with a reload; or a later request's page is in already, and this
    // one can be no newer.
    if (at < 0 || m_convs[at].historyLoaded) co_return;
    ConvItem& conv = m_convs[at];
    conv.historyLoading = false;
    // A reply without its list, or without a usable one, is a failure too: a
    // blank chat would pass for an empty one. So is an empty first page of a
    // chat whose row shows a message: it is said and asked again with the
    // rest, a few times, and then believed.
    const bool answered = veltra::AnswersList(reply);
    const bool emptyAgainstRow = answered && veltra::ListObjects(reply, 1).empty() && HoldsMessages(conv);
    if (!answered || (emptyAgainstRow && ++conv.emptyPages < kEmptyPagesBelieved)) {
        conv.historyFailed = true;
        // The service did answer: asked again as a failure is, but not said as one.
        conv.historyEmptyAnswer = answered;
        if (m_activeConv == at) RenderHistoryNote();
        ScheduleHistoryRetry();
        co_return;
    }
    // A run of empty pages ends with a page believed: the next load counts afresh.
    conv.emptyPages = 0;

    const std::int64_t me = veltra::JsonGetInt64Any(veltra::Api::Instance().CurrentUser(), {u"id"});
    std::vector<std::pair<std::int64_t, UiMsg>> fetched;
    // A page longer than asked is read only as far as asked.
    for (const plat::JsonObject& o : veltra::ListObjects(reply, kNewestPage)) {
        UiMsg m = ParseServerMessage(o, me);
        const std::int64_t id = m.serverId;
        fetched.emplace_back(id, std::move(m));
    }
    std::sort(fetched.begin(), fetched.end(), HistoryOrderLess);
    std::vector<UiMsg> page;
    page.reserve(fetched.size());
    for (auto& [id, m] : fetched) page.push_back(std::move(m));
    MergeImageSets(page);
    // A believed empty page says nothing against what the chat holds, what
    // arrived live included: it stays.
    if (!emptyAgainstRow) {
        KeepWhatThePageCannotKnow(conv.messages, heldBefore, page);
        conv.messages = std::move(page);
    } else if (conv.messages.empty() && !conv.preview.empty()) {
        // What the row shows is all that is known of the chat: the pane shows
        // it too rather than nothing.
        conv.messages.push_back(KnownLastMessage(conv));
    }
    conv.historyLoaded = true;
    conv.historyFailed = false;
    conv.historyEmptyAnswer = false;
    NoteHistoryLoaded();
    if (m_activeConv == at) {
        RenderHistoryNote();
        RenderMessages();
    }
}

void MainWindow::RenderHistoryNote()
{
    const bool failed = m_activeConv >= 0 && m_activeConv < static_cast<int>(m_convs.size()) &&
                        m_convs[m_activeConv].historyFailed && !m_convs[m_activeConv].historyEmptyAnswer &&
                        !m_convs[m_activeConv].historyLoaded;
    if (!m_historyNote) {
        if (!failed) return;
        auto text = make<TextBlock>();
        text->Text(u"消息加载失败，网络恢复后将自动重试");
        text->FontSize(11.5);
        text->Foreground(veltra::BrushRes(u"TextFaintBrush"));
        m_historyNote = make<Border>();
        m_historyNote->Background(veltra::BrushRes(u"SystemPillBrush"));
        m_historyNote->CornerRadius(CornerRadius{6});
        m_historyNote->Padding(Thickness{10, 4, 10, 4});
        m_historyNote->HorizontalAlignment(HorizontalAlignment::Center);
        m_historyNote->VerticalAlignment(VerticalAlignment::Top);
        m_historyNote->Margin(Thickness{0, 14, 0, 0});
        m_historyNote->IsHitTestVisible(false);
        m_historyNote->Visibility(Visibility::Collapsed);
        m_historyNote->Child(text);
        // Over the top of the message list, whose rows stay one per message.
        Grid::SetRow(m_historyNote, 1);
        ChatArea()->Children().Append(m_historyNote);
    }
    const bool shown = m_historyNote->Visibility() == Visibility::Visible;
    if (failed == shown) return;
    m_historyNote->Visibility(failed ? Visibility::Visible : Visibility::Collapsed);
    // The first rows move down by the note's room while it shows.
    Thickness padding = MessagePanel()->Padding();
    padding.Top += failed ? kHistoryNoteRoom : -kHistoryNoteRoom;
    MessagePanel()->Padding(padding);
}

plat::fire_and_forget MainWindow::MarkConversationRead(int index)
{
    auto strong = shared_from_this();
    if (index < 0 || index >= static_cast<int>(m_convs.size())) co_return;
    const std::int64_t conversationId = m_convs[index].conversationId;
    if (conversationId < 1) co_return;
    const std::uint64_t session = m_session;
    if (m_readMarksSession != session) {
        m_readMarks.clear();
        m_readMarksSession = session;
    }
    // A burst of messages seen asks once now and once after it. The entry is
    // looked up again after the wait: the map may have changed meanwhile.
    if (!m_readMarks[conversationId].TryStart()) co_return;
    do {
        // The answer changes nothing: the unread count was cleared already.
        co_await veltra::Api::Instance().MarkRead(conversationId);
        if (session != m_session) co_return;
    } while (m_readMarks[conversationId].Finish());
    m_readMarks.erase(conversationId);
}

void MainWindow::ReadShownConversation()
{
    const int index = m_activeConv;
    if (index < 0 || index >= static_cast<int>(m_convs.size()) || m_convs[index].unread == 0) return;
    m_convs[index].unread = 0;
    UpdateConvRow(index);
    UpdateUnreadBadge();
    if (m_online) MarkConversationRead(index);
}

}  // namespace winrt::VeltraIM::implementation
