// The window itself: activation and its event, minimising and restoring, the
// title bar state, the icon, the screenshot of the live tree, repainting only
// when something changed, and the frame clock driving a spinning ring.
#include "LiveFixture.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "platform/ui/Border.h"
#include "platform/ui/Controls.h"
#include "platform/ui/FrameClock.h"
#include "platform/ui/Grid.h"
#include "platform/ui/StackPanel.h"
#include "platform/ui/Transform.h"
#include "platform/ui/detail/WindowImpl.h"

namespace live {
namespace {

using namespace std::chrono_literals;
using WindowState = LiveWindowTest;

// Whether every page under the bytes is mapped in.
bool Resident(const void* bytes, std::size_t size)
{
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto from = reinterpret_cast<std::uintptr_t>(bytes) & ~(page - 1);
    const auto to = reinterpret_cast<std::uintptr_t>(bytes) + size;
    std::vector<unsigned char> pages((to - from + page - 1) / page);
    if (::mincore(reinterpret_cast<void*>(from), to - from, pages.data()) != 0) return false;
    for (unsigned char p : pages)
        if (!(p & 1)) return false;
    return true;
}

TEST_F(WindowState, AStoreSizedBeforeTheFirstPaintIsMappedInAhead)
{
    {
        // Kernels before 5.14 cannot be asked to map memory in ahead.
        void* probe = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(probe, MAP_FAILED);
        const bool known = ::madvise(probe, 4096, MADV_POPULATE_WRITE) == 0;
        ::munmap(probe, 4096);
        if (!known) GTEST_SKIP() << "this kernel does not map memory in ahead on request";
    }
    // Larger than the allocator ever serves from its heap: fresh pages.
    window->AppWindow().Resize({3000, 3000});
    QBackingStore& store = *window->Impl().store;
    EXPECT_EQ(store.size(), QSize(3000, 3000));
    const auto* image = dynamic_cast<const QImage*>(store.paintDevice());
    ASSERT_TRUE(image);
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!Resident(image->constBits(), static_cast<std::size_t>(image->sizeInBytes())) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    EXPECT_TRUE(Resident(image->constBits(), static_cast<std::size_t>(image->sizeInBytes())));
}

TEST_F(WindowState, AStoreResizedWhileItsPagesComeInIsNotFreedUnderTheWorker)
{
    // Each size frees the last store's memory: were it freed while the worker
    // still reads it, the worker would read unmapped pages and end the process.
    for (int i = 0; i < 6; ++i) {
        const int side = i % 2 == 0 ? 3000 : 3100;
        window->AppWindow().Resize({side, side});
        EXPECT_EQ(window->Impl().store->size(), QSize(side, side));
    }
    // Nor under a window closed at once.
    for (int i = 0; i < 6; ++i) {
        auto closed = std::make_unique<Window>();
        closed->AppWindow().Resize({3000, 3000});
    }
}

TEST_F(WindowState, ActivationMinimiseAndRestore)
{
    std::vector<WindowActivationState> seen;
    window->Activated([&](auto&&, const WindowActivatedEventArgs& e) { seen.push_back(e.WindowActivationState()); });
    window->Title(u"翎澜");
    window->Activate();
    EXPECT_TRUE(plat::test::PumpUntil([&] { return window->AppWindow().IsForeground(); }, 2s));
    EXPECT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), WindowActivationState::PointerActivated);
    EXPECT_EQ(window->AppWindow().Title(), u"翎澜");

    window->AppWindow().Minimize();
    EXPECT_TRUE(window->AppWindow().IsMinimized());
    EXPECT_FALSE(window->AppWindow().IsForeground());
    window->AppWindow().BringToFront();
    EXPECT_FALSE(window->AppWindow().IsMinimized());
    EXPECT_NE(window->WindowHandle(), 0u);
}

TEST_F(WindowState, TitleBarIconAndClose)
{
    auto& bar = window->AppWindow().TitleBar();
    EXPECT_FALSE(bar.BackgroundColor().has_value());
    bar.BackgroundColor(Color{255, 32, 32, 32});
    bar.ButtonHoverForegroundColor(Colors::White);
    window->AppWindow().UseDarkTitleBar(true);
    EXPECT_EQ(bar.BackgroundColor(), (Color{255, 32, 32, 32}));
    EXPECT_EQ(bar.ButtonHoverForegroundColor(), Colors::White);
    EXPECT_TRUE(window->AppWindow().IsDarkTitleBar());

    EXPECT_FALSE(window->AppWindow().SetIcon(u"/nonexistent/app.ico"));
    EXPECT_FALSE(window->AppWindow().HasIcon());
    EXPECT_EQ(window->AppWindow().IconSize(), (SizeInt32{0, 0}));
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(Qt::red);
    const std::string path = testing::TempDir() + "veltra-icon.png";
    ASSERT_TRUE(icon.save(QString::fromStdString(path)));
    EXPECT_TRUE(window->AppWindow().SetIcon(std::u16string(path.begin(), path.end())));
    EXPECT_TRUE(window->AppWindow().HasIcon());
    EXPECT_EQ(window->AppWindow().IconSize(), (SizeInt32{16, 16}));

    int closed = 0;
    window->Closed([&](auto&&, auto&&) { ++closed; });
    window->Activate();
    window->Close();
    EXPECT_TRUE(window->IsClosed());
    EXPECT_EQ(closed, 1);
}

