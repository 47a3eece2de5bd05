// Brush lookup against the client's own App.xaml, and the flat text fields.
#include <gtest/gtest.h>

#include "common/Brushes.h"
#include "common/InputFields.h"
#include "platform/core/Text.h"
#include "platform/ui/Application.h"
#include "platform/ui/Border.h"
#include "platform/ui/Controls.h"
#include "platform/ui/FontIcon.h"
#include "platform/ui/Grid.h"
#include "platform/ui/ResourceDictionary.h"
#include "tests/common_ui/UiFixture.h"

using namespace plat::ui;
using namespace veltra;

namespace {

// SetUp calls LoadAppResources before each test, while the brushes live in
// Application::Current().Resources(), which belongs to the application and not to the fixture.
// Tests here write to it: one inserts RowPadding and EmptyBrush, another recolours
// TextPrimaryBrush in place. A new test that pins a palette colour should keep that sharing in
// mind.
class BrushesTest : public testing::Test {
protected:
    void SetUp() override { veltra::test::LoadAppResources(); }
};

// Reads a brush's colour through the base pointer. A null pointer or another kind of brush gives a
// default Color{} instead of a crash, so where null matters the pointer is asserted first, as the
// fallback loop below does.
Color SolidOf(const std::shared_ptr<Brush>& brush)
{
    auto solid = std::dynamic_pointer_cast<SolidColorBrush>(brush);
    return solid ? solid->Color() : Color{};
}

// Pins the light colours by value, so changing one in App.xaml means changing its row here as
// well.
TEST_F(BrushesTest, AppResourcesHoldThePaletteWithLightValues)
{
    // Colours are written alpha first: {255, 0, 0, 0} is opaque black, while HoverBrush {10, 0, 0,
    // 0} is black at 10/255, about 4%, which tints whatever lies beneath it.
    struct Case {
        const char16_t* key;
        Color light;
    };
    const Case palette[] = {
        {u"AppBgBrush", {255, 243, 243, 243}},
        {u"NavRailBrush", {255, 235, 235, 235}},
        {u"PanelBgBrush", {255, 250, 250, 250}},
        {u"ContentBgBrush", {255, 255, 255, 255}},
        {u"HoverBrush", {10, 0, 0, 0}},
        {u"SelectedBrush", {18, 0, 0, 0}},
        {u"FieldFillBrush", {15, 0, 0, 0}},
        {u"TextPrimaryBrush", {255, 26, 26, 26}},
        {u"TextMutedBrush", {255, 92, 92, 92}},
        {u"TextFaintBrush", {255, 138, 138, 138}},
        {u"DividerBrush", {20, 0, 0, 0}},
        {u"BubbleRecvBrush", {255, 255, 255, 255}},
        {u"BubbleRecvBorderBrush", {17, 0, 0, 0}},
        {u"SystemPillBrush", {16, 0, 0, 0}},
    };
    auto& resources = Application::Current().Resources();
    for (const Case& c : palette) {
        auto brush = as<SolidColorBrush>(resources.Lookup(c.key));
        // A SolidColorBrush, or the theme could not recolour it.
        ASSERT_TRUE(brush) << plat::Utf16ToUtf8(c.key);
        EXPECT_EQ(brush->Color(), c.light);
    }
    // These three are held only to their type; their colours are not pinned here.
    for (const char16_t* fixed : {u"NavActiveBrush", u"AccentBrush", u"BubbleSentBrush"})
        EXPECT_TRUE(as<SolidColorBrush>(resources.Lookup(fixed)));
}

// The two lookups differ in their fallback, black against light grey, and in how they treat a key
// whose stored object is null.
TEST_F(BrushesTest, LookupsShareTheDictionaryObjectAndFallBackWhenMissingOrNotABrush)
{
    auto& resources = Application::Current().Resources();
    // Two awkward entries: a key that exists but holds a Thickness, and a key that exists but
    // holds a null object pointer.
    resources.InsertBoxed(u"RowPadding", Object(Thickness{12, 8, 12, 8}));
    resources.InsertBoxed(u"EmptyBrush", Object(std::shared_ptr<DependencyObject>()));

    auto primary = BrushRes(u"TextPrimaryBrush");
    // Compares pointers, not colours: the lookup must hand out the dictionary's own object, which
    // is what lets a recolour reach every holder.
    EXPECT_EQ(primary, as<Brush>(resources.Lookup(u"TextPrimaryBrush")));
    EXPECT_EQ(BrushResOrGray(u"TextPrimaryBrush"), primary);

    for (const char16_t* key : {u"NoSuchBrush", u"RowPadding", u""}) {
        SCOPED_TRACE(plat::Utf16ToUtf8(key));
        auto black = BrushRes(key);
        auto grey = BrushResOrGray(key);
        ASSERT_TRUE(black);
        ASSERT_TRUE(grey);
        EXPECT_EQ(SolidOf(black), (Color{255, 0, 0, 0}));
        EXPECT_EQ(SolidOf(grey), (Color{255, 245, 245, 245}));
        EXPECT_NE(BrushRes(key), black);  // a new fallback each time: nobody shares it
    }
    // A null entry splits the two: BrushRes still falls back to black, but BrushResOrGray passes
    // the null on, so its callers can receive no brush.
    EXPECT_EQ(SolidOf(BrushRes(u"EmptyBrush")), (Color{255, 0, 0, 0}));
    EXPECT_FALSE(BrushResOrGray(u"EmptyBrush"));
    EXPECT_EQ(SolidOf(BrushResOrGray(nullptr)), (Color{255, 245, 245, 245}));
}

TEST_F(BrushesTest, RecolouringTheResourceReachesBrushesFetchedBefore)
{
    auto before = BrushRes(u"TextPrimaryBrush");
    // Changes the colour inside the shared object. Inserting a new brush under the key would
    // instead leave `before` pointing at the old one with the old colour.
    std::static_pointer_cast<SolidColorBrush>(BrushRes(u"TextPrimaryBrush"))->Color(Color{255, 242, 242, 242});
    EXPECT_EQ(SolidOf(before), (Color{255, 242, 242, 242}));
}

// The eight state brushes share one transparent object and the border is 0 wide.
void ExpectChromeStripped(TextBox& box)
{
    auto& r = box.Resources();
    // The fallback of 9 makes an absent entry fail; a fallback of 0 would let it pass unnoticed.
    EXPECT_EQ(unbox_value_or<Thickness>(r.Lookup(u"TextControlBorderThemeThickness"), Thickness{9}), Thickness{0});
    std::shared_ptr<Brush> shared;
    for (const char16_t* key :
         {u"TextControlBackground", u"TextControlBackgroundPointerOver", u"TextControlBackgroundFocused",
          u"TextControlBackgroundDisabled", u"TextControlBorderBrush", u"TextControlBorderBrushPointerOver",
          u"TextControlBorderBrushFocused", u"TextControlBorderBrushDisabled"}) {
        auto brush = as<Brush>(r.Lookup(key));
        // A failed ASSERT leaves only this helper, and the calling test goes on.
        ASSERT_TRUE(brush);
        EXPECT_EQ(SolidOf(brush), (Color{0, 0, 0, 0}));
        // The first key has nothing to compare with. Each later brush is compared with the one
        // before it, so seven equal pairs prove that all eight keys hold one object.
        if (shared) {
            EXPECT_EQ(brush, shared);
        }
        shared = brush;
    }
}

TEST_F(BrushesTest, SearchField)
{
    auto field = MakeSearchField(u"搜索", 36);
    EXPECT_DOUBLE_EQ(field->Height(), 36);
    EXPECT_EQ(field->CornerRadius(), CornerRadius{8});
    EXPECT_EQ(field->Background(), BrushRes(u"FieldFillBrush"));  // the shared palette brush

    auto grid = std::dynamic_pointer_cast<Grid>(field->Child());
    ASSERT_TRUE(grid);
    ASSERT_EQ(grid->ColumnDefinitions().Size(), 2u);
    // The icon column takes its natural width and the star column gives the text box the rest.
    EXPECT_EQ(grid->ColumnDefinitions().GetAt(0)->Width(), GridLength::Auto());
    EXPECT_EQ(grid->ColumnDefinitions().GetAt(1)->Width(), GridLength::Star(1));
    ASSERT_EQ(grid->Children().Size(), 2u);

    auto icon = std::dynamic_pointer_cast<FontIcon>(grid->Children().GetAt(0));
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->Glyph(), u"\uE721");
    EXPECT_EQ(icon->FontFamily(), FontFamily{u"Segoe MDL2 Assets"});
    EXPECT_DOUBLE_EQ(icon->FontSize(), 14);
    EXPECT_EQ(SolidOf(icon->Foreground()), (Color{255, 163, 163, 163}));
    EXPECT_EQ(icon->Margin(), (Thickness{12, 0, 8, 0}));
    EXPECT_EQ(Grid::GetColumn(icon), 0);

