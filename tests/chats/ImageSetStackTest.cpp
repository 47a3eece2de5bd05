// The card stack of a collapsed image set: its cards and sizes, the fit to
// the front picture, and the front card's drag: tap, spring-back and throw,
// driven by pointer events on the window under the test clock.
#include <chrono>

#include "chats/ImageSetStack.h"
#include "platform/core/Clock.h"
#include "platform/core/Text.h"
#include "platform/ui/Automation.h"
#include "platform/ui/Transform.h"
#include "tests/chats/MessageViewFixture.h"

using namespace plat::ui;
using namespace veltra::test;
using namespace std::chrono_literals;
using winrt::VeltraIM::implementation::FitImageBox;
using winrt::VeltraIM::implementation::ImageSetItem;
using winrt::VeltraIM::implementation::SetCardRelease;
using winrt::VeltraIM::implementation::SetCardReleaseOf;
using winrt::VeltraIM::implementation::SetStackSizing;

namespace {

// Each picture's address ends in its own index, so a test can tell from a card's source which
// entry of the set it shows.
std::vector<ImageSetItem> Items(int n)
{
    std::vector<ImageSetItem> items;
    for (int i = 0; i < n; ++i) {
        ImageSetItem item;
        item.url = u"http://127.0.0.1:9/" + plat::Int64ToText(i) + u".png";
        items.push_back(item);
    }
    return items;
}

// Builds a message holding a set of n pictures. The front index goes in unchecked, so a test can
// pass one outside the set, such as -1 or 7 of 5.
UiMsg Set(int n, int front = 0)
{
    UiMsg m;
    m.type = u"imageset";
    m.rowKey = 700;
    m.setItems = Items(n);
    m.setFrontIndex = front;
    return m;
}

class ImageSetStackTest : public MessageViewFixture {
protected:
    // The test clock goes in after the base set-up and comes out before the base tear-down, so
    // both of those run without it.
    void SetUp() override
    {
        MessageViewFixture::SetUp();
        plat::VirtualTime::Install();
    }
    void TearDown() override
    {
        plat::VirtualTime::Uninstall();
        MessageViewFixture::TearDown();
    }

    // The chat open with the set as its only message, the window laid out.
    MainWindow& ShowSet(UiMsg set)
    {
        // The login overlay is collapsed so that presses reach the chat, and the update lays the
        // row out, which the pointer tests need before they can ask for a card's centre.
        MainWindow& w = OpenWith({Chat(10002, false, {std::move(set)})});
        w.LoginOverlay()->Visibility(Visibility::Collapsed);
        w.UpdateNow();
        return w;
    }

    // The stack's grid in the set's row.
    std::shared_ptr<Grid> StackGrid()
    {
        // The stack has no name to look up, so it is known by its first child: a border 162 wide,
        // the width of a card. Null when no grid matches.
        auto all = automation::FindAllIf(W(), [](UIElement& e) {
            auto* g = dynamic_cast<Grid*>(&e);
            return g && g->Children().Size() > 0 && dynamic_cast<Border*>(g->Children().GetAt(0).get()) &&
                   std::dynamic_pointer_cast<Border>(g->Children().GetAt(0))->Width() == 162;
        });
        return all.empty() ? nullptr : std::dynamic_pointer_cast<Grid>(all.front());
    }
    std::shared_ptr<Border> FrontCard()
    {
        // The last child is painted over the others, so it is the front card. The grid is looked
        // up anew on each call; a card kept from before a throw is not the one in front
        // afterwards.
        auto grid = StackGrid();
        return grid ? std::dynamic_pointer_cast<Border>(grid->Children().GetAt(grid->Children().Size() - 1)) : nullptr;
    }
    // The window's own copy of the message, where expanding and front changes are written; the set
    // handed to ShowSet was moved away.
    UiMsg& Msg() { return W().m_convs[0].messages[0]; }

