// The avatar element, the group collage, the official badge and the shared
// bitmap cache: sizes and colours of the tree, the layout table, the cache's
// width rules and its 600-second purge on an injected clock.
#include <gtest/gtest.h>

#include <chrono>

#include "common/Avatar.h"
#include "common/AvatarBitmapCache.h"
#include "common/Format.h"
#include "platform/async/TestLoop.h"
#include "platform/core/Clock.h"
#include "platform/core/PlatformError.h"
#include "platform/core/Text.h"
#include "platform/ui/Border.h"
#include "platform/ui/Grid.h"
#include "platform/ui/Image.h"
#include "platform/ui/Render.h"
#include "platform/ui/Shapes.h"
#include "platform/ui/TextBlock.h"
#include "tests/common_ui/UiFixture.h"

using namespace plat::ui;
using namespace veltra;
using veltra::test::FileUrl;
using veltra::test::Near;

namespace {

// Comparing a whole placement at once keeps the layout table to one expectation per tile.
struct CellAt {
    int column, row, span;
    friend bool operator==(const CellAt&, const CellAt&) = default;
};

// The bitmap cache is one instance for the whole process, so it is emptied on both sides of a
// test; otherwise entry counts would depend on which tests ran before.
class AvatarTest : public testing::Test {
protected:
    void SetUp() override
    {
        EnsureGuiApplication();
        ClearAvatarBitmapCache();
    }
    void TearDown() override
    {
        ClearAvatarBitmapCache();
        // Runs even when an assertion ended the test early, so a virtual clock never leaks into
        // the next one.
        if (plat::VirtualTime::Active()) plat::VirtualTime::Uninstall();
    }
    AvatarBitmapCache& Cache() { return AvatarBitmapCache::Instance(); }
};

// Gives null when the child has another type, so a check on the result verifies both the layer's
// position and its kind.
template <class T>
std::shared_ptr<T> ChildAs(const Panel& panel, std::size_t i)
{
    return std::dynamic_pointer_cast<T>(panel.Children().GetAt(i));
}

// A missing or non-solid brush gives a default Color, so a wrong brush shows up as a failed
// comparison and not as a null access.
Color SolidOf(const std::shared_ptr<Brush>& brush)
{
    auto solid = std::dynamic_pointer_cast<SolidColorBrush>(brush);
    return solid ? solid->Color() : Color{};
}

TEST_F(AvatarTest, SizesOfRadiusInitialsAndPresenceDot)
{
    struct Case {
        double size, radius, fontSize, dot;
    };
    // The dot grows from 10 to 12 exactly at size 40: 39.9 still has the small one. The font is
    // 0.38 of the size, so 42 gives 15.96.
    const Case cases[] = {
        {34, 10, 34 * 0.38, 10}, {40, 11, 40 * 0.38, 12}, {42, 12, 15.96, 12}, {39.9, 11, 39.9 * 0.38, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        auto avatar = MakeAvatar(u"alice", u"", c.size, true, true);
        EXPECT_DOUBLE_EQ(avatar->Width(), c.size);
        EXPECT_DOUBLE_EQ(avatar->Height(), c.size);
        ASSERT_EQ(avatar->Children().Size(), 2u);  // initials, dot: no picture layer without a URL

        auto initials = ChildAs<Border>(*avatar, 0);
        ASSERT_TRUE(initials);
        EXPECT_EQ(initials->CornerRadius(), CornerRadius{c.radius});
        EXPECT_TRUE(std::dynamic_pointer_cast<LinearGradientBrush>(initials->Background()));
        auto text = std::dynamic_pointer_cast<TextBlock>(initials->Child());
        ASSERT_TRUE(text);
        EXPECT_EQ(text->Text(), u"A");
        EXPECT_NEAR(text->FontSize(), c.fontSize, 1e-9);
        EXPECT_EQ(SolidOf(text->Foreground()), (Color{255, 255, 255, 255}));

        auto dot = ChildAs<Ellipse>(*avatar, 1);
        ASSERT_TRUE(dot);
        EXPECT_DOUBLE_EQ(dot->Width(), c.dot);
        EXPECT_DOUBLE_EQ(dot->Height(), c.dot);
        // The negative margins push the dot one unit past the right and bottom edges.
        EXPECT_EQ(dot->Margin(), (Thickness{0, 0, -1, -1}));
        EXPECT_EQ(dot->HorizontalAlignment(), HorizontalAlignment::Right);
        EXPECT_EQ(dot->VerticalAlignment(), VerticalAlignment::Bottom);
        EXPECT_EQ(SolidOf(dot->Stroke()), (Color{255, 255, 255, 255}));
        EXPECT_DOUBLE_EQ(dot->StrokeThickness(), 2);
    }
    EXPECT_EQ(SolidOf(ChildAs<Ellipse>(*MakeAvatar(u"a", u"", 40, true, true), 1)->Fill()), (Color{255, 16, 185, 129}));
    EXPECT_EQ(SolidOf(ChildAs<Ellipse>(*MakeAvatar(u"a", u"", 40, false, true), 1)->Fill()),
              (Color{255, 160, 160, 160}));
    // The last flag decides whether there is a dot at all; being online without it leaves only the
    // initials.
    EXPECT_EQ(MakeAvatar(u"a", u"", 40, true, false)->Children().Size(), 1u);
}

TEST_F(AvatarTest, PictureLiesOverTheInitialsAndAsksTheCacheForTwiceTheSize)
{
    struct Case {
        double size;
        int decodeWidth;
    };
    // Twice the size, but at least 96: 34 would give 68 and is raised, 60 gives 120, and 80.7
    // gives 161.4, which becomes 161.
    const Case cases[] = {{34, 96}, {48, 96}, {60, 120}, {80.7, 161}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const std::u16string url =
            u"https://cdn.example/a" + std::u16string(1, char16_t(u'0' + int(c.size) % 10)) + u".png";
        // 60 and 80.7 both put the digit 0 into the URL, so without clearing, the last row would
        // start with the entry of the one before.
        ClearAvatarBitmapCache();
        auto avatar = MakeAvatar(u"bob", url, c.size, false, false);
        ASSERT_EQ(avatar->Children().Size(), 2u);
        auto picture = ChildAs<Border>(*avatar, 1);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->CornerRadius(), CornerRadius{AvatarCornerRadius(c.size)});
        auto image = std::dynamic_pointer_cast<Image>(picture->Child());
        ASSERT_TRUE(image);
        EXPECT_EQ(image->Stretch(), Stretch::UniformToFill);
        EXPECT_DOUBLE_EQ(image->Width(), c.size);
        const auto* entry = Cache().Find(url);
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->decodeWidth, c.decodeWidth);
        // The element shows the very bitmap the cache holds, not a second one decoded for it.
        EXPECT_EQ(image->Source(), entry->bitmap);
    }
}

