// The overlay layer, its backdrop rule, the confirm card in both forms and the
// information dialog, in a small host window with the client's resources.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "common/Brushes.h"
#include "common/Dialogs.h"
#include "common/Overlay.h"
#include "platform/async/TestLoop.h"
#include "platform/ui/Border.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Grid.h"
#include "platform/ui/StackPanel.h"
#include "platform/ui/TextBlock.h"
#include "tests/common_ui/UiFixture.h"

using namespace plat::ui;
using namespace veltra;
using namespace std::chrono_literals;

namespace {

// The helpers read the live tree on each call, so they hold only while a dialog is up: the layer's
// child is the card, and the card's panel holds title, message and button row at indexes 0, 1 and
// 2. If the card's tree changes shape, these indexes must follow.
class OverlayTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Resources come first because the HostWindow constructor looks up AppBgBrush in them.
        veltra::test::LoadAppResources();
        plat::test::EnsureUiThread();
        m_host = std::make_unique<veltra::test::HostWindow>();
    }
    // The last test installs an observer that captures its locals by reference. Clearing it here,
    // even after a failed ASSERT, keeps later dialogs from calling into a stack frame that is
    // gone.
    void TearDown() override { SetInfoDialogObserverForTesting({}); }

    Grid& Layer() { return *m_host->OverlayHost(); }
    std::shared_ptr<Border> Card() { return std::dynamic_pointer_cast<Border>(Layer().Children().GetAt(0)); }
    std::shared_ptr<StackPanel> Content() { return std::dynamic_pointer_cast<StackPanel>(Card()->Child()); }
    std::shared_ptr<StackPanel> ButtonRow()
    {
        return std::dynamic_pointer_cast<StackPanel>(Content()->Children().GetAt(2));
    }
    std::shared_ptr<Button> RowButton(std::size_t i)
    {
        return std::dynamic_pointer_cast<Button>(ButtonRow()->Children().GetAt(i));
    }
    // The child count matters as much as the visibility: a second card stacked on the first would
    // make this false.
    bool Showing() { return Layer().Visibility() == Visibility::Visible && Layer().Children().Size() == 1; }
    bool Hidden() { return Layer().Visibility() == Visibility::Collapsed && Layer().Children().Size() == 0; }

    // A tap at a window point, routed as the window routes it: the innermost
    // element hit is the original source, and the event bubbles up from it.
    void TapAt(Point p)
    {
        // A card that was just shown has no position or size yet, and hit testing needs both.
        m_host->Layout();
        UIElement* hit = m_host->Root()->HitTest(p);
        // ASSERT leaves only this helper; the calling test goes on after it.
        ASSERT_TRUE(hit);
        TappedRoutedEventArgs args(p);
        args.SetOriginalSource(hit->shared_from_this());
        // The whole path is gathered, with shared ownership, before any handler runs. A handler
        // may hide the overlay and detach the card, and a walk along Parent() during the raising
        // would then stop short or meet a freed element.
        std::vector<std::shared_ptr<UIElement>> path;
        for (UIElement* e = hit; e; e = e->Parent())
            path.push_back(std::static_pointer_cast<UIElement>(e->shared_from_this()));
        for (auto& e : path) {
            // Elements without input state are passed over. The rest get the same args, so the
            // layer's handler can still tell from the original source whether the tap began on the
            // backdrop or inside the card.
            if (auto* input = e->InputIfAny()) input->Tapped.Raise(e, args);
        }
    }
    Point CentreOf(const UIElement& e)
    {
        // RenderSize is a result of layout, so call this after Layout().
        return e.TransformToAncestor(Point{e.RenderSize().Width / 2, e.RenderSize().Height / 2});
    }

    std::unique_ptr<veltra::test::HostWindow> m_host;
};

