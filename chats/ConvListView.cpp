// The conversation list: one row per conversation, pinned first and then by
// last activity, narrowed by the filter tabs and the search box. Three levels
// of cost: a full render when the set of conversations changes, an in-place
// refresh that re-orders the existing rows, and the update of one row. A long
// list builds rows only near its view, as the platform's list controls
// virtualise their items: the entries above and below are room in the panel's
// padding, and scrolling builds the rows it brings near.
#include <algorithm>
#include <cassert>
#include <numeric>

#include "app/MainWindow.h"
#include "common/Avatar.h"
#include "common/Brushes.h"
#include "common/Cards.h"
#include "common/Format.h"
#include "platform/async/WeakRef.h"
#include "platform/core/Text.h"

namespace winrt::VeltraIM::implementation {

using namespace plat::ui;

namespace {

constexpr Color kSelectedTint{77, 166, 229, 208};
constexpr Color kPinnedTint{20, 245, 158, 11};
constexpr Color kAmber{255, 245, 158, 11};

// Where a row's parts sit: the row Border holds a Grid of avatar, text
// column, right column and pinned bar; the text column holds the title grid
// (title, optional official badge, pinned icon, muted icon) and the preview.
constexpr std::uint32_t kTextColumn = 1;
constexpr std::uint32_t kRightColumn = 2;
constexpr std::uint32_t kPinnedBar = 3;
// The preview shows one line; this many units are more than it holds.
constexpr std::size_t kPreviewUnits = 256;
// A list this short builds every row, hidden ones too, so that the filters
// only toggle visibility; a longer one builds the shown rows near its view.
constexpr std::size_t kRowsAlwaysBuilt = 64;
// The divider's height with its margins.
constexpr double kDividerRoom = 1 + 4 + 4;
// The view's height before the list was first laid out.
constexpr double kViewGuess = 800;

// The search text as the filter compares it; empty passes everything.
std::u16string PreparedQuery(const std::u16string& typed)
{
    return plat::AsciiLower(veltra::Trim(typed));
}

bool PassesFilter(const ConvItem& c, int filter, const std::u16string& query)
{
    if (filter == 1 && c.unread <= 0) return false;
    if (filter == 2 && !c.isGroup) return false;
    if (query.empty()) return true;
    return plat::AsciiLowerContains(c.title, query) || plat::AsciiLowerContains(c.preview, query);
}

bool ConvOrderLess(const ConvItem& a, const ConvItem& b)
{
    if (a.pinned != b.pinned) return a.pinned;
    return a.lastTimeMs > b.lastTimeMs;
}

Visibility Shown(bool visible)
{
    return visible ? Visibility::Visible : Visibility::Collapsed;
}

std::shared_ptr<Border> MakeUnreadBadge(const ConvItem& conv)
{
    auto text = make<TextBlock>();
    text->Text(veltra::BadgeText(conv.unread));
    text->FontSize(11);
    text->HorizontalAlignment(HorizontalAlignment::Center);
    text->VerticalAlignment(VerticalAlignment::Center);
    auto badge = make<Border>();
    badge->CornerRadius(CornerRadius{9});
    badge->MinWidth(18);
    badge->Height(18);
    badge->Padding(Thickness{5, 0, 5, 0});
    badge->HorizontalAlignment(HorizontalAlignment::Right);
    if (conv.muted) {
        badge->Background(make<SolidColorBrush>(Color{255, 255, 255, 255}));
        badge->BorderBrush(make<SolidColorBrush>(Color{255, 210, 210, 210}));
        badge->BorderThickness(Thickness{1});
        text->Foreground(make<SolidColorBrush>(Color{255, 154, 154, 154}));
    } else {
        badge->Background(make<SolidColorBrush>(Color{255, 250, 81, 81}));
        text->Foreground(make<SolidColorBrush>(Color{255, 255, 255, 255}));
    }
    badge->Child(text);
    return badge;
}

// The time and, with unread messages, the badge: built by the full render and
// rebuilt by the update of one row.
void FillRightColumn(StackPanel& right, const ConvItem& conv)
{
    auto time = veltra::MakeText(conv.timeText, 11, u"TextFaintBrush");
    time->HorizontalAlignment(HorizontalAlignment::Right);
    right.Children().Append(time);
    if (conv.unread > 0) right.Children().Append(MakeUnreadBadge(conv));
}

std::shared_ptr<FontIcon> MakeRowIcon(const char16_t* glyph, std::shared_ptr<Brush> brush, bool visible)
{
    auto icon = make<FontIcon>();
    icon->Glyph(glyph);
    icon->FontSize(11);
    icon->Foreground(std::move(brush));
    icon->VerticalAlignment(VerticalAlignment::Center);
    icon->Margin(Thickness{4, 0, 0, 0});
    icon->Visibility(Shown(visible));
    return icon;
}

void AddColumns(Grid& grid, std::initializer_list<GridLength> widths)
{
    for (GridLength w : widths) {
        auto col = make<ColumnDefinition>();
        col->Width(w);
        grid.ColumnDefinitions().Append(col);
    }
}

std::shared_ptr<Grid> RowGrid(const std::shared_ptr<Border>& row)
{
    auto grid = std::dynamic_pointer_cast<Grid>(row->Child());
    assert(grid && grid->Children().Size() == 4);
    return grid;
}

std::shared_ptr<StackPanel> TextColumn(const std::shared_ptr<Border>& row)
{
    return std::dynamic_pointer_cast<StackPanel>(RowGrid(row)->Children().GetAt(kTextColumn));
}

// The pinned and muted icons are the title grid's last two children.
void SetRowIcons(const std::shared_ptr<Border>& row, const ConvItem& conv)
{
    auto titleGrid = std::dynamic_pointer_cast<Grid>(TextColumn(row)->Children().GetAt(0));
    const std::uint32_t n = titleGrid->Children().Size();
    titleGrid->Children().GetAt(n - 2)->Visibility(Shown(conv.pinned));
    titleGrid->Children().GetAt(n - 1)->Visibility(Shown(conv.muted));
}

// The brushes of the rows, made once per pass over the list.
struct RowTints {
    std::shared_ptr<SolidColorBrush> selected = make<SolidColorBrush>(kSelectedTint);
    std::shared_ptr<SolidColorBrush> pinned = make<SolidColorBrush>(kPinnedTint);
    std::shared_ptr<Brush> none = veltra::TransparentBrush();
    std::shared_ptr<SolidColorBrush> amber = make<SolidColorBrush>(kAmber);
};

struct TextBrushes {
    std::shared_ptr<Brush> primary = veltra::BrushRes(u"TextPrimaryBrush");
    std::shared_ptr<Brush> muted = veltra::BrushRes(u"TextMutedBrush");
    std::shared_ptr<Brush> faint = veltra::BrushRes(u"TextFaintBrush");
};

// Background and pinned bar of a row for the open conversation.
void SetRowSelection(const std::shared_ptr<Border>& row, const ConvItem& conv, bool open, const RowTints& tints)
{
    row->Background(open ? tints.selected : conv.pinned ? tints.pinned : tints.none);
    RowGrid(row)->Children().GetAt(kPinnedBar)->Visibility(Shown(conv.pinned && !open));
}

// One row of the list, for `conv` at `index`; its avatar goes to `avatarOut`.
std::shared_ptr<Border> MakeConvRow(MainWindow& w, const ConvItem& conv, int index, const RowTints& tints,
                                    const TextBrushes& text, std::shared_ptr<UIElement>& avatarOut)
{
    const bool open = index == w.m_activeConv;
    auto grid = make<Grid>();
    AddColumns(*grid, {GridLength::Auto(), GridLength::Star(), GridLength::Auto()});
    auto avatar = veltra::MakeAvatar(conv.title, conv.avatar, 42, conv.online, !conv.isGroup, conv.memberAvatars);
    avatar->VerticalAlignment(VerticalAlignment::Top);
    grid->Children().Append(avatar);

    auto titleGrid = make<Grid>();
    AddColumns(*titleGrid, {GridLength::Star(), GridLength::Auto(), GridLength::Auto(), GridLength::Auto()});
    auto title = make<TextBlock>();
    title->Text(veltra::BoundedLine(conv.title));
    title->FontSize(14);
    title->Foreground(text.primary);
    title->FontWeight(FontWeights::SemiBold);
    title->TextTrimming(TextTrimming::CharacterEllipsis);
    title->TextWrapping(TextWrapping::NoWrap);
    title->MaxLines(1);
    title->VerticalAlignment(VerticalAlignment::Center);
    titleGrid->Children().Append(title);
    if (conv.official) {
        auto badge = veltra::MakeOfficialBadge(9.5);
        Grid::SetColumn(badge, 1);
        titleGrid->Children().Append(badge);
    }
    auto pinIcon = MakeRowIcon(u"\uE840", tints.amber, conv.pinned);
    Grid::SetColumn(pinIcon, 2);
    titleGrid->Children().Append(pinIcon);
    auto muteIcon = MakeRowIcon(u"\uE7ED", text.faint, conv.muted);
    Grid::SetColumn(muteIcon, 3);
    titleGrid->Children().Append(muteIcon);

    auto preview = make<TextBlock>();
    preview->Text(veltra::CollapseWhitespace(conv.preview, kPreviewUnits));
    preview->FontSize(12.5);
    preview->Foreground(text.muted);
    preview->TextTrimming(TextTrimming::CharacterEllipsis);
    preview->TextWrapping(TextWrapping::NoWrap);
    preview->MaxLines(1);

    auto textColumn = make<StackPanel>();
    textColumn->Margin(Thickness{10, 0, 8, 0});
    textColumn->VerticalAlignment(VerticalAlignment::Center);
    textColumn->Spacing(2);
    textColumn->Children().Append(titleGrid);
    textColumn->Children().Append(preview);
    Grid::SetColumn(textColumn, 1);
    grid->Children().Append(textColumn);

    auto right = make<StackPanel>();
    right->VerticalAlignment(VerticalAlignment::Top);
    right->HorizontalAlignment(HorizontalAlignment::Right);
    right->Spacing(4);
    FillRightColumn(*right, conv);
    Grid::SetColumn(right, 2);
    grid->Children().Append(right);

    auto bar = make<Border>();
    bar->Width(3);
    bar->Height(20);
    bar->CornerRadius(CornerRadius{0, 2, 2, 0});
    bar->Background(tints.amber);
    bar->HorizontalAlignment(HorizontalAlignment::Left);
    bar->VerticalAlignment(VerticalAlignment::Center);
    bar->Margin(Thickness{-10, 0, 0, 0});
    Grid::SetColumnSpan(bar, 3);
    bar->Visibility(Shown(conv.pinned && !open));
    grid->Children().Append(bar);

    auto row = make<Border>();
    row->CornerRadius(CornerRadius{10});
    row->Padding(Thickness{10, 8, 10, 8});
    // Never without a background: a row must take taps in the gaps between
    // its texts too, before any change of the open chat recolours it.
    row->Background(open ? tints.selected : conv.pinned ? tints.pinned : tints.none);
    row->Tag(Object(static_cast<std::int32_t>(index)));  // box_value does not take plain numbers
    row->Tapped(
        plat::weak_handler(w.weak_from_this(), [](MainWindow& self, const MainWindow::Sender& sender,
                                                  const TappedRoutedEventArgs&) { self.OnConvRowTapped(sender); }));
    row->Child(grid);
    avatarOut = avatar;
    return row;
}

std::shared_ptr<Border> MakeDivider()
{
    auto divider = make<Border>();
    divider->Height(1);
    divider->Margin(Thickness{12, 4, 12, 4});
    divider->Background(veltra::BrushRes(u"DividerBrush"));
    return divider;
}

// The height of every row, from a sample with a badge: rows differ only in texts held to one line.
double MeasureRowHeight(MainWindow& w, const RowTints& tints, const TextBrushes& text)
{
    ConvItem sample;
    sample.title = u"会话";
    sample.preview = u"消息";
    sample.timeText = u"12:00";
    sample.unread = 1;
    std::shared_ptr<UIElement> avatar;
    auto row = MakeConvRow(w, sample, -1, tints, text, avatar);
    row->Measure(Size{FrameworkElement::Infinity, FrameworkElement::Infinity});
    return row->DesiredSize().Height;
}

}  // namespace

std::vector<int> MainWindow::ConvDisplayOrder() const
{
    std::vector<int> order(m_convs.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [this](int a, int b) { return ConvOrderLess(m_convs[a], m_convs[b]); });
    return order;
}

bool MainWindow::ConvMatchesFilter(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_convs.size())) return false;
    return PassesFilter(m_convs[index], m_convFilter, PreparedQuery(m_convQuery));
}