// GetAvatarBitmap lets the parse error out, while the two element builders must absorb it, since
// one bad address would otherwise take down the view being built.
TEST_F(AvatarTest, UnparseablePictureUrlShowsInitialsInsteadOfThrowing)
{
    for (const char16_t* bad : {u"not a url", u"/relative/path.png", u"https://", u"ht tp://x/y.png"}) {
        SCOPED_TRACE(plat::Utf16ToUtf8(bad));
        EXPECT_THROW(GetAvatarBitmap(bad, 96), plat::PlatformError);
        std::shared_ptr<Grid> avatar;
        ASSERT_NO_THROW(avatar = MakeAvatar(u"carol", bad, 40, true, true));
        ASSERT_EQ(avatar->Children().Size(), 2u);  // initials and dot, no picture
        // The dot moves up to index 1, where a picture layer would otherwise lie.
        EXPECT_TRUE(ChildAs<Ellipse>(*avatar, 1));

        std::shared_ptr<Grid> tile;
        ASSERT_NO_THROW(tile = MakeImageTile(bad, 20, 0));
        auto border = ChildAs<Border>(*tile, 0);
        EXPECT_FALSE(border->Child());
        EXPECT_EQ(SolidOf(border->Background()), (Color{255, 203, 213, 225}));
    }
    // A failed address leaves no entry behind, so the cache cannot hand out a bitmap for it later.
    EXPECT_EQ(Cache().Size(), 0u);
}