std::u16string TextOf(const Button& b)
{
    return plat::ui::unbox_value_or<std::u16string>(b.Content());
}
Color SolidOf(const std::shared_ptr<Brush>& brush)
{
    auto solid = std::dynamic_pointer_cast<SolidColorBrush>(brush);
    // A null brush or one of another kind gives a default Color, so a wrong brush shows up as a
    // failed comparison and not as a crash.
    return solid ? solid->Color() : Color{};
}

TEST_F(OverlayTest, ShowReplacesAndHideReleases)
{
    EXPECT_TRUE(Hidden());
    // Hiding a layer that is already empty must change nothing.
    HideOverlay(Layer());
    EXPECT_TRUE(Hidden());

    auto first = make<Border>(), second = make<Border>();
    ShowOverlay(Layer(), first);
    EXPECT_TRUE(Showing());
    // No hide comes between the two shows, so the second one has to take the first card out
    // itself; its null parent below proves it.
    ShowOverlay(Layer(), second);
    EXPECT_TRUE(Showing());
    EXPECT_EQ(Layer().Children().GetAt(0), second);
    EXPECT_EQ(first->Parent(), nullptr);

    std::weak_ptr<Border> released = second;
    // The test gives up its own reference first. The weak pointer can then expire only if the
    // layer has let go of the card too.
    second.reset();
    HideOverlay(Layer());
    EXPECT_TRUE(Hidden());
    EXPECT_TRUE(released.expired());
}

TEST_F(OverlayTest, BackdropTapClosesTapsInsideTheCardDoNot)
{
    int confirmed = 0;
    ShowConfirmDialog(m_host->OverlayHost(), u"清空聊天记录", u"清空后无法恢复，确定继续吗？", u"清空", true,
                      [&] { ++confirmed; });
    m_host->Layout();
    auto card = Card();
    auto title = Content()->Children().GetAt(0);
    auto message = Content()->Children().GetAt(1);
    // The last target, 4 units in from the card's corner, lies within the padding of 22 and 20, so
    // it tests the card's own surface and not one of its children. RowButton(0) is the cancel
    // button: a bare Tapped event on it is not a click, so the card must stay.
    const Point insideTargets[] = {CentreOf(*card), CentreOf(*title), CentreOf(*message), CentreOf(*RowButton(0)),
                                   card->TransformToAncestor(Point{4, 4})};
    for (Point p : insideTargets) {
        TapAt(p);
        EXPECT_TRUE(Showing()) << p.X << "," << p.Y;
    }
    EXPECT_EQ(confirmed, 0);
    // The host is 800 wide and the card 360 and centred, so its left edge is at (800 - 360) / 2 =
    // 220 and x = 5 is well outside.
    TapAt({5, 5});  // the backdrop beside the card
    EXPECT_TRUE(Hidden());
}

