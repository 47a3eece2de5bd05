// The open conversation: its header, the message view, the detail column.
// A least form of the chats subsystem: text bubbles, system lines and meta lines.
#include <algorithm>

#include "app/MainWindow.h"
#include "common/Avatar.h"
#include "common/Brushes.h"
#include "common/Cards.h"
#include "common/Format.h"
#include "common/JsonHelpers.h"
#include "platform/async/WeakRef.h"
#include "service/Api.h"

namespace winrt::VeltraIM::implementation {

using namespace plat::ui;

namespace {

constexpr double kBubbleMaxWidth = 460;

std::shared_ptr<UIElement> MakeSystemLine(const UiMsg& msg)
{
    auto pill = make<Border>();
    pill->Background(veltra::BrushRes(u"SystemPillBrush"));
    pill->CornerRadius(CornerRadius{10});
    pill->Padding(Thickness{10, 3, 10, 3});
    pill->HorizontalAlignment(HorizontalAlignment::Center);
    pill->Child(veltra::MakeText(msg.text, 12, u"TextMutedBrush"));
    return pill;
}

std::shared_ptr<UIElement> MakeBubbleRow(const UiMsg& msg, const std::u16string& senderName,
                                         const std::u16string& senderAvatar)
{
    auto text = make<TextBlock>();
    text->Text(msg.text);
    text->FontSize(14);
    text->TextWrapping(TextWrapping::Wrap);
    // The sent bubble is light green in both themes: its text stays dark.
    text->Foreground(msg.mine ? make<SolidColorBrush>(Color{255, 26, 26, 26}) : veltra::BrushRes(u"TextPrimaryBrush"));
    auto bubble = make<Border>();
    bubble->CornerRadius(CornerRadius{12});
    bubble->Padding(Thickness{12, 8, 12, 8});
    bubble->MaxWidth(kBubbleMaxWidth);
    bubble->Background(veltra::BrushRes(msg.mine ? u"BubbleSentBrush" : u"BubbleRecvBrush"));
    if (!msg.mine) {
        bubble->BorderBrush(veltra::BrushRes(u"BubbleRecvBorderBrush"));
        bubble->BorderThickness(Thickness{1});
    }
    bubble->Child(text);

    auto column = make<StackPanel>();
    column->Spacing(3);
    column->Children().Append(bubble);
    if (!msg.meta.empty()) {
        auto meta = veltra::MakeText(msg.meta, 11, u"TextFaintBrush");
        meta->HorizontalAlignment(msg.mine ? HorizontalAlignment::Right : HorizontalAlignment::Left);
        column->Children().Append(meta);
    }
    bubble->HorizontalAlignment(msg.mine ? HorizontalAlignment::Right : HorizontalAlignment::Left);

    auto row = make<StackPanel>();
    row->Orientation(Orientation::Horizontal);
    row->Spacing(10);
    row->HorizontalAlignment(msg.mine ? HorizontalAlignment::Right : HorizontalAlignment::Left);
    auto avatar = veltra::MakeAvatar(senderName, senderAvatar, 34, false, false);
    avatar->VerticalAlignment(VerticalAlignment::Top);
    if (msg.mine) {
        row->Children().Append(column);
        row->Children().Append(avatar);
    } else {
        row->Children().Append(avatar);
        row->Children().Append(column);
    }
    return row;
}

// Own messages the service does not know yet (still sending, or failed and
// waiting for a retry) are not in a fetched page: they stay, after it.
void KeepUnsentOwnMessages(std::vector<UiMsg>& held, std::vector<UiMsg>& fetched)
{
    for (UiMsg& m : held)
        if (m.mine && m.serverId == 0 && (m.sending || m.failed)) fetched.push_back(std::move(m));
}

}  // namespace

void MainWindow::RenderMessages()
{
    MessagePanel()->Children().Clear();
    if (m_activeConv < 0 || m_activeConv >= static_cast<int>(m_convs.size())) return;
    const ConvItem& conv = m_convs[m_activeConv];
    for (const UiMsg& msg : conv.messages) {
        if (msg.isSystem) MessagePanel()->Children().Append(MakeSystemLine(msg));
        else if (msg.mine) MessagePanel()->Children().Append(MakeBubbleRow(msg, m_myName, m_myAvatarUrl));
        else MessagePanel()->Children().Append(MakeBubbleRow(msg, conv.title, conv.avatar));
    }
}

void MainWindow::OpenConversation(int index)
{
    if (index < 0 || index >= static_cast<int>(m_convs.size())) return;
    // A reply or attachments being prepared belong to the chat left behind.
    m_reply = ReplyState{};
    ReplyBar()->Visibility(Visibility::Collapsed);
    m_attachments.clear();
    AttachTrayPanel()->Children().Clear();
    AttachTray()->Visibility(Visibility::Collapsed);
    ReopenConversation(index);
}

void MainWindow::OpenOrCreateChat(std::int64_t targetId, const std::u16string& name, const std::u16string& avatar,
                                  bool isGroup, const std::u16string& accountNo, const std::u16string& signature)
{
    if (targetId <= 0) return;
    auto it = std::find_if(m_convs.begin(), m_convs.end(),
                           [&](const ConvItem& c) { return c.targetId == targetId && c.isGroup == isGroup; });
    int index = static_cast<int>(it - m_convs.begin());
    if (it == m_convs.end()) {
        ConvItem conv;
        conv.title = name;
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

void MainWindow::ReopenConversation(int index)
{
    if (index < 0 || index >= static_cast<int>(m_convs.size())) return;
    m_activeConv = index;
    const ConvItem& conv = m_convs[index];
    ChatArea()->Visibility(Visibility::Visible);

    ChatTitleText()->Text(conv.title);
    ChatStatusText()->Text(conv.isGroup ? u"群聊" : conv.online ? u"在线" : u"离线");
    ChatOnlineDot()->Visibility(!conv.isGroup && conv.online ? Visibility::Visible : Visibility::Collapsed);
    ChatAvatarHost()->Children().Clear();
    ChatAvatarHost()->Children().Append(
        veltra::MakeAvatar(conv.title, conv.avatar, 38, conv.online, false, conv.memberAvatars));
    ChatBadgeHost()->Children().Clear();
    if (conv.official) ChatBadgeHost()->Children().Append(veltra::MakeOfficialBadge(10));

    RenderDetailPanel();
    ApplyDetailPanelVisibility();
    RenderMessages();
    if (m_online && conv.targetId > 0 && !conv.historyLoaded && !conv.historyLoading) LoadHistory(index);
    UpdateConvRowBackgrounds();
    m_atBottom = true;
}

plat::fire_and_forget MainWindow::LoadHistory(int index)
{
    auto strong = shared_from_this();
    const std::uint64_t session = m_session;
    const std::int64_t targetId = m_convs[index].targetId;
    const bool group = m_convs[index].isGroup;
    m_convs[index].historyLoading = true;
    const plat::JsonObject reply =
        co_await veltra::Api::Instance().GetMessages(targetId, group ? u"group" : u"private", 30);
    // The list may have been replaced meanwhile: find the conversation again.
    if (session != m_session) co_return;
    auto it = std::find_if(m_convs.begin(), m_convs.end(),
                           [&](const ConvItem& c) { return c.targetId == targetId && c.isGroup == group; });
    if (it == m_convs.end()) co_return;
    it->historyLoading = false;
    if (!veltra::IsSuccess(reply)) co_return;
    const std::int64_t me = veltra::JsonGetInt64Any(veltra::Api::Instance().CurrentUser(), {u"id", u"userId"});
    std::vector<UiMsg> messages;
    for (const plat::JsonObject& o : veltra::ListObjects(reply)) {
        UiMsg m;
        m.serverId = veltra::JsonGetInt64Any(o, {u"id", u"messageId"});
        m.senderId = veltra::JsonGetInt64Any(o, {u"senderId", u"sender_id", u"fromId"});
        m.type = veltra::JsonGetStringAny(o, {u"messageType", u"message_type", u"type"});
        m.isSystem = m.type == u"system";
        m.mine = !m.isSystem && m.senderId == me;
        m.text = veltra::MessagePreview(m.type, veltra::JsonGetStringAny(o, {u"content", u"text"}));
        m.rowKey = m_nextRowKey++;
        messages.push_back(std::move(m));
    }
    KeepUnsentOwnMessages(it->messages, messages);
    it->messages = std::move(messages);
    it->historyLoaded = true;
    if (m_activeConv == static_cast<int>(it - m_convs.begin())) RenderMessages();
}

void MainWindow::ApplyDetailPanelVisibility()
{
    DetailColumn()->Width(GridLength::Pixel(m_detailOpen ? 250 : 0));
    DetailPanelScroll()->Visibility(m_detailOpen ? Visibility::Visible : Visibility::Collapsed);
    DetailToggleButton()->Background(m_detailOpen ? veltra::BrushRes(u"SelectedBrush")
                                                  : make<SolidColorBrush>(Color{0, 0, 0, 0}));
}

void MainWindow::OnChatSizeChanged(const Sender&, const SizeChangedEventArgs&)
{
    if (m_atBottom && !m_jumping) ChatScroll()->ChangeView(std::nullopt, ChatScroll()->ScrollableHeight());
}

void MainWindow::OnMessagesSizeChanged(const Sender&, const SizeChangedEventArgs&)
{
    if (m_atBottom && !m_jumping) ChatScroll()->ChangeView(std::nullopt, ChatScroll()->ScrollableHeight());
}

void MainWindow::OnChatViewChanged(const Sender&, const ScrollViewerViewChangedEventArgs&)
{
    m_atBottom = ChatScroll()->VerticalOffset() >= ChatScroll()->ScrollableHeight() - 2;
}

void MainWindow::ShowChatSearch(int index)
{
    if (index < 0 || index >= static_cast<int>(m_convs.size())) return;
    auto box = make<TextBox>();
    box->PlaceholderText(u"搜索");
    ShowOverlay(veltra::MakeCard(u"搜索聊天记录", {veltra::MakeText(m_convs[index].title, 13, u"TextMutedBrush"), box},
                                 plat::weak_handler(weak_from_this(), [](MainWindow& self) { self.HideOverlay(); }),
                                 420));
}

}  // namespace winrt::VeltraIM::implementation
