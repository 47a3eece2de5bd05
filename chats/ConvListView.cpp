// The conversation list: one row per conversation, pinned first and then by
// last activity, narrowed by the filter tabs and the search box.
#include <algorithm>
#include <numeric>

#include "app/MainWindow.h"
#include "common/Avatar.h"
#include "common/Brushes.h"
#include "common/Cards.h"
#include "common/Format.h"
#include "platform/async/WeakRef.h"

namespace winrt::VeltraIM::implementation {

using namespace plat::ui;

namespace {

constexpr Color kSelectedTint{77, 166, 229, 208};
constexpr Color kPinnedTint{20, 245, 158, 11};
constexpr Color kAmber{255, 245, 158, 11};

// Lower-cases A to Z only: the C library's towlower follows the locale.
std::u16string LowerAscii(std::u16string s)
{
    for (char16_t& c : s)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    return s;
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

std::shared_ptr<FontIcon> MakeRowIcon(const char16_t* glyph, std::shared_ptr<Brush> brush, bool visible)
{
    auto icon = make<FontIcon>();
    icon->Glyph(glyph);
    icon->FontSize(11);
    icon->Foreground(std::move(brush));
    icon->VerticalAlignment(VerticalAlignment::Center);
    icon->Margin(Thickness{4, 0, 0, 0});
    icon->Visibility(visible ? Visibility::Visible : Visibility::Collapsed);
    return icon;
}

}  // namespace

bool MainWindow::ConvMatchesFilter(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_convs.size())) return false;
    const ConvItem& c = m_convs[index];
    if (m_convFilter == 1 && c.unread <= 0) return false;
    if (m_convFilter == 2 && !c.isGroup) return false;
    const std::u16string query = LowerAscii(veltra::Trim(m_convQuery));
    if (query.empty()) return true;
    return LowerAscii(c.title).find(query) != std::u16string::npos ||
           LowerAscii(c.preview).find(query) != std::u16string::npos;
}

void MainWindow::RenderConvList()
{
    ConvListPanel()->Children().Clear();
    m_convRows.assign(m_convs.size(), nullptr);
    m_convRowAvatars.assign(m_convs.size(), nullptr);

    std::vector<int> order(m_convs.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
        if (m_convs[a].pinned != m_convs[b].pinned) return m_convs[a].pinned;
        return m_convs[a].lastTimeMs > m_convs[b].lastTimeMs;
    });
    const bool dividers = veltra::Trim(m_convQuery).empty() && m_convFilter == 0;
    bool lastVisiblePinned = false;

    for (int i : order) {
        const ConvItem& conv = m_convs[i];
        const bool visible = ConvMatchesFilter(i);
        if (dividers && visible && !conv.pinned && lastVisiblePinned) {
            auto divider = make<Border>();
            divider->Height(1);
            divider->Margin(Thickness{12, 4, 12, 4});
            divider->Background(veltra::BrushRes(u"DividerBrush"));
            ConvListPanel()->Children().Append(divider);
        }
        if (visible) lastVisiblePinned = conv.pinned;

        auto grid = make<Grid>();
        for (GridLength w : {GridLength::Auto(), GridLength::Star(), GridLength::Auto()}) {
            auto col = make<ColumnDefinition>();
            col->Width(w);
            grid->ColumnDefinitions().Append(col);
        }
        auto avatar = veltra::MakeAvatar(conv.title, conv.avatar, 42, conv.online, !conv.isGroup, conv.memberAvatars);
        avatar->VerticalAlignment(VerticalAlignment::Top);
        grid->Children().Append(avatar);

        auto titleGrid = make<Grid>();
        for (GridLength w : {GridLength::Star(), GridLength::Auto(), GridLength::Auto(), GridLength::Auto()}) {
            auto col = make<ColumnDefinition>();
            col->Width(w);
            titleGrid->ColumnDefinitions().Append(col);
        }
        auto title = veltra::MakeText(conv.title, 14, u"TextPrimaryBrush");
        title->FontWeight(FontWeights::SemiBold);
        title->TextTrimming(TextTrimming::CharacterEllipsis);
        title->MaxLines(1);
        title->VerticalAlignment(VerticalAlignment::Center);
        titleGrid->Children().Append(title);
        if (conv.official) {
            auto badge = veltra::MakeOfficialBadge(9.5);
            Grid::SetColumn(badge, 1);
            titleGrid->Children().Append(badge);
        }
        auto pinIcon = MakeRowIcon(u"\uE840", make<SolidColorBrush>(kAmber), conv.pinned);
        Grid::SetColumn(pinIcon, 2);
        titleGrid->Children().Append(pinIcon);
        auto muteIcon = MakeRowIcon(u"\uE7ED", veltra::BrushRes(u"TextFaintBrush"), conv.muted);
        Grid::SetColumn(muteIcon, 3);
        titleGrid->Children().Append(muteIcon);

        auto preview = veltra::MakeText(veltra::CollapseWhitespace(conv.preview), 12.5, u"TextMutedBrush");
        preview->TextTrimming(TextTrimming::CharacterEllipsis);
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
        auto time = veltra::MakeText(conv.timeText, 11, u"TextFaintBrush");
        time->HorizontalAlignment(HorizontalAlignment::Right);
        right->Children().Append(time);
        if (conv.unread > 0) right->Children().Append(MakeUnreadBadge(conv));
        Grid::SetColumn(right, 2);
        grid->Children().Append(right);

        auto bar = make<Border>();
        bar->Width(3);
        bar->Height(20);
        bar->CornerRadius(CornerRadius{0, 2, 2, 0});
        bar->Background(make<SolidColorBrush>(kAmber));
        bar->HorizontalAlignment(HorizontalAlignment::Left);
        bar->VerticalAlignment(VerticalAlignment::Center);
        bar->Margin(Thickness{-10, 0, 0, 0});
        Grid::SetColumnSpan(bar, 3);
        bar->Visibility(conv.pinned && i != m_activeConv ? Visibility::Visible : Visibility::Collapsed);
        grid->Children().Append(bar);

        auto row = make<Border>();
        row->CornerRadius(CornerRadius{10});
        row->Padding(Thickness{10, 8, 10, 8});
        if (i == m_activeConv) row->Background(make<SolidColorBrush>(kSelectedTint));
        else if (conv.pinned) row->Background(make<SolidColorBrush>(kPinnedTint));
        row->Tag(Object(static_cast<std::int32_t>(i)));  // box_value does not take plain numbers
        row->Tapped(plat::weak_handler(weak_from_this(),
                                       [](MainWindow& self, const Sender& sender, const TappedRoutedEventArgs&) {
                                           if (auto r = std::dynamic_pointer_cast<Border>(sender))
                                               self.OpenConversation(unbox_value_or<std::int32_t>(r->Tag(), -1));
                                       }));
        row->Visibility(visible ? Visibility::Visible : Visibility::Collapsed);
        row->Child(grid);
        ConvListPanel()->Children().Append(row);
        m_convRows[i] = row;
        m_convRowAvatars[i] = avatar;
    }
}

