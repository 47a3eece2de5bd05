// Repainting the live window when an overlay goes away: the area its controls
// covered (their own look and the hover, press and focus adorners drawn over
// them) must show what is behind, read back from the screen.
#include "LiveFixture.h"

#include <QCoreApplication>
#include <QExposeEvent>
#include <QImage>
#include <functional>

#include "platform/ui/Border.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Grid.h"
#include "platform/ui/ScrollViewer.h"
#include "platform/ui/StackPanel.h"
#include "platform/ui/TextBlock.h"
#include "platform/ui/detail/RenderedImageImpl.h"
#include "platform/ui/detail/TextEngine.h"
#include "platform/ui/detail/WindowImpl.h"

namespace live {
namespace {

using namespace std::chrono_literals;

constexpr Color kBehind{255, 40, 160, 90};

struct Case {
    const char* name;
    std::function<void(Window&, Button&)> before;  // puts the button into the state to test
    std::function<void(Grid& root, Grid& overlay)> hide;
};
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

void Nothing(Window&, Button&)
{}
void Disable(Window&, Button& b)
{
    b.IsEnabled(false);
}
void HoverOver(Window& w, Button& b)
{
    au::Hover(w, b);
}
void PressOn(Window& w, Button& b)
{
    au::Press(w, au::CenterOf(w, b));
}
void PressThenDisable(Window& w, Button& b)
{
    PressOn(w, b);
    b.IsEnabled(false);
}
void KeyboardFocus(Window&, Button& b)
{
    b.Focus(FocusState::Keyboard);
}
void Collapse(Grid&, Grid& overlay)
{
    overlay.Visibility(Visibility::Collapsed);
}
void Remove(Grid& root, Grid&)
{
    root.Children().RemoveAt(1);
}

class Repaint : public LiveWindowTest, public testing::WithParamInterface<Case> {};

TEST_P(Repaint, TheAreaAnOverlayLeavesShowsWhatIsBehind)
{
    auto root = make<Grid>();
    root->Background(make<SolidColorBrush>(kBehind));
    auto overlay = make<Grid>();
    overlay->Background(make<SolidColorBrush>(Color{140, 16, 20, 24}));
    auto button = make<Button>();
    button->Content(u"登录");
    button->Width(160);
    button->Height(40);
    button->HorizontalAlignment(HorizontalAlignment::Center);
    button->VerticalAlignment(VerticalAlignment::Center);
    overlay->Children().Append(button);
    root->Children().Append(make<Grid>());  // the content behind the overlay
    root->Children().Append(overlay);
    Show(root);
    window->Activate();
    ASSERT_TRUE(plat::test::PumpUntil([&] { return window->Impl().qwindow->isExposed(); }, 2s));
    window->UpdateNow();

    GetParam().before(*window, *button);
    window->UpdateNow();
    const Point c = au::CenterOf(*window, *button);
    GetParam().hide(*root, *overlay);
    window->UpdateNow();

    const std::string path = testing::TempDir() + "veltra-repaint-" + GetParam().name + ".png";
    ASSERT_TRUE(au::CaptureShown(*window, path));
    const QImage shown = QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.width(), 400);
    const QRgb behind = qRgb(kBehind.R, kBehind.G, kBehind.B);
    int stale = 0;
    for (int y = static_cast<int>(c.Y) - 24; y <= static_cast<int>(c.Y) + 24; ++y)
        for (int x = static_cast<int>(c.X) - 84; x <= static_cast<int>(c.X) + 84; ++x)
            stale += shown.pixel(x, y) != behind;
    EXPECT_EQ(stale, 0) << "pixels of the button's old area not showing the background";
}

INSTANTIATE_TEST_SUITE_P(LiveWindow, Repaint,
                         testing::Values(Case{"plain", Nothing, Collapse}, Case{"disabled", Disable, Collapse},
                                         Case{"hovered", HoverOver, Collapse}, Case{"pressed", PressOn, Collapse},
                                         Case{"pressedThenDisabled", PressThenDisable, Collapse},
                                         Case{"focused", KeyboardFocus, Collapse},
                                         Case{"hoveredRemoved", HoverOver, Remove},
                                         Case{"pressedRemoved", PressOn, Remove}),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace live

namespace live {
namespace {

// The window system showing the window again (an expose): a painting that is
// still current is shown as it is, without drawing; a stale one is drawn.
TEST_F(LiveWindowTest, AnExposeDrawsOnlyWhatIsStale)
{
    auto root = std::make_shared<CountingGrid>();
    root->Background(make<SolidColorBrush>(kBehind));
    Show(root);
    window->Activate();
    ASSERT_TRUE(plat::test::PumpUntil([&] { return window->Impl().qwindow->isExposed(); }, 2s));
    window->UpdateNow();
    const int before = root->painted;
    ASSERT_GT(before, 0);

    QWindow& q = *window->Impl().qwindow;
    QExposeEvent again(QRegion(QRect(QPoint(0, 0), q.size())));
    QCoreApplication::sendEvent(&q, &again);
    EXPECT_EQ(root->painted, before) << "a current painting was drawn again";
    const std::string path = testing::TempDir() + "veltra-expose.png";
    ASSERT_TRUE(au::CaptureShown(*window, path));
    EXPECT_EQ(QImage(QString::fromStdString(path)).pixel(10, 10), qRgb(kBehind.R, kBehind.G, kBehind.B));

    root->Background(make<SolidColorBrush>(Color{255, 200, 30, 30}));
    QCoreApplication::sendEvent(&q, &again);
    EXPECT_EQ(root->painted, before + 1) << "a stale painting was not drawn";
}

}  // namespace
}  // namespace live

namespace live {
namespace {

// Scrolling a long list repaints its viewport, not the window: a neighbour
// beside the list is not drawn again, and the viewport shows the rows at
// their new place.
TEST_F(LiveWindowTest, ScrollingRepaintsTheViewportOnly)
{
    constexpr Color kEven{255, 200, 40, 40}, kOdd{255, 40, 40, 200};
    auto root = make<Grid>();
    root->Background(make<SolidColorBrush>(kBehind));
    auto left = make<ColumnDefinition>();
    left->Width(GridLength::Pixel(100));
    root->ColumnDefinitions().Append(left);
    root->ColumnDefinitions().Append(make<ColumnDefinition>());
    auto neighbour = std::make_shared<CountingGrid>();
    neighbour->Background(make<SolidColorBrush>(Color{255, 250, 250, 250}));
    neighbour->Width(90);  // clear of the list's edge, which is repainted with a margin
    neighbour->HorizontalAlignment(HorizontalAlignment::Left);
    root->Children().Append(neighbour);
    auto rows = make<StackPanel>();
    for (int i = 0; i < 300; ++i) {
        auto row = make<Border>();
        row->Height(20);
        row->Background(make<SolidColorBrush>(i % 2 == 0 ? kEven : kOdd));
        rows->Children().Append(row);
    }
    auto scroller = make<ScrollViewer>();
    scroller->Content(rows);
    Grid::SetColumn(scroller, 1);
    root->Children().Append(scroller);
    Show(root);
    window->Activate();
    ASSERT_TRUE(plat::test::PumpUntil([&] { return window->Impl().qwindow->isExposed(); }, 2s));
    window->UpdateNow();
    const int before = neighbour->painted;

    const double offset = 20;
    scroller->ChangeView(nullptr, &offset, nullptr, true);
    window->UpdateNow();
    EXPECT_EQ(neighbour->painted, before) << "the neighbour of the list was drawn again";

    const std::string path = testing::TempDir() + "veltra-scroll-repaint.png";
    ASSERT_TRUE(au::CaptureShown(*window, path));
    const QImage shown = QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown.pixel(200, 5), qRgb(kOdd.R, kOdd.G, kOdd.B)) << "the second row is now at the top";
    EXPECT_EQ(shown.pixel(200, 25), qRgb(kEven.R, kEven.G, kEven.B));
}

}  // namespace
}  // namespace live

namespace live {
namespace {

// A frame of the window decodes no emoji picture itself: it leaves out those
// not decoded yet, asks for them apart, and the frames after they come back
// follow by themselves until the window shows every one, as the same text
// drawn at once looks.
TEST_F(LiveWindowTest, EmojiLeftOutOfAFrameAreDrawnByTheFramesAfterIt)
{
    std::u16string distinct;
    for (char32_t c = 0x1F400; c < 0x1F400 + 150; ++c) {
        distinct += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
        distinct += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
    const auto make = [&] {
        auto text = plat::ui::make<TextBlock>();
        text->Text(distinct);
        text->FontSize(19.5);  // a size no other test draws emoji at
        text->TextWrapping(TextWrapping::Wrap);
        auto root = plat::ui::make<Grid>();
        root->Background(plat::ui::make<SolidColorBrush>(Color{255, 255, 255, 255}));
        root->Children().Append(text);
        return root;
    };
    const int before = plat::ui::text::EmojiBitmapsDecodedForTesting();
    Show(make());
    window->Activate();
    ASSERT_TRUE(plat::test::PumpUntil([&] { return window->Impl().qwindow->isExposed(); }, 2s));
    window->UpdateNow();
    EXPECT_EQ(plat::ui::text::EmojiBitmapsDecodedForTesting(), before);

    auto alike = make();
    const QImage whole = RenderToImage(*alike, {400, 300}).Internals().image.convertToFormat(QImage::Format_RGB32);
    const std::string path = testing::TempDir() + "veltra-emoji-frames.png";
    const auto shown = [&] {
        return au::CaptureShown(*window, path) &&
               QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB32) == whole;
    };
    EXPECT_TRUE(plat::test::PumpUntil(shown, 20s)) << "the window does not come to show every emoji";
}

}  // namespace
}  // namespace live
