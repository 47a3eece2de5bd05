// Replies: the reply being written (its bar above the composer) and the quote
// card above a bubble that answers another message.
#include "app/MainWindow.h"
#include "common/Brushes.h"
#include "common/Cards.h"
#include "common/Format.h"
#include "common/KeptText.h"
#include "platform/async/WeakRef.h"
#include "platform/core/Text.h"
#include "platform/core/TextCut.h"
#include "platform/ui/Border.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/FontIcon.h"
#include "platform/ui/Grid.h"
#include "platform/ui/StackPanel.h"
#include "platform/ui/TextBlock.h"

namespace winrt::VeltraIM::implementation {

using namespace plat::ui;

namespace {

// Passed to CutText when BeginReply stores its preview. The quote card takes its text through
// KeptPreview instead, so changing this leaves the card alone.
constexpr std::size_t kReplyPreviewUnits = 80;
const Color kAccent{255, 15, 108, 189};

// A negative index, or one at or past size, is refused; with no chats every index is. Callers test
// m_activeConv here before indexing m_convs.
bool ValidIndex(int index, std::size_t size)
{
    return index >= 0 && static_cast<std::size_t>(index) < size;
}

// The label stands in for the message text when isMedia comes back true. Text and unknown types
// give an empty string and false, so the caller must then use its own text. fileText matters for
// files alone: "a.pdf" gives "[文件] a.pdf".
std::u16string MediaPlaceholder(const std::u16string& type, std::u16string_view fileText, bool& isMedia)
{
    isMedia = true;
    if (type == u"image") return u"[图片]";
    if (type == u"file") return fileText.empty() ? u"[文件]" : std::u16string(u"[文件] ").append(fileText);
    if (type == u"voice") return u"[语音]";
    if (type == u"video") return u"[视频]";
    isMedia = false;
    return {};
}

void AddColumn(Grid& grid, GridLength width)
{
    auto column = make<ColumnDefinition>();
    column->Width(width);
    grid.ColumnDefinitions().Append(column);
}

std::shared_ptr<Run> MakeRun(const std::u16string& text, const char16_t* brushKey)
{
    auto run = make<Run>();
    run->Text(text);
    run->Foreground(veltra::BrushRes(brushKey));
    return run;
}

}  // namespace

// Name and avatar are chosen separately: what the lookup finds wins over what the message carries,
// and an empty find leaves the message's value. The results are views into msg, the looked-up data
// or numbered, so the caller must keep all of these alive while it reads them.
void MainWindow::GroupSenderOf(std::int64_t groupId, const UiMsg& msg, std::u16string& numbered,
                               std::u16string_view& name, std::u16string_view& avatarUrl) const
{
    name = msg.senderName;
    avatarUrl = msg.senderAvatar;
    std::u16string_view foundName, foundAvatar;
    if (LookupSenderInfo(groupId, msg.senderId, foundName, foundAvatar)) {
        if (!foundName.empty()) name = foundName;
        if (!foundAvatar.empty()) avatarUrl = foundAvatar;
    }
    // The built text is stored in the caller's string before the view is taken; a view of the
    // temporary would dangle. Sender 42 without a name becomes "用户#42", while an id of 0 or less
    // leaves the name empty for the caller to handle.
    if (name.empty() && msg.senderId > 0) name = numbered = u"用户#" + plat::Int64ToText(msg.senderId);
}

// Names are resolved against the open chat, so msg should belong to it. ShowReplyBar compares the
// result with "我", so that text must stay the same in both places.
std::u16string MainWindow::SenderLabelOf(const UiMsg& msg) const
{
    if (msg.mine) return u"我";
    if (!ValidIndex(m_activeConv, m_convs.size())) return u"对方";
    const ConvItem& conv = m_convs[m_activeConv];
    if (conv.isGroup) {
        std::u16string numbered;
        std::u16string_view name, avatar;
        GroupSenderOf(conv.targetId, msg, numbered, name, avatar);
        // Copied because the view may point into numbered, which ends with this block.
        return name.empty() ? u"对方" : std::u16string(name);
    }
    return conv.title;
}

// Every field of m_reply is overwritten, so a reply already pending is replaced whole, and the bar
// needs nothing from msg afterwards.
void MainWindow::BeginReply(const UiMsg& msg)
{
    const std::u16string type = msg.type.empty() ? u"text" : msg.type;
    bool isMedia = false;
    const std::u16string placeholder = MediaPlaceholder(type, msg.fileName, isMedia);
    m_reply.active = true;
    m_reply.messageId = msg.serverId;
    m_reply.senderId = msg.senderId;
    m_reply.senderLabel = SenderLabelOf(msg);
    // Both branches are views, so a long text is not copied in full before the cut.
    m_reply.preview = plat::CutText(isMedia ? std::u16string_view(placeholder) : msg.text, kReplyPreviewUnits);
    m_reply.type = type;
    ShowReplyBar();
    ComposerBox()->Focus(FocusState::Programmatic);
}

// The bar is rebuilt from m_reply on each call, so m_reply must be set first.
void MainWindow::ShowReplyBar()
{
    auto bar = ReplyBar();
    if (!m_reply.active) {
        bar->Child(nullptr);
        bar->Visibility(Visibility::Collapsed);
        return;
    }
    auto grid = make<Grid>();
    grid->ColumnSpacing(8);
    AddColumn(*grid, GridLength::Auto());
    // The middle column takes the width left over, so a long preview is trimmed instead of pushing
    // the close button out.
    AddColumn(*grid, GridLength::Star(1));
    AddColumn(*grid, GridLength::Auto());

    auto icon = veltra::MakeGlyph(u'\uE72A', 13, make<SolidColorBrush>(kAccent));
    icon->VerticalAlignment(VerticalAlignment::Top);
    icon->Margin(Thickness{0, 2, 0, 0});
    grid->Children().Append(icon);

    auto texts = make<StackPanel>();
    texts->Spacing(1);
    auto title = make<TextBlock>();
    // An own message reads "回复 自己" in place of "回复 我".
    title->Text(u"回复 " + (m_reply.senderLabel == u"我" ? std::u16string(u"自己") : veltra::BoundedLine(m_reply.senderLabel)));
    title->FontSize(10.5);
    title->Foreground(make<SolidColorBrush>(kAccent));
    texts->Children().Append(title);
    // The preview is sent with the reply as it came; it shows as the quote card shows it.
    auto preview = veltra::MakeText(m_reply.preview.empty() ? u"(空消息)" : veltra::ShownProse(m_reply.preview), 12,
                                    u"TextMutedBrush");
    preview->TextWrapping(TextWrapping::NoWrap);
    preview->TextTrimming(TextTrimming::CharacterEllipsis);
    preview->MaxLines(1);
    texts->Children().Append(preview);
    Grid::SetColumn(texts, 1);
    grid->Children().Append(texts);

    auto close = make<Button>();
    close->Background(make<SolidColorBrush>(Color{0, 0, 0, 0}));
    close->BorderThickness(Thickness{0});
    close->Padding(Thickness{4, 2, 4, 2});
    close->VerticalAlignment(VerticalAlignment::Top);
    close->Content(std::shared_ptr<UIElement>(veltra::MakeGlyph(u'\uE711', 11, veltra::BrushRes(u"TextMutedBrush"))));
    // The window holds the bar and so this button; a strong reference back would keep the window
    // alive through its own child.
    close->Click(plat::weak_handler(
        weak_from_this(), [](MainWindow& self, const Sender&, const RoutedEventArgs&) { self.ClearReply(); }));
    Grid::SetColumn(close, 2);
    grid->Children().Append(close);

    bar->Child(grid);
    bar->Visibility(Visibility::Visible);
}

// Assigning a fresh state drops the old message id along with the active flag, so nothing of the
// cancelled reply stays behind.
void MainWindow::ClearReply()
{
    m_reply = ReplyState{};
    ReplyBar()->Child(nullptr);
    ReplyBar()->Visibility(Visibility::Collapsed);
}

// Starts from the snapshot in msg and replaces name, type and text together if the quoted message
// is found in the open chat. A quoted message since revoked therefore shows its system line, as
// ConvertToRevoked keeps the server id but replaces the text and clears the type.
std::shared_ptr<UIElement> MainWindow::MakeQuoteCard(const UiMsg& msg)
{
    std::u16string name = msg.replySenderName;
    std::u16string type = msg.replyType;
    // Read where it is held: the quoted message may run to megabytes.
    std::u16string_view text = msg.replyText;
    // The quoted message as loaded now wins over the snapshot taken when it was quoted.
    if (msg.replyToId >= 1 && ValidIndex(m_activeConv, m_convs.size())) {
        for (const UiMsg& m : m_convs[m_activeConv].messages) {
            if (m.serverId == 0 || m.serverId != msg.replyToId) continue;
            name = SenderLabelOf(m);
            type = m.type.empty() ? u"text" : m.type;
            text = m.text;
            break;
        }
    }
    bool isMedia = false;
    std::u16string preview = MediaPlaceholder(type, text, isMedia);
    // Two lines show: only the start of a long text is laid out.
    if (!isMedia) preview = text.empty() ? u"[消息]" : veltra::KeptPreview(text);

    auto card = make<Border>();
    card->CornerRadius(CornerRadius{8});
    card->BorderThickness(Thickness{3, 0, 0, 0});
    card->Padding(Thickness{10, 6, 10, 6});
    card->MaxWidth(320);
    card->HorizontalAlignment(msg.mine ? HorizontalAlignment::Right : HorizontalAlignment::Left);
    // Side and colours follow who wrote the answering message, not who wrote the quoted one.
    card->BorderBrush(make<SolidColorBrush>(msg.mine ? Color{255, 7, 193, 96} : Color{255, 212, 212, 212}));
    card->Background(make<SolidColorBrush>(msg.mine ? Color{34, 7, 193, 96} : Color{13, 0, 0, 0}));

    auto grid = make<Grid>();
    grid->ColumnSpacing(6);
    AddColumn(*grid, GridLength::Auto());
    AddColumn(*grid, GridLength::Star(1));
    auto mark = veltra::MakeText(u"↱", 13, u"TextMutedBrush");
    mark->VerticalAlignment(VerticalAlignment::Top);
    grid->Children().Append(mark);
    auto line = make<TextBlock>();
    line->FontSize(11.5);
    line->TextWrapping(TextWrapping::Wrap);
    line->MaxLines(2);
    line->TextTrimming(TextTrimming::CharacterEllipsis);
    // Name, separator and preview are runs of one text block, so they share its two lines and a
    // long name leaves less room for the preview.
    line->Inlines().Append(MakeRun(name.empty() ? u"原消息" : veltra::BoundedLine(name), u"TextPrimaryBrush"));
    line->Inlines().Append(MakeRun(u"  ·  ", u"TextFaintBrush"));
    line->Inlines().Append(MakeRun(veltra::ShownProse(preview), u"TextMutedBrush"));
    Grid::SetColumn(line, 1);
    grid->Children().Append(line);
    card->Child(grid);

    // Without a message id there is nothing to jump to, so the card takes no tap.
    if (msg.replyToId > 0) {
        // The id is captured by value since the handler runs after msg, a reference, may be gone.
        card->Tapped(plat::weak_handler(weak_from_this(), [id = msg.replyToId](MainWindow& self, const Sender&,
                                                                               const GestureRoutedEventArgs& args) {
            // Marked handled so the tap does not also reach handlers on the elements around the
            // card.
            args.Handled(true);
            self.JumpToMessage(id);
        }));
    }
    return card;
}

}  // namespace winrt::VeltraIM::implementation
