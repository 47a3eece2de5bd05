// What a frame of the live window repaints: every pixel whose look changed
// (old and new places of what moved, grew, shrank, left or was transformed),
// read back from the screen and compared with the whole tree painted afresh;
// and little more, so that an element elsewhere is not drawn again.
#include "LiveFixture.h"

#include <QImage>
#include <functional>
#include <utility>

#include "platform/ui/Border.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Flyouts.h"
#include "platform/ui/Grid.h"
#include "platform/ui/ScrollViewer.h"
#include "platform/ui/StackPanel.h"
#include "platform/ui/TextBlock.h"
#include "platform/ui/Transform.h"
#include "platform/ui/detail/WindowImpl.h"

namespace live {
namespace {

using namespace std::chrono_literals;

constexpr Color kPage{255, 40, 160, 90}, kRed{255, 200, 40, 40}, kBlue{255, 40, 40, 200};

std::shared_ptr<Border> Box(Color c, double w, double h)
{
    auto b = make<Border>();
    b->Background(make<SolidColorBrush>(c));
    b->Width(w);
    b->Height(h);
    return b;
}

class Damage : public LiveWindowTest {
protected:
    // Shows root in the exposed window and paints it whole once.
    void ShowLive(const std::shared_ptr<UIElement>& root)
    {
        Show(root);
        window->Activate();
        ASSERT_TRUE(plat::test::PumpUntil([&] { return window->Impl().qwindow->isExposed(); }, 2s));
        window->UpdateNow();
    }
    QImage Image(bool shown, const char* name)
    {
        const std::string path = testing::TempDir() + "veltra-damage-" + name + (shown ? "-shown" : "-fresh") + ".png";
        EXPECT_TRUE(shown ? au::CaptureShown(*window, path) : window->SaveScreenshot(path));
        return QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB32);
    }
    // Pixels on the screen that differ from the tree painted whole.
    int StalePixels(const char* name)
    {
        const QImage shown = Image(true, name), fresh = Image(false, name);
        if (shown.size() != fresh.size()) return -1;
        int stale = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) stale += shown.pixel(x, y) != fresh.pixel(x, y);
        return stale;
    }
};

// A page-coloured root with a grid in its far corner that counts its paintings.
std::shared_ptr<CountingGrid> PageWithNeighbour(Grid& root)
{
    root.Background(make<SolidColorBrush>(kPage));
    auto neighbour = std::make_shared<CountingGrid>();
    neighbour->Background(make<SolidColorBrush>(kBlue));
    neighbour->Width(100);
    neighbour->Height(100);
    neighbour->HorizontalAlignment(HorizontalAlignment::Right);
    neighbour->VerticalAlignment(VerticalAlignment::Bottom);
    root.Children().Append(neighbour);
    return neighbour;
}

struct Change {
    const char* name;
    // Builds the scene (under a page-coloured root) and returns the change to make.
    std::function<std::function<void()>(Grid& root)> scene;
};
void PrintTo(const Change& c, std::ostream* os)
{
    *os << c.name;
}

class NoStalePixels : public Damage, public testing::WithParamInterface<Change> {};

TEST_P(NoStalePixels, AfterTheChangeTheScreenShowsTheTreeAsPaintedWhole)
{
    auto root = make<Grid>();
    root->Background(make<SolidColorBrush>(kPage));
    const auto change = GetParam().scene(*root);
    ShowLive(root);
    ASSERT_EQ(StalePixels(GetParam().name), 0) << "the first frame";
    change();
    window->UpdateNow();
    EXPECT_EQ(StalePixels(GetParam().name), 0) << "pixels the change left stale";
}

// A line of text followed by a box, both on a stack: the text's length moves the box.
std::function<void()> TextThenBox(Grid& root, std::u16string from, std::u16string to)
{
    auto line = make<StackPanel>();
    line->Orientation(Orientation::Horizontal);
    line->VerticalAlignment(VerticalAlignment::Top);
    line->Margin({20, 20, 0, 0});
    auto text = make<TextBlock>();
    text->FontSize(20);
    text->Text(std::move(from));
    line->Children().Append(text);
    line->Children().Append(Box(kRed, 30, 30));
    root.Children().Append(line);
    return [text, to] { text->Text(to); };
}

