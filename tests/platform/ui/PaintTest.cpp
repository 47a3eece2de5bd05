// Paint details: box edges on whole device pixels (no seams, sharp hairlines);
// children of rounded boxes clipped only where they reach the corners; gradient
// boxes drawn once and copied, yet following their brush; the controls' default
// look following the theme; fills in bands, pixel for pixel one fill, that
// never wait on the global thread pool.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QThreadPool>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/ui/Border.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/Grid.h"
#include "platform/ui/Render.h"
#include "platform/ui/ScrollViewer.h"
#include "platform/ui/Shapes.h"
#include "platform/ui/StackPanel.h"
#include "platform/ui/detail/RenderContext.h"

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

struct BoxCase {
    const char* name;
    QRectF box;
    CornerRadius radii;
    Color background;
    bool gradient;
    Color border;  // fully transparent: none
    double thickness;
    double scale;
    bool copied = false;  // a small gradient box, drawn once and then copied
};

// Tall boxes (more rows than one band), opaque and translucent, square and
// rounded, with and without a ring, on whole and on half pixels.
const BoxCase kBoxes[] = {
    {"square translucent", {3, 2, 120, 300}, CornerRadius{}, {140, 0, 0, 0}, false, {0, 0, 0, 0}, 0, 1},
    {"rounded opaque", {4, 3, 200, 341}, CornerRadius{12}, {255, 250, 250, 250}, false, {0, 0, 0, 0}, 0, 1},
    {"rounded translucent with ring", {4, 3, 200, 341}, CornerRadius{12}, {40, 7, 193, 96}, false, {60, 0, 0, 0}, 1, 1},
    {"rounded uneven corners with thick ring",
     {2, 5, 150, 260},
     CornerRadius{30, 4, 16, 0},
     {255, 255, 0, 0},
     false,
     {255, 0, 0, 255},
     3,
     1},
    {"circle gradient", {1, 1, 170, 170}, CornerRadius{85}, {255, 255, 128, 0}, true, {0, 0, 0, 0}, 0, 1},
    {"rounded at twice the pixels",
     {3, 2, 120, 150},
     CornerRadius{10},
     {120, 30, 60, 200},
     false,
     {200, 0, 0, 0},
     1,
     2},
    {"rounded on half pixels", {3.5, 2.5, 120, 180}, CornerRadius{10}, {120, 30, 60, 200}, false, {0, 0, 0, 0}, 0, 1.5},
    {"avatar gradient", {5, 5, 42, 42}, CornerRadius{21}, {255, 240, 90, 40}, true, {0, 0, 0, 0}, 0, 1, true},
};

std::shared_ptr<Brush> BackgroundOf(const BoxCase& c)
{
    if (!c.gradient) return make<SolidColorBrush>(c.background);
    auto g = make<LinearGradientBrush>();
    g->GradientStops().Append(make<GradientStop>(c.background, 0));
    g->GradientStops().Append(make<GradientStop>(Color{255, 0, 90, 255}, 1));
    return g;
}