void MainWindow::PlaceConvRows()
{
    LayOutConvSlots();
    PlaceConvWindow();
}

void MainWindow::LayOutConvSlots()
{
    assert(m_convRows.size() == m_convs.size());
    const bool all = m_convs.size() <= kRowsAlwaysBuilt;
    if (!all && m_convRowHeight <= 0) m_convRowHeight = MeasureRowHeight(*this, RowTints{}, TextBrushes{});
    const double spacing = ConvListPanel()->Spacing();
    m_convSlots.clear();
    m_convShown.assign(m_convs.size(), false);
    double y = 0;
    bool any = false;
    const auto add = [&](int conv, bool shown, double height) {
        // The panel spaces only the children it shows.
        if (shown && any) y += spacing;
        any = any || shown;
        m_convSlots.push_back({conv, shown, y, shown ? height : 0});
        y += shown ? height : 0;
    };
    const std::u16string query = PreparedQuery(m_convQuery);
    // The pinned group and the rest are parted only in the unfiltered list.
    const bool dividers = query.empty() && m_convFilter == 0;
    bool lastVisiblePinned = false;
    for (int i : ConvDisplayOrder()) {
        const ConvItem& conv = m_convs[i];
        const bool visible = PassesFilter(conv, m_convFilter, query);
        if (dividers && visible && !conv.pinned && lastVisiblePinned) add(-1, true, kDividerRoom);
        if (visible) lastVisiblePinned = conv.pinned;
        m_convShown[i] = visible;
        if (visible || all) add(i, visible, m_convRowHeight);
    }
    m_convListHeight = y;
}

