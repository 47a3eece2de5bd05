// The profile of the friend selected in the contacts list: header, info cards
// and the three actions (message, voice call, video call).
#include "app/MainWindow.h"
#include "common/Avatar.h"
#include "common/Brushes.h"
#include "common/Format.h"
#include "contacts/ContactsUi.h"
#include "platform/async/WeakRef.h"

namespace winrt::VeltraIM::implementation {

using namespace plat::ui;
using contacts_ui::Text;

namespace {

// The components run alpha, red, green, blue, so the first 255 means fully opaque.
constexpr Color kWhite{255, 255, 255, 255};

// One card of the grid. The kind decides the layout of the value, not its text, which arrives
// ready to show.
struct InfoRow {
    std::u16string label;
    std::u16string value;
    int kind;  // 0 plain text, 1 online, 2 offline
};

// Sets no colour: the message button colours its icon itself, while the call buttons leave theirs
// at the default.
std::shared_ptr<FontIcon> MakeGlyph(const char16_t* glyph)
{
    auto icon = make<FontIcon>();
    // The glyph codes lie in the private use area, so they give the intended pictures only in this
    // font.
    icon->FontFamily(FontFamily{u"Segoe MDL2 Assets"});
    icon->Glyph(glyph);
    icon->FontSize(13);
    return icon;
}

// The foreground reaches the label alone, and a null one leaves the label its inherited colour. A
// caller that wants the icon to match must colour it before passing it in.
std::shared_ptr<StackPanel> ButtonContent(const std::shared_ptr<FontIcon>& icon, const std::u16string& label,
                                          const std::shared_ptr<Brush>& foreground)
{
    auto text = make<TextBlock>();
    text->Text(label);
    text->FontSize(12.5);
    if (foreground) text->Foreground(foreground);
    auto content = make<StackPanel>();
    content->Orientation(Orientation::Horizontal);
    content->Spacing(6);
    content->Children().Append(icon);
    content->Children().Append(text);
    return content;
}

// Puts a faint caption above the value. Any kind other than 0 gets a status dot before the value.
std::shared_ptr<Border> MakeInfoCard(const InfoRow& row)
{
    auto stack = make<StackPanel>();
    stack->Spacing(2);
    stack->Children().Append(Text(row.label, 11, veltra::BrushRes(u"TextFaintBrush")));
    auto value = Text(row.value, 13, veltra::BrushRes(u"TextPrimaryBrush"));
    if (row.kind == 0) {
        // Trimming works here because the vertical stack passes the card's limited width on to the
        // text. Inside a horizontal stack, as used for the status line, text is measured with
        // unlimited width and would not be trimmed.
        value->TextTrimming(TextTrimming::CharacterEllipsis);
        stack->Children().Append(value);
    } else {
        auto dot = make<Ellipse>();
        dot->Width(6);
        dot->Height(6);
        dot->VerticalAlignment(VerticalAlignment::Center);
        // Kind 1 gives a green dot, any other non-zero kind a grey one.
        dot->Fill(make<SolidColorBrush>(row.kind == 1 ? Color{255, 16, 185, 129} : Color{255, 176, 176, 176}));
        auto line = make<StackPanel>();
        line->Orientation(Orientation::Horizontal);
        line->Spacing(6);
        line->Children().Append(dot);
        line->Children().Append(value);
        stack->Children().Append(line);
    }
    auto card = make<Border>();
    card->CornerRadius(CornerRadius{12});
    card->Padding(Thickness{16, 12, 16, 12});
    card->Background(veltra::BrushRes(u"PanelBgBrush"));
    card->BorderBrush(veltra::BrushRes(u"DividerBrush"));
    card->BorderThickness(Thickness{1});
    card->Child(stack);
    return card;
}

// Card i goes to column i % 2 of row i / 2 of two equal columns.
std::shared_ptr<Grid> MakeInfoGrid(const ContactItem& c)
{
    // Only the account number can be left out; a missing region is shown as unknown instead. There
    // are therefore two or three cards. With an account number the region is card 2 and stands
    // alone in row 1, column 0; without one, status and region share row 0.
    std::vector<InfoRow> rows;
    if (!c.accountNo.empty()) rows.push_back({u"翎澜号", veltra::BoundedLine(c.accountNo), 0});
    rows.push_back({u"状态", c.online ? u"在线" : u"离线", c.online ? 1 : 2});
    rows.push_back({u"所在地", c.region.empty() ? u"未知" : veltra::BoundedLine(c.region), 0});
    auto grid = make<Grid>();
    grid->ColumnSpacing(12);
    grid->RowSpacing(12);
    for (int i = 0; i < 2; ++i) {
        auto column = make<ColumnDefinition>();
        column->Width(GridLength::Star());
        grid->ColumnDefinitions().Append(column);
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int row = static_cast<int>(i / 2);
        // Adds rows as cards need them. With three cards, card 0 adds row 0, card 1 finds it
        // there, and card 2 (2 / 2 = 1) adds row 1.
        while (static_cast<int>(grid->RowDefinitions().Size()) <= row) {
            auto definition = make<RowDefinition>();
            definition->Height(GridLength::Auto());
            grid->RowDefinitions().Append(definition);
        }
        auto card = MakeInfoCard(rows[i]);
        Grid::SetRow(card, row);
        Grid::SetColumn(card, static_cast<int>(i % 2));
        grid->Children().Append(card);
    }
    return grid;
}

}  // namespace

// Builds the whole pane anew from m_contactSel and m_contacts on each call, so callers update
// those two first and then render. Nothing in the pane is updated in place.
void MainWindow::RenderContactProfile()
{
    const std::shared_ptr<Grid> pane = ContactsRightPane();
    if (!pane) return;
    pane->Children().Clear();
    // Covers both no selection (-1) and an index past the end of a shorter list. It also protects
    // MakeContactActionButton, which indexes m_contacts with the same selection and makes no check
    // of its own.
    if (m_contactSel < 0 || m_contactSel >= static_cast<std::int32_t>(m_contacts.size())) {
        auto empty = Text(m_contactsFailed ? u"加载失败" : u"暂无联系人 —— 在「新的朋友」里添加好友", 13,
                          veltra::BrushRes(u"TextFaintBrush"));
        empty->HorizontalAlignment(HorizontalAlignment::Center);
        empty->VerticalAlignment(VerticalAlignment::Center);
        pane->Children().Append(empty);
        return;
    }
    // A copy, because the click handler below outlives this call, and a reload may replace
    // m_contacts before the button is pressed.
    const ContactItem c = m_contacts[m_contactSel];

    auto nameRow = make<StackPanel>();
    nameRow->Orientation(Orientation::Horizontal);
    nameRow->VerticalAlignment(VerticalAlignment::Center);
    // The bounded form is for display only; the handlers pass on the name as it is held.
    auto name = Text(veltra::BoundedLine(c.name), 22, veltra::BrushRes(u"TextPrimaryBrush"));
    name->VerticalAlignment(VerticalAlignment::Center);
    nameRow->Children().Append(name);
    if (c.official) nameRow->Children().Append(veltra::MakeOfficialBadge(11));

    auto signature =
        Text(c.signature.empty() ? u"（暂无个性签名）" : veltra::BoundedText(c.signature), 13, veltra::BrushRes(u"TextMutedBrush"));
    signature->TextWrapping(TextWrapping::Wrap);

    auto message = make<Button>();
    message->Height(32);
    message->Padding(Thickness{12, 0, 12, 0});
    message->CornerRadius(CornerRadius{6});
    message->Background(veltra::BrushRes(u"NavActiveBrush"));
    message->BorderThickness(Thickness{0});
    const auto white = make<SolidColorBrush>(kWhite);
    auto messageIcon = MakeGlyph(u"\uE8BD");
    messageIcon->Foreground(white);
    message->Content(std::shared_ptr<UIElement>(ButtonContent(messageIcon, u"发消息", white)));
    // The window owns the pane, the pane its buttons and the buttons their handlers. A strong
    // reference back to the window would close that circle and keep it alive, so the handler holds
    // a weak one.
    message->Click(plat::weak_handler(weak_from_this(), [c](MainWindow& self, const Sender&, const RoutedEventArgs&) {
        self.OnProfileMessage(c.id, c.name, c.avatar, c.accountNo, c.signature);
    }));

    auto actions = make<StackPanel>();
    actions->Orientation(Orientation::Horizontal);
    actions->Spacing(8);
    actions->Margin(Thickness{0, 8, 0, 0});
    actions->Children().Append(message);
    // Both call buttons read m_contactSel again, which is still the friend copied above because
    // nothing in between changes it.
    actions->Children().Append(MakeContactActionButton(u"语音", u'\uE717', false));
    actions->Children().Append(MakeContactActionButton(u"视频", u'\uE714', true));

    auto texts = make<StackPanel>();
    texts->VerticalAlignment(VerticalAlignment::Center);
    texts->Spacing(6);
    texts->Children().Append(nameRow);
    texts->Children().Append(signature);
    texts->Children().Append(actions);

    auto header = make<StackPanel>();
    header->Orientation(Orientation::Horizontal);
    header->Spacing(20);
    header->Children().Append(veltra::MakeAvatar(c.name, c.avatar, 96, c.online, true));
    header->Children().Append(texts);

    auto body = make<StackPanel>();
    body->Spacing(32);
    body->Children().Append(header);
    body->Children().Append(MakeInfoGrid(c));

    auto frame = make<Grid>();
    frame->Padding(Thickness{32, 48, 32, 48});
    // The content is centred and stops growing at 640, so on a wide window the spare room goes to
    // both sides.
    frame->HorizontalAlignment(HorizontalAlignment::Center);
    frame->MaxWidth(640);
    frame->Children().Append(body);

    auto scroll = make<ScrollViewer>();
    scroll->VerticalScrollBarVisibility(ScrollBarVisibility::Auto);
    scroll->Content(frame);
    pane->Children().Append(scroll);
}

// Needs m_contactSel to be a valid index into m_contacts. RenderContactProfile checks this before
// it calls.
std::shared_ptr<Button> MainWindow::MakeContactActionButton(const std::u16string& label, char16_t glyph, bool video)
{
    auto button = make<Button>();
    button->Height(32);
    button->Padding(Thickness{12, 0, 12, 0});
    button->CornerRadius(CornerRadius{6});
    // MakeGlyph takes a null-terminated string, so the single unit gets a terminator.
    const char16_t glyphText[] = {glyph, 0};
    button->Content(std::shared_ptr<UIElement>(ButtonContent(MakeGlyph(glyphText), label, nullptr)));
    // What the button calls is fixed when the pane is built: a later reload
    // of the list does not change it.
    const ContactItem c = m_contacts[m_contactSel];
    button->Click(
        plat::weak_handler(weak_from_this(), [c, video](MainWindow& self, const Sender&, const RoutedEventArgs&) {
            self.OnProfileCall(c.id, c.name, c.avatar, video);
        }));
    return button;
}

// Receives the values captured when the pane was built, not those of the present selection, so the
// chat opened is for the friend whose profile was on screen.
void MainWindow::OnProfileMessage(std::int64_t id, const std::u16string& name, const std::u16string& avatar,
                                  const std::u16string& accountNo, const std::u16string& signature)
{
    OpenOrCreateChat(id, name, avatar, false, accountNo, signature);
}

// The flag is fixed per button: false from the voice button, true from the video button.
void MainWindow::OnProfileCall(std::int64_t id, const std::u16string& name, const std::u16string& avatar, bool video)
{
    ShowCallModal(id, name, avatar, video);
}

}  // namespace winrt::VeltraIM::implementation