QImage Canvas(const BoxCase& c)
{
    QImage image(static_cast<int>(240 * c.scale), static_cast<int>(360 * c.scale), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

TEST(BandedFills, EveryBoxIsPixelForPixelWhatOneFillDraws)
{
    EnsureGuiApplication();
    for (const BoxCase& c : kBoxes) {
        if (c.copied) continue;  // placed from its copy: GradientBoxes covers it
        SCOPED_TRACE(c.name);
        const std::shared_ptr<Brush> background = BackgroundOf(c);
        const auto border = make<SolidColorBrush>(c.border);
        const Thickness t{c.thickness};

        QImage banded = Canvas(c);
        {
            QPainter p(&banded);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(c.scale, c.scale);
            paint::FillBox(p, c.box, c.radii, background.get(), c.thickness > 0 ? border.get() : nullptr, t);
        }
        // The same box as single fills of the whole shapes.
        QImage whole = Canvas(c);
        {
            QPainter p(&whole);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(c.scale, c.scale);
            const QRectF snapped = paint::SnapToDevicePixels(p, c.box);
            p.fillPath(paint::RoundedRect(snapped, c.radii), paint::ToQBrush(*background, snapped));
            if (c.thickness > 0) {
                const QRectF inner = snapped.adjusted(c.thickness, c.thickness, -c.thickness, -c.thickness);
                p.fillPath(paint::RoundedRing(snapped, c.radii, inner, paint::InnerRadii(c.radii, t)),
                           paint::ToQBrush(*border, snapped));
            }
        }
        int differing = 0;
        for (int y = 0; y < banded.height(); ++y)
            for (int x = 0; x < banded.width(); ++x) differing += banded.pixel(x, y) != whole.pixel(x, y);
        EXPECT_EQ(differing, 0);
    }
}

// A border is the box with its inside cut out: the ring covers what the cut
// does, corner pixels within a few levels, at every scale, thin or thick,
// with even and uneven corners (a bubble's has one small corner).
TEST(RoundedRings, CoverWhatTheBoxLessItsInsideCovers)
{
    EnsureGuiApplication();
    struct Ring {
        QRectF box;
        CornerRadius radii;
        Thickness thickness;
    };
    const Ring rings[] = {
        {{3, 2, 260, 37}, CornerRadius{10, 10, 10, 2}, Thickness{1}},
        {{3.5, 2.5, 123, 77}, CornerRadius{4}, Thickness{1}},
        {{2, 5, 150, 60}, CornerRadius{30, 4, 16, 0}, Thickness{3}},
        {{1, 1, 200, 40}, CornerRadius{100}, Thickness{2}},
        {{4, 3, 90, 90}, CornerRadius{12}, Thickness{0, 3, 0, 1}},
    };
    for (const Ring& r : rings) {
        for (double scale : {1.0, 1.25, 1.5, 2.0}) {
            SCOPED_TRACE(testing::Message() << r.box.x() << "," << r.box.y() << " at " << scale);
            const QRectF inner =
                r.box.adjusted(r.thickness.Left, r.thickness.Top, -r.thickness.Right, -r.thickness.Bottom);
            const CornerRadius innerRadii = paint::InnerRadii(r.radii, r.thickness);
            const auto fill = [&](const QPainterPath& shape) {
                QImage image(static_cast<int>(280 * scale), static_cast<int>(120 * scale),
                             QImage::Format_ARGB32_Premultiplied);
                image.fill(Qt::white);
                QPainter p(&image);
                p.setRenderHint(QPainter::Antialiasing);
                p.scale(scale, scale);
                p.fillPath(shape, QColor(0, 0, 0, 200));
                return image;
            };
            const QImage ring = fill(paint::RoundedRing(r.box, r.radii, inner, innerRadii));
            const QImage cut = fill(paint::RoundedRect(r.box, r.radii).subtracted(paint::RoundedRect(inner, innerRadii)));
            int worst = 0, covered = 0;
            for (int y = 0; y < ring.height(); ++y)
                for (int x = 0; x < ring.width(); ++x) {
                    worst = std::max(worst, std::abs(qRed(ring.pixel(x, y)) - qRed(cut.pixel(x, y))));
                    covered += qRed(cut.pixel(x, y)) < 255;
                }
            EXPECT_LE(worst, 16);
            EXPECT_GT(covered, 0);
        }
    }
}

TEST(BandedFills, NoFillWaitsOnTheGlobalThreadPool)
{
    EnsureGuiApplication();
    // Every thread of the pool is held: a fill handed to it would wait until
    // they are let go. The holds capture nothing and meet under a lock of our
    // own: the pool hands a job to a waiting thread under Qt's locks, which
    // the thread sanitizer cannot see, so a job's captures read there would
    // look unordered with their writing.
    struct PoolHold {
        std::mutex mutex;
        std::condition_variable changed;
        int started = 0;
        bool letGo = false;
    };
    static PoolHold hold;
    {
        std::lock_guard lock(hold.mutex);
        hold.started = 0;
        hold.letGo = false;
    }
    QThreadPool& pool = *QThreadPool::globalInstance();
    const int threads = pool.maxThreadCount();
    for (int i = 0; i < threads; ++i) {
        pool.start([] {
            std::unique_lock lock(hold.mutex);
            ++hold.started;
            hold.changed.notify_all();
            hold.changed.wait(lock, [] { return hold.letGo; });
        });
    }
    {
        std::unique_lock lock(hold.mutex);
        hold.changed.wait(lock, [&] { return hold.started == threads; });
    }

    // Each box painted off the UI thread, as by any thread outside the pool.
    const char* waited = nullptr;
    std::future<void> painting;
    for (const BoxCase& c : kBoxes) {
        painting = std::async(std::launch::async, [&c] {
            QImage image = Canvas(c);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(c.scale, c.scale);
            const std::shared_ptr<Brush> background = BackgroundOf(c);
            const auto border = make<SolidColorBrush>(c.border);
            paint::FillBox(p, c.box, c.radii, background.get(), c.thickness > 0 ? border.get() : nullptr,
                           Thickness{c.thickness});
        });
        if (painting.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            waited = c.name;
            break;
        }
    }
    if (!waited) {
        // The other tall fills of a frame: a scrolled list's indicator, a
        // rounded box clipping a child across its corners, a shape.
        painting = std::async(std::launch::async, [] {
            auto content = make<Border>();
            content->Height(600);
            auto list = make<ScrollViewer>();
            list->Content(content);
            auto child = make<Border>();
            child->Background(make<SolidColorBrush>(Color{255, 0, 200, 0}));
            auto rounded = make<Border>();
            rounded->CornerRadius(CornerRadius{40});
            rounded->Child(child);
            auto ellipse = make<Ellipse>();
            ellipse->Fill(make<SolidColorBrush>(Color{128, 0, 0, 255}));
            auto root = make<Grid>();
            for (auto e : std::initializer_list<std::shared_ptr<UIElement>>{list, rounded, ellipse})
                root->Children().Append(e);
            (void)RenderToImage(*root, {300, 400});
        });
        if (painting.wait_for(std::chrono::seconds(5)) != std::future_status::ready) waited = "a frame";
    }
    {
        // Lets a waiting fill end.
        std::lock_guard lock(hold.mutex);
        hold.letGo = true;
    }
    hold.changed.notify_all();
    if (painting.valid()) painting.wait();
    pool.waitForDone();
    EXPECT_EQ(waited, nullptr) << waited << " waited for the global thread pool";
}

TEST(BandedFills, ABoxFarTallerThanTheImageFillsWhatShows)
{
    EnsureGuiApplication();
    // Painted on a thread of its own, so that a fill walking every row of the
    // box fails the test instead of holding it.
    struct Outcome {
        std::promise<std::vector<QRgb>> pixels;
    };
    auto outcome = std::make_shared<Outcome>();
    auto done = outcome->pixels.get_future();
    std::thread([outcome] {
        QImage image(60, 60, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        {
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            const auto veil = make<SolidColorBrush>(Color{128, 0, 0, 0});
            const QRectF tall(0, -1e9, 20, 2e9);
            paint::FillBox(p, tall, CornerRadius{}, veil.get(), nullptr, Thickness{});
            paint::FillBox(p, tall.translated(20, 0), CornerRadius{8}, veil.get(), veil.get(), Thickness{1});
            QPainterPath ellipse;
            ellipse.addEllipse(tall.translated(40, 0));
            paint::FillPath(p, ellipse, QColor(0, 0, 0, 128));
        }
        outcome->pixels.set_value({image.pixel(10, 30), image.pixel(30, 30), image.pixel(50, 30)});
    }).detach();
    ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the fills walked every row";
    for (QRgb pixel : done.get()) EXPECT_NEAR(qRed(pixel), 127, 2);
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