TEST_F(OverlayTest, ConfirmCardTwoButtonForm)
{
    // Both passes use the same texts and differ only in the danger flag, which decides the confirm
    // button's background. Each pass ends by cancelling, so the next one starts from an empty
    // layer.
    for (bool danger : {true, false}) {
        SCOPED_TRACE(danger);
        int confirmed = 0;
        ShowConfirmDialog(m_host->OverlayHost(), u"删除好友", u"将同时删除与该联系人的聊天记录", u"删除", danger,
                          [&] { ++confirmed; });
        auto card = Card();
        EXPECT_DOUBLE_EQ(card->Width(), 360);
        EXPECT_EQ(card->HorizontalAlignment(), HorizontalAlignment::Center);
        EXPECT_EQ(card->VerticalAlignment(), VerticalAlignment::Center);
        // The brush must be the shared resource itself; another brush object of the same colour
        // does not count as equal.
        EXPECT_EQ(card->Background(), BrushRes(u"PanelBgBrush"));
        EXPECT_EQ(card->BorderBrush(), BrushRes(u"DividerBrush"));
        EXPECT_EQ(card->BorderThickness(), Thickness{1});
        EXPECT_EQ(card->CornerRadius(), CornerRadius{12});
        EXPECT_EQ(card->Padding(), (Thickness{22, 20, 22, 18}));
        EXPECT_DOUBLE_EQ(Content()->Spacing(), 10);

        auto title = std::dynamic_pointer_cast<TextBlock>(Content()->Children().GetAt(0));
        EXPECT_EQ(title->Text(), u"删除好友");
        EXPECT_DOUBLE_EQ(title->FontSize(), 15.5);
        EXPECT_EQ(title->FontWeight(), FontWeights::SemiBold);
        EXPECT_EQ(title->Foreground(), BrushRes(u"TextPrimaryBrush"));
        auto message = std::dynamic_pointer_cast<TextBlock>(Content()->Children().GetAt(1));
        EXPECT_EQ(message->Text(), u"将同时删除与该联系人的聊天记录");
        EXPECT_DOUBLE_EQ(message->FontSize(), 13);
        EXPECT_EQ(message->TextWrapping(), TextWrapping::Wrap);
        EXPECT_EQ(message->Foreground(), BrushRes(u"TextMutedBrush"));

        auto row = ButtonRow();
        EXPECT_EQ(row->Orientation(), Orientation::Horizontal);
        EXPECT_DOUBLE_EQ(row->Spacing(), 10);
        EXPECT_EQ(row->HorizontalAlignment(), HorizontalAlignment::Right);
        EXPECT_EQ(row->Margin(), (Thickness{0, 6, 0, 0}));
        ASSERT_EQ(row->Children().Size(), 2u);
        auto cancel = RowButton(0), confirm = RowButton(1);
        EXPECT_EQ(TextOf(*cancel), u"取消");
        EXPECT_EQ(TextOf(*confirm), u"删除");
        for (auto& b : {cancel, confirm}) {
            EXPECT_EQ(b->Padding(), (Thickness{18, 8, 18, 8}));
            EXPECT_EQ(b->CornerRadius(), CornerRadius{8});
        }
        EXPECT_EQ(SolidOf(confirm->Foreground()), (Color{255, 255, 255, 255}));
        // Color takes alpha first, so these are an opaque red for the dangerous action and an
        // opaque green for the normal one.
        const Color expected = danger ? Color{255, 239, 68, 68} : Color{255, 7, 193, 96};
        EXPECT_EQ(SolidOf(confirm->Background()), expected);

        confirm->RaiseClick();  // runs the action, leaves the card up
        EXPECT_EQ(confirmed, 1);
        EXPECT_TRUE(Showing());
        cancel->RaiseClick();  // closes without the action
        EXPECT_EQ(confirmed, 1);
        EXPECT_TRUE(Hidden());
    }

    ShowConfirmDialog(m_host->OverlayHost(), u"t", u"m", u"拉黑", true, {});
    EXPECT_NO_THROW(RowButton(1)->RaiseClick());  // an empty action does nothing
    EXPECT_TRUE(Showing());
}

TEST_F(OverlayTest, NoticeFormRunsTheActionThenCloses)
{
    bool layerUpDuringAction = false;
    int runs = 0;
    // The confirm text 知道了 is what sets this call apart from the two-button ones that pass false
    // for danger; the row is then expected to have no cancel button.
    ShowConfirmDialog(m_host->OverlayHost(), u"提示", u"已复制", u"知道了", false, [&] {
        ++runs;
        // The order can only be seen from inside the action: once the click returns the layer is
        // hidden, whichever came first.
        layerUpDuringAction = Showing();
    });
    // This has to stop the test, because in the two-button form RowButton(0) would be the cancel
    // button and the checks below would be about the wrong one.
    ASSERT_EQ(ButtonRow()->Children().Size(), 1u);
    auto only = RowButton(0);
    EXPECT_EQ(TextOf(*only), u"知道了");
    EXPECT_EQ(SolidOf(only->Background()), (Color{255, 7, 193, 96}));
    only->RaiseClick();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(layerUpDuringAction);
    EXPECT_TRUE(Hidden());

    ShowConfirmDialog(m_host->OverlayHost(), u"提示", u"m", u"知道了", false, {});
    // With no action to run, the single button must still close the card.
    RowButton(0)->RaiseClick();
    EXPECT_TRUE(Hidden());
}

