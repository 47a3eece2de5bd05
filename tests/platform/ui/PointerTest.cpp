// Pointer routing: hit testing, taps and their bubbling, the button that keeps
// its taps, double and right taps, capture, hover, cursors.
#include "LiveFixture.h"

#include "platform/ui/Animation.h"
#include "platform/ui/Border.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Flyouts.h"
#include "platform/ui/Grid.h"
#include "platform/ui/ScrollViewer.h"
#include "platform/ui/StackPanel.h"
#include "platform/ui/TextBlock.h"
#include "platform/ui/Transform.h"

namespace live {
namespace {

std::shared_ptr<SolidColorBrush> Fill()
{
    // Alpha comes first in Color, so this is an opaque light grey. The shade does not matter to
    // the tests, but a brush has to be there: a box whose background is null is not hit.
    return make<SolidColorBrush>(Color{255, 200, 200, 200});
}

// The fixed size and the top left alignment put a box that fills no margin at x 0..w and y 0..h of
// its parent, so the tests can click at literal points. With filled false the background stays
// null and the box itself is no target for the pointer, though its child still can be.
std::shared_ptr<Border> Box(std::u16string name, double w, double h, bool filled = true)
{
    auto b = Named(make<Border>(), std::move(name));
    b->Width(w);
    b->Height(h);
    b->HorizontalAlignment(HorizontalAlignment::Left);
    b->VerticalAlignment(VerticalAlignment::Top);
    if (filled) b->Background(Fill());
    return b;
}

// Records which named elements saw a tap, in order.
struct TapLog {
    // A tap that bubbles leaves one entry for each watched element it passes, the deepest first,
    // so front() names the element that was hit.
    std::vector<std::u16string> seen;
    void Watch(const std::shared_ptr<FrameworkElement>& e)
    {
        // The element owns its handlers, so a shared_ptr to it captured in one of them would make
        // the element keep itself alive.
        std::weak_ptr<FrameworkElement> weak = e;
        // The log is captured by its address: it has to stay in place and outlive the taps sent to
        // the elements it watches.
        e->Tapped([this, weak](auto&&, const TappedRoutedEventArgs&) { seen.push_back(weak.lock()->Name()); });
    }
};

using PointerRouting = LiveWindowTest;

TEST_F(PointerRouting, ButtonKeepsItsTapsFromTheCardAroundIt)
{
    auto card = Box(u"card", 300, 200);
    auto button = Named(make<Button>(), u"button");
    button->Content(u"发送");
    card->Child(button);
    Show(card);
    TapLog log;
    // Both are watched, so a tap that got past the button would show as a second entry, "card".
    log.Watch(card);
    log.Watch(button);
    int clicks = 0;
    button->Click([&](auto&&, auto&&) { ++clicks; });

    au::Click(*window, *button);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(log.seen, (std::vector<std::u16string>{u"button"}));  // the button's own handler, not the card's

    Pause();
    au::Click(*window, Point{250, 150});  // the card outside the button
    // The card does see a tap on its own area, so its absence from the first list is the button's
    // doing and not that of a card that gets no taps.
    EXPECT_EQ(log.seen, (std::vector<std::u16string>{u"button", u"card"}));
    EXPECT_EQ(clicks, 1);
}

TEST_F(PointerRouting, ClickNeedsPressAndReleaseOnTheButton)
{
    auto root = make<Grid>();
    auto button = make<Button>();
    button->Content(u"确定");
    root->Children().Append(button);
    Show(root);
    int clicks = 0;
    button->Click([&](auto&&, auto&&) { ++clicks; });
    // The press is the one half of the click that lands on the button. The pointer is moved off
    // before the release, so a button that counted presses, or releases after a press, would fail
    // here.
    au::Press(*window, au::CenterOf(*window, *button));
    au::MoveTo(*window, {380, 280});
    au::Release(*window, {380, 280});
    EXPECT_EQ(clicks, 0);
    // The count is still 0 from the first half, so the same check now shows that a full press and
    // release on a disabled button raises nothing.
    button->IsEnabled(false);
    Pause();
    au::Click(*window, *button);
    EXPECT_EQ(clicks, 0);
}

// Which element a click at a point reaches: each case changes one rule.
TEST_F(PointerRouting, HitTestingRules)
{
    // A case gets an outer box of 300 by 200 with an inner one of 100 by 100 in its top left
    // corner and changes the pair before it is shown. The click at (50, 50) lies within both, so
    // the outcome differs through the change alone. An empty expected name means that neither box
    // sees the tap.
    struct Case {
        const char* name;
        std::function<void(Border& outer, Border& inner)> change;
        std::u16string expected;  // first element to see the tap
    };
    const Case cases[] = {
        {"filled inner is hit", [](Border&, Border&) {}, u"inner"},
        {"null background is not hit", [](Border&, Border& in) { in.Background(nullptr); }, u"outer"},
        {"IsHitTestVisible false", [](Border&, Border& in) { in.IsHitTestVisible(false); }, u"outer"},
        {"collapsed", [](Border&, Border& in) { in.Visibility(Visibility::Collapsed); }, u"outer"},
        {"translated away",
         [](Border&, Border& in) {
             // Moved 150 to the right, the inner box is drawn at x 150..250, so the click at x 50
             // misses it and reaches the outer box. Hit testing must go by the transform and not
             // by the layout slot, which still covers the point.
             auto t = make<TranslateTransform>();
             t->X(150);
             in.RenderTransform(t);
         },
         u"outer"},
        {"outer not hit-testable hides both", [](Border& out, Border&) { out.IsHitTestVisible(false); }, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The boxes and the log are new for each case, so a change such as a removed background
        // does not carry over to the next one.
        auto outer = Box(u"outer", 300, 200);
        auto inner = Box(u"inner", 100, 100);
        outer->Child(inner);
        c.change(*outer, *inner);
        Show(outer);
        TapLog log;
        log.Watch(outer);
        log.Watch(inner);
        au::Click(*window, Point{50, 50});
        // The cases click the same point one after another. A click that pairs with the one before
        // raises DoubleTapped in place of Tapped, which the log does not watch, so the clicks are
        // kept apart.
        Pause();
        // With the inner box hit, seen is inner, outer because the tap bubbles; the front is the
        // element that was hit. The test for empty comes first, as front() must not be called on
        // an empty vector, which is what the last case gives.
        EXPECT_EQ(log.seen.empty() ? u"" : log.seen.front(), c.expected);
    }
}

TEST_F(PointerRouting, ClippedContentOfAScrollViewerIsNotHit)
{
    auto panel = make<StackPanel>();
    auto top = Box(u"top", 200, 100);
    auto below = Box(u"below", 200, 100);
    panel->Children().Append(top);
    panel->Children().Append(below);
    auto sv = Named(make<ScrollViewer>(), u"viewer");
    // The panel is 200 high and the viewer shows 100 of it: "top" fills the view at y 0..100,
    // while "below" is laid out at y 100..200 and clipped away.
    sv->Height(100);
    // Without this the viewer could sit lower in the root, and y 150 might then fall inside its
    // view.
    sv->VerticalAlignment(VerticalAlignment::Top);
    sv->Content(panel);
    auto root = Box(u"root", 400, 300);
    root->Child(sv);
    Show(root);
    TapLog log;
    // Had the clip been ignored, the list would start with "below" and go on to "root" by
    // bubbling, so both names are needed to tell the two outcomes apart.
    log.Watch(below);
    log.Watch(root);
    au::Click(*window, Point{50, 150});  // where "below" would be without the clip
    EXPECT_EQ(log.seen, (std::vector<std::u16string>{u"root"}));
}

TEST_F(PointerRouting, OriginalSourceHandledAndPositions)
{
    auto outer = Box(u"outer", 300, 200);
    auto inner = Box(u"inner", 100, 100);
    inner->Margin(Thickness{20, 30, 0, 0});
    outer->Child(inner);
    Show(outer);
    std::shared_ptr<DependencyObject> source;
    Point local{};
    inner->Tapped([&](auto&&, const TappedRoutedEventArgs& e) {
        source = e.OriginalSource();
        // The position is relative to the element passed in. The margin puts the inner box at (20,
        // 30), so the click at (25, 40) reads as (5, 10).
        local = e.GetPosition(inner);
        // This ends the bubbling; without it the tap would go on to the outer box and set
        // outerSaw.
        e.Handled(true);
    });
    bool outerSaw = false;
    outer->Tapped([&](auto&&, auto&&) { outerSaw = true; });
    au::Click(*window, Point{25, 40});
    EXPECT_EQ(source, inner);
    EXPECT_EQ(local, (Point{5, 10}));
    EXPECT_FALSE(outerSaw);
}

TEST_F(PointerRouting, DoubleAndRightTaps)
{
    auto box = Box(u"box", 200, 200);
    Show(box);
    std::vector<std::string> seen;
    box->Tapped([&](auto&&, auto&&) { seen.push_back("tap"); });
    box->DoubleTapped([&](auto&&, auto&&) { seen.push_back("double"); });
    box->RightTapped([&](auto&&, auto&&) { seen.push_back("right"); });
    // The double click gives "tap" and then "double": its second click raises no tap of its own.
    // The pauses keep the two single clicks from pairing with it or with each other, so they give
    // two more taps. The right click adds "right" and no tap.
    au::DoubleClick(*window, *box);
    Pause();
    au::Click(*window, *box);
    Pause();
    au::Click(*window, *box);
    au::RightClick(*window, *box);
    EXPECT_EQ(seen, (std::vector<std::string>{"tap", "double", "tap", "tap", "right"}));
}

TEST_F(PointerRouting, CaptureKeepsTheDragAndEndsWithCaptureLost)
{
    auto root = Box(u"root", 400, 300);
    auto card = Box(u"card", 100, 100);
    root->Child(card);
    Show(root);
    std::vector<std::string> seen;
    card->PointerPressed([&](auto&&, const PointerRoutedEventArgs& e) {
        // The answer is recorded so that a refused capture fails the first check by name, rather
        // than showing up as missing moves.
        seen.push_back(card->CapturePointer(e.Pointer()) ? "captured" : "refused");
    });
    card->PointerMoved([&](auto&&, const PointerRoutedEventArgs& e) {
        // A null element asks for the position in the window. The card spans x 0..100, so a move
        // beyond x 200 can reach it only through the capture.
        if (e.GetCurrentPoint(nullptr).Position.X > 200) seen.push_back("moved outside");
    });
    card->PointerReleased([&](auto&&, auto&&) { seen.push_back("released"); });
    card->PointerCaptureLost([&](auto&&, auto&&) { seen.push_back("lost"); });
    au::Drag(*window, {50, 50}, {300, 50});
    // The size is asserted because the index seen.size() - 2 below would wrap round on a shorter
    // list. How many moves a drag makes is left open, so the checks look at the two ends and
    // search for a move between them.
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen.front(), "captured");
    EXPECT_EQ(seen[seen.size() - 2], "released");
    EXPECT_EQ(seen.back(), "lost");
    EXPECT_NE(std::find(seen.begin(), seen.end(), "moved outside"), seen.end());
}

TEST_F(PointerRouting, CaptureLostMidDragEndsTheDragOnce)
{
    auto root = Box(u"root", 400, 300);
    auto card = Box(u"card", 100, 100);
    root->Child(card);
    Show(root);
    int lost = 0, released = 0;
    card->PointerPressed([&](auto&&, const PointerRoutedEventArgs& e) { card->CapturePointer(e.Pointer()); });
    card->PointerReleased([&](auto&&, auto&&) { ++released; });
    card->PointerCaptureLost([&](auto&&, auto&&) { ++lost; });
    au::Press(*window, {50, 50});
    // At x 120 the pointer is already off the card, which ends at x 100; from here only the
    // capture ties the two together.
    au::MoveTo(*window, {120, 50});
    card->ReleasePointerCaptures();  // another part takes the pointer away
    // The loss is reported from inside the call that gives the capture up, before any further
    // input arrives.
    EXPECT_EQ(lost, 1);
    card->ReleasePointerCaptures();  // nothing is held any more
    // With the capture gone, plain hit testing decides again, and x 150 is past the card's right
    // edge at 100.
    au::Release(*window, {150, 50});
    EXPECT_EQ(lost, 1);
    EXPECT_EQ(released, 0);  // the release lands on the root, not the card
}

// A button whose click rebuilds its card leaves the tree while it holds the
// pointer; something (a window member) still keeps it alive. The next press
// on what replaced it must reach that, not the button nobody sees.
TEST_F(PointerRouting, ButtonRemovedByItsClickLetsTheNextClickThrough)
{
    auto root = make<StackPanel>();
    auto next = Named(make<Button>(), u"next");
    next->Content(u"下一步");
    auto create = Named(make<Button>(), u"create");
    create->Content(u"创建群聊");
    root->Children().Append(next);
    root->Children().Append(create);
    Show(root);
    std::vector<std::string> seen;
    next->Click([&](auto&&, auto&&) {
        seen.push_back("next");
        // Index 0 is "next" itself, taken out while its own click handler is still running. The
        // local pointer of the test keeps the button alive, and "create" moves up into its place.
        root->Children().RemoveAt(0);
    });
    next->PointerCaptureLost([&](auto&&, auto&&) { seen.push_back("next lost"); });
    create->Click([&](auto&&, auto&&) { seen.push_back("create"); });

    au::Click(*window, *next);
    // The panel is laid out again here, so that the centre of "create" is looked up where it now
    // stands.
    window->UpdateNow();
    Pause();
    au::Click(*window, *create);
    au::Click(*window, *create);
    // The loss comes once, after the click. Had the removed button kept the pointer, the first
    // press meant for "create" would have gone to it and one "create" would be missing.
    EXPECT_EQ(seen, (std::vector<std::string>{"next", "next lost", "create", "create"}));
}

// An element taken out of the tree in the middle of its drag loses the
// pointer there and then: the release lands where the pointer is.
TEST_F(PointerRouting, CapturingElementRemovedMidDragLosesThePointer)
{
    auto root = make<StackPanel>();
    auto card = Box(u"card", 100, 100);
    auto below = Box(u"below", 100, 100);
    root->Children().Append(card);
    root->Children().Append(below);
    Show(root);
    std::vector<std::string> seen;
    card->PointerPressed([&](auto&&, const PointerRoutedEventArgs& e) { card->CapturePointer(e.Pointer()); });
    card->PointerReleased([&](auto&&, auto&&) { seen.push_back("card released"); });
    card->PointerCaptureLost([&](auto&&, auto&&) { seen.push_back("card lost"); });
    below->PointerReleased([&](auto&&, auto&&) { seen.push_back("below released"); });

    au::Press(*window, {50, 50});
    root->Children().RemoveAt(0);  // the list is rebuilt under the pointer
    // After this layout "below" has moved up from y 100..200 to y 0..100, where the card was when
    // it was pressed.
    window->UpdateNow();
    // The point (50, 40) belonged to the card and now belongs to "below", so the release tells
    // which of the two has the pointer.
    au::MoveTo(*window, {50, 40});
    au::Release(*window, {50, 40});
    // The card hears of the loss and of no release: once the capture is gone it is out of the
    // routing.
    EXPECT_EQ(seen, (std::vector<std::string>{"card lost", "below released"}));
}

TEST_F(PointerRouting, TurnedAndMovedCardTakesTapsWhereItIsDrawn)
{
    auto root = Box(u"root", 400, 300, false);
    auto card = Box(u"card", 100, 40);
    root->Child(card);
    auto turn = make<RotateTransform>();
    turn->Angle(90);
    auto move = make<TranslateTransform>();
    auto group = make<TransformGroup>();
    // The children apply in order, the turn first and then the move along the parent's axes. The
    // move is still at 0 here and changes nothing until the storyboard runs.
    group->Children().Append(turn);
    group->Children().Append(move);
    card->RenderTransform(group);
    // The origin is a fraction of the element's size: half of 100 by 40 gives the centre (50, 20).
    card->RenderTransformOrigin({0.5, 0.5});
    Show(root);
    TapLog log;
    log.Watch(card);
    // Turned about its centre (50, 20): it now spans x 30..70, y -30..70.
    au::Click(*window, {50, 60});
    // This point lies in the 100 by 40 box as laid out but outside the turned one, so it must not
    // add a second tap.
    au::Click(*window, {90, 10});
    EXPECT_EQ(log.seen, (std::vector<std::u16string>{u"card"}));

    // A storyboard moves the group's child; the group follows.
    auto fly = make<DoubleAnimation>();
    fly->To(200.0);
    fly->Duration(std::chrono::milliseconds(100));
    // The target is the translate transform and not the card, so the change has to travel through
    // the group up to the element that uses it.
    Storyboard::SetTarget(fly, move);
    Storyboard::SetTargetProperty(fly, u"X");
    auto sb = make<Storyboard>();
    sb->Children().push_back(fly);
    sb->Begin();
    // 120 ms is past the 100 ms duration, so X has reached its end value and holds it.
    au::AdvanceTime(*window, std::chrono::milliseconds(120));
    EXPECT_EQ(move->X(), 200);
    log.seen.clear();
    // With X at 200 the turned card spans x 230..270, y -30..70: the point that hit before now
    // misses, and (250, 60) hits.
    au::Click(*window, {50, 60});
    au::Click(*window, {250, 60});
    EXPECT_EQ(log.seen, (std::vector<std::u16string>{u"card"}));
}

TEST_F(PointerRouting, EnteredAndExitedFollowThePointer)
{
    auto root = make<StackPanel>();
    auto a = Box(u"a", 100, 100);
    auto b = Box(u"b", 100, 100);
    root->Children().Append(a);
    root->Children().Append(b);
    Show(root);
    std::vector<std::string> seen;
    a->PointerEntered([&](auto&&, auto&&) { seen.push_back("a+"); });
    a->PointerExited([&](auto&&, auto&&) { seen.push_back("a-"); });
    b->PointerEntered([&](auto&&, auto&&) { seen.push_back("b+"); });
    au::MoveTo(*window, {50, 50});
    // This move stays inside "a" (y 0..100) and must raise nothing; an entered event for each move
    // would show as a second "a+".
    au::MoveTo(*window, {60, 60});
    // At y 150 the pointer is over "b", and the exit of the old element has to come before the
    // entry of the new one.
    au::MoveTo(*window, {50, 150});
    EXPECT_EQ(seen, (std::vector<std::string>{"a+", "a-", "b+"}));
}

TEST_F(PointerRouting, CursorShowsTextAndLinkAreas)
{
    auto root = make<StackPanel>();
    auto box = make<TextBox>();
    auto link = make<HyperlinkButton>();
    link->Content(u"忘记密码");
    root->Children().Append(box);
    root->Children().Append(link);
    Show(root);
    au::Hover(*window, *box);
    EXPECT_EQ(window->CurrentCursor(), CoreCursorType::IBeam);
    au::Hover(*window, *link);
    EXPECT_EQ(window->CurrentCursor(), CoreCursorType::Hand);
    // Over neither control the cursor must go back to the arrow instead of keeping the last one
    // set.
    au::MoveTo(*window, {390, 290});
    EXPECT_EQ(window->CurrentCursor(), CoreCursorType::Arrow);
}

}  // namespace
}  // namespace live
