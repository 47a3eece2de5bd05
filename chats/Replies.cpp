// Replies, in their least form: the reply being written can be dropped, and a
// quoting message shows what it quotes in a plain card.
#include "app/MainWindow.h"
#include "common/Brushes.h"
#include "common/Cards.h"
#include "platform/ui/Border.h"
#include "platform/ui/StackPanel.h"
#include "platform/ui/TextBlock.h"

namespace winrt::VeltraIM::implementation {

using namespace plat::ui;

void MainWindow::ClearReply()
{
    m_reply = ReplyState{};
    ReplyBar()->Visibility(Visibility::Collapsed);
}

std::shared_ptr<UIElement> MainWindow::MakeQuoteCard(const UiMsg& msg)
{
    auto column = make<StackPanel>();
    column->Spacing(2);
    column->Children().Append(veltra::MakeText(msg.replySenderName, 11.5, u"TextMutedBrush"));
    auto text = veltra::MakeText(msg.replyText, 12, u"TextFaintBrush");
    text->TextWrapping(TextWrapping::Wrap);
    text->MaxLines(2);
    text->TextTrimming(TextTrimming::CharacterEllipsis);
    column->Children().Append(text);
    auto card = make<Border>();
    card->CornerRadius(CornerRadius{6});
    card->Padding(Thickness{8, 4, 8, 4});
    card->MaxWidth(260);
    card->Background(veltra::BrushRes(u"FieldFillBrush"));
    card->Child(column);
    return card;
}

// Menus and double taps on bubbles come with the message menu.
void MainWindow::AttachBubbleInteractions(const std::shared_ptr<UIElement>&, const UiMsg&)
{}

}  // namespace winrt::VeltraIM::implementation