TEST_F(AvatarTest, Initials)
{
    struct Case {
        const char16_t* name;
        const char16_t* initials;
    };
    // The first letters of at most two words, uppercased; a single word gives one letter and a
    // blank name gives "?". The ideographic space U+3000 separates words like an ordinary one, so
    // it is neither kept nor counted as a letter.
    const Case cases[] = {
        {u"alice bob carol", u"AB"},
        {u"bo", u"B"},
        {u"Bo", u"B"},
        {u"", u"?"},
        {u"   ", u"?"},
        {u"\t\n", u"?"},
        {u"  zed  ann ", u"ZA"},
        {u"张三", u"张"},
        {u"张 三", u"张三"},
        {u"\u00e9mile z", u"\u00e9Z"},
        {u"\u3000王\u3000五", u"王五"},
        {u"9lives x", u"9X"},
        {u"\u202E\u4F1F\u5F20", u"\u4F1F"},  // a direction control is never an initial
    };
    for (const Case& c : cases) EXPECT_EQ(GetInitials(c.name), c.initials) << plat::Utf16ToUtf8(c.name);
}

TEST_F(AvatarTest, GradientPairFollowsTheSumOfTheName)
{
    // Checks what all gradients share and returns the two colours for comparison. It uses EXPECT
    // because the ASSERT macros return without a value and cannot stand in a lambda that returns
    // one.
    auto stops = [](std::u16string_view name) {
        auto brush = MakeAvatarGradient(name);
        EXPECT_EQ(brush->StartPoint(), (Point{0, 0}));
        EXPECT_EQ(brush->EndPoint(), (Point{1, 1}));
        EXPECT_EQ(brush->GradientStops().Size(), 2u);
        EXPECT_DOUBLE_EQ(brush->GradientStops().GetAt(0)->Offset(), 0);
        EXPECT_DOUBLE_EQ(brush->GradientStops().GetAt(1)->Offset(), 1);
        return std::pair{brush->GradientStops().GetAt(0)->Color(), brush->GradientStops().GetAt(1)->Color()};
    };
    // The empty name takes pair 0; "a" (97 = 6·16 + 1) pair 1; "f" (102) pair 0 again.
    EXPECT_EQ(stops(u""), (std::pair{Color{255, 0x0E, 0xA5, 0xE9}, Color{255, 0x63, 0x66, 0xF1}}));
    EXPECT_EQ(stops(u"a"), (std::pair{Color{255, 0xF4, 0x3F, 0x5E}, Color{255, 0xEC, 0x48, 0x99}}));
    EXPECT_EQ(stops(u"f"), stops(u""));
    // 101 = 6·16 + 5, so this is pair 5, the last one.
    EXPECT_EQ(stops(u"e"), (std::pair{Color{255, 0x06, 0xB6, 0xD4}, Color{255, 0x3B, 0x82, 0xF6}}));
    // Equal sums, equal colours, whatever the letters.
    EXPECT_EQ(stops(u"ab"), stops(u"ba"));
    // 97 + 100 and 98 + 99 are both 197, which leaves 5 when divided by 6.
    EXPECT_EQ(stops(u"ad"), stops(u"bc"));
    // A very long name still lands in 0..5.
    EXPECT_NO_FATAL_FAILURE(stops(std::u16string(70000, u'\uFFFF')));
}