void MainWindow::PlaceConvWindow()
{
    // Pass 1: the entries in reach, a view above and below the one shown.
    std::size_t begin = 0, end = m_convSlots.size();
    m_convBuiltFrom = -FrameworkElement::Infinity;
    m_convBuiltTo = FrameworkElement::Infinity;
    if (m_convs.size() > kRowsAlwaysBuilt) {
        auto scroll = dynamic_cast<ScrollViewer*>(ConvListPanel()->Parent());
        const double view = scroll && scroll->ViewportHeight() > 0 ? scroll->ViewportHeight() : kViewGuess;
        // The offset as the next layout clamps it to a list that may have shrunk.
        const double scrollable = std::max(
            0.0, m_convListPadding.Top + m_convListHeight + m_convListPadding.Bottom - (scroll ? view : 0));
        const double offset = std::min(scroll ? scroll->VerticalOffset() : 0, scrollable) - m_convListPadding.Top;
        const double from = offset - view, to = offset + 2 * view;
        const auto slotBegin = m_convSlots.begin();
        begin = std::partition_point(slotBegin, m_convSlots.end(),
                                     [&](const ConvSlot& s) { return s.top + s.height <= from; }) - slotBegin;
        end = std::partition_point(slotBegin + begin, m_convSlots.end(), [&](const ConvSlot& s) { return s.top < to; }) -
              slotBegin;
        if (begin > 0) m_convBuiltFrom = from;
        if (end < m_convSlots.size()) m_convBuiltTo = to;
    }

    // Pass 2: rows out of reach go; those in reach are kept or built.
    std::vector<bool> inReach(m_convs.size(), false);
    for (std::size_t k = begin; k < end; ++k)
        if (m_convSlots[k].conv >= 0) inReach[m_convSlots[k].conv] = true;
    for (std::size_t i = 0; i < m_convRows.size(); ++i)
        if (!inReach[i]) {
            m_convRows[i] = nullptr;
            m_convRowAvatars[i] = nullptr;
        }
    auto panel = ConvListPanel();
    panel->Children().Clear();
    const RowTints tints;
    const TextBrushes text;
    for (std::size_t k = begin; k < end; ++k) {
        const ConvSlot& slot = m_convSlots[k];
        if (slot.conv < 0) {
            panel->Children().Append(MakeDivider());
            continue;
        }
        auto& row = m_convRows[slot.conv];
        if (!row) {
            const ConvItem& conv = m_convs[slot.conv];
            row = MakeConvRow(*this, conv, slot.conv, tints, text, m_convRowAvatars[slot.conv]);
            if (conv.isGroup && conv.avatar.empty() && conv.memberAvatars.empty() && conv.targetId > 0)
                AskGroupConvAvatars(conv.targetId);
        }
        row->Visibility(Shown(slot.shown));
        panel->Children().Append(row);
    }

    // Pass 3: the entries not built keep their room, above and below.
    double above = m_convListHeight, below = 0;
    for (std::size_t k = begin; k < end; ++k)
        if (m_convSlots[k].shown) {
            above = std::min(above, m_convSlots[k].top);
            below = m_convListHeight - (m_convSlots[k].top + m_convSlots[k].height);
        }
    Thickness padding = m_convListPadding;
    padding.Top += above;
    padding.Bottom += below;
    panel->Padding(padding);
}

