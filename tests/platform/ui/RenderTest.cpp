// Pixels of rendered trees at telling points, brush recolouring, culling.
#include <gtest/gtest.h>

#include "platform/ui/Border.h"
#include "platform/ui/Grid.h"
#include "platform/ui/Render.h"
#include "platform/ui/ScrollViewer.h"
#include "platform/ui/StackPanel.h"
#include "platform/ui/TextBlock.h"
#include "platform/ui/Transform.h"

using namespace plat::ui;

namespace {

class Rendering : public testing::Test {
protected:
    void SetUp() override { EnsureGuiApplication(); }
};

// Each channel, alpha included, may be off by the tolerance, which leaves room for rounding and
// blending. A transparent pixel is therefore not near an opaque one of the same colour.
bool Near(Color a, Color b, int tolerance = 8)
{
    return std::abs(a.A - b.A) <= tolerance && std::abs(a.R - b.R) <= tolerance && std::abs(a.G - b.G) <= tolerance &&
           std::abs(a.B - b.B) <= tolerance;
}

// An avatar as the client draws one: a circle filled with a diagonal gradient.
std::shared_ptr<Border> Avatar(double size)
{
    auto gradient = make<LinearGradientBrush>();
    gradient->StartPoint({0, 0});
    // The points are fractions of the box, so the gradient runs along its diagonal whatever the
    // size.
    gradient->EndPoint({1, 1});
    gradient->GradientStops().Append(make<GradientStop>(Color{255, 255, 0, 0}, 0));
    gradient->GradientStops().Append(make<GradientStop>(Color{255, 0, 0, 255}, 1));
    auto b = make<Border>();
    b->Width(size);
    b->Height(size);
    // A radius of half the side turns the square into a circle.
    b->CornerRadius(CornerRadius{size / 2});
    b->Background(gradient);
    return b;
}

TEST_F(Rendering, RoundedCornerIsTransparentAndGradientRunsTopLeftToBottomRight)
{
    auto avatar = Avatar(100);
    RenderedImage img = RenderToImage(*avatar, {100, 100});
    // For a side of 100 the centre is (50, 50) and the radius 50; (2, 2) is about 68 away from the
    // centre, while (25, 25) below is about 35 away and so inside.
    EXPECT_EQ(img.Pixel(2, 2).A, 0);  // outside the circle
    EXPECT_EQ(img.Pixel(97, 97).A, 0);
    const Color topLeft = img.Pixel(25, 25), bottomRight = img.Pixel(75, 75);
    EXPECT_EQ(topLeft.A, 255);
    EXPECT_GT(topLeft.R, topLeft.B);  // red end at the top left
    EXPECT_GT(bottomRight.B, bottomRight.R);
    const Color mid = img.Pixel(50, 50);
    // The middle of pixel (50, 50) is at 50.5, just past halfway, so red comes to about 126 and
    // blue to about 129. The tolerance covers that and the rounding.
    EXPECT_NEAR(mid.R, mid.B, 12);  // halfway along the diagonal
}

TEST_F(Rendering, TransformGroupTurnsThenMovesItsElement)
{
    auto root = make<Grid>();
    root->Background(make<SolidColorBrush>(Color{255, 255, 255, 255}));
    auto bar = make<Border>();
    bar->Width(100);
    bar->Height(20);
    bar->HorizontalAlignment(HorizontalAlignment::Left);
    bar->VerticalAlignment(VerticalAlignment::Top);
    bar->Background(make<SolidColorBrush>(Color{255, 255, 0, 0}));
    auto turn = make<RotateTransform>();
    turn->Angle(90);
    auto move = make<TranslateTransform>();
    move->X(100);
    auto group = make<TransformGroup>();
    group->Children().Append(turn);
    // The order matters: moved first and turned afterwards, the shift to the right would become
    // one downwards, and the bar would be centred on (50, 110).
    group->Children().Append(move);
    bar->RenderTransform(group);
    bar->RenderTransformOrigin({0.5, 0.5});
    root->Children().Append(bar);
    // Upright about (50, 10), then 100 to the right: x 140..160, y -40..60.
    RenderedImage img = RenderToImage(*root, {300, 100});
    EXPECT_TRUE(Near(img.Pixel(150, 50), Color{255, 255, 0, 0}));
    // The bar was laid out here, so white shows that it has left its slot.
    EXPECT_TRUE(Near(img.Pixel(50, 10), Color{255, 255, 255, 255}));
    // A bar that was moved but not turned would span x 100..200, y 0..20 and cover this point.
    EXPECT_TRUE(Near(img.Pixel(170, 10), Color{255, 255, 255, 255}));
}

TEST_F(Rendering, RoundedBorderClipsItsChild)
{
    // It has no size of its own and fills the outer border, corners included, unless it is
    // clipped.
    auto inner = make<Border>();
    inner->Background(make<SolidColorBrush>(Color{255, 0, 200, 0}));
    auto outer = make<Border>();
    outer->CornerRadius(CornerRadius{20});
    outer->Child(inner);
    RenderedImage img = RenderToImage(*outer, {60, 60});
    // The outer border has no background, so any colour here would come from the child. The point
    // is about 27 from the centre of the corner arc at (20, 20), beyond the radius of 20.
    EXPECT_EQ(img.Pixel(1, 1).A, 0);
    EXPECT_TRUE(Near(img.Pixel(30, 30), Color{255, 0, 200, 0}));
    // The straight part of the top edge, between the two arcs, must still be painted.
    EXPECT_TRUE(Near(img.Pixel(30, 1), Color{255, 0, 200, 0}));
}

TEST_F(Rendering, TextIsDrawnInsideItsBox)
{
    auto text = make<TextBlock>();
    text->Text(u"翎澜 Hi 😀");
    text->FontSize(20);
    text->Foreground(make<SolidColorBrush>(Colors::Black));
    text->Margin(Thickness{30, 20, 0, 0});
    text->HorizontalAlignment(HorizontalAlignment::Left);
    text->VerticalAlignment(VerticalAlignment::Top);
    auto root = make<Grid>();
    root->Children().Append(text);
    RenderedImage img = RenderToImage(*root, {300, 100}, {1, Colors::White});
    // The size is read after rendering, when the text has been laid out. The box starts at the
    // margin, (30, 20), and the left and top alignment keep it as large as the text.
    const int x0 = 30, y0 = 20, x1 = x0 + static_cast<int>(text->ActualWidth()),
              y1 = y0 + static_cast<int>(text->ActualHeight());
    int inked = 0, colour = 0, outside = 0;
    for (int y = 0; y < img.Height(); ++y)
        for (int x = 0; x < img.Width(); ++x) {
            const Color c = img.Pixel(x, y);
            // On a white ground a pixel counts as ink once one of its channels falls below 200, so
            // faint edge smoothing is left out.
            const bool ink = c.R < 200 || c.G < 200 || c.B < 200;
            // One pixel of slack on each side allows for rounding the box to whole pixels.
            const bool inBox = x >= x0 - 1 && x <= x1 + 1 && y >= y0 - 1 && y <= y1 + 1;
            if (ink && inBox) ++inked;
            if (ink && !inBox) ++outside;
            // Black text smoothed over white gives greys, whose channels are about equal; a spread
            // of more than 60 must come from a coloured glyph.
            if (inBox && (std::abs(c.R - c.G) > 60 || std::abs(c.G - c.B) > 60)) ++colour;  // the emoji is in colour
        }
    EXPECT_GT(inked, 100);
    EXPECT_EQ(outside, 0);
    EXPECT_GT(colour, 10);
}

TEST_F(Rendering, RecolouringASharedBrushRepaintsEveryUser)
{
    auto brush = make<SolidColorBrush>(Color{255, 255, 0, 0});
    auto panel = make<StackPanel>();
    std::vector<std::shared_ptr<Border>> boxes;
    for (int i = 0; i < 3; ++i) {
        auto b = make<Border>();
        b->Height(10);
        b->Background(brush);
        panel->Children().Append(b);
        boxes.push_back(b);
    }
    RenderedImage first = RenderToImage(*panel, {10, 30});
    EXPECT_TRUE(Near(first.Pixel(5, 25), Color{255, 255, 0, 0}));
    // Rendering clears the dirty marks, so those found after the colour change can only come from
    // that change.
    EXPECT_FALSE(panel->IsVisualDirty());
    const auto generation = UIElement::VisualGeneration();

    // Only the brush is touched. The change has to reach the three borders that share it and,
    // through them, the panel.
    brush->Color(Color{255, 0, 0, 255});
    EXPECT_GT(UIElement::VisualGeneration(), generation);
    EXPECT_TRUE(panel->IsVisualDirty());
    for (auto& b : boxes) EXPECT_TRUE(b->IsVisualDirty());
    RenderedImage second = RenderToImage(*panel, {10, 30});
    // The boxes are 10 high, so 5, 15 and 25 are their middles.
    for (int y : {5, 15, 25}) EXPECT_TRUE(Near(second.Pixel(5, y), Color{255, 0, 0, 255}));
}

TEST_F(Rendering, LongScrollViewerPaintsOnlyWhatIsVisible)
{
    auto list = make<StackPanel>();
    for (int i = 0; i < 1000; ++i) {
        auto row = make<Border>();
        row->Height(50);
        row->Background(make<SolidColorBrush>(i % 2 ? Colors::White : Colors::Black));
        list->Children().Append(row);
    }
    auto sv = make<ScrollViewer>();
    sv->Content(list);
    RenderedImage img = RenderToImage(*sv, {100, 500});
    // A view of 500 shows 10 of the 1000 rows of 50. The limit leaves room for the containers and
    // a few rows at the edge, but not for painting the whole list.
    EXPECT_LT(img.PaintedElements(), 20);
    // The empty first argument leaves the horizontal offset alone. Scrolled down by 25, the view
    // starts in the middle of row 0, and row 1 covers y 25..75.
    sv->ChangeView(std::nullopt, 25.0);
    img = RenderToImage(*sv, {100, 500});
    EXPECT_TRUE(Near(img.Pixel(50, 10), Colors::Black));  // row 0 until y 25
    EXPECT_TRUE(Near(img.Pixel(50, 30), Colors::White));  // row 1
}

}  // namespace
