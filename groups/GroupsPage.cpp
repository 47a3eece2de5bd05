// The groups page, the contacts page's groups mode: the list of joined groups
// with its search on the left, the selected group's header and its three tabs
// (members, announcement, settings) on the right. Rebuilt whole on every call.
#include <algorithm>

#include "app/MainWindow.h"
#include "common/Avatar.h"
#include "common/Brushes.h"
#include "common/Cards.h"
#include "common/Format.h"
#include "common/InputFields.h"
#include "platform/async/WeakRef.h"
#include "platform/core/Text.h"
#include "platform/ui/ResourceDictionary.h"

namespace winrt::VeltraIM::implementation {

using namespace plat::ui;

namespace {

using Sender = MainWindow::Sender;

// RenderGroups uses this both for the list's column and to work out the detail width. A pane 1000
// wide leaves 680 for the detail, enough for the buttons beside the facts; one 860 wide leaves
// 540, and they go underneath. Both uses must keep the same value.
constexpr double kListColumnWidth = 320;
// Caps the settings tab and also the grid column that holds it; the two limits have to agree for
// the tab to fill its column and stay at the left.
constexpr double kSettingsTabWidth = 460;

// The brushes of one render.
struct PageBrushes {
    // The initializers run for each PageBrushes object, so the named brushes are looked up anew on
    // every full render and every refill of the rows, instead of being kept from an earlier one.
    std::shared_ptr<Brush> primary = veltra::BrushRes(u"TextPrimaryBrush");
    std::shared_ptr<Brush> muted = veltra::BrushRes(u"TextMutedBrush");
    std::shared_ptr<Brush> faint = veltra::BrushRes(u"TextFaintBrush");
    std::shared_ptr<Brush> divider = veltra::BrushRes(u"DividerBrush");
    std::shared_ptr<Brush> panelBg = veltra::BrushRes(u"PanelBgBrush");
    std::shared_ptr<Brush> contentBg = veltra::BrushRes(u"ContentBgBrush");
    std::shared_ptr<Brush> fieldFill = veltra::BrushRes(u"FieldFillBrush");
    std::shared_ptr<Brush> selected = veltra::BrushRes(u"SelectedBrush");
    std::shared_ptr<Brush> navActive = veltra::BrushRes(u"NavActiveBrush");
    std::shared_ptr<Brush> white = make<SolidColorBrush>(Color{255, 255, 255, 255});
    std::shared_ptr<Brush> amber = make<SolidColorBrush>(Color{255, 245, 158, 11});
    std::shared_ptr<Brush> red = make<SolidColorBrush>(Color{255, 244, 63, 94});
    std::shared_ptr<Brush> accent = make<SolidColorBrush>(Color{255, 15, 108, 189});
    std::shared_ptr<Brush> transparent = make<SolidColorBrush>(Color{0, 0, 0, 0});
};

std::shared_ptr<TextBlock> Text(const std::u16string& text, double size, const std::shared_ptr<Brush>& brush)
{
    auto block = make<TextBlock>();
    block->Text(text);
    block->FontSize(size);
    block->Foreground(brush);
    return block;
}

// For texts that must stay on one line. The text is passed through BoundedLine before the block
// gets it, because trimming only affects what is drawn and the block would still hold the whole
// text. Wrapping is off, or a long name would make its row taller.
std::shared_ptr<TextBlock> EllipsisText(std::u16string_view text, double size, const std::shared_ptr<Brush>& brush)
{
    auto block = Text(veltra::BoundedLine(text), size, brush);
    block->TextTrimming(TextTrimming::CharacterEllipsis);
    block->TextWrapping(TextWrapping::NoWrap);
    return block;
}

// The glyph is a private-use character that has its picture only in this icon font; in a text font
// it would show as an empty box or something else.
std::shared_ptr<FontIcon> Glyph(const char16_t* glyph, double size, const std::shared_ptr<Brush>& brush)
{
    auto icon = make<FontIcon>();
    icon->FontFamily(FontFamily{u"Segoe MDL2 Assets"});
    icon->Glyph(glyph);
    icon->FontSize(size);
    icon->Foreground(brush);
    return icon;
}

// Centres the row vertically within its parent. A caller that wants the full height has to set the
// alignment afterwards, as the tab bar in RenderGroups does.
std::shared_ptr<StackPanel> Row(double spacing)
{
    auto row = make<StackPanel>();
    row->Orientation(Orientation::Horizontal);
    row->Spacing(spacing);
    row->VerticalAlignment(VerticalAlignment::Center);
    return row;
}

std::shared_ptr<StackPanel> Column(double spacing)
{
    auto column = make<StackPanel>();
    column->Spacing(spacing);
    return column;
}

void AddColumns(Grid& grid, std::initializer_list<GridLength> widths)
{
    for (const GridLength& w : widths) {
        auto column = make<ColumnDefinition>();
        column->Width(w);
        grid.ColumnDefinitions().Append(column);
    }
}

// Appends to the rows already there and does not replace them. MakeMembersTab relies on this when
// it adds one row at a time in a loop.
void AddRows(Grid& grid, std::initializer_list<GridLength> heights)
{
    for (const GridLength& h : heights) {
        auto row = make<RowDefinition>();
        row->Height(h);
        grid.RowDefinitions().Append(row);
    }
}

// Indices count from zero. A grid without column definitions behaves as a single column, which is
// why the list's outer grid, with rows only, passes column 0.
void Place(const std::shared_ptr<Grid>& grid, const std::shared_ptr<UIElement>& child, int row, int column)
{
    Grid::SetRow(child, row);
    Grid::SetColumn(child, column);
    grid->Children().Append(child);
}

// Rows and member cells light up under the pointer.
void AddHover(Border& border, const std::shared_ptr<Brush>& transparent)
{
    // The border is taken from the sender and not captured, so that its own handler does not keep
    // it alive.
    border.PointerEntered([](const auto& sender, const auto&) {
        if (auto b = std::dynamic_pointer_cast<Border>(sender))
            b->Background(make<SolidColorBrush>(Color{16, 128, 128, 128}));
    });
    // Leaving paints the border transparent, whatever it had before. Hover therefore suits only
    // elements that are transparent at rest.
    border.PointerExited([transparent](const auto& sender, const auto&) {
        if (auto b = std::dynamic_pointer_cast<Border>(sender)) b->Background(transparent);
    });
}

// An uploaded picture takes precedence. Without one the address is left empty and the member
// avatars are handed over for the collage; if there are none of those either, only the name is
// left to draw from.
std::shared_ptr<Grid> GroupAvatar(const GroupItem& g, double size)
{
    if (!g.avatar.empty()) return veltra::MakeAvatar(g.name, g.avatar, size, false, false);
    return veltra::MakeAvatar(g.name, u"", size, false, false, g.memberAvatars);
}

// Sets size and shape only. Background and border stay at the button's defaults unless the caller
// changes them, as the message button does and the invite button does not.
std::shared_ptr<Button> PillButton(double height, const std::shared_ptr<UIElement>& content)
{
    auto button = make<Button>();
    button->Height(height);
    button->Padding(Thickness{12, 0, 12, 0});
    button->CornerRadius(CornerRadius{6});
    button->Content(content);
    return button;
}

// The rows of the groups that match the search, or the line saying there are none.
void FillGroupRows(MainWindow& window, StackPanel& rows, const PageBrushes& br)
{
    // Only this copy is lower-cased, once for the whole loop: GroupNameMatches expects a
    // lower-cased query. The stored query stays as typed because the search box is filled from it
    // again, so "Dev" still reads "Dev" while "dev" is compared.
    const std::u16string query = plat::AsciiLower(window.m_groupQuery);
    for (const GroupItem& g : window.m_groups) {
        if (!GroupNameMatches(g.name, query)) continue;
        auto row = make<Border>();
        row->CornerRadius(CornerRadius{10});
        row->Padding(Thickness{8});
        // The selected row gets no hover handlers, since the pointer leaving it would paint its
        // highlight transparent.
        if (g.id == window.m_selectedGroupId) {
            row->Background(br.selected);
        } else {
            row->Background(br.transparent);
            AddHover(*row, br.transparent);
        }
        auto line = Row(12);
        line->Children().Append(GroupAvatar(g, 40));
        auto texts = Column(2);
        texts->VerticalAlignment(VerticalAlignment::Center);
        texts->Children().Append(EllipsisText(g.name, 13.5, br.primary));
        texts->Children().Append(
            Text(plat::Int64ToText(g.memberCount) + u" 位成员 · " + GroupRoleLabel(g.myRole), 11.5, br.muted));
        line->Children().Append(texts);
        row->Child(line);
        // The id is copied because the handler outlives this loop, and the reference into m_groups
        // may no longer hold when the tap comes.
        const std::int64_t id = g.id;
        row->Tapped(plat::weak_handler(
            window.weak_from_this(),
            [id](MainWindow& self, const Sender&, const TappedRoutedEventArgs&) { self.OnGroupRowTapped(id); }));
        rows.Children().Append(row);
    }
    // The retry note appears only where no row was drawn. After a failed load, groups still held
    // and matching the search stay usable in the list.
    if (rows.Children().Size() == 0 && window.m_groupsFailed) {
        rows.Children().Append(veltra::MakeLoadFailedNote(
            plat::weak_handler(window.weak_from_this(), [](MainWindow& self) { self.LoadGroups(); })));
    } else if (rows.Children().Size() == 0) {
        // An empty panel has two meanings, told apart by m_groups and not by the rows: no groups
        // at all, or groups of which none matches the query.
        auto none = Text(window.m_groups.empty() ? u"你还没有加入任何群" : u"没有匹配的群", 12, br.faint);
        none->HorizontalAlignment(HorizontalAlignment::Center);
        none->Margin(Thickness{0, 40, 0, 0});
        rows.Children().Append(none);
    }
}

// The left column: the title with the count of all groups and "新建群", the
// search box, and the rows of the groups that match the search.
std::shared_ptr<Grid> MakeGroupList(MainWindow& window, const PageBrushes& br)
{
    auto left = make<Grid>();
    left->Background(br.panelBg);
    left->BorderBrush(br.divider);
    left->BorderThickness(Thickness{0, 0, 1, 0});
    // The header and the search box take the height they need and the list gets the rest. An
    // automatic height for the list would let it grow with its rows, and the scroll viewer would
    // have nothing to scroll.
    AddRows(*left, {GridLength::Auto(), GridLength::Auto(), GridLength::Star()});

    auto header = make<Grid>();
    header->Padding(Thickness{14, 12, 12, 6});
    auto title = Row(8);
    auto titleText = Text(u"群聊", 18, br.primary);
    titleText->VerticalAlignment(VerticalAlignment::Center);
    // Counts the groups held, not the rows drawn. Typing in the search refills the rows alone, so
    // a count of matches made here would be out of date after the next key.
    auto countText = Text(plat::Int64ToText(static_cast<std::int64_t>(window.m_groups.size())), 11.5, br.faint);
    countText->VerticalAlignment(VerticalAlignment::Center);
    title->Children().Append(titleText);
    title->Children().Append(countText);
    header->Children().Append(title);
    auto newGroupContent = Row(4);
    newGroupContent->Children().Append(Glyph(u"\uE710", 12, br.white));
    newGroupContent->Children().Append(Text(u"新建群", 12, br.white));
    auto newGroup = make<Button>();
    newGroup->HorizontalAlignment(HorizontalAlignment::Right);
    newGroup->Height(28);
    newGroup->Padding(Thickness{10, 0, 10, 0});
    newGroup->CornerRadius(CornerRadius{6});
    newGroup->Background(br.navActive);
    newGroup->BorderThickness(Thickness{0});
    newGroup->Content(std::shared_ptr<UIElement>(newGroupContent));
    newGroup->Click(
        plat::weak_handler(window.weak_from_this(),
                           [](MainWindow& self, const Sender& s, const RoutedEventArgs& a) { self.OnNewGroup(s, a); }));
    header->Children().Append(newGroup);
    Place(left, header, 0, 0);

    auto searchHost = make<Grid>();
    searchHost->Padding(Thickness{12, 0, 12, 8});
    auto searchField = make<Border>();
    searchField->Background(br.fieldFill);
    searchField->CornerRadius(CornerRadius{8});
    searchField->Height(32);
    auto searchGrid = make<Grid>();
    AddColumns(*searchGrid, {GridLength::Auto(), GridLength::Star()});
    auto searchGlyph = Glyph(u"\uE721", 13, br.faint);
    searchGlyph->VerticalAlignment(VerticalAlignment::Center);
    searchGlyph->Margin(Thickness{10, 0, 8, 0});
    Place(searchGrid, searchGlyph, 0, 0);
    auto search = make<TextBox>();
    search->PlaceholderText(u"搜索群聊");
    search->FontSize(12.5);
    search->MinHeight(0);
    search->BorderThickness(Thickness{0});
    search->Background(br.transparent);
    search->VerticalAlignment(VerticalAlignment::Center);
    search->VerticalContentAlignment(VerticalAlignment::Center);
    search->Padding(Thickness{0, 0, 10, 0});
    // Every full render makes a new box, so the query is put back into it. Otherwise a tap on a
    // tab would empty the box while the rows were still filtered by m_groupQuery.
    search->Text(window.m_groupQuery);
    veltra::StripTextBoxChrome(search);
    // The minimum height and the padding are set to zero in the box's own resources too, besides
    // the properties above, so that theme values do not push the text out of the field, which is
    // 32 high.
    search->Resources().InsertBoxed(u"TextControlThemeMinHeight", Object(0.0));
    search->Resources().InsertBoxed(u"TextControlThemePadding", Object(Thickness{0}));
    // Attached after the text is set: building the box is no keystroke.
    search->TextChanged(plat::weak_handler(
        window.weak_from_this(),
        [](MainWindow& self, const Sender& s, const TextChangedEventArgs&) { self.OnGroupSearchChanged(s); }));
    window.m_groupSearchBox = search;
    Place(searchGrid, search, 0, 1);
    searchField->Child(searchGrid);
    searchHost->Children().Append(searchField);
    Place(left, searchHost, 1, 0);

    auto listScroll = make<ScrollViewer>();
    listScroll->VerticalScrollBarVisibility(ScrollBarVisibility::Auto);
    listScroll->Padding(Thickness{8, 2, 8, 8});
    auto rows = Column(1);
    FillGroupRows(window, *rows, br);
    // Lets OnGroupSearchChanged refill this panel without a full render. The reference is weak,
    // and each render points it at the new panel, so a discarded page is not kept alive by it.
    window.m_groupRows = rows;
    listScroll->Content(rows);
    Place(left, listScroll, 2, 0);
    return left;
}

// The detail column's width from which the buttons stand beside the facts:
// its padding (64), the avatar (88), the two buttons (about 150) and the
// information line (about 260). In a narrower column they go under the facts.
constexpr double kHeaderWideFrom = 560;

// Runs when the header is built and again on every size change. Both cases set the same four
// properties, or values from the other case would remain after crossing the limit: at 600 the
// buttons stand in column 2 of row 0 without a margin, at 500 in column 1 of row 1, 12 below the
// facts.
void PlaceHeaderActions(Grid& head, const std::shared_ptr<StackPanel>& actions, double width)
{
    const bool wide = width >= kHeaderWideFrom;
    Grid::SetColumn(actions, wide ? 2 : 1);
    Grid::SetRow(actions, wide ? 0 : 1);
    actions->HorizontalAlignment(wide ? HorizontalAlignment::Stretch : HorizontalAlignment::Left);
    actions->Margin(wide ? Thickness{0} : Thickness{0, 12, 0, 0});
    // Asks for a new layout of the grid, because this may run from its SizeChanged handler, after
    // the sizes were worked out with the old places.
    head.InvalidateMeasure();
}

// The detail header: avatar, name, information line, introduction, and the
// buttons "发消息" and "邀请", beside the facts or under them by the width.
std::shared_ptr<Grid> MakeGroupHeader(MainWindow& window, const std::shared_ptr<const GroupItem>& shown,
                                      const PageBrushes& br, double width)
{
    // The reference is good as long as the shared pointer is held. Handlers that need the texts
    // later must capture the pointer, not this reference.
    const GroupItem& g = *shown;
    auto head = make<Grid>();
    head->Padding(Thickness{32, 32, 32, 16});
    head->BorderThickness(Thickness{0, 0, 0, 1});
    head->BorderBrush(br.divider);
    AddColumns(*head, {GridLength::Auto(), GridLength::Star(), GridLength::Auto()});
    // The second row is for the buttons in a narrow column. When they stand beside the facts it is
    // empty and, being automatic, takes no height.
    AddRows(*head, {GridLength::Auto(), GridLength::Auto()});
    // The size of 72 and the margin of 16 make up the 88 that kHeaderWideFrom counts for the
    // avatar; a change here calls for a change there.
    auto bigAvatar = GroupAvatar(g, 72);
    bigAvatar->Margin(Thickness{0, 0, 16, 0});
    bigAvatar->VerticalAlignment(VerticalAlignment::Center);
    Place(head, bigAvatar, 0, 0);
    auto facts = Column(3);
    facts->VerticalAlignment(VerticalAlignment::Center);
    facts->Children().Append(EllipsisText(g.name, 20, br.primary));
    // The line is kept whole: in a narrow column it goes on below.
    auto info = Text(GroupInfoLine(g), 12.5, br.faint);
    info->TextWrapping(TextWrapping::Wrap);
    facts->Children().Append(info);
    // A group without an introduction shows a dash, so the line keeps its place in the header.
    facts->Children().Append(g.description.empty() ? EllipsisText(u"\u2014", 12.5, br.faint)
                                                   : EllipsisText(g.description, 12.5, br.faint));
    Place(head, facts, 0, 1);
    auto actions = Row(8);
    auto messageContent = Row(6);
    messageContent->Children().Append(Glyph(u"\uE8BD", 12, br.white));
    messageContent->Children().Append(Text(u"发消息", 12.5, br.white));
    auto message = PillButton(32, messageContent);
    message->Background(br.navActive);
    message->BorderThickness(Thickness{0});
    message->Click(plat::weak_handler(
        window.weak_from_this(), [shown](MainWindow& self, const Sender&, const RoutedEventArgs&) {
            // The chat is opened with the group as it was drawn. Reading through the shared copy
            // spares the handler its own copies of the name and the announcement, which may be
            // very long.
            self.OpenOrCreateChat(shown->id, shown->name, shown->avatar, true, u"", shown->announcement);
        }));
    actions->Children().Append(message);
    auto inviteContent = Row(6);
    inviteContent->Children().Append(Glyph(u"\uE8FA", 12, br.primary));
    inviteContent->Children().Append(Text(u"邀请", 12.5, br.primary));
    auto invite = PillButton(32, inviteContent);
    const std::int64_t id = g.id;
    invite->Click(plat::weak_handler(
        window.weak_from_this(),
        [id](MainWindow& self, const Sender&, const RoutedEventArgs&) { self.ShowInviteMembers(id); }));
    actions->Children().Append(invite);
    head->Children().Append(actions);
    // Placed at once for the width the caller knows, so the buttons need not jump after the first
    // layout if that width was right.
    PlaceHeaderActions(*head, actions, width);
    // The window may be resized while the page shows.
    std::weak_ptr<StackPanel> weakActions = actions;
    // The buttons are held weakly and the grid comes from the sender, so the handler keeps neither
    // alive. The reported width includes the grid's padding of 32 on either side, which is why the
    // limit counts 64 for it.
    head->SizeChanged([weakActions](const Sender& sender, const SizeChangedEventArgs& args) {
        auto grid = std::dynamic_pointer_cast<Grid>(sender);
        if (auto a = weakActions.lock(); a && grid) PlaceHeaderActions(*grid, a, args.NewSize.Width);
    });
    return head;
}

// One member's cell: avatar with presence, name with the owner's mark, role,
// and for a manager the remove button on everyone but the owner.
std::shared_ptr<Border> MakeMemberCell(MainWindow& window, std::int64_t id, const GroupMemberItem& m, bool canManage,
                                       const PageBrushes& br)
{
    auto cell = make<Border>();
    cell->CornerRadius(CornerRadius{8});
    cell->Padding(Thickness{8, 6, 8, 6});
    cell->Margin(Thickness{0, 0, 8, 8});
    AddHover(*cell, br.transparent);
    auto inner = make<Grid>();
    AddColumns(*inner, {GridLength::Auto(), GridLength::Star(), GridLength::Auto()});
    auto avatar = veltra::MakeAvatar(m.name, m.avatar, 36, m.online, true);
    window.m_presenceDots.Add(m.userId, avatar);
    avatar->Margin(Thickness{0, 0, 12, 0});
    avatar->VerticalAlignment(VerticalAlignment::Center);
    Place(inner, avatar, 0, 0);
    auto lines = Column(1);
    lines->VerticalAlignment(VerticalAlignment::Center);
    auto nameLine = make<StackPanel>();
    nameLine->Orientation(Orientation::Horizontal);
    nameLine->Spacing(4);
    nameLine->Children().Append(EllipsisText(m.name, 12.5, br.primary));
    if (m.role == u"owner") {
        auto crown = Glyph(u"\uE7EF", 11, br.amber);
        crown->VerticalAlignment(VerticalAlignment::Center);
        nameLine->Children().Append(crown);
    }
    lines->Children().Append(nameLine);
    // The muted mark is added to the role and does not replace it: a muted administrator reads
    // "管理员 · 已禁言".
    lines->Children().Append(Text(GroupRoleLabel(m.role) + (m.muted ? u" · 已禁言" : u""), 10.5, br.faint));
    Place(inner, lines, 0, 1);
    if (canManage && m.role != u"owner") {
        auto remove = make<Button>();
        remove->Width(28);
        remove->Height(28);
        remove->CornerRadius(CornerRadius{6});
        remove->Background(br.transparent);
        remove->BorderThickness(Thickness{0});
        remove->Padding(Thickness{0});
        remove->Content(std::shared_ptr<UIElement>(Glyph(u"\uE8BB", 12, br.faint)));
        // Copied for the handler because the member is a reference into m_groupMembers, whose
        // content is replaced when another group is selected.
        const std::int64_t userId = m.userId;
        remove->Click(plat::weak_handler(window.weak_from_this(),
                                         [id, userId](MainWindow& self, const Sender&, const RoutedEventArgs&) {
                                             self.OnRemoveMemberClicked(id, userId);
                                         }));
        Place(inner, remove, 0, 2);
    }
    cell->Child(inner);
    return cell;
}

// The members tab: the grid with the invite tile, the loading state or the retry box.
std::shared_ptr<StackPanel> MakeMembersTab(MainWindow& window, const GroupItem& g, bool canManage,
                                           const PageBrushes& br)
{
    const std::int64_t id = g.id;
    // A failure counts only while there are no members to show; a list already held stays on the
    // page even if the latest load failed.
    const bool failed = window.m_groupMembersFailed.contains(id) && window.m_groupMembers.empty();
    // A cached list counts as loaded even when it is empty, so such a group shows the invite tile
    // alone and not an endless loading state. With no members and a recorded failure this is false
    // despite the cache, and the retry note is drawn.
    const bool showGrid = !window.m_groupMembers.empty() || (window.m_groupMemberCache.contains(id) && !failed);
    auto tab = Column(12);
    if (!showGrid && failed) {
        tab->Children().Append(veltra::MakeLoadFailedNote(
            plat::weak_handler(window.weak_from_this(), [id](MainWindow& self) { self.RetryGroupMembers(id); })));
    } else if (!showGrid) {
        tab->Children().Append(Text(u"正在加载成员…", 12, br.faint));
        const auto placeholder =
            make<SolidColorBrush>(window.m_isDark ? Color{34, 156, 156, 156} : Color{24, 156, 156, 156});
        auto grid = make<Grid>();
        AddColumns(*grid, {GridLength::Star(), GridLength::Star()});
        AddRows(*grid, {GridLength::Auto(), GridLength::Auto(), GridLength::Auto()});
        auto bar = [&](double w, double h, double r) {
            auto b = make<Border>();
            b->Width(w);
            b->Height(h);
            b->CornerRadius(CornerRadius{r});
            b->Background(placeholder);
            return b;
        };
        // Six cells fill the three rows of two columns defined above: the last, 5, goes to row 2,
        // column 1. Another number of cells needs the rows adjusted.
        for (int i = 0; i < 6; ++i) {
            auto cell = make<Border>();
            cell->Padding(Thickness{8, 6, 8, 6});
            cell->Margin(Thickness{0, 0, 8, 8});
            auto line = Row(12);
            line->Children().Append(bar(36, 36, 18));
            auto bars = Column(6);
            bars->VerticalAlignment(VerticalAlignment::Center);
            bars->Children().Append(bar(90, 10, 5));
            bars->Children().Append(bar(56, 8, 4));
            line->Children().Append(bars);
            cell->Child(line);
            Place(grid, cell, i / 2, i % 2);
        }
        tab->Children().Append(grid);
    } else {
        // The service's count is preferred because the list held may be shorter: with a count of
        // 250 and 100 members held, the line says 250. A count below 1 is taken as not known, and
        // the size of the list is used.
        const std::int64_t shown =
            g.memberCount >= 1 ? g.memberCount : static_cast<std::int64_t>(window.m_groupMembers.size());
        tab->Children().Append(Text(u"共 " + plat::Int64ToText(shown) + u" 位成员", 12, br.faint));
        const int n = static_cast<int>(window.m_groupMembers.size());
        auto grid = make<Grid>();
        AddColumns(*grid, {GridLength::Star(), GridLength::Star()});
        // The members and the invite tile make n + 1 cells in two columns, and (n + 2) / 2 rounds
        // that up to whole rows. Four members give 3 rows with the tile alone in the last; five
        // also give 3, the tile beside the fifth; none gives 1 row for the tile.
        for (int r = 0; r < (n + 2) / 2; ++r) AddRows(*grid, {GridLength::Auto()});
        for (int i = 0; i < n; ++i)
            Place(grid, MakeMemberCell(window, id, window.m_groupMembers[static_cast<std::size_t>(i)], canManage, br),
                  i / 2, i % 2);
        auto inviteTile = make<Border>();
        inviteTile->CornerRadius(CornerRadius{8});
        inviteTile->Padding(Thickness{8, 6, 8, 6});
        inviteTile->Margin(Thickness{0, 0, 8, 8});
        inviteTile->BorderBrush(br.divider);
        inviteTile->BorderThickness(Thickness{1});
        auto tileLine = Row(12);
        auto circle = make<Border>();
        circle->Width(36);
        circle->Height(36);
        circle->CornerRadius(CornerRadius{18});
        circle->Background(br.fieldFill);
        auto plus = Glyph(u"\uE710", 14, br.muted);
        plus->HorizontalAlignment(HorizontalAlignment::Center);
        plus->VerticalAlignment(VerticalAlignment::Center);
        circle->Child(plus);
        tileLine->Children().Append(circle);
        auto inviteText = Text(u"邀请成员", 12.5, br.muted);
        inviteText->VerticalAlignment(VerticalAlignment::Center);
        tileLine->Children().Append(inviteText);
        inviteTile->Child(tileLine);
        inviteTile->Tapped(plat::weak_handler(
            window.weak_from_this(),
            [id](MainWindow& self, const Sender&, const TappedRoutedEventArgs&) { self.ShowInviteMembers(id); }));
        // The members occupy the cells 0 to n - 1, so n is the next free one: with five members,
        // row 2, column 1.
        Place(grid, inviteTile, n / 2, n % 2);
        tab->Children().Append(grid);
    }
    return tab;
}

// Takes the shared copy of the group, not just a reference, because the edit button needs the
// announcement after this function has returned. Owner and administrators get that button; the
// others can only read.
std::shared_ptr<StackPanel> MakeAnnouncementTab(MainWindow& window, const std::shared_ptr<const GroupItem>& shown,
                                                bool canManage, const PageBrushes& br)
{
    const GroupItem& g = *shown;
    const std::int64_t id = g.id;
    auto tab = Column(12);
    if (!g.announcement.empty()) {
        auto card = make<Border>();
        card->CornerRadius(CornerRadius{12});
        card->BorderBrush(br.divider);
        card->BorderThickness(Thickness{1});
        card->Padding(Thickness{20, 16, 20, 16});
        // Only the card shows the bounded text; the stored announcement itself is left untouched
        // for the editor.
        auto text = Text(veltra::BoundedText(g.announcement), 13.5, br.primary);
        text->TextWrapping(TextWrapping::Wrap);
        text->LineHeight(24);
        card->Child(text);
        tab->Children().Append(card);
    } else {
        auto none = Text(canManage ? u"暂无公告" : u"暂无公告，仅群主可发布", 12.5, br.faint);
        none->HorizontalAlignment(HorizontalAlignment::Center);
        none->Margin(Thickness{0, 40, 0, 40});
        tab->Children().Append(none);
    }
    if (canManage) {
        auto edit = make<Button>();
        edit->Height(36);
        edit->HorizontalAlignment(HorizontalAlignment::Stretch);
        edit->CornerRadius(CornerRadius{8});
        edit->Background(br.transparent);
        edit->BorderBrush(br.divider);
        edit->BorderThickness(Thickness{1});
        edit->Content(
            std::shared_ptr<UIElement>(Text(g.announcement.empty() ? u"+ 发布新公告" : u"+ 修改公告", 12.5, br.muted)));
        edit->Click(plat::weak_handler(window.weak_from_this(),
                                       [id, shown](MainWindow& self, const Sender&, const RoutedEventArgs&) {
                                           // The editor starts from the whole stored announcement.
                                           // Given the bounded text of the card, it could publish
                                           // a shortened version over the full one.
                                           self.ShowAnnouncementEditor(id, shown->announcement);
                                       }));
        tab->Children().Append(edit);
    }
    return tab;
}

// The switches, the introduction and the leave or dissolve button; only the
// owner may change anything here.
std::shared_ptr<StackPanel> MakeSettingsTab(MainWindow& window, const std::shared_ptr<const GroupItem>& shown,
                                            bool isOwner, const PageBrushes& br)
{
    const GroupItem& g = *shown;
    const std::int64_t id = g.id;
    // As wide as the column allows up to 460, at its left (see RenderGroups):
    // sized by its rows instead, a label ran into its switch.
    auto tab = Column(2);
    tab->MaxWidth(kSettingsTabWidth);
    // The last argument is the field name that goes out when the switch is used, and the one
    // before it is the stored state the switch starts in. Each pair must speak of the same
    // setting, or a switch would show one and change another.
    window.MakeGroupSwitchRow(tab, id, isOwner, u"\uE72E", u"加群需审核", g.joinNeedApproval, u"joinNeedApproval");
    window.MakeGroupSwitchRow(tab, id, isOwner, u"\uE721", u"允许公开搜索", g.isPublic, u"isPublic");
    window.MakeGroupSwitchRow(tab, id, isOwner, u"\uE7ED", u"全员禁言", g.muteAll, u"muteAll");
    auto divider = make<Border>();
    divider->Height(1);
    divider->Background(br.divider);
    divider->Margin(Thickness{0, 12, 0, 12});
    tab->Children().Append(divider);
    auto caption = Text(u"群简介", 12, br.faint);
    caption->Margin(Thickness{0, 0, 0, 6});
    tab->Children().Append(caption);
    auto intro = make<TextBox>();
    // The owner edits the description as stored; the others see it as shown.
    intro->Text(isOwner ? g.description : veltra::BoundedText(g.description));
    intro->FontSize(13);
    intro->AcceptsReturn(true);
    intro->TextWrapping(TextWrapping::Wrap);
    intro->Height(80);
    // Being disabled matters beyond looks: for members other than the owner the box holds the
    // bounded text, which can differ from the stored description. If it could take and lose the
    // focus, that difference would be taken for an edit and sent.
    intro->IsEnabled(isOwner);
    intro->PlaceholderText(isOwner ? u"一句话介绍这个群" : u"\u2014");
    // The comparison text is the description of the group as drawn, read from the shared copy. The
    // id is captured too, so an edit goes to the group it was typed for even when another one is
    // selected by then.
    intro->LostFocus(plat::weak_handler(
        window.weak_from_this(), [id, shown](MainWindow& self, const Sender& s, const RoutedInputEventArgs&) {
            self.OnGroupIntroLostFocus(s, id, shown->description);
        }));
    tab->Children().Append(intro);
    auto leave = make<Button>();
    leave->Height(36);
    leave->Margin(Thickness{0, 16, 0, 0});
    leave->HorizontalAlignment(HorizontalAlignment::Stretch);
    leave->CornerRadius(CornerRadius{8});
    leave->Background(br.transparent);
    leave->BorderThickness(Thickness{0});
    auto leaveContent = Row(6);
    leaveContent->HorizontalAlignment(HorizontalAlignment::Center);
    leaveContent->Children().Append(Glyph(isOwner ? u"\uE74D" : u"\uE7E8", 13, br.red));
    leaveContent->Children().Append(Text(isOwner ? u"解散该群" : u"退出该群", 12.5, br.red));
    leave->Content(std::shared_ptr<UIElement>(leaveContent));
    // The role is captured with the id, so the click does what the button said when it was drawn,
    // dissolving or leaving.
    leave->Click(plat::weak_handler(window.weak_from_this(),
                                    [id, isOwner](MainWindow& self, const Sender&, const RoutedEventArgs&) {
                                        self.OnLeaveGroupClicked(id, isOwner);
                                    }));
    tab->Children().Append(leave);
    return tab;
}

}  // namespace

// Draws from the window's state alone, so callers change the selection, the tab, the members or
// the failure marks first and call this after. Without a pane to draw in it does nothing and the
// state waits for the next call.
void MainWindow::RenderGroups()
{
    const std::shared_ptr<Grid> pane = ContactsRightPane();
    if (!pane) return;
    // Taking the old page out can end the focus of an introduction box being edited, which leads
    // to OnGroupIntroLostFocus and sends what was typed.
    pane->Children().Clear();
    const PageBrushes br;

    auto page = make<Grid>();
    AddColumns(*page, {GridLength::Pixel(kListColumnWidth), GridLength::Star()});
    page->Children().Append(MakeGroupList(*this, br));

    auto right = make<Grid>();
    right->Background(br.contentBg);
    Grid::SetColumn(right, 1);
    page->Children().Append(right);
    // Points into m_groups and is used only within this call. Everything that outlives the call
    // works from the shared copy made further down.
    const GroupItem* found = nullptr;
    for (const GroupItem& g : m_groups)
        if (g.id == m_selectedGroupId) {
            found = &g;
            break;
        }
    // The selected id may belong to no group held: nothing chosen yet, the list not loaded, or the
    // group gone. A failed load is named first, since the list may be empty for that very reason
    // and "no groups" would then mislead.
    if (!found) {
        auto none = Text(m_groupsFailed     ? u"加载失败"
                         : m_groups.empty() ? u"你还没有加入任何群"
                                            : u"选择左侧群聊查看详情",
                         12.5, br.faint);
        none->HorizontalAlignment(HorizontalAlignment::Center);
        none->VerticalAlignment(VerticalAlignment::Center);
        right->Children().Append(none);
        pane->Children().Append(page);
        return;
    }
    // The handlers built below keep what this render showed: one copy, shared
    // by them and made again only when the group changed. A peer's name,
    // announcement and introduction may run to megabytes each.
    if (!m_groupShown || !(*m_groupShown == *found)) m_groupShown = std::make_shared<const GroupItem>(*found);
    // A second hold on the copy, so the reference below stays valid through this render even if
    // m_groupShown is set to another group.
    const std::shared_ptr<const GroupItem> shown = m_groupShown;
    const GroupItem& g = *shown;
    const bool isOwner = g.myRole == u"owner";
    // Covers the owner and administrators, and opens member removal and announcement editing. The
    // settings tab gets isOwner instead, as its changes are the owner's alone. A role that is
    // neither text grants nothing.
    const bool canManage = isOwner || g.myRole == u"admin";

    // Before its first layout the pane has width 0, and 0 - 320 is raised to 0. The header then
    // starts with its buttons underneath, until its SizeChanged handler learns the real width.
    auto detail = Column(0);
    // The detail column's width as last laid out, so that the header is built
    // as it will stand.
    detail->Children().Append(MakeGroupHeader(*this, shown, br, std::max(0.0, pane->ActualWidth() - kListColumnWidth)));
    auto tabBorder = make<Border>();
    tabBorder->BorderThickness(Thickness{0, 0, 0, 1});
    tabBorder->BorderBrush(br.divider);
    tabBorder->Padding(Thickness{32, 12, 32, 0});
    auto tabs = Row(2);
    tabs->VerticalAlignment(VerticalAlignment::Stretch);
    MakeGroupTab(tabs, 0, u"成员");
    MakeGroupTab(tabs, 1, u"公告");
    MakeGroupTab(tabs, 2, u"设置");
    tabBorder->Child(tabs);
    detail->Children().Append(tabBorder);

    auto content = make<Grid>();
    content->Padding(Thickness{32, 24, 32, 32});
    // Any index other than 0 and 1 leads to the settings, so a fourth tab would need a branch of
    // its own here as well as a MakeGroupTab call.
    if (m_groupTab == 0) content->Children().Append(MakeMembersTab(*this, g, canManage, br));
    else if (m_groupTab == 1) content->Children().Append(MakeAnnouncementTab(*this, shown, canManage, br));
    else {
        // The limit is put on the column because a stretched element with a maximum width is
        // centred in a wider space. With the column itself held to 460, the tab fills it and
        // stands at the left edge.
        auto column = make<ColumnDefinition>();
        column->Width(GridLength::Star());
        column->MaxWidth(kSettingsTabWidth);
        content->ColumnDefinitions().Append(column);
        content->Children().Append(MakeSettingsTab(*this, shown, isOwner, br));
    }
    detail->Children().Append(content);

    auto detailScroll = make<ScrollViewer>();
    detailScroll->VerticalScrollBarVisibility(ScrollBarVisibility::Auto);
    detailScroll->Content(detail);
    right->Children().Append(detailScroll);
    pane->Children().Append(page);
}

// The index has to match the branches in RenderGroups that choose the content. Whether the tab is
// the current one is settled here, at build time, so a change of tab needs a new render to move
// the colours.
void MainWindow::MakeGroupTab(const std::shared_ptr<StackPanel>& bar, std::int32_t index, const std::u16string& label)
{
    const bool current = index == m_groupTab;
    const auto accent = make<SolidColorBrush>(Color{255, 15, 108, 189});
    auto tab = make<Border>();
    auto stack = Column(0);
    auto labelHost = make<StackPanel>();
    labelHost->Padding(Thickness{12, 8, 12, 8});
    labelHost->Children().Append(
        Text(label, 13, current ? std::shared_ptr<Brush>(accent) : veltra::BrushRes(u"TextMutedBrush")));
    stack->Children().Append(labelHost);
    // Every tab has the underline, transparent unless it is the current one. Leaving it out of the
    // others would make their heights differ.
    auto underline = make<Border>();
    underline->Height(2);
    underline->CornerRadius(CornerRadius{1});
    underline->Margin(Thickness{8, 0, 8, 0});
    underline->Background(current ? std::shared_ptr<Brush>(accent)
                                  : std::shared_ptr<Brush>(make<SolidColorBrush>(Color{0, 0, 0, 0})));
    stack->Children().Append(underline);
    tab->Child(stack);
    tab->Tapped(plat::weak_handler(
        weak_from_this(),
        [index](MainWindow& self, const Sender&, const TappedRoutedEventArgs&) { self.OnGroupTabTapped(index); }));
    bar->Children().Append(tab);
}

void MainWindow::OnGroupSearchChanged(const Sender& sender)
{
    auto box = std::dynamic_pointer_cast<TextBox>(sender);
    if (!box) return;
    // Stored as typed, for both the filter and the box of the next full render.
    m_groupQuery = box->Text();
    // Only the rows follow the query: the box, its caret and its input
    // method's composition stay as they are while the user types.
    auto rows = m_groupRows.lock();
    // The panel is gone once its page has been discarded; a full render then makes a new one and
    // applies the query itself.
    if (!rows) {
        RenderGroups();
        return;
    }
    // FillGroupRows only appends, and it judges by the number of children whether to say that
    // nothing matches. Old rows left in place would be doubled and would hide that message.
    rows->Children().Clear();
    FillGroupRows(*this, *rows, PageBrushes{});
}

// Switches to another group in two steps: a render at once from what is held, then a load of the
// detail. A tap on the row already selected does nothing, so it neither resets the tab nor sends a
// request.
void MainWindow::OnGroupRowTapped(std::int64_t groupId)
{
    if (groupId == m_selectedGroupId) return;
    m_selectedGroupId = groupId;
    m_groupTab = 0;
    auto it = m_groupMemberCache.find(groupId);
    // Replaced before the render, or the new group's header would stand above the members of the
    // last one. A group without a cached list starts empty, which the members tab shows as loading
    // or, after a recorded failure, as the retry note.
    m_groupMembers = it != m_groupMemberCache.end() ? it->second : std::vector<GroupMemberItem>{};
    RenderGroups();
    LoadGroupDetail(groupId);
}

// Redraws from the data already held and asks the service for nothing. The render also reads the
// search query back, so the list on the left keeps its filter.
void MainWindow::OnGroupTabTapped(std::int32_t index)
{
    m_groupTab = index;
    RenderGroups();
}

// The failure mark has to go before the render: MakeMembersTab would otherwise draw the retry note
// again. Without a cached list it now shows the loading state, which stands until the load started
// last brings a result.
void MainWindow::RetryGroupMembers(std::int64_t groupId)
{
    m_groupMembersFailed.erase(groupId);
    RenderGroups();
    LoadGroupDetail(groupId);
}

// Brings a group up from elsewhere in the window by its id, whether or not it is in the list yet.
// The selection, the members and the mode are all set before anything is drawn, as the drawing
// reads them.
void MainWindow::ShowGroupOnGroupsPage(std::int64_t groupId)
{
    SelectNav(1);
    // Noted for the end of the method: a group missing from the list gives RenderGroups nothing to
    // show but its message, and only then is the list loaded.
    const bool held =
        std::any_of(m_groups.begin(), m_groups.end(), [groupId](const GroupItem& g) { return g.id == groupId; });
    m_selectedGroupId = groupId;
    // The grid shows this group's members, not those of the group
    // selected before.
    auto it = m_groupMemberCache.find(groupId);
    m_groupMembers = it != m_groupMemberCache.end() ? it->second : std::vector<GroupMemberItem>{};
    // The same value that DoUpdateGroup checks before it redraws this page after a refusal; the
    // two must stay in step.
    m_contactsMode = 2;
    UpdateContactsNav();
    // As the groups tab does: the friend list drawn before may show a
    // profile's row as selected.
    RenderContactsList();
    RenderGroups();
    // Groups not loaded yet: the load keeps this selection and shows the group.
    if (!held) LoadGroups();
}

}  // namespace winrt::VeltraIM::implementation