void MainWindow::HookConvListScroll()
{
    if (m_convListHooked) return;
    m_convListHooked = true;
    m_convListPadding = ConvListPanel()->Padding();
    auto scroll = dynamic_cast<ScrollViewer*>(ConvListPanel()->Parent());
    if (!scroll) return;
    scroll->ViewChanged(plat::weak_handler(
        weak_from_this(), [](MainWindow& self, const Sender&, const ScrollViewerViewChangedEventArgs&) {
            self.OnConvListViewChanged();
        }));
    scroll->SizeChanged(plat::weak_handler(
        weak_from_this(), [](MainWindow& self, const Sender&, const SizeChangedEventArgs&) {
            self.OnConvListViewChanged();
        }));
}

void MainWindow::OnConvListViewChanged()
{
    if (m_convs.size() <= kRowsAlwaysBuilt || m_convRows.size() != m_convs.size()) return;
    auto scroll = dynamic_cast<ScrollViewer*>(ConvListPanel()->Parent());
    if (!scroll) return;
    // Built anew only once the view nears the edge of what is built.
    const double view = scroll->ViewportHeight();
    const double offset = scroll->VerticalOffset() - m_convListPadding.Top;
    if (offset - view / 2 >= m_convBuiltFrom && offset + view + view / 2 <= m_convBuiltTo) return;
    PlaceConvWindow();
}