// Initials and colours read a name only as far as a record keeps one: a
// longer text gets those of its start, without walking the rest.
TEST_F(AvatarTest, ALongNameHasTheInitialsAndColoursOfItsStart)
{
    const auto colours = [](std::u16string_view name) {
        auto brush = MakeAvatarGradient(name);
        return std::pair{brush->GradientStops().GetAt(0)->Color(), brush->GradientStops().GetAt(1)->Color()};
    };
    const std::u16string start(veltra::kNameUnits, u'a');  // pair 4
    // The tail would move the pair: 32 + 98 = 130 leaves 4, and 100,000 times 99 is a multiple of
    // 6, so pair 4 becomes (4 + 4) mod 6 = 2. Equal colours therefore prove that the tail was not
    // summed.
    const std::u16string text = start + u" b" + std::u16string(100'000, u'c');  // pair 2 when summed whole
    // The word starting with b lies past the limit; read whole, the name would give "AB".
    EXPECT_EQ(GetInitials(text), u"A");
    EXPECT_EQ(colours(text), colours(start));
}

TEST_F(AvatarTest, CollageLayouts)
{
    struct Case {
        int urls, columns, rows;
        std::vector<CellAt> cells;
    };
    // Cells are column, row and column span in the order of the URLs. With three, the first
    // picture spans both columns; with five and seven, a lone tile sits in the middle column.
    // Twelve URLs give the same layout as nine.
    const Case cases[] = {
        {1, 1, 1, {{0, 0, 1}}},
        {2, 1, 2, {{0, 0, 1}, {0, 1, 1}}},
        {3, 2, 2, {{0, 0, 2}, {0, 1, 1}, {1, 1, 1}}},
        {4, 2, 2, {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}}},
        {5, 3, 3, {{1, 0, 1}, {0, 1, 1}, {1, 1, 1}, {2, 1, 1}, {1, 2, 1}}},
        {6, 3, 3, {{0, 0, 1}, {1, 0, 1}, {2, 0, 1}, {0, 1, 1}, {1, 1, 1}, {2, 1, 1}}},
        {7, 3, 3, {{1, 0, 1}, {0, 1, 1}, {1, 1, 1}, {2, 1, 1}, {0, 2, 1}, {1, 2, 1}, {2, 2, 1}}},
        {8, 3, 3, {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}, {2, 1, 1}, {0, 2, 1}, {1, 2, 1}, {2, 2, 1}}},
        {9, 3, 3, {{0, 0, 1}, {1, 0, 1}, {2, 0, 1}, {0, 1, 1}, {1, 1, 1}, {2, 1, 1}, {0, 2, 1}, {1, 2, 1}, {2, 2, 1}}},
        {12, 3, 3, {{0, 0, 1}, {1, 0, 1}, {2, 0, 1}, {0, 1, 1}, {1, 1, 1}, {2, 1, 1}, {0, 2, 1}, {1, 2, 1}, {2, 2, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.urls);
        std::vector<std::u16string> urls;
        for (int i = 0; i < c.urls; ++i)
            urls.push_back(u"https://cdn.example/m" + plat::Utf8ToUtf16(std::to_string(i)) + u".png");
        ClearAvatarBitmapCache();

        // MakeAvatar hands a member list to the collage and ignores its own URL.
        auto collage = MakeAvatar(u"team", u"https://cdn.example/own.png", 42, false, false, urls);
        // Finding no entry proves that the group's own picture was never asked for.
        EXPECT_FALSE(Cache().Find(u"https://cdn.example/own.png"));
        EXPECT_DOUBLE_EQ(collage->Width(), 42);
        ASSERT_EQ(collage->Children().Size(), 2u);
        auto background = ChildAs<Border>(*collage, 0);
        EXPECT_EQ(SolidOf(background->Background()), (Color{255, 229, 231, 235}));
        EXPECT_EQ(background->CornerRadius(), CornerRadius{12});
        auto clip = ChildAs<Border>(*collage, 1);
        EXPECT_EQ(clip->CornerRadius(), CornerRadius{12});
        auto inner = std::dynamic_pointer_cast<Grid>(clip->Child());
        ASSERT_TRUE(inner);
        EXPECT_EQ(inner->ColumnDefinitions().Size(), std::size_t(c.columns));
        EXPECT_EQ(inner->RowDefinitions().Size(), std::size_t(c.rows));
        for (auto& column : inner->ColumnDefinitions()) EXPECT_EQ(column->Width(), GridLength::Star(1));
        for (auto& row : inner->RowDefinitions()) EXPECT_EQ(row->Height(), GridLength::Star(1));

        // The count has to match before the loop, which reads one tile for each expected cell.
        ASSERT_EQ(inner->Children().Size(), c.cells.size());
        for (std::size_t k = 0; k < c.cells.size(); ++k) {
            auto tile = inner->Children().GetAt(k);
            EXPECT_EQ((CellAt{Grid::GetColumn(tile), Grid::GetRow(tile), Grid::GetColumnSpan(tile)}), c.cells[k])
                << "tile " << k;
            // Half a unit on each side leaves a gap of one unit between neighbouring tiles, where
            // the background shows.
            EXPECT_EQ(std::static_pointer_cast<FrameworkElement>(tile)->Margin(), Thickness{0.5});
        }
        // Only the first nine are fetched.
        EXPECT_EQ(Cache().Size(), c.cells.size());
    }
}

TEST_F(AvatarTest, CollageWithoutMembersShowsGreyInitials)
{
    auto collage = MakeGroupCollage(u"dev ops", {}, 50);
    ASSERT_EQ(collage->Children().Size(), 2u);
    auto text = ChildAs<TextBlock>(*collage, 1);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->Text(), u"DO");
    // 18 at size 50, not the 19 that the 0.38 factor of a plain avatar would give.
    EXPECT_DOUBLE_EQ(text->FontSize(), 18);
    EXPECT_EQ(SolidOf(text->Foreground()), (Color{255, 120, 120, 120}));
}

