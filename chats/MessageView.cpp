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

void MainWindow::ApplyDetailPanelVisibility()
{
    DetailColumn()->Width(GridLength::Pixel(m_detailOpen ? 250 : 0));
    DetailPanelScroll()->Visibility(m_detailOpen ? Visibility::Visible : Visibility::Collapsed);
    DetailToggleButton()->Background(m_detailOpen ? veltra::BrushRes(u"SelectedBrush") : veltra::TransparentBrush());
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