void MainWindow::RenderConvList()
{
    HookConvListScroll();
    m_convRows.assign(m_convs.size(), nullptr);
    m_convRowAvatars.assign(m_convs.size(), nullptr);
    PlaceConvRows();
}

void MainWindow::RefreshConvRows()
{
    // Before the first list has loaded the panel shows its status line (the
    // load's or the retry's): a render of no rows would leave it blank.
    if (!m_convsLoaded && m_convs.empty()) return;
    if (m_convRows.empty() || m_convRows.size() != m_convs.size()) {
        RenderConvList();
        return;
    }
    const RowTints tints;
    for (std::size_t i = 0; i < m_convRows.size(); ++i) {
        if (!m_convRows[i]) continue;
        SetRowSelection(m_convRows[i], m_convs[i], static_cast<int>(i) == m_activeConv, tints);
        SetRowIcons(m_convRows[i], m_convs[i]);
    }
    PlaceConvRows();
}

void MainWindow::UpdateConvRow(int index)
{
    if (index < 0 || index >= static_cast<int>(m_convRows.size())) return;
    // A long list holds only shown entries: one that turns shown or hidden is placed anew.
    const bool shown = ConvMatchesFilter(index);
    if (m_convs.size() > kRowsAlwaysBuilt && m_convShown.size() == m_convs.size() && m_convShown[index] != shown)
        PlaceConvRows();
    if (!m_convRows[index]) return;
    const ConvItem& conv = m_convs[index];
    const auto& row = m_convRows[index];
    auto preview = std::dynamic_pointer_cast<TextBlock>(TextColumn(row)->Children().GetAt(1));
    preview->Text(veltra::CollapseWhitespace(conv.preview, kPreviewUnits));
    row->Visibility(Shown(shown));
    auto right = std::dynamic_pointer_cast<StackPanel>(RowGrid(row)->Children().GetAt(kRightColumn));
    right->Children().Clear();
    FillRightColumn(*right, conv);
}

void MainWindow::UpdateConvRowBackgrounds()
{
    const RowTints tints;
    for (std::size_t i = 0; i < m_convRows.size() && i < m_convs.size(); ++i)
        if (m_convRows[i]) SetRowSelection(m_convRows[i], m_convs[i], static_cast<int>(i) == m_activeConv, tints);
}

void MainWindow::UpdateConvRowAvatar(int index)
{
    if (index < 0 || index >= static_cast<int>(m_convRowAvatars.size()) || !m_convRows[index]) return;
    const ConvItem& conv = m_convs[index];
    auto avatar = veltra::MakeAvatar(conv.title, conv.avatar, 42, conv.online, !conv.isGroup, conv.memberAvatars);
    avatar->VerticalAlignment(VerticalAlignment::Top);
    RowGrid(m_convRows[index])->Children().SetAt(0, avatar);
    m_convRowAvatars[index] = avatar;
}

