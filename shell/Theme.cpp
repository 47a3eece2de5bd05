// Light and dark: the theme setting or the desktop's preference picks one;
// applying it recolours the fourteen palette brushes in place, sets the
// element tree's theme, the title bar and both toggle glyphs.
#include "app/MainWindow.h"
#include "common/Brushes.h"
#include "platform/desktop/ColorScheme.h"

namespace winrt::VeltraIM::implementation {

using namespace plat::ui;

namespace {

// Pairs a brush resource's key with its colour in each theme; ApplyTheme picks one of the two for
// each entry.
struct PaletteEntry {
    const char16_t* key;
    Color dark;
    Color light;
};

// ARGB.
constexpr PaletteEntry kPalette[] = {
    {u"AppBgBrush", {255, 28, 28, 28}, {255, 243, 243, 243}},
    {u"NavRailBrush", {255, 23, 23, 23}, {255, 235, 235, 235}},
    {u"PanelBgBrush", {255, 36, 36, 36}, {255, 250, 250, 250}},
    {u"ContentBgBrush", {255, 31, 31, 31}, {255, 255, 255, 255}},
    {u"HoverBrush", {20, 255, 255, 255}, {10, 0, 0, 0}},
    {u"SelectedBrush", {28, 255, 255, 255}, {18, 0, 0, 0}},
    {u"FieldFillBrush", {20, 255, 255, 255}, {15, 0, 0, 0}},
    {u"TextPrimaryBrush", {255, 242, 242, 242}, {255, 26, 26, 26}},
    {u"TextMutedBrush", {255, 166, 166, 166}, {255, 92, 92, 92}},
    {u"TextFaintBrush", {255, 119, 119, 119}, {255, 138, 138, 138}},
    {u"DividerBrush", {24, 255, 255, 255}, {20, 0, 0, 0}},
    {u"BubbleRecvBrush", {255, 50, 50, 50}, {255, 255, 255, 255}},
    {u"BubbleRecvBorderBrush", {20, 255, 255, 255}, {17, 0, 0, 0}},
    {u"SystemPillBrush", {18, 255, 255, 255}, {16, 0, 0, 0}},
};

constexpr const char16_t* kGlyphDark = u"\uE706";
constexpr const char16_t* kGlyphLight = u"\uE708";

// Recolours one resource brush; a missing key yields an unused fallback, so nothing shows.
void SetBrushColor(const char16_t* key, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a)
{
    // Changing the colour of the existing brush reaches the elements that already hold it, with no
    // need to assign a new one. Color takes alpha first, the parameters here take it last. A brush
    // of another kind is left alone.
    if (auto brush = std::dynamic_pointer_cast<SolidColorBrush>(veltra::BrushRes(key))) brush->Color(Color{a, r, g, b});
}

// A grey without transparency: Opaque(36) is {255, 36, 36, 36}.
Color Opaque(std::uint8_t v)
{
    return Color{255, v, v, v};
}

}  // namespace

void MainWindow::ResolveTheme()
{
    // Past this test the setting is exactly "dark" or "light", so comparing with "dark" settles
    // it.
    if (!ThemeFollowsDesktop()) return ApplyTheme(m_settings.theme == u"dark");
    // The desktop's preference stands in for the system's app mode; no answer means light.
    ApplyTheme(plat::desktop::SystemColorScheme::Current() == plat::desktop::ColorScheme::Dark);
}

// Any value but the two fixed ones counts as following the desktop, an empty or unknown one
// included. SetUp uses the same test to begin the desktop read whose answer ResolveTheme takes, so
// the two must agree.
bool MainWindow::ThemeFollowsDesktop() const
{
    return m_settings.theme != u"dark" && m_settings.theme != u"light";
}

void MainWindow::ApplyTheme(bool dark)
{
    // Set first, so that whatever runs from here on sees the new theme; the redraws come last,
    // when the palette already has its new colours.
    m_isDark = dark;
    RootGrid()->RequestedTheme(dark ? ElementTheme::Dark : ElementTheme::Light);
    ApplyTitleBarTheme(dark);
    for (const PaletteEntry& e : kPalette) {
        // For HoverBrush, dark gives white at alpha 20 of 255 (about 8%) and light gives black at
        // alpha 10 (about 4%), a tint over what lies beneath.
        const Color c = dark ? e.dark : e.light;
        SetBrushColor(e.key, c.R, c.G, c.B, c.A);
    }
    NavThemeGlyph()->Glyph(dark ? kGlyphDark : kGlyphLight);
    LoginThemeGlyph()->Glyph(dark ? kGlyphDark : kGlyphLight);
    // The mode stays as it is; the call restyles the tabs, and also hides any sign-in error on
    // show.
    SetLoginMode(m_loginMode);
    RenderConvList();
    RenderMessages();
}

// The title bar takes plain colours, not the palette's brushes, so recolouring those does not
// reach it and each theme change must set it here. Without a window handle there is nothing to
// colour.
void MainWindow::ApplyTitleBarTheme(bool dark)
{
    if (!m_hwnd) return;
    plat::ui::AppWindow& appWindow = AppWindow();
    appWindow.UseDarkTitleBar(dark);
    // These greys equal PanelBgBrush, TextPrimaryBrush and TextMutedBrush in kPalette; a change
    // there has to be repeated here to keep the bar matching.
    const Color background = dark ? Opaque(36) : Opaque(250);
    const Color foreground = dark ? Opaque(242) : Opaque(26);
    const Color inactiveForeground = dark ? Opaque(166) : Opaque(92);
    AppWindowTitleBar& bar = appWindow.TitleBar();
    bar.BackgroundColor(background);
    // The background is the same with or without focus; only the text colour tells an inactive
    // window apart.
    bar.InactiveBackgroundColor(background);
    bar.ForegroundColor(foreground);
    bar.InactiveForegroundColor(inactiveForeground);
    bar.ButtonBackgroundColor(background);
    bar.ButtonInactiveBackgroundColor(background);
    bar.ButtonForegroundColor(foreground);
    bar.ButtonInactiveForegroundColor(inactiveForeground);
    // Hover and pressed move step by step away from the background: 36, 51, 61 grow lighter in
    // dark, 250, 236, 224 grow darker in light.
    bar.ButtonHoverBackgroundColor(dark ? Opaque(51) : Opaque(236));
    bar.ButtonHoverForegroundColor(foreground);
    bar.ButtonPressedBackgroundColor(dark ? Opaque(61) : Opaque(224));
    bar.ButtonPressedForegroundColor(foreground);
}

}  // namespace winrt::VeltraIM::implementation
