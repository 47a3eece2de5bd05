// Scrolling (wheel, scroll bar drag, animated ChangeView with intermediate
// ViewChanged, bringing an element into view) and storyboards on the frame clock.
#include "LiveFixture.h"

#include "platform/ui/Animation.h"
#include "platform/ui/Border.h"
#include "platform/ui/ScrollViewer.h"
#include "platform/ui/StackPanel.h"
#include "platform/ui/Transform.h"

namespace live {
namespace {

using namespace std::chrono_literals;

class Scrolling : public LiveWindowTest {
protected:
    void SetUp() override
    {
        LiveWindowTest::SetUp();
        auto panel = make<StackPanel>();
        for (int i = 0; i < 20; ++i) {
            auto row = make<Border>();
            row->Height(50);
            row->Background(make<SolidColorBrush>(Color{255, 240, 240, 240}));
            rows.push_back(row);
            panel->Children().Append(row);
        }
        viewer = make<ScrollViewer>();
        viewer->Content(panel);
        viewer->ViewChanged(
            [this](auto&&, const ScrollViewerViewChangedEventArgs& e) { changes.push_back(e.IsIntermediate); });
        Show(viewer);  // 300 high: 1000 of content, 700 to scroll
    }
    std::shared_ptr<ScrollViewer> viewer;
    std::vector<std::shared_ptr<Border>> rows;
    std::vector<bool> changes;
};

TEST_F(Scrolling, WheelMovesByNotchesWithinTheExtent)
{
    EXPECT_EQ(viewer->ScrollableHeight(), 700);
    EXPECT_EQ(viewer->ViewportHeight(), 300);
    au::Scroll(*window, *viewer, -120);
    EXPECT_EQ(viewer->VerticalOffset(), 48);
    au::Scroll(*window, *viewer, 240);
    EXPECT_EQ(viewer->VerticalOffset(), 0);
    au::Scroll(*window, *viewer, 120);  // already at the top: no change, no event
    EXPECT_EQ(changes, (std::vector<bool>{false, false}));
    for (int i = 0; i < 30; ++i) au::Scroll(*window, *viewer, -120);
    EXPECT_EQ(viewer->VerticalOffset(), 700);
}

TEST_F(Scrolling, AnimatedChangeViewReportsIntermediateViewsThenTheFinalOne)
{
    const double target = 500;
    viewer->ChangeView(nullptr, &target, nullptr, false);
    EXPECT_EQ(viewer->VerticalOffset(), 0);  // nothing moves until frames pass
    au::AdvanceTime(*window, 100ms);
    EXPECT_GT(viewer->VerticalOffset(), 0);
    EXPECT_LT(viewer->VerticalOffset(), 500);
    au::AdvanceTime(*window, 300ms);
    EXPECT_EQ(viewer->VerticalOffset(), 500);
    ASSERT_GE(changes.size(), 3u);
    EXPECT_TRUE(std::all_of(changes.begin(), changes.end() - 1, [](bool b) { return b; }));
    EXPECT_FALSE(changes.back());

    changes.clear();
    viewer->ChangeView(std::nullopt, 10000.0);  // clamped, at once
    EXPECT_EQ(viewer->VerticalOffset(), 700);
    EXPECT_EQ(changes, (std::vector<bool>{false}));
}

TEST_F(Scrolling, ScrollBarDragAndBringIntoView)
{
    // The thumb is 90 high on a 300 track: dragging it 105 down scrolls half way.
    au::Drag(*window, {395, 20}, {395, 125});
    EXPECT_NEAR(viewer->VerticalOffset(), 350, 1);

    viewer->ChangeView(std::nullopt, 0.0);
    rows[12]->StartBringIntoView();
    au::AdvanceTime(*window, 300ms);
    EXPECT_EQ(viewer->VerticalOffset(), 650 - 300);  // row 12 ends at 650: it sits at the bottom
}

// A sideways strip has the vertical bar's twin along its bottom edge: what
// overflows is reached by dragging it or pressing its track.
TEST_F(Scrolling, TheHorizontalBarDragsAndPagesAsTheVerticalOne)
{
    auto strip = make<StackPanel>();
    strip->Orientation(Orientation::Horizontal);
    for (int i = 0; i < 10; ++i) {
        auto tile = make<Border>();
        tile->Width(100);
        tile->Height(100);
        tile->Background(make<SolidColorBrush>(Color{255, 240, 240, 240}));
        strip->Children().Append(tile);
    }
    auto sideways = make<ScrollViewer>();
    sideways->HorizontalScrollBarVisibility(ScrollBarVisibility::Auto);
    sideways->HorizontalScrollMode(ScrollMode::Enabled);
    sideways->VerticalScrollBarVisibility(ScrollBarVisibility::Disabled);
    sideways->VerticalScrollMode(ScrollMode::Disabled);
    sideways->Content(strip);
    Show(sideways);  // 400 wide: 1000 of content, 600 to scroll
    ASSERT_EQ(sideways->ScrollableWidth(), 600);

    // The thumb is 160 long on a 400 track: dragging it 120 along scrolls half way.
    au::Drag(*window, {20, 295}, {140, 295});
    EXPECT_NEAR(sideways->HorizontalOffset(), 300, 1);
    Pause();
    au::Click(*window, Point{390, 295});  // the track past the thumb: a page on, held at the end
    EXPECT_NEAR(sideways->HorizontalOffset(), 600, 1);
    // Above the bar a drag is the content's own.
    sideways->ChangeView(0.0, std::nullopt);
    Pause();
    au::Drag(*window, {20, 200}, {140, 200});
    EXPECT_EQ(sideways->HorizontalOffset(), 0);
}

using Animations = LiveWindowTest;

TEST_F(Animations, OpacityDipsTwiceAndComesBack)
{
    auto box = make<Border>();
    Show(box);
    auto dip = make<DoubleAnimation>();
    dip->From(1.0);
    dip->To(0.45);
    dip->Duration(180ms);
    dip->AutoReverse(true);
    dip->RepeatBehavior(RepeatBehavior{2});
    Storyboard::SetTarget(dip, box);
    Storyboard::SetTargetProperty(dip, u"Opacity");
    auto sb = make<Storyboard>();
    sb->Children().push_back(dip);
    int completed = 0;
    sb->Completed([&](auto&&, auto&&) { ++completed; });
    sb->Begin();
    sb.reset();  // a running storyboard keeps itself alive

    au::AdvanceTime(*window, 176ms);
    EXPECT_NEAR(box->Opacity(), 0.45, 0.03);
    au::AdvanceTime(*window, 184ms);  // 360: back at the top of the first dip
    EXPECT_NEAR(box->Opacity(), 1.0, 0.03);
    au::AdvanceTime(*window, 180ms);
    EXPECT_NEAR(box->Opacity(), 0.45, 0.03);
    EXPECT_EQ(completed, 0);
    au::AdvanceTime(*window, 200ms);
    EXPECT_EQ(box->Opacity(), 1.0);
    EXPECT_EQ(completed, 1);
}

TEST_F(Animations, BrushColourAfterBeginTimeAndTransformsWithEasing)
{
    auto brush = make<SolidColorBrush>(Color{255, 0, 0, 0});
    auto fade = make<ColorAnimation>();
    fade->From(Color{255, 255, 200, 0});
    fade->To(Color{255, 255, 255, 255});
    fade->BeginTime(700ms);
    fade->Duration(700ms);
    fade->EnableDependentAnimation(true);
    Storyboard::SetTarget(fade, brush);
    Storyboard::SetTargetProperty(fade, u"Color");

    auto box = make<Border>();
    auto move = make<TranslateTransform>();
    box->RenderTransform(move);
    Show(box);
    auto fly = make<DoubleAnimation>();
    fly->To(460.0);
    fly->Duration(150ms);
    auto ease = make<CubicEase>();
    fly->EasingFunction(ease);
    Storyboard::SetTarget(fly, box);
    Storyboard::SetTargetProperty(fly, u"(UIElement.RenderTransform).(TranslateTransform.X)");

    auto sb = make<Storyboard>();
    sb->Children().push_back(fade);
    sb->Children().push_back(fly);
    sb->Begin();
    EXPECT_EQ(brush->Color(), (Color{255, 0, 0, 0}));  // not yet begun
    au::AdvanceTime(*window, 48ms);
    EXPECT_GT(move->X(), 460 * 48.0 / 150);  // ease-out runs ahead early on
    au::AdvanceTime(*window, 702ms);  // 750 ms: the colour has begun
    EXPECT_EQ(move->X(), 460);
    EXPECT_NEAR(brush->Color().G, 200 + 55.0 * 50 / 700, 1);  // 50 ms into its 700
    au::AdvanceTime(*window, 700ms);
    EXPECT_EQ(brush->Color(), (Color{255, 255, 255, 255}));
    EXPECT_EQ(sb->GetCurrentState(), ClockState::Filling);

    sb->Stop();  // values go back to where they were before Begin
    EXPECT_EQ(brush->Color(), (Color{255, 0, 0, 0}));
    EXPECT_EQ(move->X(), 0);
}

}  // namespace
}  // namespace live