// Five rows on a stack of its own height (so that it keeps its size); the
// change removes one.
std::function<void()> RemoveRow(Grid& root, unsigned index)
{
    auto rows = make<StackPanel>();
    rows->Height(200);
    for (int i = 0; i < 5; ++i) rows->Children().Append(Box(i % 2 ? kRed : kBlue, 200, 30));
    root.Children().Append(rows);
    return [rows, index] { rows->Children().RemoveAt(index); };
}

// A canvas of no size whose child paints wholly outside it.
std::pair<std::shared_ptr<Canvas>, std::shared_ptr<Border>> OutsideChild(Grid& root)
{
    auto canvas = make<Canvas>();
    canvas->Width(0);
    canvas->Height(0);
    canvas->HorizontalAlignment(HorizontalAlignment::Left);
    canvas->VerticalAlignment(VerticalAlignment::Top);
    auto child = Box(kBlue, 50, 50);
    Canvas::SetLeft(child, 40);
    Canvas::SetTop(child, 40);
    canvas->Children().Append(child);
    root.Children().Append(canvas);
    return {canvas, child};
}

INSTANTIATE_TEST_SUITE_P(
    LiveWindow, NoStalePixels,
    testing::Values(Change{"textGrows",
                           [](Grid& r) { return TextThenBox(r, u"通话中 00:05", u"通话中 00:05 网络不佳，正在重连"); }},
                    Change{"textShrinks",
                           [](Grid& r) { return TextThenBox(r, u"通话中 00:05 网络不佳，正在重连", u"通话中"); }},
                    Change{"rowRemovedRowsBelowMoveUp", [](Grid& r) { return RemoveRow(r, 1); }},
                    Change{"lastRowRemoved", [](Grid& r) { return RemoveRow(r, 4); }},
                    Change{"rowCollapsed",
                           [](Grid& r) {
                               auto rows = make<StackPanel>();
                               rows->VerticalAlignment(VerticalAlignment::Top);
                               for (int i = 0; i < 3; ++i) rows->Children().Append(Box(i % 2 ? kRed : kBlue, 200, 30));
                               r.Children().Append(rows);
                               return [rows] { rows->Children().GetAt(2)->Visibility(Visibility::Collapsed); };
                           }},
                    Change{"transformMoves",
                           [](Grid& r) {
                               auto box = Box(kRed, 60, 60);
                               box->HorizontalAlignment(HorizontalAlignment::Left);
                               box->VerticalAlignment(VerticalAlignment::Top);
                               auto shift = make<TranslateTransform>();
                               shift->X(10);
                               box->RenderTransform(shift);
                               r.Children().Append(box);
                               return [shift] {
                                   shift->X(150);
                                   shift->Y(90);
                               };
                           }},
                    Change{"rotatedBoxGrows",
                           [](Grid& r) {
                               auto box = Box(kRed, 60, 60);
                               auto turn = make<RotateTransform>();
                               turn->Angle(30);
                               box->RenderTransform(turn);
                               box->RenderTransformOrigin({0.5, 0.5});
                               r.Children().Append(box);
                               return [box] { box->Width(20); };
                           }},
                    Change{"childOutsideItsParentMoves",
                           [](Grid& r) {
                               auto child = OutsideChild(r).second;
                               return [child] {
                                   Canvas::SetLeft(child, 200);
                                   Canvas::SetTop(child, 150);
                               };
                           }},
                    Change{"parentOfAnOutsideChildMoves",
                           [](Grid& r) {
                               auto canvas = OutsideChild(r).first;
                               return [canvas] { canvas->Margin({120, 100, 0, 0}); };
                           }},
                    // A highlight: a colour animation recolours a brush of
                    // its own, a blink animates an element's opacity.
                    Change{"brushRecoloured",
                           [](Grid& r) {
                               auto box = Box(kBlue, 120, 40);
                               auto brush = std::dynamic_pointer_cast<SolidColorBrush>(box->Background());
                               r.Children().Append(box);
                               return [brush] { brush->Color(kRed); };
                           }},
                    Change{"opacityDims",
                           [](Grid& r) {
                               auto box = Box(kBlue, 120, 40);
                               r.Children().Append(box);
                               return [box] { box->Opacity(0.45); };
                           }},
                    Change{"popupCloses",
                           [](Grid& r) {
                               auto menu = make<MenuFlyout>();
                               auto item = make<MenuFlyoutItem>();
                               item->Text(u"复制");
                               menu->Items().push_back(item);
                               auto target = make<Grid>();
                               r.Children().Append(target);
                               return [menu, target] {
                                   menu->ShowAt(target, Point{60, 60});
                                   Window::ForElement(*target)->UpdateNow();
                                   menu->Hide();
                               };
                           }}),
    [](const testing::TestParamInfo<Change>& info) { return std::string(info.param.name); });