    auto box = std::dynamic_pointer_cast<TextBox>(grid->Children().GetAt(1));
    ASSERT_TRUE(box);
    EXPECT_EQ(Grid::GetColumn(box), 1);
    EXPECT_EQ(box->PlaceholderText(), u"搜索");
    EXPECT_DOUBLE_EQ(box->FontSize(), 13);
    EXPECT_DOUBLE_EQ(box->MinHeight(), 0);
    EXPECT_EQ(box->VerticalAlignment(), VerticalAlignment::Center);
    EXPECT_EQ(box->VerticalContentAlignment(), VerticalAlignment::Center);
    // No left padding, because the icon's right margin of 8 already makes the gap; the 12 on the
    // right mirrors the icon's left margin.
    EXPECT_EQ(box->Padding(), (Thickness{0, 0, 12, 0}));
    // The fallback of -1 tells an absent entry from a stored 0.
    EXPECT_EQ(unbox_value_or<double>(box->Resources().Lookup(u"TextControlThemeMinHeight"), -1), 0.0);
    // The padding is held twice, as the property and as the theme resource, and the two must
    // agree.
    EXPECT_EQ(unbox_value_or<Thickness>(box->Resources().Lookup(u"TextControlThemePadding")), (Thickness{0, 0, 12, 0}));
    ExpectChromeStripped(*box);
}

