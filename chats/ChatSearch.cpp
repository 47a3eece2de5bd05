// The chat search: a card in the overlay that finds messages of one chat by
// their text, among the messages loaded when it opened, and sends the user to
// the one tapped.
#include "app/MainWindow.h"
#include "common/Brushes.h"
#include "common/Cards.h"
#include "common/Format.h"
#include "common/InputFields.h"
#include "platform/async/WeakRef.h"
#include "platform/core/Text.h"
#include "platform/ui/Border.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/Grid.h"
#include "platform/ui/ScrollViewer.h"
#include "platform/ui/StackPanel.h"
#include "platform/ui/TextBlock.h"
#include "platform/ui/TextInputs.h"

namespace winrt::VeltraIM::implementation {

using namespace plat::ui;

namespace {

// Counts matches, not messages looked at: the scan goes on past texts that don't match until it
// has 50 rows.
constexpr int kMaxHits = 50;

// A brush with zero alpha, not null: the element stays invisible but still takes the pointer
// across its whole area.
std::shared_ptr<SolidColorBrush> Clear()
{
    return make<SolidColorBrush>(Color{0, 0, 0, 0});
}

// The time of a status line: the part before " · ", trimmed.
std::u16string TimeOfMeta(const std::u16string& meta)
{
    // "12:00 · x" gives "12:00"; a line without the separator is returned whole.
    const auto dot = meta.find(u" · ");
    return veltra::Trim(dot == std::u16string::npos ? meta : meta.substr(0, dot));
}

void AddRow(Grid& grid, GridLength height)
{
    auto row = make<RowDefinition>();
    row->Height(height);
    grid.RowDefinitions().Append(row);
}

// Rebuilds the result list for one keyword; the search box calls it on every change.
struct ChatSearchResults {
    // Weak, because the rows' tap handlers keep a copy and must not hold the window alive.
    std::weak_ptr<MainWindow> window;
    std::shared_ptr<StackPanel> panel;
    // Shared, so copying this struct into the box's handler does not copy the messages. Messages
    // that arrive while the card is open are not searched.
    std::shared_ptr<const std::vector<UiMsg>> snapshot;
    std::shared_ptr<Brush> primary, faint, hover;
    std::u16string title;

