/*
 * Builds avatars as small trees of UI elements, stacked in a grid so that later children cover
 * earlier ones. MakeAvatar chooses between a collage of member pictures and initials on a gradient
 * with the picture on top, then adds the presence dot last, which is where SetAvatarPresence looks
 * for it. Pictures come from the shared bitmap cache, and a rejected address falls back to the
 * initials or a plain tile. Initials and colours are computed from the name alone, so a name looks
 * the same wherever it is drawn.
 */
#include "common/Avatar.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "common/AvatarBitmapCache.h"
#include "common/Format.h"
#include "platform/core/PlatformError.h"
#include "platform/ui/Border.h"
#include "platform/ui/Brush.h"
#include "platform/ui/Grid.h"
#include "platform/ui/Image.h"
#include "platform/ui/Shapes.h"
#include "platform/ui/TextBlock.h"

namespace veltra {

using namespace plat::ui;

namespace {

constexpr Color kWhite{255, 255, 255, 255};
constexpr Color kOnline{255, 16, 185, 129};
constexpr Color kOffline{255, 160, 160, 160};
constexpr Color kCollageBack{255, 229, 231, 235};
constexpr Color kCollageInitials{255, 120, 120, 120};
constexpr Color kTilePlaceholder{255, 203, 213, 225};
constexpr Color kBadge{255, 15, 108, 189};

struct GradientPair {
    Color first, second;
};
// A name's colour depends on its pair's position, so reordering the rows recolours existing names.
// GradientOf reduces by a literal 6, which has to change together with the number of rows.
constexpr std::array<GradientPair, 6> kGradients{{
    {{255, 0x0E, 0xA5, 0xE9}, {255, 0x63, 0x66, 0xF1}},
    {{255, 0xF4, 0x3F, 0x5E}, {255, 0xEC, 0x48, 0x99}},
    {{255, 0x10, 0xB9, 0x81}, {255, 0x14, 0xB8, 0xA6}},
    {{255, 0xF5, 0x9E, 0x0B}, {255, 0xF9, 0x73, 0x16}},
    {{255, 0x8B, 0x5C, 0xF6}, {255, 0xD9, 0x46, 0xEF}},
    {{255, 0x06, 0xB6, 0xD4}, {255, 0x3B, 0x82, 0xF6}},
}};

// Columns and rows count from zero. Tiles are matched to cells by position, so the first member
// picture goes into the first cell listed.
struct Cell {
    int column, row, columnSpan;
};
struct CollageLayout {
    int columns, rows;
    std::array<Cell, 9> cells;
};
// Indexed by the number of tiles shown, 1 to 9.
constexpr std::array<CollageLayout, 10> kCollageLayouts{{
    {0, 0, {}},
    {1, 1, {{{0, 0, 1}}}},
    {1, 2, {{{0, 0, 1}, {0, 1, 1}}}},
    {2, 2, {{{0, 0, 2}, {0, 1, 1}, {1, 1, 1}}}},
    {2, 2, {{{0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}}}},
    {3, 3, {{{1, 0, 1}, {0, 1, 1}, {1, 1, 1}, {2, 1, 1}, {1, 2, 1}}}},
    {3, 3, {{{0, 0, 1}, {1, 0, 1}, {2, 0, 1}, {0, 1, 1}, {1, 1, 1}, {2, 1, 1}}}},
    {3, 3, {{{1, 0, 1}, {0, 1, 1}, {1, 1, 1}, {2, 1, 1}, {0, 2, 1}, {1, 2, 1}, {2, 2, 1}}}},
    {3, 3, {{{0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}, {2, 1, 1}, {0, 2, 1}, {1, 2, 1}, {2, 2, 1}}}},
    {3, 3, {{{0, 0, 1}, {1, 0, 1}, {2, 0, 1}, {0, 1, 1}, {1, 1, 1}, {2, 1, 1}, {0, 2, 1}, {1, 2, 1}, {2, 2, 1}}}},
}};
// Also the last index of kCollageLayouts and the size of its cells array; raising it alone would
// read past both.
constexpr std::size_t kMaxCollageTiles = 9;

// The C library's wide space test follows the locale, which Qt changes at
// start; this fixed set keeps word splitting the same everywhere.
bool IsWideSpace(char16_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::shared_ptr<SolidColorBrush> Solid(Color c)
{
    return make<SolidColorBrush>(c);
}

std::shared_ptr<Border> SquareBorder(double size, double radius)
{
    auto border = make<Border>();
    border->Width(size);
    border->Height(size);
    border->CornerRadius(CornerRadius{radius});
    return border;
}

std::shared_ptr<TextBlock> CentredText(std::u16string text, Color color, double fontSize)
{
    auto block = make<TextBlock>();
    block->Text(std::move(text));
    block->Foreground(Solid(color));
    block->FontSize(fontSize);
    block->HorizontalAlignment(HorizontalAlignment::Center);
    block->VerticalAlignment(VerticalAlignment::Center);
    return block;
}

// The cached bitmap, or none when the platform rejects the URL: one bad
// address must not take a whole list render down with it.
std::shared_ptr<BitmapImage> TryAvatarBitmap(const std::u16string& url, std::int32_t width)
{
    // The cache throws before it stores anything, so a rejected address is tried again on the next
    // render. Only PlatformError is caught; other exceptions still reach the caller.
    try {
        return GetAvatarBitmap(url, width);
    } catch (const plat::PlatformError&) {
        return nullptr;
    }
}

std::shared_ptr<Image> FillingImage(std::shared_ptr<BitmapImage> bitmap)
{
    auto image = make<Image>();
    // Fills the box without distorting the picture and lets the excess overflow, so callers put
    // the image inside a border that gives it its shape.
    image->Stretch(Stretch::UniformToFill);
    image->Source(std::move(bitmap));
    return image;
}

std::shared_ptr<Ellipse> PresenceDot(double size, bool online)
{
    // The dot has two fixed sizes instead of scaling: an avatar of 40 or more gets 12, a smaller
    // one 10.
    const double diameter = size >= 40 ? 12 : 10;
    auto dot = make<Ellipse>();
    dot->Width(diameter);
    dot->Height(diameter);
    dot->Fill(Solid(online ? kOnline : kOffline));
    dot->Stroke(Solid(kWhite));
    dot->StrokeThickness(2);
    dot->HorizontalAlignment(HorizontalAlignment::Right);
    dot->VerticalAlignment(VerticalAlignment::Bottom);
    dot->Margin(Thickness{0, 0, -1, -1});  // overhangs the corner by one pixel
    return dot;
}

// What initials and colours are made of: a kept name is never longer, and
// a text that was not kept must not walk megabytes for two letters.
std::u16string_view NameStart(std::u16string_view name)
{
    return name.substr(0, std::min(name.size(), kNameUnits));
}

}  // namespace

double AvatarCornerRadius(double size)
{
    // For example, 40 gives 11.2 and so 11, and 48 gives 13.44 and so 13.
    return std::round(size * 0.28);
}

std::u16string GetInitials(std::u16string_view name)
{
    name = NameStart(name);
    std::u16string initials;
    // True once the current word has given its initial; only a space resets it. "ada  lovelace
    // king" gives A, skips to the spaces, gives L and stops, so the result is "AL" and the double
    // space adds nothing.
    bool inWord = false;
    for (char16_t c : name) {
        if (IsWideSpace(c)) {
            inWord = false;
            continue;
        }
        // Never an initial: invisible, it would reorder the one after it.
        if (IsDirectionControl(c) || IsDirectionMark(c)) continue;
        // Tested after the direction characters are skipped, so a mark at the start of a word does
        // not use up that word's initial.
        if (inWord) continue;
        inWord = true;
        // Only a to z are shifted to upper case, without asking the locale; other letters,
        // accented or Chinese, are kept as they are.
        initials.push_back(c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c);
        if (initials.size() == 2) break;
    }
    // Reached with nothing collected when the name is empty or holds only spaces and direction
    // characters.
    return initials.empty() ? std::u16string(u"?") : initials;
}

namespace {

// The colour pair of a name: by the sum of its UTF-16 units, summed as the
// platform's signed 32-bit integer would (wrapping), without overflow.
const GradientPair& GradientOf(std::u16string_view name)
{
    std::uint32_t sum = 0;
    for (char16_t c : NameStart(name)) sum += c;
    const auto s = static_cast<std::int32_t>(sum);
    // The remainder of a negative number is negative in C++, so 6 is added before reducing again:
    // -1 gives -1, then 5, then index 5. "Ab" sums to 65 + 98 = 163, which gives index 1, the
    // second pair.
    return kGradients[static_cast<std::size_t>(((s % 6) + 6) % 6)];
}

// The brush every avatar of a colour pair paints with: the pairs never
// change, and each message row of a chat has an avatar.
const std::shared_ptr<LinearGradientBrush>& SharedAvatarGradient(std::u16string_view name)
{
    // Filled on first use and kept until the process ends. Changing a brush returned from here
    // would recolour every avatar that shares it, so code that wants its own should call
    // MakeAvatarGradient, which makes a new one each time.
    static std::array<std::shared_ptr<LinearGradientBrush>, kGradients.size()> brushes;
    const GradientPair& pair = GradientOf(name);
    // The index is the pair's distance from the start of the table, which works only because
    // GradientOf returns a reference into kGradients and not a copy.
    auto& brush = brushes[static_cast<std::size_t>(&pair - kGradients.data())];
    if (!brush) brush = MakeAvatarGradient(name);
    return brush;
}

}  // namespace

std::shared_ptr<LinearGradientBrush> MakeAvatarGradient(std::u16string_view name)
{
    const GradientPair& pair = GradientOf(name);
    auto brush = make<LinearGradientBrush>();
    brush->StartPoint(Point{0, 0});
    brush->EndPoint(Point{1, 1});
    brush->GradientStops().Append(make<GradientStop>(pair.first, 0.0));
    brush->GradientStops().Append(make<GradientStop>(pair.second, 1.0));
    return brush;
}

std::shared_ptr<Grid> MakeImageTile(const std::u16string& url, double size, double cornerRadius)
{
    auto tile = make<Grid>();
    auto border = make<Border>();
    std::shared_ptr<BitmapImage> bitmap;
    // The size sets only the decode width, not the tile's own dimensions, which are left to the
    // parent. A third of a 48 avatar is 16, which asks for 32; the cache then raises that to its
    // own minimum of 96.
    if (!url.empty()) bitmap = TryAvatarBitmap(url, static_cast<std::int32_t>(std::max(size * 2, 24.0)));
    if (bitmap) border->Child(FillingImage(std::move(bitmap)));
    else border->Background(Solid(kTilePlaceholder));
    // The collage passes 0 here and rounds all its tiles together with one outer border.
    if (cornerRadius > 0) border->CornerRadius(CornerRadius{cornerRadius});
    tile->Children().Append(border);
    return tile;
}

std::shared_ptr<Grid> MakeGroupCollage(std::u16string_view name, const std::vector<std::u16string>& memberUrls,
                                       double size)
{
    const double radius = AvatarCornerRadius(size);
    auto result = make<Grid>();
    result->Width(size);
    result->Height(size);

    auto background = SquareBorder(size, radius);
    background->Background(Solid(kCollageBack));
    result->Children().Append(background);

    // Member pictures after the ninth are ignored.
    const std::size_t n = std::min(memberUrls.size(), kMaxCollageTiles);
    // Serves direct callers only: MakeAvatar comes here with at least one member picture and draws
    // its gradient initials otherwise.
    if (n == 0) {
        result->Children().Append(CentredText(GetInitials(name), kCollageInitials, size * 0.36));
        return result;
    }

    // With three pictures the grid is 2 by 2: the first tile spans both columns of the top row and
    // the other two share the row below.
    const CollageLayout& layout = kCollageLayouts[n];
    auto inner = make<Grid>();
    inner->Width(size);
    inner->Height(size);
    for (int i = 0; i < layout.columns; ++i) inner->ColumnDefinitions().Append(make<ColumnDefinition>());
    for (int i = 0; i < layout.rows; ++i) inner->RowDefinitions().Append(make<RowDefinition>());
    for (std::size_t k = 0; k < n; ++k) {
        const Cell& cell = layout.cells[k];
        auto tile = MakeImageTile(memberUrls[k], size / layout.columns, 0);
        // Half a unit on each side leaves a gap of one between neighbouring tiles, where the
        // collage background shows through as a dividing line.
        tile->Margin(Thickness{0.5});
        Grid::SetColumn(tile, cell.column);
        Grid::SetRow(tile, cell.row);
        if (cell.columnSpan > 1) Grid::SetColumnSpan(tile, cell.columnSpan);
        inner->Children().Append(tile);
    }

    // The rounded border clips the tiles to the avatar's shape.
    auto clip = SquareBorder(size, radius);
    clip->Child(inner);
    result->Children().Append(clip);
    return result;
}

std::shared_ptr<Grid> MakeAvatar(std::u16string_view name, const std::u16string& url, double size, bool online,
                                 bool showPresence, const std::vector<std::u16string>& memberUrls)
{
    std::shared_ptr<Grid> result;
    // Both branches produce a grid of exactly size by size, so the dot added below lands in the
    // same corner either way.
    if (!memberUrls.empty()) {
        result = MakeGroupCollage(name, memberUrls, size);
    } else {
        const double radius = AvatarCornerRadius(size);
        result = make<Grid>();
        result->Width(size);
        result->Height(size);

        auto initials = SquareBorder(size, radius);
        initials->Background(SharedAvatarGradient(name));
        initials->Child(CentredText(GetInitials(name), kWhite, size * 0.38));
        result->Children().Append(initials);

        // The picture covers the initials once it has loaded; they show until then.
        std::shared_ptr<BitmapImage> bitmap;
        // Asks for twice the shown width, so a 40 avatar requests 80. A null result simply leaves
        // the initials visible.
        if (!url.empty()) bitmap = TryAvatarBitmap(url, static_cast<std::int32_t>(size * 2));
        if (bitmap) {
            auto image = FillingImage(std::move(bitmap));
            image->Width(size);
            image->Height(size);
            auto picture = SquareBorder(size, radius);
            picture->Child(image);
            result->Children().Append(picture);
        }
    }
    // Has to stay the last child added: it must lie above the picture, and SetAvatarPresence
    // checks only the last child.
    if (showPresence) result->Children().Append(PresenceDot(size, online));
    return result;
}

bool SetAvatarPresence(Grid& avatar, bool online)
{
    // The dot is the last child, and the avatar's only ellipse.
    const std::size_t n = avatar.Children().Size();
    // Testing n first keeps n - 1 from wrapping round on an empty grid. An avatar made without a
    // dot ends in a Border, so the cast gives null and the caller gets false.
    auto dot = n > 0 ? std::dynamic_pointer_cast<Ellipse>(avatar.Children().GetAt(n - 1)) : nullptr;
    if (!dot) return false;
    // Gives the dot a new brush and leaves its size, outline and place alone, so a presence change
    // needs no rebuilt avatar.
    dot->Fill(Solid(online ? kOnline : kOffline));
    return true;
}

std::shared_ptr<Border> MakeOfficialBadge(double fontSize)
{
    auto text = make<TextBlock>();
    text->Text(u"官方");
    text->FontSize(fontSize);
    text->FontWeight(FontWeights::Medium);
    text->Foreground(Solid(kWhite));

    auto badge = make<Border>();
    badge->Background(Solid(kBadge));
    badge->CornerRadius(CornerRadius{4});
    badge->Padding(Thickness{5, 1, 5, 1});
    // Space on the left only, since the badge is meant to follow other content in a row; the font
    // size comes from the caller while padding and corners stay fixed.
    badge->Margin(Thickness{6, 0, 0, 0});
    badge->VerticalAlignment(VerticalAlignment::Center);
    badge->Child(text);
    return badge;
}

}  // namespace veltra