TEST_F(AvatarTest, ImageTileSizesAndPlaceholder)
{
    auto placeholder = MakeImageTile(u"", 30, 6);
    auto border = ChildAs<Border>(*placeholder, 0);
    EXPECT_FALSE(border->Child());
    EXPECT_EQ(SolidOf(border->Background()), (Color{255, 203, 213, 225}));
    EXPECT_EQ(border->CornerRadius(), CornerRadius{6});
    // NaN means no width was set, so the tile takes its size from the cell it is placed in. The
    // size argument matters for the decode width: 70.6 doubled is 141.2 and becomes 141.
    EXPECT_TRUE(std::isnan(placeholder->Width()));

    auto square = ChildAs<Border>(*MakeImageTile(u"https://cdn.example/t.png", 70.6, 0), 0);
    EXPECT_EQ(square->CornerRadius(), CornerRadius{});
    EXPECT_FALSE(square->Background());
    EXPECT_EQ(std::dynamic_pointer_cast<Image>(square->Child())->Stretch(), Stretch::UniformToFill);
    EXPECT_EQ(Cache().Find(u"https://cdn.example/t.png")->decodeWidth, 141);
}

// One entry per URL, holding the widest bitmap asked for so far. A request no wider than it shares
// that bitmap; a wider one replaces it.
TEST_F(AvatarTest, CacheWidthRules)
{
    const std::u16string url = u"https://cdn.example/u1.png";
    auto first = GetAvatarBitmap(url, 84);
    EXPECT_EQ(first->DecodePixelWidth(), 96);  // raised to the minimum
    EXPECT_EQ(GetAvatarBitmap(url, 96), first);

    auto wide = GetAvatarBitmap(url, 200);
    // 200 exceeds the 96 held, so a new bitmap is made. Holders of the first one keep theirs, as
    // the entry is replaced and not altered.
    EXPECT_NE(wide, first);
    EXPECT_EQ(wide->DecodePixelWidth(), 200);
    EXPECT_EQ(wide->UriSource(), url);
    EXPECT_EQ(Cache().Find(url)->bitmap, wide);
    // 150 fits within 200, so no further bitmap is made.
    EXPECT_EQ(GetAvatarBitmap(url, 150), wide);
    EXPECT_EQ(Cache().Size(), 1u);

    // Exact match on the text: another spelling is another entry.
    EXPECT_NE(GetAvatarBitmap(url + u"?v=2", 84), wide);
    EXPECT_EQ(Cache().Size(), 2u);

    // Evicting the empty URL has no effect on other entries.
    EvictAvatarBitmap(u"");
    EXPECT_EQ(Cache().Size(), 2u);
    EvictAvatarBitmap(url);
    EXPECT_FALSE(Cache().Find(url));
    EXPECT_NE(GetAvatarBitmap(url, 84), wide);  // fetched anew after eviction
}