    // Presses the front card at its centre, moves dx sideways, releases there.
    void Drag(double dx, bool release = true)
    {
        // Needs ShowSet first, as the front card is not checked for null. With release false the
        // pointer stays down at dx, so the test can read the card in mid-drag and end the drag its
        // own way.
        const Point c = automation::CenterOf(W(), *FrontCard());
        automation::Press(W(), c);
        automation::MoveTo(W(), {c.X + dx / 2, c.Y});
        automation::MoveTo(W(), {c.X + dx, c.Y});
        if (release) automation::Release(W(), {c.X + dx, c.Y});
    }
    static std::shared_ptr<TransformGroup> GroupOf(const std::shared_ptr<Border>& card)
    {
        // The group holds the rotation first and the translation second, and Angle and X rely on
        // that order. Only the front card of a set that can be dragged has such a group.
        return std::dynamic_pointer_cast<TransformGroup>(card->RenderTransform());
    }
    static double Angle(const std::shared_ptr<Border>& card)
    {
        return std::dynamic_pointer_cast<RotateTransform>(GroupOf(card)->Children().GetAt(0))->Angle();
    }
    static double X(const std::shared_ptr<Border>& card)
    {
        return std::dynamic_pointer_cast<TranslateTransform>(GroupOf(card)->Children().GetAt(1))->X();
    }
};

std::u16string SourceOf(const std::shared_ptr<UIElement>& card)
{
    auto image = std::dynamic_pointer_cast<Image>(std::dynamic_pointer_cast<Border>(card)->Child());
    return std::dynamic_pointer_cast<BitmapImage>(image->Source())->UriSource();
}

TEST_F(ImageSetStackTest, CardsMarginsAndPicturesBySetSizeAndFrontIndex)
{
    // At most three cards are shown: the front picture and the two after it, wrapping round. A
    // front of 7 in a set of 5 becomes 7 - 5 = 2, with 3 and 4 behind it, so back to front it
    // reads 4, 3, 2. A card is 162 x 194.4 and each one behind the front adds 10 both ways: 162 +
    // 20 = 182 and 194.4 + 20 = 214.4 for three.
    struct Case {
        int count, front;
        double width, height;
        std::vector<int> shown;  // back card first
    } cases[] = {
        {2, 0, 172, 204.4, {1, 0}},
        {3, -1, 182, 214.4, {1, 0, 2}},  // -1 is the last picture
        {5, 4, 182, 214.4, {1, 0, 4}},
        {5, 7, 182, 214.4, {4, 3, 2}},
    };
    MainWindow& w = OpenWith({Chat(10002, false, {})});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " front " << c.front);
        auto outer = std::dynamic_pointer_cast<StackPanel>(w.MakeBubbleInner(Set(c.count, c.front), 420));
        ASSERT_EQ(outer->Children().Size(), 2u);
        auto grid = ChildAt<Grid>(outer, 0);
        EXPECT_DOUBLE_EQ(grid->Width(), c.width);
        EXPECT_DOUBLE_EQ(grid->Height(), c.height);
        ASSERT_EQ(grid->Children().Size(), c.shown.size());
        for (std::size_t k = 0; k < c.shown.size(); ++k) {
            auto card = ChildAt<Border>(grid, k);
            // The back card sits at the grid's corner and each later one 10 further right and
            // down, so the front card ends at the bottom right.
            EXPECT_EQ(card->Margin(), (Thickness{10.0 * k, 10.0 * k, 0, 0}));
            EXPECT_EQ(SourceOf(card), u"http://127.0.0.1:9/" + plat::Int64ToText(c.shown[k]) + u".png");
        }
        EXPECT_EQ(TextsOf(ChildAt<UIElement>(outer, 1)), u"展开 " + plat::Int64ToText(c.count));
        // Only the front card moves.
        EXPECT_NE(ChildAt<Border>(grid, c.shown.size() - 1)->RenderTransform(), nullptr);
        EXPECT_EQ(ChildAt<Border>(grid, 0)->RenderTransform(), nullptr);
    }

    // A failed set: the mark over the cards, no pill and nothing to drag.
    UiMsg failed = Set(3);
    failed.failed = true;
    auto outer = std::dynamic_pointer_cast<StackPanel>(w.MakeBubbleInner(failed, 420));
    ASSERT_EQ(outer->Children().Size(), 1u);
    auto grid = ChildAt<Grid>(outer, 0);
    // Three cards and the mark make four children, so index 2 is still the front card, here
    // without a transform.
    ASSERT_EQ(grid->Children().Size(), 4u);
    EXPECT_EQ(ChildAt<Border>(grid, 2)->RenderTransform(), nullptr);
}

TEST_F(ImageSetStackTest, FitImageBoxKeepsTheCardsBetween96And240)
{
    // The height is 162 * h / w, held between 96 and 240: 1000 x 500 gives 81, raised to 96; 400 x
    // 1200 gives 486, cut to 240; 600 x 800 gives 216 and stays. A zero side gives no ratio, so
    // the heights are left as they were.
    struct Case {
        double w, h, height;
    } cases[] = {{1000, 500, 96}, {400, 1200, 240}, {600, 800, 216}, {0, 800, 194.4}, {600, 0, 194.4}};
    for (const Case& c : cases) {
        auto card = make<Border>();
        card->Height(194.4);
        auto image = make<Image>();
        image->Height(194.4);
        auto grid = make<Grid>();
        grid->Height(214.4);
        // The same card stands in twice. The grid's expected 20 on top of the card height agrees
        // with the 3 given here, two steps of 10, and not with the two cards listed.
        SetStackSizing sizing{{card, card}, {image}, grid, 3};
        FitImageBox(sizing, c.w, c.h);
        EXPECT_NEAR(card->Height(), c.height, 1e-9) << c.w << "x" << c.h;
        EXPECT_NEAR(image->Height(), c.height, 1e-9);
        EXPECT_NEAR(grid->Height(), c.w > 0 && c.h > 0 ? 20 + c.height : 214.4, 1e-9);
    }
}

