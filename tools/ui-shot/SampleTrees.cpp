/*
 * Builds sample element trees for rendering: conversation rows, a long scrolling list, and panels
 * that exercise grid tracks, text and icons. SampleRow derives a row's data from its index alone,
 * so a tree comes out the same on each run; ConversationRow turns that data into elements and
 * MakeConversationList stacks such rows in a scroller. PreviewOf goes the other way and finds a
 * row's preview text by child position, so it depends on the order in which ConversationRow
 * appends. Demos() is the entry point: it pairs a name and a size with a function that builds the
 * tree when called.
 */
#include "tools/ui-shot/SampleTrees.h"

#include <array>
#include <cstdio>

#include "platform/ui/Border.h"
#include "platform/ui/FontIcon.h"
#include "platform/ui/Shapes.h"
#include "platform/ui/VariableSizedWrapGrid.h"

namespace plat::ui::samples {

namespace {

std::shared_ptr<SolidColorBrush> Solid(Color c)
{
    return make<SolidColorBrush>(c);
}

// Shared brushes, as the client's theme shares them.
struct Palette {
    // Colour components run alpha, red, green, blue; 255 is opaque.
    std::shared_ptr<SolidColorBrush> title = Solid({255, 0x1a, 0x1a, 0x1a});
    std::shared_ptr<SolidColorBrush> secondary = Solid({255, 0x80, 0x80, 0x80});
    std::shared_ptr<SolidColorBrush> white = Solid(Colors::White);
    std::shared_ptr<SolidColorBrush> badge = Solid({255, 0xf0, 0x44, 0x38});
    std::shared_ptr<SolidColorBrush> divider = Solid({255, 0xee, 0xee, 0xee});
    std::shared_ptr<SolidColorBrush> page = Solid({255, 0xf7, 0xf7, 0xf7});
};

const Palette& Brushes()
{
    // Created on first use and then shared by all the trees, so changing the colour of one of
    // these brushes would show wherever it is used.
    static const Palette palette;
    return palette;
}

std::shared_ptr<LinearGradientBrush> AvatarGradient(int seed)
{
    static constexpr std::array<std::array<Color, 2>, 4> pairs{{
        {Color{255, 0x5b, 0x8d, 0xef}, Color{255, 0x3a, 0x5b, 0xd9}},
        {Color{255, 0xf7, 0x9d, 0x65}, Color{255, 0xf0, 0x5a, 0x5a}},
        {Color{255, 0x4c, 0xd1, 0x9b}, Color{255, 0x1f, 0x9d, 0x8b}},
        {Color{255, 0xb3, 0x7f, 0xeb}, Color{255, 0x7b, 0x4f, 0xd6}},
    }};
    // The cast comes before the remainder, so a negative seed still gives a valid index: -1
    // becomes the largest std::size_t, and that modulo 4 is 3.
    const auto& pair = pairs[static_cast<std::size_t>(seed) % pairs.size()];
    auto g = make<LinearGradientBrush>();
    g->GradientStops().Append(make<GradientStop>(pair[0], 0));
    g->GradientStops().Append(make<GradientStop>(pair[1], 1));
    return g;
}

std::shared_ptr<TextBlock> Text(std::u16string text, double size, const std::shared_ptr<SolidColorBrush>& brush,
                                FontWeight weight = FontWeights::Normal)
{
    auto t = make<TextBlock>();
    t->Text(std::move(text));
    t->FontSize(size);
    t->FontWeight(weight);
    t->Foreground(brush);
    return t;
}

std::shared_ptr<Border> Avatar(const std::u16string& title, int seed, double size)
{
    // Takes the first character, not the first code unit. A leading value from 0xd800 to 0xdbff is
    // the first half of a surrogate pair, so a title starting with an emoji gives two units, while
    // 张伟 gives one. The size is checked before title[0] is read, and an empty title yields an
    // empty text.
    auto initials = Text(title.substr(0, title.size() >= 2 && title[0] >= 0xd800 && title[0] < 0xdc00 ? 2 : 1),
                         size * 0.38, Brushes().white, FontWeights::Medium);
    initials->HorizontalAlignment(HorizontalAlignment::Center);
    initials->VerticalAlignment(VerticalAlignment::Center);
    auto circle = make<Border>();
    circle->Width(size);
    circle->Height(size);
    // Half the side turns the square into a circle: 24 for the 48-pixel avatar of a row, whose
    // letter is then 48 * 0.38 = 18.24 high.
    circle->CornerRadius(CornerRadius{size / 2});
    circle->Background(AvatarGradient(seed));
    circle->VerticalAlignment(VerticalAlignment::Center);
    circle->Child(initials);
    return circle;
}

std::shared_ptr<Border> Badge(int count)
{
    // 99 is still written out; 100 and above become "99+", which bounds the width of the badge.
    const std::string digits = count > 99 ? "99+" : std::to_string(count);
    // Widening byte by byte is correct here because the text holds only ASCII digits and a plus
    // sign.
    auto number = Text(std::u16string(digits.begin(), digits.end()), 11, Brushes().white, FontWeights::SemiBold);
    number->HorizontalAlignment(HorizontalAlignment::Center);
    number->VerticalAlignment(VerticalAlignment::Center);
    auto badge = make<Border>();
    badge->Background(Brushes().badge);
    badge->CornerRadius(CornerRadius{9});
    // A minimum, not a fixed width: with a height of 18 and a radius of 9, a single digit sits in
    // a circle, while "99+" stretches the badge into a pill.
    badge->MinWidth(18);
    badge->Height(18);
    badge->Padding(Thickness{5, 0, 5, 0});
    badge->HorizontalAlignment(HorizontalAlignment::Right);
    badge->Child(number);
    return badge;
}

// Row, column and spans are attached to the element itself, so this may be called before or after
// it is appended to a grid.
void Place(const std::shared_ptr<UIElement>& e, int row, int column, int rowSpan = 1, int columnSpan = 1)
{
    Grid::SetRow(e, row);
    Grid::SetColumn(e, column);
    Grid::SetRowSpan(e, rowSpan);
    Grid::SetColumnSpan(e, columnSpan);
}

}  // namespace

// The lists have different lengths on purpose of variety: titles and previews repeat after 8 rows
// and times after 6, so the three together repeat only after 24.
RowData SampleRow(int index)
{
    static const std::array<const char16_t*, 8> titles{
        u"产品设计讨论组", u"张伟", u"Alice Chen", u"周末骑行 🚴", u"李娜", u"项目发布通知", u"王芳", u"Weekly sync"};
    static const std::array<const char16_t*, 8> previews{u"好的，明天上午十点在三楼会议室见，记得带上原型稿 😀",
                                                         u"[图片]",
                                                         u"Sounds good — I'll send the draft tonight.",
                                                         u"周六早上七点，老地方集合，路线已经发到群里了",
                                                         u"收到，谢谢！",
                                                         u"版本 1.3.4 已发布，请大家更新后反馈问题",
                                                         u"晚上一起吃饭吗？🍜",
                                                         u"Agenda: roadmap review, hiring, Q&A"};
    static const std::array<const char16_t*, 6> times{u"09:41", u"昨天", u"星期二", u"12:05", u"2024/05/12", u"18:30"};
    RowData d;
    d.Title = titles[static_cast<std::size_t>(index) % titles.size()];
    // Stepping by 3 through 8 entries still reaches all of them, but in another order than the
    // titles: rows 0, 1, 2 and 3 take previews 1, 4, 7 and 2.
    d.Preview = previews[static_cast<std::size_t>(index * 3 + 1) % previews.size()];
    d.Time = times[static_cast<std::size_t>(index) % times.size()];
    // Every third row is read and gets no badge. The others run through 7, 14, 28, 35 and so on,
    // and are never 0, since only a multiple of 120 would give that and it is a multiple of 3 too.
    // Row 16 is the first past 99, with 112.
    d.Unread = index % 3 == 0 ? 0 : (index * 7) % 120;
    return d;
}

// A fixed-height row of three children in this order: avatar, text lines, time with badge.
// PreviewOf relies on the lines being the second child and on the preview being the second line.
std::shared_ptr<Grid> ConversationRow(const RowData& data)
{
    auto row = make<Grid>();
    row->Height(72);
    row->Padding(Thickness{16, 0, 16, 0});
    row->ColumnSpacing(12);
    row->ColumnDefinitions().Append(make<ColumnDefinition>());
    row->ColumnDefinitions().Append(make<ColumnDefinition>());
    row->ColumnDefinitions().Append(make<ColumnDefinition>());
    // The outer columns fit their content and the middle one, left at its default, takes the rest.
    // That bounded width is what lets title and preview end in an ellipsis.
    row->ColumnDefinitions().GetAt(0)->Width(GridLength::Auto());
    row->ColumnDefinitions().GetAt(2)->Width(GridLength::Auto());

    // Depends on the title alone, so a conversation keeps its colours wherever it appears. "Alice
    // Chen" has 10 units and starts with 65, which gives 75 and, modulo 4, the last gradient pair.
    // An empty title gives 0.
    const int seed = static_cast<int>(data.Title.size() + (data.Title.empty() ? 0 : data.Title[0]));
    auto avatar = Avatar(data.Title, seed, 48);
    Place(avatar, 0, 0);
    row->Children().Append(avatar);

    auto lines = make<StackPanel>();
    lines->Spacing(4);
    lines->VerticalAlignment(VerticalAlignment::Center);
    auto title = Text(data.Title, 15, Brushes().title, FontWeights::SemiBold);
    title->TextTrimming(TextTrimming::CharacterEllipsis);
    auto preview = Text(data.Preview, 13, Brushes().secondary);
    preview->TextTrimming(TextTrimming::CharacterEllipsis);
    lines->Children().Append(title);
    lines->Children().Append(preview);
    Place(lines, 0, 1);
    row->Children().Append(lines);

    auto side = make<StackPanel>();
    side->Spacing(6);
    side->VerticalAlignment(VerticalAlignment::Center);
    auto time = Text(data.Time, 12, Brushes().secondary);
    time->HorizontalAlignment(HorizontalAlignment::Right);
    side->Children().Append(time);
    // With nothing unread the badge is left out altogether, and the time alone is centred in the
    // row.
    if (data.Unread > 0) side->Children().Append(Badge(data.Unread));
    Place(side, 0, 2);
    row->Children().Append(side);
    return row;
}

// Follows the child positions set by ConversationRow. Any other shape, a null row included, gives
// null instead of a wrong element, so callers must check the result.
std::shared_ptr<TextBlock> PreviewOf(const std::shared_ptr<UIElement>& row)
{
    auto grid = std::dynamic_pointer_cast<Grid>(row);
    if (!grid || grid->Children().Size() < 2) return nullptr;
    auto lines = std::dynamic_pointer_cast<StackPanel>(grid->Children().GetAt(1));
    return lines && lines->Children().Size() > 1 ? std::dynamic_pointer_cast<TextBlock>(lines->Children().GetAt(1))
                                                 : nullptr;
}

// Builds all rows up front, so the cost grows with the count: 1000 rows of 72 make a stack 72,000
// high. Zero or fewer rows give an empty list. The scroller and the stack are returned beside the
// root so that a caller can scroll or change rows without searching the tree.
ConversationList MakeConversationList(int rows)
{
    ConversationList list;
    list.Rows = make<StackPanel>();
    for (int i = 0; i < rows; ++i) list.Rows->Children().Append(ConversationRow(SampleRow(i)));
    list.Scroller = make<ScrollViewer>();
    list.Scroller->Content(list.Rows);
    list.Root = make<Grid>();
    list.Root->Background(Brushes().page);
    list.Root->Children().Append(list.Scroller);
    return list;
}

namespace {

std::shared_ptr<UIElement> GridDemo()
{
    static constexpr std::array<Color, 6> fills{Color{255, 0xd6, 0xe4, 0xff}, Color{255, 0xff, 0xe0, 0xcc},
                                                Color{255, 0xd4, 0xf5, 0xe0}, Color{255, 0xf3, 0xd9, 0xfa},
                                                Color{255, 0xff, 0xf4, 0xc2}, Color{255, 0xe0, 0xe0, 0xe0}};
    auto grid = make<Grid>();
    grid->Background(Brushes().white);
    grid->Padding(Thickness{12});
    grid->RowSpacing(8);
    grid->ColumnSpacing(8);
    // One column of each kind. At a width of 560, padding (24), three gaps (24) and the fixed 90
    // leave 422 for the other three. The Auto column takes its content's width first, and the star
    // columns share the remainder 1 to 2: if it took 62, they would get 120 and 240.
    for (GridLength l : {GridLength::Pixel(90), GridLength::Auto(), GridLength::Star(1), GridLength::Star(2)}) {
        auto c = make<ColumnDefinition>();
        c->Width(l);
        grid->ColumnDefinitions().Append(c);
    }
    // The star row takes the height that the Auto row and the fixed 40 leave over.
    for (GridLength l : {GridLength::Auto(), GridLength::Star(1), GridLength::Pixel(40)}) {
        auto r = make<RowDefinition>();
        r->Height(l);
        grid->RowDefinitions().Append(r);
    }
    struct Cell {
        int row, column, rowSpan, columnSpan;
        const char16_t* label;
    };
    // With their spans these seven cells cover 11 of the 12 slots without overlapping: the row
    // span fills column 0 of the last two rows. The slot left free, row 2 column 3, is for the dot
    // below.
    const std::array<Cell, 7> cells{{{0, 0, 1, 1, u"90px"},
                                     {0, 1, 1, 1, u"Auto 列"},
                                     {0, 2, 1, 1, u"1*"},
                                     {0, 3, 1, 1, u"2*"},
                                     {1, 0, 2, 1, u"跨两行"},
                                     {1, 1, 1, 3, u"ColumnSpan=3, Star 行"},
                                     {2, 1, 1, 2, u"40px 行"}}};
    int i = 0;
    for (const Cell& c : cells) {
        auto label = Text(c.label, 13, Brushes().title);
        label->HorizontalAlignment(HorizontalAlignment::Center);
        label->VerticalAlignment(VerticalAlignment::Center);
        auto box = make<Border>();
        // There are six fills for seven cells, so the last cell takes the first colour again.
        box->Background(Solid(fills[static_cast<std::size_t>(i++) % fills.size()]));
        box->BorderBrush(Brushes().secondary);
        box->BorderThickness(Thickness{1});
        box->CornerRadius(CornerRadius{6});
        box->Padding(Thickness{8, 4, 8, 4});
        box->Child(label);
        Place(box, c.row, c.column, c.rowSpan, c.columnSpan);
        grid->Children().Append(box);
    }
    // A circle right-aligned in the last cell, smaller than its slot.
    auto dot = make<Ellipse>();
    dot->Width(24);
    dot->Height(24);
    dot->Fill(Brushes().badge);
    dot->HorizontalAlignment(HorizontalAlignment::Right);
    dot->VerticalAlignment(VerticalAlignment::Center);
    dot->Margin(Thickness{0, 0, 8, 0});
    Place(dot, 2, 3);
    grid->Children().Append(dot);
    return grid;
}

std::shared_ptr<UIElement> TextDemo()
{
    auto panel = make<StackPanel>();
    panel->Spacing(10);
    panel->Padding(Thickness{16});
    panel->Background(Brushes().white);
    panel->Children().Append(Text(u"翎澜 消息 — Messages 😀👍🎉", 24, Brushes().title, FontWeights::SemiBold));
    panel->Children().Append(Text(u"常规 Normal 15 · 中等 Medium", 15, Brushes().title, FontWeights::Medium));
    panel->Children().Append(Text(u"细小的灰色文字 small grey text 12px", 12, Brushes().secondary));
    auto wrapped = Text(
        u"这是一段很长的中文文本，用来检查自动换行是否在合适的位置断开，"
        u"并且 mixed English words wrap at spaces too. 表情也应该是彩色的 🐱🌸。",
        14, Brushes().title);
    // Wrapping needs a bounded width, which the panel passes down; the explicit line height spaces
    // the lines evenly although Chinese, Latin and emoji fonts are mixed.
    wrapped->TextWrapping(TextWrapping::Wrap);
    wrapped->LineHeight(22);
    panel->Children().Append(wrapped);
    auto trimmed =
        Text(u"被截断的一行文字，末尾应该出现省略号而不是被硬切掉 trimmed with an ellipsis", 14, Brushes().title);
    // Wrapping is not switched on for this block, so the text stays on one line and is cut where
    // the panel's width ends.
    trimmed->TextTrimming(TextTrimming::CharacterEllipsis);
    panel->Children().Append(trimmed);
    // Size and colour are set on the block and hold for its runs, except where a run sets its own,
    // as the bold and the red one do.
    auto runs = make<TextBlock>();
    runs->FontSize(14);
    runs->Foreground(Brushes().title);
    auto bold = make<Run>();
    bold->Text(u"张伟：");
    bold->FontWeight(FontWeights::Bold);
    auto plain = make<Run>();
    plain->Text(u"Run 组合的文本，");
    auto coloured = make<Run>();
    coloured->Text(u"红色部分");
    coloured->Foreground(Brushes().badge);
    runs->Inlines().Append(bold);
    runs->Inlines().Append(plain);
    runs->Inlines().Append(coloured);
    panel->Children().Append(runs);
    auto centred = Text(u"居中对齐 Centered", 14, Brushes().title);
    centred->TextAlignment(TextAlignment::Center);
    // The border makes the full width of the slot visible, so it can be seen whether the text
    // really sits in its middle.
    auto frame = make<Border>();
    frame->BorderBrush(Brushes().divider);
    frame->BorderThickness(Thickness{1});
    frame->Child(centred);
    panel->Children().Append(frame);
    return panel;
}

std::shared_ptr<UIElement> IconsDemo()
{
    auto wrap = make<VariableSizedWrapGrid>();
    wrap->Orientation(Orientation::Horizontal);
    // Cells of one size form an even table: ten fit across the 720 given for this demo in Demos().
    wrap->ItemWidth(72);
    wrap->ItemHeight(64);
    wrap->Background(Brushes().white);
    for (char32_t cp : FontIcon::MappedGlyphs()) {
        auto icon = make<FontIcon>();
        // The cast keeps 16 bits, so this holds for code points up to 0xFFFF, which need just one
        // code unit.
        icon->Glyph(std::u16string(1, static_cast<char16_t>(cp)));
        icon->FontSize(22);
        icon->Foreground(Brushes().title);
        icon->HorizontalAlignment(HorizontalAlignment::Center);
        char hex[8];
        std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(cp));
        // Copies exactly the four digits and leaves out the terminating zero; a code point below
        // 0x1000 is padded with zeros to the same length.
        auto label = Text(std::u16string(hex, hex + 4), 10, Brushes().secondary);
        label->HorizontalAlignment(HorizontalAlignment::Center);
        auto cell = make<StackPanel>();
        cell->Spacing(4);
        cell->VerticalAlignment(VerticalAlignment::Center);
        cell->Children().Append(icon);
        cell->Children().Append(label);
        wrap->Children().Append(cell);
    }
    // An unmapped code point shows the placeholder.
    auto missing = make<FontIcon>();
    missing->Glyph(u"\uE000");
    missing->Foreground(Brushes().badge);
    wrap->Children().Append(missing);
    return wrap;
}

std::shared_ptr<UIElement> ConversationsDemo()
{
    auto panel = make<StackPanel>();
    panel->Background(Brushes().white);
    // Five rows of 72 fill the height of 360 that Demos() gives this tree. Rows 0 and 3 have no
    // badge; rows 1, 2 and 4 show 7, 14 and 28.
    for (int i = 0; i < 5; ++i) panel->Children().Append(ConversationRow(SampleRow(i)));
    return panel;
}

}  // namespace

const std::vector<Demo>& Demos()
{
    // Built once and kept for the life of the program, so the returned reference stays valid. The
    // entries hold functions, so listing the demos builds no tree. The list entry needs a lambda
    // because MakeConversationList returns a struct; its root keeps the scroller and the rows
    // alive.
    static const std::vector<Demo> demos{
        {"conversation", "five conversation rows (avatar, title, preview, time, badge)", {360, 360}, ConversationsDemo},
        {"list",
         "a 1000-row conversation list in a ScrollViewer",
         {1024, 700},
         [] { return std::static_pointer_cast<UIElement>(MakeConversationList(1000).Root); }},
        {"grid", "Grid with pixel, Auto and star tracks, spans and spacing", {560, 220}, GridDemo},
        {"text", "Chinese, emoji, weights, wrapping, trimming and runs", {420, 330}, TextDemo},
        {"icons", "every mapped icon glyph with its code point, and the placeholder", {720, 640}, IconsDemo},
    };
    return demos;
}

}  // namespace plat::ui::samples
