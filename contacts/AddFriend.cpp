// The four-step add-friend card: find a user (step 0, with the user search of
// UserSearch.cpp), confirm them (1), write the verification message, remark
// and group and send the request (2), and see the outcome (3). Every step is
// built anew from the flow's members.
#include "app/MainWindow.h"
#include "common/Avatar.h"
#include "common/Brushes.h"
#include "common/Format.h"
#include "common/InputFields.h"
#include "common/JsonHelpers.h"
#include "common/Overlay.h"
#include "contacts/AddFriendIcons.h"
#include "contacts/ContactsUi.h"
#include "platform/async/WeakRef.h"
#include "platform/core/Text.h"
#include "platform/core/TextCut.h"
#include "platform/ui/XamlReader.h"
#include "service/Api.h"

namespace winrt::VeltraIM::implementation {

using namespace plat::ui;
using namespace contacts_ui;

namespace {

// Color values run alpha, red, green, blue. kAccent is thus opaque #07C160, and kClear, with alpha
// 0, draws nothing.
const Color kAccent{255, 7, 193, 96};
const Color kWhite{255, 255, 255, 255};
const Color kClear{0, 0, 0, 0};
const Color kSuccess{255, 16, 185, 129};
const Color kFailure{255, 244, 63, 94};
// Counted in UTF-16 units, as std::u16string::size() does, so an emoji outside the basic plane
// uses up two of the 50. The counter text spells out " / 50" in BuildAfStep2 and again in
// OnAfMessageChanged; a new limit has to be written in both places too.
constexpr std::size_t kMessageLimit = 50;
constexpr std::size_t kRemarkLimit = 20;
// Serves twice: as the hint in the empty message box and as the text AfSendRequest sends when the
// trimmed message is empty. What the user sees in the empty box is therefore what goes out.
constexpr const char16_t* kDefaultMessage = u"你好,请添加我为好友";
// Two of these names are also written out elsewhere: StartAddFriend preselects 同事, and
// AfSendRequest turns 未分组 into an empty group. Renaming either here alone would leave no chip
// selected at the start, or send 未分组 as a real group name.
constexpr const char16_t* kGroups[] = {u"同事", u"朋友", u"家人", u"客户", u"未分组"};

// The size sets the square button, while the glyph inside stays at 13 whatever the button
// measures.
std::shared_ptr<Button> IconButton(char16_t glyph, double size, const std::shared_ptr<Brush>& muted)
{
    auto icon = Glyph(glyph, 13, muted);
    auto button = make<Button>();
    button->Width(size);
    button->Height(size);
    button->Background(make<SolidColorBrush>(kClear));
    button->BorderThickness(Thickness{0});
    button->CornerRadius(CornerRadius{8});
    button->Padding(Thickness{0});
    button->Content(std::shared_ptr<UIElement>(icon));
    return button;
}

// With light false the foreground is left at the button's own default, which suits the clear
// cancel button; white text is meant for the accent background.
std::shared_ptr<Button> FooterButton(const std::u16string& label, const std::shared_ptr<Brush>& background, bool light)
{
    auto button = make<Button>();
    button->Padding(Thickness{18, 6, 18, 6});
    button->CornerRadius(CornerRadius{8});
    button->BorderThickness(Thickness{0});
    button->Background(background);
    if (light) button->Foreground(make<SolidColorBrush>(kWhite));
    button->Content(box_value(label));
    return button;
}

// The account number as the steps show it: the number, else the id.
std::u16string ShownAccountNo(const AddFriendTarget& t)
{
    return t.accountNo.empty() ? plat::Int64ToText(t.id) : veltra::BoundedLine(t.accountNo);
}

// Accepts the gender as a word or as a numeric code, so "female" and "2" both give 女. An empty
// value reads as kept private, and a value that is not recognised is returned as it came.
std::u16string GenderText(const std::u16string& gender)
{
    if (gender == u"male" || gender == u"1") return u"男";
    if (gender == u"female" || gender == u"2") return u"女";
    if (gender.empty()) return u"保密";
    return gender;
}

// The text box of an input box, cut to limit units on every change; the caret
// then goes to the end. Returns the text as kept.
std::u16string KeepWithin(TextBox& box, std::size_t limit)
{
    // Setting the text from inside a change handler may raise the change again. That second round
    // finds the text within the limit and returns at the first check, so it ends there. The caret
    // is moved after the text is set, since its place refers to the new text.
    std::u16string text = box.Text();
    if (text.size() <= limit) return text;
    text = plat::CutText(text, limit);
    box.Text(text);
    box.Select(static_cast<int>(text.size()), 0);
    return text;
}

}  // namespace

// The shapes are joined into the markup unescaped, so they must be well-formed XAML elements drawn
// on a 24 by 24 canvas; step 0 passes fixed strings. The Viewbox scales them to 16, so the point
// (12, 12) lands at (8, 8). The xmlns is needed because the fragment is parsed on its own. The
// result is null if the root is not a UIElement.
std::shared_ptr<UIElement> MainWindow::MakeXamlPathIcon(const std::u16string& shapes)
{
    const std::u16string markup =
        u"<Viewbox xmlns=\"http://schemas.microsoft.com/winfx/2006/xaml/presentation\" Width=\"16\" Height=\"16\" "
        u"HorizontalAlignment=\"Center\" VerticalAlignment=\"Center\"><Canvas Width=\"24\" Height=\"24\">" +
        shapes + u"</Canvas></Viewbox>";
    return std::dynamic_pointer_cast<UIElement>(XamlReader::Load(markup));
}

// The gradient runs from the top left corner to the bottom right one. Centring needs a
// FrameworkElement, so for an icon that is not one, or is null, that step is passed over and the
// icon is still handed to the tile.
std::shared_ptr<Border> MainWindow::MakeGradientIconTile(Color from, Color to, const std::shared_ptr<UIElement>& icon)
{
    auto gradient = make<LinearGradientBrush>();
    gradient->StartPoint(Point{0, 0});
    gradient->EndPoint(Point{1, 1});
    gradient->GradientStops().Append(make<GradientStop>(from, 0.0));
    gradient->GradientStops().Append(make<GradientStop>(to, 1.0));
    auto tile = make<Border>();
    tile->Width(32);
    tile->Height(32);
    tile->CornerRadius(CornerRadius{6});
    tile->Margin(Thickness{0, 0, 0, 8});
    tile->HorizontalAlignment(HorizontalAlignment::Left);
    tile->Background(gradient);
    if (auto element = std::dynamic_pointer_cast<FrameworkElement>(icon)) {
        element->HorizontalAlignment(HorizontalAlignment::Center);
        element->VerticalAlignment(VerticalAlignment::Center);
    }
    tile->Child(icon);
    return tile;
}

// Puts the members that the steps are built from back to their starting values, then shows step 0.
// Going back or choosing a group does not come through here, which is why typed text survives
// those moves but not a new start.
void MainWindow::StartAddFriend()
{
    m_afMessage.clear();
    m_afRemark.clear();
    m_afGroup = u"同事";
    m_afTarget = AddFriendTarget{};
    m_afKeyword.clear();
    // May be cleared although an earlier request is still waiting. If that one was sent in flow 4
    // and the number below becomes 5, its answer sees 4 != 5 and returns before touching this
    // flag, so it cannot unlock a send of the new flow.
    m_afSending = false;
    m_afSentOk = false;
    m_afResultTitle.clear();
    m_afResultText.clear();
    // A request still under way belongs to the flow it was sent from.
    ++m_afFlow;
    RenderAddFriend(0);
}

// Builds the whole card for one step and puts it in the overlay. The step is not kept in a member:
// the back and next handlers carry it as a captured value, so a button acts for the step it was
// drawn with. Whatever must outlive a redraw has to be in a member before this is called, because
// the boxes and buttons are new each time. A step other than 0, 1 or 2 gets the outcome body.
void MainWindow::RenderAddFriend(int step)
{
    const auto primary = veltra::BrushRes(u"TextPrimaryBrush");
    const auto muted = veltra::BrushRes(u"TextMutedBrush");
    const auto faint = veltra::BrushRes(u"TextFaintBrush");
    const auto divider = veltra::BrushRes(u"DividerBrush");
    const auto accent = make<SolidColorBrush>(kAccent);

    // Header: back (steps 1 and 2) and title on the left; dots, step label and close on the right.
    auto left = Stack(6, Orientation::Horizontal);
    left->VerticalAlignment(VerticalAlignment::Center);
    if (step == 1 || step == 2) {
        auto back = IconButton(0xE76B, 28, muted);
        // The handlers take a weak reference to the window, so a card's buttons do not keep the
        // window alive.
        back->Click(plat::weak_handler(weak_from_this(), [step](MainWindow& self, const Sender&,
                                                                const RoutedEventArgs&) { self.OnAfBack(step); }));
        left->Children().Append(back);
    }
    auto title = Text(u"添加好友", 14, primary);
    title->VerticalAlignment(VerticalAlignment::Center);
    left->Children().Append(title);

    auto right = Stack(5, Orientation::Horizontal);
    right->HorizontalAlignment(HorizontalAlignment::Right);
    right->VerticalAlignment(VerticalAlignment::Center);
    for (int i = 0; i < 4; ++i) {
        auto dot = make<Border>();
        dot->Height(6);
        // The current step's dot is stretched and accented. At step 1 the widths are 6, 16, 6, 6
        // and the label reads "第 2 / 4 步", as steps count from 0 in the code and from 1 on screen.
        dot->Width(i == step ? 16 : 6);
        dot->CornerRadius(CornerRadius{3});
        dot->VerticalAlignment(VerticalAlignment::Center);
        dot->Background(i == step ? std::shared_ptr<Brush>(accent) : faint);
        right->Children().Append(dot);
    }
    auto label = Text(u"第 " + plat::Int64ToText(step + 1) + u" / 4 步", 11, faint);
    label->Margin(Thickness{4, 0, 4, 0});
    label->VerticalAlignment(VerticalAlignment::Center);
    right->Children().Append(label);
    auto close = IconButton(0xE8BB, 30, muted);
    close->Click(plat::weak_handler(
        weak_from_this(), [](MainWindow& self, const Sender&, const RoutedEventArgs&) { self.HideOverlay(); }));
    right->Children().Append(close);

    auto headerGrid = make<Grid>();
    headerGrid->Children().Append(left);
    headerGrid->Children().Append(right);
    auto header = make<Border>();
    header->Height(48);
    header->Padding(Thickness{20, 0, 12, 0});
    header->BorderThickness(Thickness{0, 0, 0, 1});
    header->BorderBrush(divider);
    header->Child(headerGrid);

    // Body.
    auto body = Stack(14);
    body->Padding(Thickness{20, 18, 20, 18});
    // A minimum that evens out the card's height between short and long steps; the card's own
    // MaxHeight of 560 is the upper bound.
    body->MinHeight(380);
    if (step == 0) {
        body->Children().Append(Text(u"搜索用户", 15, primary));
        body->Children().Append(Text(u"输入对方的账号、手机号、邮箱或翎澜号进行查找", 12, muted));
        auto field = veltra::MakeSearchField(u"账号 / 手机号 / 邮箱 / 翎澜号", 40);
        // Depends on how MakeSearchField builds its field: a Border holding a Grid whose second
        // child is the TextBox. The casts are used unchecked, so a change to that layout must be
        // matched here.
        auto fieldGrid = std::dynamic_pointer_cast<Grid>(field->Child());
        auto box = std::dynamic_pointer_cast<TextBox>(fieldGrid->Children().GetAt(1));
        // The keyword is a member, so coming back from step 1 finds the field filled in and,
        // below, its search run again for the newly built list.
        box->Text(m_afKeyword);
        body->Children().Append(field);

        auto tiles = make<Grid>();
        tiles->ColumnSpacing(8);
        struct Tile {
            const char16_t* label;
            const char16_t* shapes;
            Color from, to;
        };
        const Tile kTiles[] = {
            {u"手机通讯录", kPhoneIconShapes, {255, 16, 185, 129}, {255, 20, 184, 166}},
            {u"扫一扫", kQrIconShapes, {255, 139, 92, 246}, {255, 217, 70, 239}},
            {u"附近的人", kAtIconShapes, {255, 245, 158, 11}, {255, 249, 115, 22}},
        };
        for (int i = 0; i < 3; ++i) {
            auto column = make<ColumnDefinition>();
            column->Width(GridLength::Star());
            tiles->ColumnDefinitions().Append(column);
            auto content = Stack(0);
            content->Children().Append(
                MakeGradientIconTile(kTiles[i].from, kTiles[i].to, MakeXamlPathIcon(kTiles[i].shapes)));
            content->Children().Append(Text(kTiles[i].label, 12.5, primary));
            auto tile = make<Border>();
            tile->CornerRadius(CornerRadius{8});
            tile->Padding(Thickness{12});
            tile->BorderThickness(Thickness{1});
            tile->BorderBrush(divider);
            tile->Child(content);
            Grid::SetColumn(tile, i);
            tiles->Children().Append(tile);
        }
        body->Children().Append(tiles);

        auto status = Text(u"", 11, muted);
        auto heading = Text(u"搜索结果", 11, faint);
        heading->Margin(Thickness{4, 0, 0, 0});
        auto headingRow = Stack(8, Orientation::Horizontal);
        headingRow->Children().Append(heading);
        headingRow->Children().Append(status);
        auto list = Stack(2);
        auto scroll = make<ScrollViewer>();
        scroll->MaxHeight(220);
        scroll->VerticalScrollBarVisibility(ScrollBarVisibility::Auto);
        scroll->Content(list);
        auto section = Stack(6);
        section->Children().Append(headingRow);
        section->Children().Append(scroll);
        // A keyword of blanks alone counts as no search, and the result section stays collapsed.
        // The trimmed text is used just for this decision; AfSearch gets the keyword as it was
        // typed.
        const bool searching = !veltra::Trim(m_afKeyword).empty();
        section->Visibility(searching ? Visibility::Visible : Visibility::Collapsed);
        body->Children().Append(section);
        if (searching) AfSearch(m_afKeyword, list, status);
        // The handler keeps the three result elements it has to update. As built here they are
        // siblings of the search field and do not hold the box, so capturing them makes no
        // ownership cycle.
        box->TextChanged(plat::weak_handler(
            weak_from_this(),
            [list, status, section](MainWindow& self, const Sender& sender, const TextChangedEventArgs&) {
                self.OnAfSearchChanged(sender, list, status, section);
            }));
    } else if (step == 1) {
        BuildAfStep1(body);
    } else if (step == 2) {
        BuildAfStep2(body);
    } else {
        BuildAfStep3(body);
    }

    // Footer.
    auto buttons = Stack(8, Orientation::Horizontal);
    buttons->HorizontalAlignment(HorizontalAlignment::Right);
    buttons->VerticalAlignment(VerticalAlignment::Center);
    buttons->Padding(Thickness{20, 10, 20, 10});
    const auto hide = plat::weak_handler(
        weak_from_this(), [](MainWindow& self, const Sender&, const RoutedEventArgs&) { self.HideOverlay(); });
    if (step > 2) {
        auto done = FooterButton(u"完成", accent, true);
        done->Click(hide);
        buttons->Children().Append(done);
    } else {
        auto cancel = FooterButton(u"取消", make<SolidColorBrush>(kClear), false);
        cancel->Click(hide);
        buttons->Children().Append(cancel);
        auto next = FooterButton(step == 2 ? u"发送申请" : u"下一步", accent, true);
        const bool chosen = m_afTarget.id > 0;
        // Worked out once, while the card is built. Step 0 needs a chosen user, step 1 is open,
        // and step 2 needs a user and no request under way. The last condition matters when a
        // group chip redraws step 2 during a send: the new button then comes up disabled.
        next->IsEnabled(step == 1 || (step == 0 && chosen) || (step == 2 && chosen && !m_afSending));
        next->Click(plat::weak_handler(weak_from_this(), [step](MainWindow& self, const Sender&,
                                                                const RoutedEventArgs&) { self.OnAfNext(step); }));
        buttons->Children().Append(next);
    }
    auto footer = make<Border>();
    footer->BorderThickness(Thickness{0, 1, 0, 0});
    footer->BorderBrush(divider);
    // Black with alpha 6 of 255, about 2 percent, so the footer is a faint shade over the panel
    // colour in either theme.
    footer->Background(make<SolidColorBrush>(Color{6, 0, 0, 0}));
    footer->Child(buttons);

    auto grid = make<Grid>();
    // Header and footer take their own height and the body gets what is left. The header needs no
    // SetRow, since an element's row is 0 by default.
    for (GridLength height : {GridLength::Auto(), GridLength::Star(), GridLength::Auto()}) {
        auto row = make<RowDefinition>();
        row->Height(height);
        grid->RowDefinitions().Append(row);
    }
    Grid::SetRow(body, 1);
    Grid::SetRow(footer, 2);
    grid->Children().Append(header);
    grid->Children().Append(body);
    grid->Children().Append(footer);

    auto card = make<Border>();
    card->Width(520);
    card->MaxHeight(560);
    card->HorizontalAlignment(HorizontalAlignment::Center);
    card->VerticalAlignment(VerticalAlignment::Center);
    card->Background(veltra::BrushRes(u"PanelBgBrush"));
    card->CornerRadius(CornerRadius{12});
    card->BorderThickness(Thickness{1});
    card->BorderBrush(divider);
    card->Child(grid);
    // Kept as a weak reference, set anew on each redraw. AfSendRequest compares it with what the
    // overlay shows; were it left at an older card, the outcome of a request would not be drawn
    // after a group chip had rebuilt step 2.
    m_afCard = card;
    veltra::CloseOnEscape(*card, OverlayHost());
    ShowOverlay(card);
    // Comes after ShowOverlay because an element outside the visual tree cannot take the focus.
    veltra::FocusCard(*card);
}

void MainWindow::OnAfNext(int step)
{
    if (step == 0) {
        // Checked again at the click, since the button's enabled state dates from when the card
        // was built.
        if (m_afTarget.id > 0) RenderAddFriend(1);
    } else if (step == 1) {
        RenderAddFriend(2);
    } else if (step == 2) {
        AfSendRequest();
    }
}

// The back button is drawn at steps 1 and 2 alone, so this leads to step 0 or 1. The message,
// remark and group stay in their members and reappear when step 2 is opened again.
void MainWindow::OnAfBack(int step)
{
    RenderAddFriend(step - 1);
}

void MainWindow::BuildAfStep1(const std::shared_ptr<StackPanel>& body)
{
    const auto primary = veltra::BrushRes(u"TextPrimaryBrush");
    const auto muted = veltra::BrushRes(u"TextMutedBrush");
    const AddFriendTarget& t = m_afTarget;
    body->Children().Append(Text(u"确认对方信息", 15, primary));

    auto texts = Stack(2);
    texts->VerticalAlignment(VerticalAlignment::Center);
    texts->Children().Append(Text(veltra::BoundedLine(t.name), 16, primary));
    texts->Children().Append(Text(u"翎澜号 " + ShownAccountNo(t), 12, muted));
    auto signature =
        Text(t.signature.empty() ? u"这个人很懒，什么都没留下。" : veltra::BoundedText(t.signature), 12, muted);
    signature->TextWrapping(TextWrapping::Wrap);
    signature->MaxLines(2);
    signature->TextTrimming(TextTrimming::CharacterEllipsis);
    texts->Children().Append(signature);
    auto top = Stack(16, Orientation::Horizontal);
    top->Children().Append(veltra::MakeAvatar(t.name, t.avatar, 64, false, false));
    top->Children().Append(texts);

    // Label and value of the three cells. The loop below counts to 3 by itself, so another row
    // needs both numbers changed.
    const std::u16string cells[3][2] = {
        {u"地区", t.region.empty() ? u"未知" : veltra::BoundedLine(t.region)},
        {u"性别", GenderText(t.gender)},
        {u"用户名", t.account.empty() ? u"-" : veltra::BoundedLine(t.account)},
    };
    auto grid = make<Grid>();
    grid->ColumnSpacing(8);
    for (int i = 0; i < 3; ++i) {
        auto column = make<ColumnDefinition>();
        column->Width(GridLength::Star());
        grid->ColumnDefinitions().Append(column);
        auto value = Text(cells[i][1], 12.5, primary);
        value->TextTrimming(TextTrimming::CharacterEllipsis);
        auto stack = Stack(2);
        stack->Children().Append(Text(cells[i][0], 11.5, muted));
        stack->Children().Append(value);
        auto cell = make<Border>();
        cell->CornerRadius(CornerRadius{6});
        cell->Background(veltra::BrushResOrGray(u"FieldFillBrush"));
        cell->Padding(Thickness{12, 8, 12, 8});
        cell->Child(stack);
        Grid::SetColumn(cell, i);
        grid->Children().Append(cell);
    }

    auto inner = Stack(16);
    inner->Children().Append(top);
    inner->Children().Append(grid);
    auto card = make<Border>();
    card->CornerRadius(CornerRadius{12});
    card->BorderThickness(Thickness{1});
    card->BorderBrush(veltra::BrushRes(u"DividerBrush"));
    card->Padding(Thickness{20});
    card->Child(inner);
    body->Children().Append(card);
}

// Runs again whenever a group chip is chosen, with new boxes each time. The message and remark are
// therefore read back from m_afMessage and m_afRemark, which the change handlers below keep up to
// date with each edit; without that, picking a group would wipe what was typed.
void MainWindow::BuildAfStep2(const std::shared_ptr<StackPanel>& body)
{
    const auto primary = veltra::BrushRes(u"TextPrimaryBrush");
    const auto muted = veltra::BrushRes(u"TextMutedBrush");
    const auto faint = veltra::BrushRes(u"TextFaintBrush");
    const AddFriendTarget& t = m_afTarget;
    body->Children().Append(Text(u"发送验证申请", 15, primary));

    // Summary of the chosen user.
    auto names = Stack(2);
    names->VerticalAlignment(VerticalAlignment::Center);
    names->Children().Append(Text(veltra::BoundedLine(t.name), 13, primary));
    names->Children().Append(Text(u"翎澜号 " + ShownAccountNo(t), 11, faint));
    auto summaryRow = Stack(12, Orientation::Horizontal);
    summaryRow->Children().Append(veltra::MakeAvatar(t.name, t.avatar, 36, false, false));
    summaryRow->Children().Append(names);
    auto summary = make<Border>();
    summary->CornerRadius(CornerRadius{8});
    summary->Background(veltra::BrushResOrGray(u"FieldFillBrush"));
    summary->Padding(Thickness{12});
    summary->Child(summaryRow);
    body->Children().Append(summary);

    // The verification message with its counter.
    auto counter = Text(plat::Int64ToText(static_cast<std::int64_t>(m_afMessage.size())) + u" / 50", 10.5, faint);
    counter->HorizontalAlignment(HorizontalAlignment::Right);
    auto messageBox = veltra::MakeInputBox(kDefaultMessage, true, 72);
    // Expects the Border from MakeInputBox to have the TextBox as its direct child, here and for
    // the remark; the cast is not checked.
    auto messageText = std::dynamic_pointer_cast<TextBox>(messageBox->Child());
    messageText->Text(m_afMessage);
    messageText->TextChanged(plat::weak_handler(
        weak_from_this(), [counter](MainWindow& self, const Sender& sender, const TextChangedEventArgs&) {
            self.OnAfMessageChanged(sender, counter);
        }));
    auto messageSection = Stack(4);
    messageSection->Children().Append(Text(u"验证消息", 12, muted));
    messageSection->Children().Append(messageBox);
    messageSection->Children().Append(counter);
    body->Children().Append(messageSection);

    // The remark.
    auto remarkBox = veltra::MakeInputBox(u"例如 项目对接人", false, 36);
    auto remarkText = std::dynamic_pointer_cast<TextBox>(remarkBox->Child());
    remarkText->Text(m_afRemark);
    remarkText->TextChanged(plat::weak_handler(
        weak_from_this(),
        [](MainWindow& self, const Sender& sender, const TextChangedEventArgs&) { self.OnAfRemarkChanged(sender); }));
    auto remarkSection = Stack(4);
    remarkSection->Children().Append(Text(u"备注名(可选)", 12, muted));
    remarkSection->Children().Append(remarkBox);
    body->Children().Append(remarkSection);

    // The group chips.
    auto chips = Stack(8, Orientation::Horizontal);
    for (const char16_t* group : kGroups) {
        // An own string, so the click handler can capture it by value and the comparison with
        // m_afGroup is by content rather than by pointer.
        const std::u16string name = group;
        const bool selected = name == m_afGroup;
        auto chip = make<Button>();
        chip->Content(box_value(name));
        chip->FontSize(12);
        chip->Height(32);
        chip->CornerRadius(CornerRadius{16});
        chip->Padding(Thickness{14, 0, 14, 0});
        if (selected) {
            chip->Background(make<SolidColorBrush>(kAccent));
            chip->Foreground(make<SolidColorBrush>(kWhite));
            chip->BorderThickness(Thickness{0});
        } else {
            chip->Background(make<SolidColorBrush>(kClear));
            chip->BorderThickness(Thickness{1});
            chip->BorderBrush(veltra::BrushRes(u"DividerBrush"));
            chip->Foreground(primary);
        }
        chip->Click(plat::weak_handler(
            weak_from_this(),
            [name](MainWindow& self, const Sender&, const RoutedEventArgs&) { self.OnAfGroupChosen(name); }));
        chips->Children().Append(chip);
    }
    auto groupSection = Stack(6);
    groupSection->Children().Append(Text(u"加入分组", 12, muted));
    groupSection->Children().Append(chips);
    body->Children().Append(groupSection);
}

// Draws the outcome purely from m_afSentOk, m_afResultTitle and m_afResultText, so AfSendRequest
// sets all three before it renders step 3.
void MainWindow::BuildAfStep3(const std::shared_ptr<StackPanel>& body)
{
    auto glyph = Glyph(m_afSentOk ? 0xE8FB : 0xEA39, 28, make<SolidColorBrush>(kWhite));
    glyph->HorizontalAlignment(HorizontalAlignment::Center);
    glyph->VerticalAlignment(VerticalAlignment::Center);
    auto circle = make<Border>();
    circle->Width(64);
    circle->Height(64);
    // Half of the 64 side, which turns the square into a circle.
    circle->CornerRadius(CornerRadius{32});
    circle->HorizontalAlignment(HorizontalAlignment::Center);
    circle->Background(make<SolidColorBrush>(m_afSentOk ? kSuccess : kFailure));
    circle->Child(glyph);

    auto title =
        Text(m_afResultTitle.empty() ? u"好友申请已发送" : m_afResultTitle, 16, veltra::BrushRes(u"TextPrimaryBrush"));
    title->HorizontalAlignment(HorizontalAlignment::Center);
    auto text = Text(m_afResultText.empty() ? u"等待对方通过后即可开始聊天。" : m_afResultText, 12.5,
                     veltra::BrushRes(u"TextMutedBrush"));
    text->HorizontalAlignment(HorizontalAlignment::Center);
    text->TextAlignment(TextAlignment::Center);
    text->TextWrapping(TextWrapping::Wrap);

    auto stack = Stack(12);
    stack->HorizontalAlignment(HorizontalAlignment::Center);
    stack->VerticalAlignment(VerticalAlignment::Center);
    stack->Padding(Thickness{0, 30, 0, 30});
    stack->Children().Append(circle);
    stack->Children().Append(title);
    stack->Children().Append(text);
    body->Children().Append(stack);
}

// Stores the text after the cut, so m_afMessage stays within the limit and the counter shows the
// kept length, not the pasted one. A sender that is not a TextBox is ignored.
void MainWindow::OnAfMessageChanged(const Sender& sender, const std::shared_ptr<TextBlock>& counter)
{
    auto box = std::dynamic_pointer_cast<TextBox>(sender);
    if (!box) return;
    m_afMessage = KeepWithin(*box, kMessageLimit);
    counter->Text(plat::Int64ToText(static_cast<std::int64_t>(m_afMessage.size())) + u" / 50");
}

void MainWindow::OnAfRemarkChanged(const Sender& sender)
{
    auto box = std::dynamic_pointer_cast<TextBox>(sender);
    if (!box) return;
    m_afRemark = KeepWithin(*box, kRemarkLimit);
}

void MainWindow::OnAfGroupChosen(const std::u16string& group)
{
    // Stored before the redraw, because the chips compare their names with m_afGroup to find the
    // selected one. The argument refers to the string inside the clicked chip's handler, and the
    // redraw may release that chip, so it must not be read after the next line.
    m_afGroup = group;
    RenderAddFriend(2);
}

// The request belongs to the flow it was sent from: an answer that comes
// after that flow was closed or a new one began writes nothing into the new
// flow and covers no other card; it shows in 新的朋友 on the next load.
plat::fire_and_forget MainWindow::AfSendRequest()
{
    // Nobody waits for this coroutine, so it holds the window itself until the answer has been
    // dealt with.
    auto strong = shared_from_this();
    // Pressing send does not redraw step 2, so its button can be clicked again while the request
    // is under way; this check makes the second click do nothing.
    if (m_afSending || m_afTarget.id <= 0) co_return;
    const std::int64_t targetId = m_afTarget.id;
    const std::int64_t ownId = veltra::JsonGetInt64Any(veltra::Api::Instance().CurrentUser(), {u"id"});
    // An own id of 0 means it is not known, and the comparison is skipped. For the user's own
    // account the failure is shown at once, before m_afSending is set, so there is no flag to
    // undo.
    if (ownId != 0 && ownId == targetId) {
        m_afSentOk = false;
        m_afResultTitle = u"发送失败";
        m_afResultText = u"不能添加自己为好友。";
        RenderAddFriend(3);
        co_return;
    }
    m_afSending = true;
    // Both numbers are taken before the wait and compared after it. The message, group and remark
    // are likewise copied to locals, so edits made during the wait do not alter the request.
    const std::uint64_t flow = m_afFlow;
    const std::uint64_t session = m_session;
    std::u16string message = veltra::Trim(m_afMessage);
    if (message.empty()) message = kDefaultMessage;
    // 未分组 is a choice on screen, not a group, so it is sent as an empty name.
    const std::u16string group = m_afGroup == u"未分组" ? std::u16string() : m_afGroup;
    const std::u16string remark = veltra::Trim(m_afRemark);

    plat::JsonObject reply;
    bool threw = false;
    try {
        reply = co_await veltra::Api::Instance().SendFriendRequest(targetId, message, u"search", remark, group);
    } catch (...) {
        // Remembered apart from a refusal, because the two read differently: a call that threw
        // shows the network text, a refusing answer shows its own "message" if it has one.
        threw = true;
    }
    // The order of these checks matters. The flow is compared first, since m_afSending may by now
    // belong to a newer flow. Within the same flow the flag is released before the session is
    // compared; otherwise a changed session would leave this flow unable to send again.
    if (flow != m_afFlow) co_return;
    m_afSending = false;
    if (session != m_session) co_return;
    if (!threw && veltra::IsSuccess(reply)) {
        m_afSentOk = true;
        m_afResultTitle = u"验证申请已发送";
        m_afResultText = u"对方同意后，你们就可以开始聊天。可在「新的朋友」中查看进度。";
    } else {
        m_afSentOk = false;
        m_afResultTitle = u"发送失败";
        m_afResultText = threw ? u"网络异常，请稍后再试" : veltra::ReplyText(reply, {u"message"}, u"请稍后再试。");
    }
    const auto card = m_afCard.lock();
    const auto host = OverlayHost();
    // Redraws only if this flow's card is still the overlay's first child. RenderAddFriend shows
    // the card it builds, so without the check an answer arriving late would reopen a closed card
    // or cover another one. The size is tested before GetAt(0), as the overlay may be empty.
    if (card && host && host->Children().Size() > 0 && host->Children().GetAt(0) == card) RenderAddFriend(3);
}

}  // namespace winrt::VeltraIM::implementation