TEST_F(WindowState, ScreenshotShowsTheTreeAndPopups)
{
    auto root = make<Grid>();
    root->Background(make<SolidColorBrush>(Color{255, 0, 128, 0}));
    Show(root);
    const std::string path = testing::TempDir() + "veltra-window.png";
    ASSERT_TRUE(au::Screenshot(*window, path));
    QImage shot(QString::fromStdString(path));
    ASSERT_EQ(shot.width(), 400);
    EXPECT_EQ(QColor(shot.pixel(200, 150)), QColor(0, 128, 0));
}

TEST_F(WindowState, PaintsOnlyWhenSomethingChanged)
{
    auto root = make<Border>();
    auto brush = make<SolidColorBrush>(Color{255, 10, 20, 30});
    root->Background(brush);
    Show(root);
    window->Activate();
    ASSERT_TRUE(plat::test::PumpUntil([&] { return window->Impl().qwindow->isExposed(); }, 2s));
    window->UpdateNow();
    const auto painted = window->Impl().paintedGeneration;
    window->UpdateNow();
    EXPECT_EQ(window->Impl().paintedGeneration, painted);  // nothing changed: no paint
    brush->Color(Color{255, 200, 20, 30});
    window->UpdateNow();
    EXPECT_NE(window->Impl().paintedGeneration, painted);
}

// Frames after the first repaint only the damaged areas; what the window
// shows must still equal a full paint of the tree.
TEST_F(WindowState, PartialRepaintsMatchAFullPaint)
{
    auto root = make<StackPanel>();
    root->Background(make<SolidColorBrush>(Colors::White));
    auto swatch = make<Border>();
    auto colour = make<SolidColorBrush>(Color{255, 200, 0, 0});
    swatch->Background(colour);
    swatch->Height(40);
    auto button = make<Button>();
    button->Content(u"确定");
    auto box = make<TextBox>();
    for (auto& e : std::vector<std::shared_ptr<UIElement>>{swatch, button, box}) root->Children().Append(e);
    Show(root);
    window->Activate();
    ASSERT_TRUE(plat::test::PumpUntil([&] { return window->Impl().qwindow->isExposed(); }, 2s));
    window->UpdateNow();

    colour->Color(Color{255, 0, 0, 200});  // a brush: only the swatch
    window->UpdateNow();
    EXPECT_FALSE(window->Impl().fullDamage);
    au::Hover(*window, *button);  // the hover tint
    box->Focus(FocusState::Keyboard);  // the focus visual and caret
    au::TypeText(*window, u"ab");  // text: layout moves things, a full frame
    au::PressKey(*window, VirtualKey::Left, VirtualKeyModifiers::Shift);  // a selection: the box alone
    au::MoveTo(*window, {390, 290});  // the tint goes

    const QImage shown = QGuiApplication::primaryScreen()
                             ->grabWindow(window->Impl().qwindow->winId())
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    const std::string path = testing::TempDir() + "veltra-full.png";
    ASSERT_TRUE(au::Screenshot(*window, path));
    const QImage full = QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), full.size());
    int differing = 0;
    for (int y = 0; y < full.height(); ++y)
        for (int x = 0; x < full.width(); ++x) differing += shown.pixel(x, y) != full.pixel(x, y);
    EXPECT_EQ(differing, 0);
}

// A card its own click opened over a button, the pointer still on the spot:
// the button's hover tint is not drawn over the card.
TEST_F(WindowState, ACoveredButtonShowsNoHoverTintOverWhatCoversIt)
{
    auto root = make<Grid>();
    root->Background(make<SolidColorBrush>(Colors::White));
    auto button = make<Button>();
    button->Content(u"呼叫");
    button->Width(160);
    button->Height(40);
    button->HorizontalAlignment(HorizontalAlignment::Center);
    button->VerticalAlignment(VerticalAlignment::Center);
    auto cover = make<Border>();
    cover->Background(make<SolidColorBrush>(Colors::White));
    cover->Visibility(Visibility::Collapsed);
    root->Children().Append(button);
    root->Children().Append(cover);
    button->Click([cover](const auto&, const auto&) { cover->Visibility(Visibility::Visible); });
    Show(root);
    window->Activate();
    ASSERT_TRUE(plat::test::PumpUntil([&] { return window->Impl().qwindow->isExposed(); }, 2s));
    window->UpdateNow();

    au::Click(*window, *button);
    ASSERT_EQ(cover->Visibility(), Visibility::Visible);
    window->UpdateNow();
    const std::string path = testing::TempDir() + "veltra-covered.png";
    ASSERT_TRUE(au::Screenshot(*window, path));
    const QImage shot = QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB32);
    const Point corner = button->TransformToAncestor({6, 20});
    EXPECT_EQ(shot.pixel(static_cast<int>(corner.X), static_cast<int>(corner.Y)), qRgb(255, 255, 255));
}

TEST_F(WindowState, IndeterminateRingTurnsOnTheFrameClock)
{
    auto ring = make<ProgressRing>();
    Show(ring);
    const auto before = UIElement::VisualGeneration();
    window->UpdateNow();  // the first paint starts the turning
    ASSERT_TRUE(au::Screenshot(*window, testing::TempDir() + "veltra-ring.png"));
    EXPECT_TRUE(FrameClock::HasSubscribers());
    au::AdvanceTime(*window, 100ms);
    EXPECT_GT(UIElement::VisualGeneration(), before);
    ring->IsActive(false);
    au::AdvanceTime(*window, 32ms);
    EXPECT_FALSE(FrameClock::HasSubscribers());
}

}  // namespace
}  // namespace live