// A status line changing its text (and so its width) repaints about the
// line: a neighbour elsewhere in the window is not drawn again.
TEST_F(Damage, ATextChangeDoesNotRepaintElsewhere)
{
    auto root = make<Grid>();
    auto neighbour = PageWithNeighbour(*root);
    auto status = make<TextBlock>();
    status->Text(u"通话中 00:05");
    status->HorizontalAlignment(HorizontalAlignment::Left);
    status->VerticalAlignment(VerticalAlignment::Top);
    root->Children().Append(status);
    ShowLive(root);
    const int before = neighbour->painted;
    ASSERT_GT(before, 0);

    for (auto text : {u"通话中 00:06", u"通话中 01:17:06", u"已挂断"}) {
        status->Text(text);
        window->UpdateNow();
    }
    EXPECT_EQ(neighbour->painted, before) << "the neighbour was drawn again";
    EXPECT_EQ(StalePixels("status"), 0);
}

// A box changing its background repaints the box only.
TEST_F(Damage, ABackgroundChangeDoesNotRepaintElsewhere)
{
    auto root = make<Grid>();
    auto neighbour = PageWithNeighbour(*root);
    auto badge = Box(kRed, 40, 20);
    badge->HorizontalAlignment(HorizontalAlignment::Left);
    badge->VerticalAlignment(VerticalAlignment::Top);
    root->Children().Append(badge);
    ShowLive(root);
    const int before = neighbour->painted;

    badge->Background(make<SolidColorBrush>(kBlue));
    window->UpdateNow();
    EXPECT_EQ(neighbour->painted, before) << "the neighbour was drawn again";
    EXPECT_EQ(StalePixels("badge"), 0);
}

// A scrolled list of two thousand rows built again (a search over a long
// friends list) repaints the list's viewport, not the window.
TEST_F(Damage, AListBuiltAgainRepaintsItsViewportOnly)
{
    auto root = make<Grid>();
    auto neighbour = PageWithNeighbour(*root);
    auto rows = make<StackPanel>();
    auto fill = [&rows](int round) {
        rows->Children().Clear();
        for (int i = 0; i < 2000; ++i) rows->Children().Append(Box((i + round) % 2 ? kRed : kBlue, 120, 20));
    };
    fill(0);
    auto scroll = make<ScrollViewer>();
    scroll->Height(150);
    scroll->Width(160);
    scroll->HorizontalAlignment(HorizontalAlignment::Left);
    scroll->VerticalAlignment(VerticalAlignment::Top);
    scroll->Content(rows);
    root->Children().Append(scroll);
    ShowLive(root);
    const int before = neighbour->painted;

    fill(1);
    window->UpdateNow();
    EXPECT_EQ(neighbour->painted, before) << "the neighbour was drawn again";
    EXPECT_EQ(StalePixels("list"), 0);
}

}  // namespace
}  // namespace live
