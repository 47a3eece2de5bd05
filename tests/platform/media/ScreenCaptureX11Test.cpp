// The X11 capture on a virtual display of two monitors side by side, without
// a window manager: both in the picture at their places, and a window that
// stepped aside absent from it. The desktop is one root window spanning the
// monitors (Xvfb's Xinerama would stack its screens at one origin instead of
// joining them), which is what a capture of every monitor reads.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QImage>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/async/TestLoop.h"
#include "platform/media/ScreenCapture.h"
#include "platform/ui/Grid.h"
#include "platform/ui/Render.h"
#include "platform/ui/Window.h"
#include "tests/support/Sanitizers.h"
#include "tests/support/VirtualDisplay.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

constexpr int kLeftWidth = 320, kRightWidth = 240, kHeight = 200;
constexpr std::uint32_t kLeftColour = 0xd02020, kRightColour = 0x2040d0, kWindowColour = 0x20c040;
// How long the display may take to show a change: a wait ends as soon as it
// shows, and under a sanitizer on a loaded machine a window takes seconds to map.
constexpr std::chrono::seconds kShownWithin = veltra::test::kSanitized ? 60s : 10s;

pid_t g_server = 0;

// Starts Xvfb on a free display and makes it this process's display.
bool StartServer()
{
    const std::string desktop = std::to_string(kLeftWidth + kRightWidth) + "x" + std::to_string(kHeight) + "x24";
    const std::string display = veltra::test::StartVirtualDisplay(desktop, g_server);
    if (display.empty()) return false;
    ::setenv("DISPLAY", display.c_str(), 1);
    return true;
}

// A borderless window of one colour, placed by us (no window manager runs).
void Paint(xcb_connection_t* c, int x, int width, std::uint32_t colour)
{
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t w = xcb_generate_id(c);
    const std::uint32_t values[] = {colour, 1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, static_cast<std::int16_t>(x), 0,
                      static_cast<std::uint16_t>(width), kHeight, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c, w);
}

QImage Capture()
{
    const std::vector<std::uint8_t> png = plat::media::CaptureScreenPng();
    return QImage::fromData(png.data(), static_cast<int>(png.size()), "PNG");
}

std::uint32_t Rgb(const QImage& image, int x, int y)
{
    return image.pixel(x, y) & 0xffffff;
}

class ScreenCaptureX11Test : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(StartServer());
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        plat::ui::EnsureGuiApplication();
        plat::test::EnsureUiThread();
    }
    static void TearDownTestSuite()
    {
        if (g_server > 0) {
            ::kill(g_server, SIGTERM);
            ::waitpid(g_server, nullptr, 0);
        }
    }
};

TEST_F(ScreenCaptureX11Test, BothScreensAreInThePictureAndAWindowThatSteppedAsideIsNot)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c));
    Paint(c, 0, kLeftWidth, kLeftColour);
    Paint(c, kLeftWidth, kRightWidth, kRightColour);
    // A round trip: the server has drawn both before anything is captured.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));

    // Our window over both screens' meeting place.
    plat::ui::Window window;
    auto content = plat::ui::make<plat::ui::Grid>();
    content->Background(plat::ui::make<plat::ui::SolidColorBrush>(plat::ui::Color{255, 0x20, 0xc0, 0x40}));
    window.Content(content);
    window.AppWindow().Resize({160, 100});
    window.Activate();
    const auto ourWindowShows = [](const QImage& shown) {
        for (int x = 0; x < shown.width(); x += 8)
            for (int y = 0; y < shown.height(); y += 8)
                if (Rgb(shown, x, y) == kWindowColour) return true;
        return false;
    };
    ASSERT_TRUE(plat::test::PumpUntil([&] { return ourWindowShows(Capture()); }, kShownWithin));

    window.AppWindow().Minimize();
    QImage image;
    EXPECT_TRUE(plat::test::PumpUntil([&] { return !ourWindowShows(image = Capture()); }, kShownWithin));
    ASSERT_EQ(image.width(), kLeftWidth + kRightWidth);
    ASSERT_EQ(image.height(), kHeight);
    int left = 0, right = 0, ours = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < image.width(); ++x) {
            const std::uint32_t rgb = Rgb(image, x, y);
            left += x < kLeftWidth && rgb == kLeftColour;
            right += x >= kLeftWidth && rgb == kRightColour;
            ours += rgb == kWindowColour;
        }
    EXPECT_EQ(left, kLeftWidth * kHeight);
    EXPECT_EQ(right, kRightWidth * kHeight);
    EXPECT_EQ(ours, 0);

    // And back in view after Restore.
    window.AppWindow().Restore();
    EXPECT_TRUE(window.AppWindow().IsVisible());
    xcb_disconnect(c);
}

}  // namespace