void MainWindow::UpdateConvRowPresence(int index)
{
    if (index < 0 || index >= static_cast<int>(m_convRowAvatars.size()) || !m_convRowAvatars[index]) return;
    if (auto avatar = std::dynamic_pointer_cast<Grid>(m_convRowAvatars[index]))
        veltra::SetAvatarPresence(*avatar, m_convs[index].online);
}

void MainWindow::ApplyConvFilter()
{
    // A long list holds only the shown entries: they are laid out anew.
    if (m_convs.size() > kRowsAlwaysBuilt) {
        if (m_convRows.size() == m_convs.size()) PlaceConvRows();
        return;
    }
    const std::u16string query = PreparedQuery(m_convQuery);
    for (std::size_t i = 0; i < m_convRows.size() && i < m_convs.size(); ++i)
        if (m_convRows[i]) m_convRows[i]->Visibility(Shown(PassesFilter(m_convs[i], m_convFilter, query)));

    // The divider between the pinned chats and the rest belongs to the
    // unfiltered list only: hidden while a tab or a search narrows it, and
    // placed anew when the list it was left out of is whole again.
    const bool dividers = query.empty() && m_convFilter == 0;
    bool placed = false;
    for (const auto& child : ConvListPanel()->Children()) {
        auto border = std::dynamic_pointer_cast<Border>(child);
        if (border && !border->Tag().has_value()) {
            border->Visibility(Shown(dividers));
            placed = true;
        }
    }
    const auto pinned = [](const ConvItem& c) { return c.pinned; };
    if (dividers && !placed && std::any_of(m_convs.begin(), m_convs.end(), pinned) &&
        !std::all_of(m_convs.begin(), m_convs.end(), pinned) && m_convRows.size() == m_convs.size())
        PlaceConvRows();
}

void MainWindow::UpdateFilterTabs()
{
    const std::shared_ptr<Border> tabs[] = {FilterAllTab(), FilterUnreadTab(), FilterGroupsTab()};
    const std::shared_ptr<TextBlock> labels[] = {FilterAllText(), FilterUnreadText(), FilterGroupsText()};
    for (int i = 0; i < 3; ++i) {
        const bool active = i == m_convFilter;
        tabs[i]->Background(active ? veltra::BrushRes(u"SelectedBrush") : veltra::TransparentBrush());
        labels[i]->Foreground(veltra::BrushRes(active ? u"TextPrimaryBrush" : u"TextMutedBrush"));
    }
}

void MainWindow::OnFilterTabTapped(const Sender& sender)
{
    auto tab = std::dynamic_pointer_cast<FrameworkElement>(sender);
    const std::u16string tag = tab ? unbox_value_or<std::u16string>(tab->Tag(), u"all") : u"all";
    const int filter = tag == u"unread" ? 1 : tag == u"groups" ? 2 : 0;
    if (filter == m_convFilter) return;
    m_convFilter = filter;
    UpdateFilterTabs();
    ApplyConvFilter();
}

void MainWindow::OnConvSearchChanged(const Sender& sender, const TextChangedEventArgs&)
{
    if (auto box = std::dynamic_pointer_cast<TextBox>(sender)) m_convQuery = box->Text();
    ApplyConvFilter();
}

void MainWindow::OnConvRowTapped(const Sender& sender)
{
    auto row = std::dynamic_pointer_cast<FrameworkElement>(sender);
    if (!row) return;
    const std::int32_t index = unbox_value_or<std::int32_t>(row->Tag(), -1);
    if (index >= 0) OpenConversation(index);
}

void MainWindow::ShowConvListStatus(const std::u16string& text)
{
    HookConvListScroll();
    ConvListPanel()->Children().Clear();
    ConvListPanel()->Padding(m_convListPadding);
    m_convRows.clear();
    m_convRowAvatars.clear();
    m_convSlots.clear();
    m_convShown.clear();
    auto line = veltra::MakeText(text, 13, u"TextMutedBrush");
    line->HorizontalAlignment(HorizontalAlignment::Center);
    line->TextAlignment(TextAlignment::Center);
    line->Margin(Thickness{0, 40, 0, 0});
    ConvListPanel()->Children().Append(line);
}

}  // namespace winrt::VeltraIM::implementation