void MainWindow::UpdateConvRowAvatar(int index)
{
    if (index < 0 || index >= static_cast<int>(m_convRows.size()) || !m_convRows[index]) return;
    const ConvItem& conv = m_convs[index];
    auto grid = std::dynamic_pointer_cast<Grid>(m_convRows[index]->Child());
    if (!grid || grid->Children().Size() == 0) return;
    auto avatar = veltra::MakeAvatar(conv.title, conv.avatar, 42, conv.online, !conv.isGroup, conv.memberAvatars);
    avatar->VerticalAlignment(VerticalAlignment::Top);
    grid->Children().SetAt(0, avatar);
    m_convRowAvatars[index] = avatar;
}

void MainWindow::ApplyConvFilter()
{
    for (std::size_t i = 0; i < m_convRows.size(); ++i)
        if (m_convRows[i])
            m_convRows[i]->Visibility(ConvMatchesFilter(static_cast<int>(i)) ? Visibility::Visible
                                                                             : Visibility::Collapsed);
}

void MainWindow::UpdateFilterTabs()
{
    const std::shared_ptr<Border> tabs[] = {FilterAllTab(), FilterUnreadTab(), FilterGroupsTab()};
    const std::shared_ptr<TextBlock> labels[] = {FilterAllText(), FilterUnreadText(), FilterGroupsText()};
    for (int i = 0; i < 3; ++i) {
        const bool active = i == m_convFilter;
        tabs[i]->Background(active ? veltra::BrushRes(u"SelectedBrush") : make<SolidColorBrush>(Color{0, 0, 0, 0}));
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

void MainWindow::ShowConvListStatus(const std::u16string& text)
{
    ConvListPanel()->Children().Clear();
    m_convRows.clear();
    m_convRowAvatars.clear();
    auto line = veltra::MakeText(text, 13, u"TextMutedBrush");
    line->HorizontalAlignment(HorizontalAlignment::Center);
    line->TextAlignment(TextAlignment::Center);
    line->Margin(Thickness{0, 40, 0, 0});
    ConvListPanel()->Children().Append(line);
}

}  // namespace winrt::VeltraIM::implementation
