// The appearance page: the theme tiles, the accent swatches and the
// transparency switch. Only the theme acts outside this page; the accent
// colours this page alone.
#include "app/MainWindow.h"
#include "common/Brushes.h"
#include "platform/async/WeakRef.h"
#include "settings/Accent.h"

namespace winrt::VeltraIM::implementation {

using namespace plat::ui;

namespace {

// One choice of theme. The key is both what a tap stores in m_settings.theme and what marks the
// tile as chosen, so it has to stay in step with the values the theme setting takes. The two
// colours are fixed, so each tile looks the same whichever theme is in force.
struct ThemeTile {
    const char16_t* key;
    const char16_t* label;
    Color background;
    Color labelColor;
};

// Tiles appear in this order. The loop in BuildPageAppearance runs to a literal 3, so a tile added
// here shows only once that bound grows too.
const ThemeTile kThemeTiles[] = {
    {u"light", u"浅色", {255, 255, 255, 255}, {255, 50, 50, 50}},
    {u"dark", u"深色", {255, 28, 28, 28}, {255, 255, 255, 255}},
    {u"system", u"跟随系统", {255, 180, 200, 220}, {255, 50, 50, 50}},
};

// Each text is stored as it stands when its swatch is tapped and later compared as it stands to
// place the check mark. AccentColor must be able to read it: a "#" and six hex digits.
constexpr const char16_t* kAccents[] = {u"#0F6CBD", u"#2563EB", u"#7C3AED", u"#DB2777",
                                        u"#DC2626", u"#EA580C", u"#16A34A", u"#0891B2"};

// The same colour as the first swatch, "#0F6CBD": 0F is 15, 6C is 108 and BD is 189.
constexpr Color kDefaultAccent{255, 15, 108, 189};

std::uint8_t Nibble(char16_t c)
{
    if (c >= u'0' && c <= u'9') return static_cast<std::uint8_t>(c - u'0');
    if (c >= u'a' && c <= u'f') return static_cast<std::uint8_t>(c - u'a' + 10);
    if (c >= u'A' && c <= u'F') return static_cast<std::uint8_t>(c - u'A' + 10);
    return 0;
}

}  // namespace

std::uint8_t HexPairToByte(char16_t hi, char16_t lo)
{
    // "6C" gives 6 * 16 + 12 = 108. The largest result, for "FF", is 15 * 16 + 15 = 255, so the
    // cast to a byte loses nothing.
    return static_cast<std::uint8_t>(Nibble(hi) * 16 + Nibble(lo));
}

Color AccentColor(const std::u16string& accent)
{
    // Exactly seven units keep the indexes 1 to 6 below in range. "#FFF", with four units, takes
    // the default accent, while "#GG0000" passes and reads as black.
    if (accent.size() != 7 || accent[0] != u'#') return kDefaultAccent;
    return Color{255, HexPairToByte(accent[1], accent[2]), HexPairToByte(accent[3], accent[4]),
                 HexPairToByte(accent[5], accent[6])};
}

// Builds the page from m_settings as it stands. Nothing on it is updated in place: the tap
// handlers change the setting, save it and have RenderSettingsPage build the page anew.
std::shared_ptr<StackPanel> MainWindow::BuildPageAppearance()
{
    auto page = make<StackPanel>();
    page->Spacing(16);
    const auto accent = make<SolidColorBrush>(AccentColor(m_settings.accent));

    auto tiles = make<Grid>();
    tiles->ColumnSpacing(12);
    for (int i = 0; i < 3; ++i) {
        const ThemeTile& t = kThemeTiles[i];
        auto column = make<ColumnDefinition>();
        column->Width(GridLength::Star());
        tiles->ColumnDefinitions().Append(column);

        auto label = make<TextBlock>();
        label->Text(t.label);
        label->FontSize(12);
        label->Foreground(make<SolidColorBrush>(t.labelColor));
        auto inner = make<StackPanel>();
        inner->VerticalAlignment(VerticalAlignment::Bottom);
        inner->Margin(Thickness{8, 0, 8, 8});
        inner->Children().Append(label);

        auto tile = make<Border>();
        tile->Height(64);
        tile->CornerRadius(CornerRadius{10});
        tile->Background(make<SolidColorBrush>(t.background));
        // A stored theme that equals none of the three keys leaves all the tiles with the thin
        // divider border.
        const bool chosen = m_settings.theme == t.key;
        tile->BorderBrush(chosen ? accent : veltra::BrushRes(u"DividerBrush"));
        tile->BorderThickness(Thickness{chosen ? 2.0 : 1.0});
        tile->Child(inner);
        // A tap on the marked tile goes through the same steps: it saves and applies again.
        tile->Tapped(plat::weak_handler(weak_from_this(), [key = std::u16string(t.key)](MainWindow& self, const Sender&,
                                                                                        const TappedRoutedEventArgs&) {
            // The order matters: the setting is in place before it is saved and resolved, and the
            // category list and the page are rebuilt last because they look up their brushes, and
            // the footer its mode, while being built.
            self.m_settings.theme = key;
            self.SaveSettings();
            self.ResolveTheme();
            self.BuildSettingsCategories();
            self.RenderSettingsPage();
        }));
        Grid::SetColumn(tile, i);
        tiles->Children().Append(tile);
    }
    auto themeBody = make<StackPanel>();
    themeBody->Spacing(10);
    themeBody->Children().Append(tiles);
    page->Children().Append(MakeSettingsSection(u"主题", themeBody));

    auto swatches = make<StackPanel>();
    swatches->Orientation(Orientation::Horizontal);
    swatches->Spacing(10);
    swatches->Margin(Thickness{0, 4, 0, 0});
    for (const char16_t* hex : kAccents) {
        auto swatch = make<Border>();
        swatch->Width(32);
        swatch->Height(32);
        // Half the side of 32, which makes the square a circle.
        swatch->CornerRadius(CornerRadius{16});
        swatch->Background(make<SolidColorBrush>(AccentColor(hex)));
        // Marked by the exact text: "#0f6cbd" colours the tile border but marks no swatch.
        if (m_settings.accent == hex) {
            auto check = make<FontIcon>();
            check->FontFamily(FontFamily{u"Segoe MDL2 Assets"});
            check->Glyph(u"\uE73E");
            check->FontSize(13);
            check->Foreground(make<SolidColorBrush>(Color{255, 255, 255, 255}));
            check->HorizontalAlignment(HorizontalAlignment::Center);
            check->VerticalAlignment(VerticalAlignment::Center);
            swatch->Child(check);
        }
        swatch->Tapped(plat::weak_handler(
            weak_from_this(),
            [value = std::u16string(hex)](MainWindow& self, const Sender&, const TappedRoutedEventArgs&) {
                // Rebuilding the page moves the check mark and recolours the chosen tile's border.
                // The category list is left alone, as nothing in it uses the accent.
                self.m_settings.accent = value;
                self.SaveSettings();
                self.RenderSettingsPage();
            }));
        swatches->Children().Append(swatch);
    }
    auto accentBody = make<StackPanel>();
    accentBody->Spacing(8);
    accentBody->Children().Append(swatches);
    page->Children().Append(MakeSettingsSection(u"强调色", accentBody));

    auto material = make<StackPanel>();
    material->Spacing(0);
    material->Children().Append(MakeSettingSwitch(u"减少透明度", &veltra::AppSettings::reduceTransparency));
    page->Children().Append(MakeSettingsSection(u"材质效果", material));
    return page;
}

}  // namespace winrt::VeltraIM::implementation
