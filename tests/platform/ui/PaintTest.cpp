// Paint details: box edges on whole device pixels (no seams, sharp hairlines);
// children of rounded boxes clipped only where they reach the corners; gradient
// boxes drawn once and copied, yet following their brush; the controls' default
// look following the theme.
#include <gtest/gtest.h>

#include "platform/ui/Border.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/Grid.h"
#include "platform/ui/Render.h"
#include "platform/ui/StackPanel.h"

using namespace plat::ui;

namespace {

TEST(PixelSnapping, NeighbouringBoxesOfFractionalHeightLeaveNoSeam)
{
    EnsureGuiApplication();
    for (double scale : {1.0, 1.25, 1.5}) {
        SCOPED_TRACE(scale);
        auto panel = make<StackPanel>();
        auto red = make<SolidColorBrush>(Colors::Red);
        for (int i = 0; i < 6; ++i) {
            auto row = make<Border>();
            row->Height(33.3);
            row->Background(red);
            panel->Children().Append(row);
        }
        const RenderedImage img = RenderToImage(*panel, {20, 200}, {scale, Colors::White});
        int brightest = 0;  // green shows where the white page leaks through
        for (int y = 0; y < static_cast<int>(6 * 33.3 * scale) - 1; ++y)
            brightest = std::max<int>(brightest, img.Pixel(10, y).G);
        EXPECT_LE(brightest, 8);
    }
}

TEST(PixelSnapping, HairlineBorderAtAFractionalOffsetIsOnePixelSharp)
{
    EnsureGuiApplication();
    auto box = make<Border>();
    box->Margin(Thickness{0, 10.4, 0, 0});
    box->BorderBrush(make<SolidColorBrush>(Colors::Black));
    box->BorderThickness(Thickness{1});
    auto root = make<Grid>();
    root->Children().Append(box);
    const RenderedImage img = RenderToImage(*root, {40, 40}, {1, Colors::White});
    int dark = 0, grey = 0;
    for (int y = 5; y < 16; ++y) {
        const int r = img.Pixel(20, y).R;
        if (r < 16) ++dark;
        else if (r < 240) ++grey;
    }
    EXPECT_EQ(dark, 1);  // the top edge: one solid row, no smeared pair
    EXPECT_EQ(grey, 0);
}

TEST(RoundedClip, ChildrenAcrossTheCornersAreClippedAndEveryChildIsCounted)
{
    EnsureGuiApplication();
    const Color green{255, 0, 200, 0};
    auto inner = make<Border>();
    inner->Background(make<SolidColorBrush>(green));
    auto circle = make<Border>();
    circle->CornerRadius(CornerRadius{30});
    circle->Background(make<SolidColorBrush>(Colors::White));
    circle->Child(inner);

    // Filling the box, the child reaches the corners: they stay clear.
    RenderedImage img = RenderToImage(*circle, {60, 60});
    EXPECT_EQ(img.PaintedElements(), 2);
    EXPECT_EQ(img.Pixel(2, 2).A, 0);
    EXPECT_EQ(img.Pixel(30, 30), green);

    // Small and centred, it is drawn as it is.
    inner->Width(16);
    inner->Height(16);
    img = RenderToImage(*circle, {60, 60});
    EXPECT_EQ(img.PaintedElements(), 2);
    EXPECT_EQ(img.Pixel(2, 2).A, 0);
    EXPECT_EQ(img.Pixel(30, 30), green);
    EXPECT_EQ(img.Pixel(20, 30), Colors::White);
}

TEST(GradientBoxes, CopiesFollowTheBrushAndTheScale)
{
    EnsureGuiApplication();
    auto gradient = make<LinearGradientBrush>();
    gradient->GradientStops().Append(make<GradientStop>(Colors::Red, 0));
    gradient->GradientStops().Append(make<GradientStop>(Color{255, 0, 0, 255}, 1));
    auto avatar = make<Border>();
    avatar->CornerRadius(CornerRadius{20});
    avatar->Background(gradient);

    for (int pass = 0; pass < 2; ++pass) {  // the second pass is drawn from the copy
        const RenderedImage img = RenderToImage(*avatar, {40, 40});
        EXPECT_EQ(img.Pixel(1, 1).A, 0);
        EXPECT_GT(img.Pixel(12, 12).R, 150);
        EXPECT_GT(img.Pixel(28, 28).B, 150);
    }
    gradient->GradientStops().GetAt(0)->Color(Color{255, 0, 200, 0});
    RenderedImage img = RenderToImage(*avatar, {40, 40});
    EXPECT_GT(img.Pixel(12, 12).G, 100);
    EXPECT_LT(img.Pixel(12, 12).R, 30);
    img = RenderToImage(*avatar, {40, 40}, {2});  // twice the pixels, the same picture
    EXPECT_EQ(img.Pixel(3, 3).A, 0);
    EXPECT_GT(img.Pixel(24, 24).G, 100);
    EXPECT_GT(img.Pixel(56, 56).B, 150);
}

}  // namespace

// A control's default look follows the theme it sits in, as its text does;
// a background the client set is kept in either theme.
TEST(DefaultChrome, FollowsTheThemeUnlessTheClientSetIt)
{
    const Color darkPage{255, 32, 32, 32};
    for (const bool dark : {false, true}) {
        auto plain = make<Button>();
        plain->Content(box_value(u"刷新"));
        auto coloured = make<Button>();
        coloured->Content(box_value(u"发送"));
        coloured->Background(make<SolidColorBrush>(Color{255, 7, 193, 96}));
        auto panel = make<StackPanel>();
        panel->Background(make<SolidColorBrush>(dark ? darkPage : Colors::White));
        panel->RequestedTheme(dark ? ElementTheme::Dark : ElementTheme::Light);
        panel->Children().Append(plain);
        panel->Children().Append(coloured);
        const RenderedImage img = RenderToImage(*panel, {120, 80});
        const Color fill = img.Pixel(4, 4);
        if (dark) EXPECT_LT(fill.R, 80) << "a light button on a dark page";
        else EXPECT_GT(fill.R, 240);
        EXPECT_EQ(img.Pixel(4, static_cast<int>(plain->ActualHeight()) + 4), (Color{255, 7, 193, 96}));
    }
}

// A disabled button or switch is dimmed, so it does not read as one to tap.
TEST(DefaultChrome, DisabledButtonsAndSwitchesAreDimmed)
{
    const Color green{255, 7, 193, 96};
    auto button = make<Button>();
    button->Content(box_value(u"下一步"));
    button->Background(make<SolidColorBrush>(green));
    auto toggle = make<ToggleSwitch>();
    toggle->IsOn(true);
    auto panel = make<StackPanel>();
    panel->Background(make<SolidColorBrush>(Colors::White));
    panel->Children().Append(button);
    panel->Children().Append(toggle);
    for (const bool enabled : {true, false}) {
        SCOPED_TRACE(enabled ? "enabled" : "disabled");
        button->IsEnabled(enabled);
        toggle->IsEnabled(enabled);
        const RenderedImage img = RenderToImage(*panel, {120, 80});
        const Color fill = img.Pixel(4, 4);
        // The switch's track is accent-filled when on; its middle, left of the knob.
        const Color track = img.Pixel(12, static_cast<int>(button->ActualHeight()) + 16);
        if (enabled) {
            EXPECT_EQ(fill, green);
            EXPECT_LT(track.R, 128);
        } else {
            EXPECT_GT(fill.R, 140) << "green at 40 % over white";
            EXPECT_GT(track.R, 128);
        }
    }
}
