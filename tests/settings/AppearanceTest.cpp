// The appearance page: hex pairs, the accent read from settings.json (also a
// damaged one), the marked tile and swatch, and what a theme tile and an
// accent swatch change, and what they leave alone.
#include "common/Brushes.h"
#include "platform/ui/Brush.h"
#include "platform/ui/FontIcon.h"
#include "platform/ui/Grid.h"
#include "settings/Accent.h"
#include "tests/settings/SettingsFixture.h"

using namespace plat::ui;
using winrt::VeltraIM::implementation::AccentColor;
using winrt::VeltraIM::implementation::HexPairToByte;

namespace {

// The index is the swatch's place on the page, and what MarkedSwatch returns: #7C3AED is 2,
// #0891B2 is 7. A swatch moved on the page has to be moved here too.
constexpr const char16_t* kAccents[] = {u"#0F6CBD", u"#2563EB", u"#7C3AED", u"#DB2777",
                                        u"#DC2626", u"#EA580C", u"#16A34A", u"#0891B2"};

// Every brush of the application resources with its colour: what "a colour
// outside the page" can be.
std::vector<std::pair<std::u16string, Color>> ResourceColours()
{
    std::vector<std::pair<std::u16string, Color>> out;
    for (const char16_t* key :
         {u"AppBgBrush", u"NavRailBrush", u"PanelBgBrush", u"ContentBgBrush", u"HoverBrush", u"SelectedBrush",
          u"FieldFillBrush", u"TextPrimaryBrush", u"TextMutedBrush", u"TextFaintBrush", u"DividerBrush",
          u"BubbleRecvBrush", u"BubbleRecvBorderBrush", u"SystemPillBrush", u"AccentBrush", u"NavActiveBrush"})
        if (auto solid = std::dynamic_pointer_cast<SolidColorBrush>(veltra::BrushRes(key)))
            out.emplace_back(key, solid->Color());
    return out;
}

// The helpers find controls by their place in the element tree: card 0 holds the theme tiles, card
// 1 the accent swatches. They look them up afresh on each call, because a tap can replace the page
// and leave earlier pointers on the old one.
class AppearanceTest : public veltra::test::SettingsFixture {
protected:
    MainWindow& OpenAppearance()
    {
        OpenSettings();
        Tap(CategoryRow(u"外观"));
        return W();
    }
    std::shared_ptr<StackPanel> CardBody(std::uint32_t card)
    {
        auto stack = std::dynamic_pointer_cast<StackPanel>(
            std::dynamic_pointer_cast<Border>(Page()->Children().GetAt(card))->Child());
        return std::dynamic_pointer_cast<StackPanel>(stack->Children().GetAt(1));
    }
    std::vector<std::shared_ptr<Border>> Tiles()
    {
        auto grid = std::dynamic_pointer_cast<Grid>(CardBody(0)->Children().GetAt(0));
        std::vector<std::shared_ptr<Border>> out;
        for (auto& e : grid->Children()) out.push_back(std::dynamic_pointer_cast<Border>(e));
        return out;
    }
    std::vector<std::shared_ptr<Border>> Swatches()
    {
        auto row = std::dynamic_pointer_cast<StackPanel>(CardBody(1)->Children().GetAt(0));
        std::vector<std::shared_ptr<Border>> out;
        for (auto& e : row->Children()) out.push_back(std::dynamic_pointer_cast<Border>(e));
        return out;
    }
    // The index of the tile with the 2-wide border, -1 for none.
    int MarkedTile()
    {
        // -2 stands for more than one marked tile. Once reached it stays, because only -1 can turn
        // into an index.
        int marked = -1;
        auto tiles = Tiles();
        // The other tiles are checked along the way: one without the 2-wide border must use the
        // very DividerBrush object of the resources.
        for (int i = 0; i < 3; ++i)
            if (tiles[i]->BorderThickness().Left == 2) marked = marked == -1 ? i : -2;
            else EXPECT_EQ(tiles[i]->BorderBrush(), veltra::BrushRes(u"DividerBrush"));
        return marked;
    }
    int MarkedSwatch()
    {
        int marked = -1;
        auto swatches = Swatches();
        for (int i = 0; i < 8; ++i)
            if (auto icon = std::dynamic_pointer_cast<FontIcon>(swatches[i]->Child())) {
                EXPECT_EQ(icon->Glyph(), u"\uE73E");
                marked = marked == -1 ? i : -2;
            }
        return marked;
    }
};

TEST(HexPairToByteTest, DigitsOfBothCasesAndZeroForAnythingElse)
{
    // The value is the high digit times 16 plus the low one, and a wrong digit counts as 0 while
    // the other is kept: G1 is 0 * 16 + 1 = 1, 1G is 1 * 16 + 0 = 16.
    struct {
        char16_t hi, lo;
        int value;
    } cases[] = {{u'0', u'F', 15},  {u'f', u'f', 255}, {u'G', u'1', 1},     {u'1', u'G', 16},
                 {u'A', u'0', 160}, {u'9', u'9', 153}, {u'#', u'\u4E00', 0}};
    for (const auto& c : cases) EXPECT_EQ(HexPairToByte(c.hi, c.lo), c.value) << char(c.hi) << char(c.lo);
}

TEST_F(AppearanceTest, TheAccentColoursTheMarkedTileAndMarksOnlyItsExactSwatch)
{
    // The border shows the parsed colour, while the swatch mark compares the text. #GG0000 has the
    // right form, so its bad digits count as 0 and give black; #12 is too short and gives the
    // default colour. 0F6CBD# has seven characters too, but pairs read from its second character
    // would give 246, 203, 208, so the expected 15, 108, 189 is the default.
    struct Case {
        std::string settings;  // settings.json as edited by hand
        Color border;
        int swatch;
    } cases[] = {
        {"{}", {255, 15, 108, 189}, 0},
        {R"({"accent":"#0f6cbd"})", {255, 15, 108, 189}, -1},  // the colour, but not the swatch's text
        {R"({"accent":"#12"})", {255, 15, 108, 189}, -1},
        {R"({"accent":"#GG0000"})", {255, 0, 0, 0}, -1},
        {R"({"accent":"0F6CBD#"})", {255, 15, 108, 189}, -1},
        {R"({"accent":42})", {255, 15, 108, 189}, 0},  // wrong type: the default stands
        {R"({"accent":"#7C3AED"})", {255, 124, 58, 237}, 2},
        {R"({"accent":"#0891B2"})", {255, 8, 145, 178}, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        WriteAppFile("settings.json", c.settings);
        Build();
        OpenAppearance();
        ASSERT_EQ(MarkedTile(), 2);  // "system", the default theme
        EXPECT_EQ(std::dynamic_pointer_cast<SolidColorBrush>(Tiles()[2]->BorderBrush())->Color(), c.border);
        EXPECT_EQ(MarkedSwatch(), c.swatch);
        // Without this the next case would go on with a window that holds the settings of this
        // one.
        m_window.reset();
    }
    // Each swatch shows its own colour.
    Build();
    OpenAppearance();
    auto swatches = Swatches();
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(std::dynamic_pointer_cast<SolidColorBrush>(swatches[i]->Background())->Color(),
                  AccentColor(kAccents[i]));
}

TEST_F(AppearanceTest, AnUnknownThemeMarksNoTileAndFollowsTheDesktop)
{
    WriteAppFile("settings.json", R"({"theme":"sepia"})");
    MainWindow& w = Build();
    EXPECT_FALSE(w.m_isDark);  // the desktop is pinned light
    OpenAppearance();
    // An unknown name is not treated like a missing one: an empty settings object marks tile 2 in
    // the test above.
    EXPECT_EQ(MarkedTile(), -1);
}

TEST_F(AppearanceTest, AThemeTileSavesAppliesAndRebuildsBothPanelsAlsoWhenAlreadyMarked)
{
    MainWindow& w = OpenAppearance();
    // Held across all steps: the theme has to recolour this brush object in place. A new brush put
    // into the resources would leave the colour read below unchanged.
    const auto primary = std::dynamic_pointer_cast<SolidColorBrush>(veltra::BrushRes(u"TextPrimaryBrush"));
    // The second dark step taps a tile that is already marked and still expects a write and new
    // panels. The last step ends light because system follows the pinned desktop.
    struct Step {
        int tile;
        const char16_t* theme;
        bool dark;
    } steps[] = {{1, u"dark", true}, {1, u"dark", true}, {0, u"light", false}, {2, u"system", false}};
    int writes = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(plat::Utf16ToUtf8(s.theme));
        auto row = CategoryRow(u"外观");
        auto page = Page();
        Tap(Tiles()[s.tile]);
        EXPECT_EQ(SettingsWrites(), ++writes);
        EXPECT_EQ(SettingsFile().GetNamedString(u"theme"), s.theme);
        EXPECT_EQ(w.m_isDark, s.dark);
        EXPECT_EQ(primary->Color(), s.dark ? (Color{255, 242, 242, 242}) : (Color{255, 26, 26, 26}));
        EXPECT_NE(CategoryRow(u"外观"), row);
        EXPECT_NE(Page(), page);
        EXPECT_EQ(MarkedTile(), s.tile);
    }
    // The rail's button switches the palette only: the stored choice stays marked.
    w.OnThemeToggleClick(nullptr, {});
    // Drawn again so that the mark comes from the stored choice, which is system since the last
    // step, although the palette is now dark.
    w.RenderSettingsPage();
    EXPECT_TRUE(w.m_isDark);
    EXPECT_EQ(MarkedTile(), 2);
    EXPECT_EQ(SettingsWrites(), writes);
}

TEST_F(AppearanceTest, AnAccentSwatchSavesAndRedrawsThePageOnly)
{
    MainWindow& w = OpenAppearance();
    // Taken before the tap. The list includes AccentBrush, so the comparison below shows that a
    // chosen accent does not reach even that resource.
    const auto before = ResourceColours();
    const auto categories = CategoryRow(u"外观");
    Tap(Swatches()[3]);
    EXPECT_EQ(w.m_settings.accent, u"#DB2777");
    EXPECT_EQ(SettingsWrites(), 1);
    EXPECT_EQ(SettingsFile().GetNamedString(u"accent"), u"#DB2777");
    EXPECT_EQ(MarkedSwatch(), 3);
    EXPECT_EQ(std::dynamic_pointer_cast<SolidColorBrush>(Tiles()[2]->BorderBrush())->Color(),
              (Color{255, 219, 39, 119}));
    EXPECT_EQ(ResourceColours(), before);
    EXPECT_EQ(CategoryRow(u"外观"), categories);  // the category list is not rebuilt
    EXPECT_FALSE(w.m_isDark);
}

}  // namespace
