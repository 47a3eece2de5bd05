// The favorites page: the count line, the six chips with their counts, and the
// cards of the chosen kind that match the search, rebuilt whole on each drawing.
#include <array>
#include <functional>

#include "app/MainWindow.h"
#include "common/Brushes.h"
#include "platform/async/WeakRef.h"
#include "platform/core/Text.h"
#include "platform/ui/Border.h"
#include "platform/ui/Grid.h"
#include "platform/ui/StackPanel.h"
#include "platform/ui/TextBlock.h"
#include "platform/ui/TextInputs.h"

namespace winrt::VeltraIM::implementation {

using namespace plat::ui;

namespace {

using Cards = std::vector<std::shared_ptr<UIElement>>;

// Draws the favorites page from scratch each time: items are gathered from the loaded chats,
// counted by kind, grouped by kind after the search, and turned into cards by the window's
// builders. A chip's position here is also its index in the counts, the value of m_favFilter and
// the case in the render's switch, so the four must change together. A tap on a chip or a change
// of the search text only stores the new state and renders again.
constexpr std::array<const char16_t*, 6> kChipLabels{u"全部", u"图片", u"文件", u"链接", u"笔记", u"音视频"};

// The items of the page by the kind of card they get, in item order.
struct FavGroups {
    // Pointers into the vector given to GroupByKind: they hold only while that vector lives and
    // isn't resized.
    std::vector<const FavItem*> images, files, links, notes, media;
};

// Drops items that don't match, then sorts the rest by kind without copying them. The query must
// already be lower-cased, since the match folds only the item's fields; an item of some other kind
// lands in no group.
FavGroups GroupByKind(const std::vector<FavItem>& items, const std::u16string& query)
{
    FavGroups groups;
    for (const FavItem& item : items) {
        if (!FavMatchesQuery(query, item)) continue;
        if (item.kind == u"image") groups.images.push_back(&item);
        else if (item.kind == u"file") groups.files.push_back(&item);
        else if (item.kind == u"link") groups.links.push_back(&item);
        else if (item.kind == u"text") groups.notes.push_back(&item);
        else if (item.kind == u"voice" || item.kind == u"video") groups.media.push_back(&item);
    }
    return groups;
}

}  // namespace

std::shared_ptr<TextBlock> MakeFavSectionHeader(const std::u16string& title)
{
    auto header = make<TextBlock>();
    header->Text(title);
    header->FontSize(12.5);
    header->Foreground(veltra::BrushRes(u"TextFaintBrush"));
    return header;
}

// Fills the grid row by row from the left, in the order of the cards. Star widths keep the columns
// equal even when the last row is partly filled.
std::shared_ptr<Grid> MakeFavCardGrid(const Cards& cards, std::int32_t columns)
{
    auto grid = make<Grid>();
    grid->ColumnSpacing(12);
    grid->RowSpacing(12);
    // Both divisions below need at least one column.
    if (columns < 1) columns = 1;
    for (std::int32_t c = 0; c < columns; ++c) {
        auto column = make<ColumnDefinition>();
        column->Width(GridLength::Star(1));
        grid->ColumnDefinitions().Append(column);
    }
    // Rounds up: 9 cards in 4 columns give (9 + 3) / 4 = 3 rows, and no cards give 3 / 4 = 0.
    const std::size_t rows = (cards.size() + columns - 1) / columns;
    for (std::size_t r = 0; r < rows; ++r) {
        auto row = make<RowDefinition>();
        row->Height(GridLength::Auto());
        grid->RowDefinitions().Append(row);
    }
    for (std::size_t i = 0; i < cards.size(); ++i) {
        // With 4 columns, card 6 goes to row 6 / 4 = 1 and column 6 % 4 = 2.
        Grid::SetRow(cards[i], static_cast<int>(i / columns));
        Grid::SetColumn(cards[i], static_cast<int>(i % columns));
        grid->Children().Append(cards[i]);
    }
    return grid;
}

std::shared_ptr<StackPanel> MakeFavCardList(const Cards& cards)
{
    auto list = make<StackPanel>();
    list->Spacing(10);
    for (const auto& card : cards) list->Children().Append(card);
    return list;
}

// The text is kept as typed; the render lower-cases its own copy. If the sender isn't a TextBox,
// the old query stays and the page is still redrawn.
void MainWindow::OnFavSearchChanged(const Sender& sender, const TextChangedEventArgs&)
{
    if (auto box = std::dynamic_pointer_cast<TextBox>(sender)) m_favQuery = box->Text();
    RenderFavorites();
}

// Appends to the content panel without clearing it, so the caller must have cleared it first.
void MainWindow::ShowFavEmpty()
{
    auto empty = make<TextBlock>();
    empty->Text(u"暂无内容");
    empty->FontSize(13);
    empty->Foreground(veltra::BrushRes(u"TextFaintBrush"));
    empty->HorizontalAlignment(HorizontalAlignment::Center);
    empty->Margin(Thickness{0, 40, 0, 0});
    FavContentPanel()->Children().Append(empty);
}

// Runs on the whole state each time: load once, gather, count, chips, cards. The items stay in a
// local vector to the end, which keeps the group pointers valid while the cards are built.
void MainWindow::RenderFavorites()
{
    // Owner 0 stands for keys not loaded yet. This must come before the gathering, which looks up
    // the stars in m_favKeys and makes notes only of starred texts.
    if (m_favOwnerId == 0) LoadFavorites();
    const std::vector<FavItem> items = BuildFavItems();
    const std::u16string query = LowerText(m_favQuery);

    // Pass 1: the counts, over every item before the search.
    std::array<std::int64_t, 6> counts{};
    for (const FavItem& item : items) {
        if (item.kind == u"image") ++counts[1];
        else if (item.kind == u"file") ++counts[2];
        else if (item.kind == u"link") ++counts[3];
        else if (item.kind == u"text") ++counts[4];
        else if (item.kind == u"voice" || item.kind == u"video") ++counts[5];
    }
    // Links and notes aren't in this sum: 3 images, 2 files, 4 links and 1 clip show 6 on the
    // first chip, while the count line shows 10.
    counts[0] = counts[1] + counts[2] + counts[5];
    FavCountText()->Text(plat::Int64ToText(static_cast<std::int64_t>(items.size())) + u" 项内容");

    // Pass 2: the chips.
    FavChipsPanel()->Children().Clear();
    for (int i = 0; i < static_cast<int>(kChipLabels.size()); ++i) {
        const bool selected = i == m_favFilter;
        auto label = make<TextBlock>();
        // A kind with no items shows its bare label, not a zero. The search doesn't change these
        // numbers.
        label->Text(counts[i] > 0 ? std::u16string(kChipLabels[i]) + u" " + plat::Int64ToText(counts[i])
                                  : std::u16string(kChipLabels[i]));
        label->FontSize(12.5);
        label->Foreground(veltra::BrushRes(selected ? u"TextPrimaryBrush" : u"TextMutedBrush"));
        auto chip = make<Border>();
        chip->CornerRadius(CornerRadius{6});
        chip->Padding(Thickness{12, 5, 12, 5});
        if (selected) chip->Background(veltra::BrushRes(u"SelectedBrush"));
        chip->Child(label);
        // The index is captured by value because the loop variable is gone by the time of a tap.
        // The window is passed weakly, so a chip doesn't keep alive the window that shows it.
        chip->Tapped(
            plat::weak_handler(weak_from_this(), [i](MainWindow& self, const Sender&, const TappedRoutedEventArgs&) {
                // Set before the render, which reads it for the chip colours and the cards.
                self.m_favFilter = i;
                self.RenderFavorites();
            }));
        FavChipsPanel()->Children().Append(chip);
    }

    // Pass 3: the cards of the kinds the chip shows, matching the search.
    FavContentPanel()->Children().Clear();
    const FavGroups groups = GroupByKind(items, query);
    // The parameter named make is a pointer to one of the window's card builders and hides the
    // make template inside this lambda. Cards come out in item order.
    auto cardsOf = [this](const std::vector<const FavItem*>& list,
                          std::shared_ptr<UIElement> (MainWindow::*make)(const FavItem&)) {
        Cards cards;
        cards.reserve(list.size());
        for (const FavItem* item : list) cards.push_back((this->*make)(*item));
        return cards;
    };
    auto append = [this](std::shared_ptr<UIElement> element) {
        FavContentPanel()->Children().Append(std::move(element));
    };
    auto images = [&] { return MakeFavCardGrid(cardsOf(groups.images, &MainWindow::MakeFavImageCard), 4); };
    auto files = [&] { return MakeFavCardGrid(cardsOf(groups.files, &MainWindow::MakeFavFileCard), 2); };
    auto media = [&] { return MakeFavCardList(cardsOf(groups.media, &MainWindow::MakeFavMediaCard)); };
    auto notes = [&] { return MakeFavCardList(cardsOf(groups.notes, &MainWindow::MakeFavNoteCard)); };
    // One kind under its chip: a grid or a list, or the empty state.
    auto showOne = [&](bool empty, const std::function<std::shared_ptr<UIElement>()>& build) {
        if (empty) ShowFavEmpty();
        else append(build());
    };
    switch (m_favFilter) {
    case 1: showOne(groups.images.empty(), images); break;
    case 2: showOne(groups.files.empty(), files); break;
    case 3:
        showOne(groups.links.empty(),
                [&] { return MakeFavCardList(cardsOf(groups.links, &MainWindow::MakeFavLinkCard)); });
        break;
    case 4: showOne(groups.notes.empty(), notes); break;
    case 5: showOne(groups.media.empty(), media); break;
    // Filter 0, and any value outside 1 to 5, shows the sections one under another.
    default: {
        // Links appear under their own chip only.
        auto section = [&](bool empty, const char16_t* title,
                           const std::function<std::shared_ptr<UIElement>()>& build) {
            // An empty kind leaves no header behind.
            if (empty) return;
            append(MakeFavSectionHeader(title));
            append(build());
        };
        section(groups.files.empty(), u"文件", files);
        section(groups.images.empty(), u"图片", images);
        section(groups.media.empty(), u"音视频", media);
        section(groups.notes.empty(), u"星标笔记", notes);
        // Links aren't tested here, so a search that matches nothing but links shows the empty
        // state.
        if (groups.files.empty() && groups.images.empty() && groups.media.empty() && groups.notes.empty())
            ShowFavEmpty();
        break;
    }
    }
}

}  // namespace winrt::VeltraIM::implementation