    // Const because the text box's handler calls it on a captured copy, which a non-mutable lambda
    // can't modify.
    void operator()(const std::u16string& keyword) const;
    std::shared_ptr<Border> MakeRow(const UiMsg& msg) const;
    void Notice(const std::u16string& text) const;
};

void ChatSearchResults::Notice(const std::u16string& text) const
{
    auto notice = make<TextBlock>();
    notice->Text(text);
    notice->FontSize(12.5);
    notice->Foreground(faint);
    notice->HorizontalAlignment(HorizontalAlignment::Center);
    notice->Margin(Thickness{0, 24, 0, 0});
    panel->Children().Append(notice);
}

void ChatSearchResults::operator()(const std::u16string& keyword) const
{
    // Each run starts from an empty panel, so rows and notices of the previous keyword never mix
    // with the new ones.
    panel->Children().Clear();
    // Only A to Z fold: other letters, Chinese included, match as typed.
    const std::u16string k = plat::AsciiLower(keyword);
    // An empty keyword would be found in every text, so blank input stops here. Trimming serves
    // this test alone; the search keeps the spaces, so " ok" finds "is ok" but not "ok".
    if (veltra::Trim(k).empty()) {
        Notice(u"输入关键词开始搜索");
        return;
    }
    int hits = 0;
    // Walks from the end of the list, so when more than 50 messages match, those nearest the end
    // are the ones shown.
    for (auto it = snapshot->rbegin(); it != snapshot->rend() && hits < kMaxHits; ++it) {
        if (it->isSystem) continue;
        // The whole text is searched although a row shows only its start, so a hit may lie beyond
        // the two visible lines.
        if (plat::AsciiLower(it->text).find(k) == std::u16string::npos) continue;
        panel->Children().Append(MakeRow(*it));
        ++hits;
    }
    if (hits == 0) Notice(u"没有匹配的消息");
}

std::shared_ptr<Border> ChatSearchResults::MakeRow(const UiMsg& msg) const
{
    auto header = make<StackPanel>();
    header->Orientation(Orientation::Horizontal);
    header->Spacing(6);
    auto label = make<TextBlock>();
    label->Text(msg.mine ? u"我" : veltra::BoundedLine(title));
    label->FontSize(11);
    label->FontWeight(FontWeights::Medium);
    label->Foreground(faint);
    header->Children().Append(label);
    // With no time the dot is left out too, so the header never ends in a lone separator.
    if (const std::u16string time = TimeOfMeta(msg.meta); !time.empty()) {
        // Dot and time are separate blocks so that the header's spacing of 6 falls on both sides
        // of the dot.
        for (const std::u16string& part : {std::u16string(u"·"), time}) {
            auto t = make<TextBlock>();
            t->Text(part);
            t->FontSize(11);
            t->Foreground(faint);
            header->Children().Append(t);
        }
    }
    auto text = make<TextBlock>();
    // Two lines show: the start of the text, as its bubble shows it.
    text->Text(veltra::BoundedText(msg.text));
    text->FontSize(13);
    text->Foreground(primary);
    text->TextWrapping(TextWrapping::Wrap);
    text->MaxLines(2);
    text->TextTrimming(TextTrimming::CharacterEllipsis);
    auto column = make<StackPanel>();
    column->Spacing(2);
    column->Children().Append(header);
    column->Children().Append(text);

    auto row = make<Border>();
    row->Padding(Thickness{10, 8, 10, 8});
    row->CornerRadius(CornerRadius{8});
    row->Background(Clear());
    row->Child(column);
    // The row stores these handlers itself; a strong pointer in them would be a cycle that never
    // frees the row.
    std::weak_ptr<Border> weakRow = row;
    row->PointerEntered([weakRow, brush = hover](const auto&, const auto&) {
        if (auto r = weakRow.lock()) r->Background(brush);
    });
    row->PointerExited([weakRow](const auto&, const auto&) {
        if (auto r = weakRow.lock()) r->Background(Clear());
    });
    // A message without a positive server id gives JumpToMessage nothing to look for, so its row
    // is shown but takes no tap. The id is captured by value and doesn't depend on the snapshot.
    if (msg.serverId > 0) {
        row->Tapped(plat::weak_handler(window, [id = msg.serverId](MainWindow& self, const auto&, const auto&) {
            self.HideOverlay();
            self.JumpToMessage(id);
        }));
    }
    return row;
}

}  // namespace

void MainWindow::ShowChatSearch(int index)
{
    if (index < 0 || index >= static_cast<int>(m_convs.size())) return;
    // A copy, so the card is built from one fixed state of the conversation and holds no reference
    // into m_convs.
    const ConvItem conv = m_convs[index];
    auto primary = veltra::BrushRes(u"TextPrimaryBrush");
    auto faint = veltra::BrushRes(u"TextFaintBrush");
    auto divider = veltra::BrushRes(u"DividerBrush");

    auto card = veltra::MakeCardFrame(460);
    card->MaxHeight(520);
    card->Padding(Thickness{18, 16, 18, 16});
    auto grid = make<Grid>();
    AddRow(*grid, GridLength::Auto());
    AddRow(*grid, GridLength::Auto());
    // The star row gives the results what the header and field leave of the card's height, at most
    // 520. In an Auto row the scroll viewer would grow with its content instead of scrolling.
    AddRow(*grid, GridLength::Star(1));
    card->Child(grid);

    auto headerGrid = make<Grid>();
    // The title takes the star column, so a long one is trimmed before it reaches the close
    // button.
    for (GridLength w : {GridLength::Star(1), GridLength::Auto()}) {
        auto column = make<ColumnDefinition>();
        column->Width(w);
        headerGrid->ColumnDefinitions().Append(column);
    }
    auto title = make<TextBlock>();
    title->Text(u"在「" + veltra::BoundedLine(conv.title) + u"」中搜索");
    title->FontSize(14.5);
    title->FontWeight(FontWeights::SemiBold);
    title->Foreground(primary);
    title->VerticalAlignment(VerticalAlignment::Center);
    title->TextTrimming(TextTrimming::CharacterEllipsis);
    headerGrid->Children().Append(title);
    auto close = make<Button>();
    close->Width(28);
    close->Height(28);
    close->Background(Clear());
    close->BorderThickness(Thickness{0});
    close->CornerRadius(CornerRadius{6});
    close->Padding(Thickness{0});
    close->Content(std::shared_ptr<UIElement>(veltra::MakeGlyph(u'\uE8BB', 13, faint)));
    close->Click(plat::weak_handler(
        weak_from_this(), [](MainWindow& self, const Sender&, const RoutedEventArgs&) { self.HideOverlay(); }));
    Grid::SetColumn(close, 1);
    headerGrid->Children().Append(close);
    auto header = make<Border>();
    header->BorderThickness(Thickness{0, 0, 0, 1});
    header->BorderBrush(divider);
    header->Padding(Thickness{0, 0, 0, 12});
    header->Margin(Thickness{0, 0, 0, 12});
    header->Child(headerGrid);
    grid->Children().Append(header);

    auto field = veltra::MakeSearchField(u"输入关键词搜索消息内容", 40);
    Grid::SetRow(field, 1);
    grid->Children().Append(field);

    auto results = make<StackPanel>();
    results->Spacing(2);
    auto scroll = make<ScrollViewer>();
    scroll->VerticalScrollBarVisibility(ScrollBarVisibility::Auto);
    scroll->Margin(Thickness{0, 10, 0, 0});
    scroll->Content(results);
    Grid::SetRow(scroll, 2);
    grid->Children().Append(scroll);

    // The field comes back as a Border, so the text box is looked up among the children of the
    // grid inside it. If that layout differs, box stays null and the card opens without reacting
    // to typing.
    std::shared_ptr<TextBox> box;
    if (auto fieldGrid = std::dynamic_pointer_cast<Grid>(field->Child()))
        for (std::size_t i = 0; i < fieldGrid->Children().Size() && !box; ++i)
            box = std::dynamic_pointer_cast<TextBox>(fieldGrid->Children().GetAt(i));

    // The values follow the field order of ChatSearchResults; primary, faint and hover share one
    // type, so swapping them would still compile.
    const ChatSearchResults render{weak_from_this(), results, std::make_shared<const std::vector<UiMsg>>(conv.messages),
                                   primary,          faint,   veltra::BrushRes(u"FieldFillBrush"),
                                   conv.title};
    if (box) {
        // Weak for the same reason as in the rows: the box owns this handler.
        std::weak_ptr<TextBox> weakBox = box;
        box->TextChanged([render, weakBox](const auto&, const auto&) {
            if (auto b = weakBox.lock()) render(b->Text());
        });
    }
    // An empty keyword puts the typing hint in place before the card appears.
    render(u"");
    ShowOverlay(card);
}

}  // namespace winrt::VeltraIM::implementation
