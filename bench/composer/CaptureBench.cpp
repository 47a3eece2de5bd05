// Screenshots and recordings, offscreen window, real time: the screenshot
// press to the window back (the 280 ms step aside included) and to the
// file handed to the image sender, on the X display of $DISPLAY (run it on
// a 3840 × 1080 Xvfb); the capture and PNG alone; Stop-and-send to the
// painted pending voice line (fake recorder); and the time label against
// the wall clock after a 60 s video.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

#include "composer/Screenshot.h"
#include "platform/async/TestLoop.h"
#include "platform/media/MediaCapture.h"
#include "platform/media/ScreenCapture.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/Grid.h"
#include "tests/support/BenchWindow.h"
#include "tests/support/ElementTree.h"
#include "bench/BenchMain.h"

using winrt::VeltraIM::implementation::ConvItem;
using winrt::VeltraIM::implementation::MainWindow;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double MsSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Kept to the end of the process: the window cannot outlive the application object at exit.
std::shared_ptr<MainWindow> ChatWindow()
{
    static auto* window = new std::shared_ptr<MainWindow>([] {
        auto w = veltra::test::MakeBenchWindow("composer-capture", true);
        ConvItem conv;
        conv.title = u"基准";
        conv.targetId = 10002;
        w->m_convs = {conv};
        w->RenderConvList();
        w->OpenConversation(0);
        w->UpdateNow();
        return w;
    }());
    return *window;
}

bool Away(MainWindow& w)
{
    return w.AppWindow().IsMinimized() || !w.AppWindow().IsVisible();
}

void BM_CaptureAndPngOfTheDisplay(benchmark::State& state)
{
    if (!std::getenv("DISPLAY")) return state.SkipWithError("no X display");
    std::size_t bytes = 0;
    for (auto _ : state) bytes = plat::media::CaptureScreenPng().size();
    state.counters["png_KiB"] = bytes / 1024.0;
}
BENCHMARK(BM_CaptureAndPngOfTheDisplay)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_ScreenshotPressToWindowBack(benchmark::State& state)
{
    if (!std::getenv("DISPLAY")) return state.SkipWithError("no X display");
    auto window = ChatWindow();
    static bool handedOn;
    namespace composer = winrt::VeltraIM::implementation::composer;
    composer::SetScreenshotHandOffForTesting([](const std::u16string&, int) { handedOn = true; });
    double toFile = 0;
    for (auto _ : state) {
        handedOn = false;
        const auto t0 = Clock::now();
        window->ScreenshotButton()->RaiseClick();
        plat::test::PumpUntil([&] { return !Away(*window); }, 10s);
        window->UpdateNow();
        state.SetIterationTime(MsSince(t0) / 1000);
        plat::test::PumpUntil([&] { return handedOn; }, 10s);
        toFile = MsSince(t0);
    }
    state.counters["to_file_handed_on_ms"] = toFile;
    composer::SetScreenshotHandOffForTesting(nullptr);
}
BENCHMARK(BM_ScreenshotPressToWindowBack)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

// Starts a clip with the fake recorder and waits until it records.
void StartClip(MainWindow& w, bool video)
{
    w.StartRecording(video, 0);
    plat::test::PumpUntil([&] { return w.m_recActive; }, 10s);
}

void BM_StopAndSendToPaintedPendingVoiceLine(benchmark::State& state)
{
    auto window = ChatWindow();
    plat::media::SetMediaCaptureFakeForTesting(plat::media::MediaCaptureFake{});
    // The card's buttons: Cancel, then Stop-and-send.
    auto stopButton = [&] { return veltra::test::AllIn<plat::ui::Button>(*window->OverlayHost()).at(1); };
    for (auto _ : state) {
        state.PauseTiming();
        StartClip(*window, false);
        const auto stop = stopButton();
        const std::size_t before = window->m_convs[0].messages.size();
        state.ResumeTiming();
        stop->RaiseClick();
        plat::test::PumpUntil([&] { return window->m_convs[0].messages.size() > before; }, 10s);
        window->UpdateNow();
    }
    plat::media::SetMediaCaptureFakeForTesting(std::nullopt);
}
BENCHMARK(BM_StopAndSendToPaintedPendingVoiceLine)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

void BM_VideoLabelAgainstTheWallClockAt60s(benchmark::State& state)
{
    auto window = ChatWindow();
    plat::media::SetMediaCaptureFakeForTesting(plat::media::MediaCaptureFake{});
    double offBy = 0;
    for (auto _ : state) {
        StartClip(*window, true);
        const auto t0 = Clock::now();
        // The 60th tick finishes the clip: the label read 1:00 at that moment.
        plat::test::PumpUntil([&] { return !window->m_recActive; }, 70s);
        offBy = MsSince(t0) - 60000;
    }
    state.counters["label_minus_wall_ms"] = -offBy;
    plat::media::SetMediaCaptureFakeForTesting(std::nullopt);
}
BENCHMARK(BM_VideoLabelAgainstTheWallClockAt60s)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

VELTRA_BENCHMARK_MAIN();