TEST_F(AvatarTest, PurgeKeepsEntriesUpTo600Seconds)
{
    using namespace std::chrono_literals;
    // The virtual clock must be in place before the first entry is made, because ages are measured
    // from the time of creation.
    plat::VirtualTime::Install();
    GetAvatarBitmap(u"https://cdn.example/old.png", 96);
    plat::VirtualTime::Advance(1s);
    GetAvatarBitmap(u"https://cdn.example/new.png", 96);
    plat::VirtualTime::Advance(599s);
    // 48 is raised to 96, which the entry already has, so this is plain reuse and neither replaces
    // the entry nor resets its age.
    GetAvatarBitmap(u"https://cdn.example/old.png", 48);  // reuse does not renew the entry

    PurgeAvatarBitmapCache();  // old is exactly 600 s old
    EXPECT_EQ(Cache().Size(), 2u);
    // One nanosecond past 600 s removes the old entry, while the one made a second later is only
    // just past 599 s.
    plat::VirtualTime::Advance(1ns);
    PurgeAvatarBitmapCache();
    EXPECT_FALSE(Cache().Find(u"https://cdn.example/old.png"));
    EXPECT_TRUE(Cache().Find(u"https://cdn.example/new.png"));
    // Now the second entry is one nanosecond over the limit as well.
    plat::VirtualTime::Advance(1s);
    PurgeAvatarBitmapCache();
    EXPECT_EQ(Cache().Size(), 0u);

    GetAvatarBitmap(u"https://cdn.example/a.png", 96);
    GetAvatarBitmap(u"https://cdn.example/b.png", 96);
    ClearAvatarBitmapCache();
    EXPECT_EQ(Cache().Size(), 0u);
}

// A long session's stream of new pictures keeps no more than the bound:
// the oldest made goes first, the one just made always stays.
TEST_F(AvatarTest, TheCacheKeepsTheNewestEntriesOnly)
{
    using namespace std::chrono_literals;
    plat::VirtualTime::Install();
    const auto url = [](std::size_t n) { return u"https://cdn.example/p" + plat::Int64ToText(std::int64_t(n)) + u".png"; };
    const std::size_t bound = AvatarBitmapCache::kMaxEntries;
    // Forty entries more than the bound push out numbers 0 to 39, so 40 is the oldest one left.
    // Advancing the clock after each gives them distinct ages, which makes the order of removal
    // definite.
    for (std::size_t n = 0; n < bound + 40; ++n) {
        GetAvatarBitmap(url(n), 96);
        plat::VirtualTime::Advance(1ms);
    }
    EXPECT_EQ(Cache().Size(), bound);
    EXPECT_FALSE(Cache().Find(url(39)));
    EXPECT_TRUE(Cache().Find(url(40)));
    // Made in one instant with the rest, the newest still stays.
    GetAvatarBitmap(url(1000), 96);
    // Both are made at the same instant, so adding this one must remove something older and not
    // its equal.
    GetAvatarBitmap(url(1001), 96);
    EXPECT_TRUE(Cache().Find(url(1000)));
    EXPECT_TRUE(Cache().Find(url(1001)));
    EXPECT_EQ(Cache().Size(), bound);
}