TEST_F(ImageSetStackTest, ReleaseDistanceDecidesTapSpringOrThrow)
{
    // The sign is ignored and both limits belong to the spring-back: under 6 is a tap, 6 to 55
    // springs back, and only more than 55 throws.
    EXPECT_EQ(SetCardReleaseOf(5.9), SetCardRelease::Expand);
    EXPECT_EQ(SetCardReleaseOf(-5.9), SetCardRelease::Expand);
    EXPECT_EQ(SetCardReleaseOf(6), SetCardRelease::SpringBack);
    EXPECT_EQ(SetCardReleaseOf(55), SetCardRelease::SpringBack);
    EXPECT_EQ(SetCardReleaseOf(-55), SetCardRelease::SpringBack);
    EXPECT_EQ(SetCardReleaseOf(55.1), SetCardRelease::Throw);
    EXPECT_EQ(SetCardReleaseOf(-55.1), SetCardRelease::Throw);
}

TEST_F(ImageSetStackTest, ATapExpandsTheSet)
{
    ShowSet(Set(3));
    // A pointer that slips 5 while pressed is still under the limit of 6, so it counts as a tap.
    Drag(5);
    EXPECT_TRUE(Msg().setExpanded);
}

TEST_F(ImageSetStackTest, AShortDragSpringsBack)
{
    ShowSet(Set(3));
    auto card = FrontCard();
    Drag(30, false);
    EXPECT_DOUBLE_EQ(X(card), 30);
    // The tilt is 0.06 degrees for each unit dragged: 30 * 0.06 = 1.8.
    EXPECT_NEAR(Angle(card), 1.8, 1e-9);
    EXPECT_NEAR(card->Opacity(), 1 - 30.0 / 320, 1e-9);
    // The centre is read again because the card has moved with the pointer. Releasing there keeps
    // the distance at 30; at the old centre it would be 0, a tap.
    const Point c = automation::CenterOf(W(), *card);
    automation::Release(W(), c);
    // The opacity is back at once on release, while the offset and the tilt are checked only after
    // the clock has run on.
    EXPECT_EQ(card->Opacity(), 1);
    automation::AdvanceTime(W(), 150ms);
    EXPECT_EQ(X(card), 0);
    EXPECT_EQ(Angle(card), 0);
    EXPECT_FALSE(Msg().setExpanded);
    EXPECT_EQ(Msg().setFrontIndex, 0);
}

TEST_F(ImageSetStackTest, DragsTiltAndFadeWithinTheirLimits)
{
    ShowSet(Set(3));
    auto card = FrontCard();
    Drag(-100, false);
    // 100 to the left tilts by -100 * 0.06 = -6 and fades to 1 - 100 / 320 = 0.6875, both still
    // inside their limits.
    EXPECT_NEAR(Angle(card), -6, 1e-9);
    EXPECT_NEAR(card->Opacity(), 0.6875, 1e-9);
    const Point c = automation::CenterOf(W(), *card);
    automation::MoveTo(W(), {c.X + 400, c.Y});  // 300 right of the press
    // At 300 the tilt would be 18 and is held at 12; the opacity would be 0.0625 and is held at
    // 0.4.
    EXPECT_NEAR(Angle(card), 12, 1e-9);
    EXPECT_NEAR(card->Opacity(), 0.4, 1e-9);
}

TEST_F(ImageSetStackTest, ThrowsBringTheNextPictureForward)
{
    ShowSet(Set(3));
    auto card = FrontCard();
    Drag(-100);
    automation::AdvanceTime(W(), 64ms);
    // Part-way through the flight the card is beyond where it was let go, still going the same
    // way.
    EXPECT_LT(X(card), -100);
    EXPECT_GT(X(card), -460);
    EXPECT_EQ(Msg().setFrontIndex, 0) << "the front moves when the card has flown";
    automation::AdvanceTime(W(), 100ms);
    EXPECT_EQ(Msg().setFrontIndex, 1);
    EXPECT_EQ(SourceOf(FrontCard()), u"http://127.0.0.1:9/1.png");
    EXPECT_EQ(X(FrontCard()), 0);

    // Two more throws, either way, bring the first picture back.
    for (double dx : {80.0, -80.0}) {
        // Both directions step forward: 1 to 2, then 2 round to 0. If a throw to the right stepped
        // back, the pair would cancel out and leave 1. The 170 ms let each flight end before the
        // next press.
        Drag(dx);
        automation::AdvanceTime(W(), 170ms);
    }
    EXPECT_EQ(Msg().setFrontIndex, 0);
    EXPECT_EQ(SourceOf(FrontCard()), u"http://127.0.0.1:9/0.png");
    EXPECT_FALSE(Msg().setExpanded);
}

TEST_F(ImageSetStackTest, ACaptureLostMidDragEndsItAsARelease)
{
    ShowSet(Set(3));
    auto card = FrontCard();
    Drag(30, false);
    // The pointer is still down 30 from the press, so losing the capture must do what a release
    // there does, a spring-back.
    card->ReleasePointerCaptures();
    EXPECT_EQ(card->Opacity(), 1);
    automation::AdvanceTime(W(), 150ms);
    EXPECT_EQ(X(card), 0);
    // The release that follows finds the drag over.
    automation::Release(W(), automation::CenterOf(W(), *card));
    // The card is back at its place, so this late release would pass for a tap if the drag were
    // still open.
    EXPECT_FALSE(Msg().setExpanded);
}

}  // namespace