TEST_F(BrushesTest, InputBoxSingleAndMultiLine)
{
    auto single = MakeInputBox(u"例如 项目对接人", false, 36);
    EXPECT_DOUBLE_EQ(single->Height(), 36);
    EXPECT_EQ(single->CornerRadius(), CornerRadius{8});
    EXPECT_EQ(single->Background(), BrushRes(u"FieldFillBrush"));
    auto line = std::dynamic_pointer_cast<TextBox>(single->Child());
    ASSERT_TRUE(line);
    EXPECT_EQ(line->PlaceholderText(), u"例如 项目对接人");
    EXPECT_EQ(SolidOf(line->Background()), (Color{0, 0, 0, 0}));
    EXPECT_FALSE(line->AcceptsReturn());
    EXPECT_DOUBLE_EQ(line->MinHeight(), 0);
    EXPECT_EQ(line->VerticalContentAlignment(), VerticalAlignment::Center);
    EXPECT_EQ(line->Padding(), (Thickness{12, 0, 12, 0}));
    EXPECT_EQ(unbox_value_or<Thickness>(line->Resources().Lookup(u"TextControlThemePadding")),
              (Thickness{12, 0, 12, 0}));
    ExpectChromeStripped(*line);

    auto multi = MakeInputBox(u"验证信息", true, 72);
    // An unset Height is NaN, which is unequal even to itself, so only isnan can test for it.
    EXPECT_TRUE(std::isnan(multi->Height()));  // follows the box
    auto box = std::dynamic_pointer_cast<TextBox>(multi->Child());
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->AcceptsReturn());
    EXPECT_EQ(box->TextWrapping(), TextWrapping::Wrap);
    EXPECT_DOUBLE_EQ(box->Height(), 72);
    EXPECT_EQ(box->Padding(), (Thickness{12, 8, 12, 8}));
    EXPECT_FALSE(box->Resources().HasKey(u"TextControlThemeMinHeight"));
    ExpectChromeStripped(*box);

    // Laid out: the single-line Border keeps its height, the multi-line one grows with its box.
    single->LayoutAsRoot({300, 200});
    EXPECT_DOUBLE_EQ(single->ActualHeight(), 36);
    multi->LayoutAsRoot({300, 200});
    // Measured again with unlimited height, so the 72 comes from the box itself and not from the
    // 200 offered above.
    multi->Measure({300, FrameworkElement::Infinity});
    EXPECT_DOUBLE_EQ(multi->DesiredSize().Height, 72);
}

TEST_F(BrushesTest, StripReplacesExistingEntriesAndKeepsPadding)
{
    auto box = make<TextBox>();
    // Starts with an opaque red border brush, so the check fails if stripping only fills in absent
    // keys.
    box->Resources().Insert(u"TextControlBorderBrush", make<SolidColorBrush>(Color{255, 255, 0, 0}));
    box->Padding(Thickness{3});
    StripTextBoxChrome(box);
    ExpectChromeStripped(*box);
    EXPECT_EQ(box->Padding(), Thickness{3});
    // Stripping must not bring in the size and padding overrides that the search field's box
    // carries; a caller's own padding stays in force.
    EXPECT_FALSE(box->Resources().HasKey(u"TextControlThemeMinHeight"));
    EXPECT_FALSE(box->Resources().HasKey(u"TextControlThemePadding"));
}

}  // namespace