TEST_F(OverlayTest, CloseActionOutlivedByItsLayerDoesNothing)
{
    auto host = make<Grid>();
    auto close = MakeCloseAction(host);
    // This drops the test's only reference to the layer. The action is then called with a null
    // sender as well, so it may rely on neither of them.
    host.reset();
    EXPECT_NO_THROW(close(nullptr, RoutedEventArgs{}));
}

TEST_F(OverlayTest, InfoDialogsOneAtATimeNeverTwiceTheSameWaiting)
{
    // The dialog lends its content to the popup while it is open: read it as it is shown.
    std::vector<std::shared_ptr<ContentDialog>> shown;
    std::vector<std::u16string> texts;
    SetInfoDialogObserverForTesting([&](const std::shared_ptr<ContentDialog>& d) {
        shown.push_back(d);
        texts.push_back(plat::ui::unbox_value_or<std::u16string>(d->Content()));
    });
    m_host->Window().Activate();
    auto content = m_host->Root();

    ShowInfoDialog(content, u"发送失败：网络错误");
    ShowInfoDialog(content, u"加载失败");  // a second while the first is open: waits
    ShowInfoDialog(content, u"加载失败");  // already waiting: not queued again
    // The loop has not been pumped yet, so the first dialog is shown within the call itself.
    ASSERT_EQ(shown.size(), 1u);
    auto first = shown[0];
    EXPECT_EQ(texts[0], u"发送失败：网络错误");
    EXPECT_EQ(first->CloseButtonText(), u"知道了");
    EXPECT_EQ(first->DefaultButton(), ContentDialogButton::Close);
    EXPECT_TRUE(first->PrimaryButtonText().empty());
    EXPECT_TRUE(first->SecondaryButtonText().empty());
    EXPECT_FALSE(first->Title().has_value());
    EXPECT_EQ(first->XamlRoot(), content->XamlRoot());

    first->Hide();
    // The waiting notice appears only once the loop has run after the close, hence a pump with a
    // limit of two seconds.
    ASSERT_TRUE(plat::test::PumpUntil([&] { return shown.size() == 2; }, 2s));
    EXPECT_EQ(texts[1], u"加载失败");
    shown[1]->Hide();
    // That something does not happen cannot be waited for, so the loop runs for a moment to give a
    // wrongly queued duplicate the time to appear.
    plat::test::PumpUiFor(50ms);
    EXPECT_EQ(shown.size(), 2u);

    // Another dialog of the window is open: the notice is dropped, nothing breaks.
    auto foreign = make<ContentDialog>();
    foreign->XamlRoot(content->XamlRoot());
    auto foreignShown = foreign->ShowAsync();
    EXPECT_NO_THROW(ShowInfoDialog(content, u"第三条"));
    // The observer hears of a notice before it is known whether it can be shown, so the dropped
    // one is counted too. That makes the fourth notice shown[3] and not shown[2].
    EXPECT_EQ(shown.size(), 3u);
    foreign->Hide();
    plat::test::PumpUiFor(50ms);

    // Afterwards notices show again.
    ShowInfoDialog(content, u"第四条");
    ASSERT_EQ(shown.size(), 4u);
    shown[3]->Hide();
    plat::test::PumpUiFor(50ms);

    // Content not in any window: nothing is shown, nothing is thrown.
    EXPECT_NO_THROW(ShowInfoDialog(make<Grid>(), u"无窗口"));
    EXPECT_NO_THROW(ShowInfoDialog(nullptr, u"无窗口"));
    // Without a window the observer is not called at all, unlike for the dropped notice above.
    EXPECT_EQ(shown.size(), 4u);
}

}  // namespace