TEST_F(AvatarTest, OfficialBadge)
{
    auto badge = MakeOfficialBadge(10.5);
    EXPECT_EQ(SolidOf(badge->Background()), (Color{255, 15, 108, 189}));
    EXPECT_EQ(badge->CornerRadius(), CornerRadius{4});
    EXPECT_EQ(badge->Padding(), (Thickness{5, 1, 5, 1}));
    // Only the left side has a margin, which keeps the badge apart from whatever precedes it.
    EXPECT_EQ(badge->Margin(), (Thickness{6, 0, 0, 0}));
    EXPECT_EQ(badge->VerticalAlignment(), VerticalAlignment::Center);
    auto text = std::dynamic_pointer_cast<TextBlock>(badge->Child());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->Text(), u"官方");
    EXPECT_DOUBLE_EQ(text->FontSize(), 10.5);
    EXPECT_EQ(text->FontWeight(), FontWeights::Medium);
    EXPECT_EQ(SolidOf(text->Foreground()), (Color{255, 255, 255, 255}));
}

// Pixels: the picture covers the initials once loaded, the collage leaves
// its empty cells in the background colour, rounded corners clip.
TEST_F(AvatarTest, RenderedPictureAndCollage)
{
    veltra::test::TempDir dir;
    const Color red{255, 220, 30, 30}, blue{255, 30, 30, 220};
    const std::string redPng = dir.Path() + "/red.png", bluePng = dir.Path() + "/blue.png";
    veltra::test::WritePng(redPng, red);
    veltra::test::WritePng(bluePng, blue);

    // Pictures decode on the pool: each is drawn once its decode has answered.
    const auto decoded = [] {
        // Gives up after five seconds and returns false, so a stuck decode fails the expectation
        // and does not hang the run. Rendering before this would catch the initials where the
        // picture belongs.
        return plat::test::PumpUntil([] { return BitmapImage::PendingDecodes() == 0; }, std::chrono::seconds(5));
    };
    auto picture = MakeAvatar(u"dora", FileUrl(redPng), 40, true, true);
    EXPECT_TRUE(decoded());
    RenderedImage shot = RenderToImage(*picture, {40, 40});
    EXPECT_TRUE(Near(shot.Pixel(20, 20), red));
    EXPECT_EQ(shot.Pixel(0, 0).A, 0);  // rounded corner
    // The dot is 12 wide and shifted by one, so it covers 29 to 41 with its centre at 35; this
    // pixel lies inside the white stroke, in the fill.
    EXPECT_TRUE(Near(shot.Pixel(34, 34), {255, 16, 185, 129}));  // the online dot

    auto missing = MakeAvatar(u"dora", FileUrl(dir.Path() + "/none.png"), 40, false, false);
    // Taken left of the centred letter, so it shows the gradient and not the text.
    const Color under = RenderToImage(*missing, {40, 40}).Pixel(8, 20);
    EXPECT_EQ(under.A, 255);
    EXPECT_FALSE(Near(under, red));  // the gradient shows where the picture failed

    std::vector<std::u16string> six(6, FileUrl(bluePng));
    auto sixCollage = MakeGroupCollage(u"g", six, 60);
    EXPECT_TRUE(decoded());
    RenderedImage collage = RenderToImage(*sixCollage, {60, 60});
    // Six tiles fill two rows of 20 units; these two points are tile centres in the first and
    // second row.
    EXPECT_TRUE(Near(collage.Pixel(10, 10), blue));
    EXPECT_TRUE(Near(collage.Pixel(30, 30), blue));
    EXPECT_TRUE(Near(collage.Pixel(30, 50), {255, 229, 231, 235}));  // bottom third empty

    std::vector<std::u16string> three{FileUrl(redPng), FileUrl(bluePng), FileUrl(bluePng)};
    auto threeCollage = MakeGroupCollage(u"g", three, 60);
    EXPECT_TRUE(decoded());
    RenderedImage top = RenderToImage(*threeCollage, {60, 60});
    // x = 45 is in the right half, so red here proves that the first tile spans both columns and
    // not just the left one.
    EXPECT_TRUE(Near(top.Pixel(45, 12), red));  // the first picture spans the top half
    EXPECT_TRUE(Near(top.Pixel(45, 45), blue));
}

}  // namespace
