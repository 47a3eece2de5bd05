// Pictures on their way out: preparing a 12 MP JPEG and a 48 MP PNG for
// upload (time, and the growth of resident memory at its highest); Enter to
// the painted pending image bubble; and a set of nine 12 MP photos sent to
// the local service, against one photo alone, with the UI thread's longest
// stall meanwhile.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "bench/composer/ComposerBenchSupport.h"
#include "common/Config.h"
#include "composer/ImagePrep.h"
#include "platform/async/TestLoop.h"
#include "platform/core/StorageFile.h"
#include "platform/core/Text.h"
#include "platform/media/Imaging.h"
#include "platform/ui/TextInputs.h"
#include "service/Api.h"
#include "tests/support/BenchWindow.h"
#include "tests/support/DevService.h"

using winrt::VeltraIM::implementation::MainWindow;
using winrt::VeltraIM::implementation::UiMsg;
using winrt::VeltraIM::implementation::composer::PrepareImageForUpload;

namespace composer_bench {
namespace {

namespace fs = std::filesystem;

// A photo-like picture: coarse random tiles smoothed up to the size, so that
// its JPEG has a camera's detail and weight (a few MB at 12 MP).
std::u16string PhotoFile(const std::string& name, plat::media::PixelSize size, bool png)
{
    const fs::path path = BenchFolder() / name;
    if (!fs::exists(path)) {
        plat::media::Bitmap tiles = plat::media::Bitmap::Filled({size.width / 8, size.height / 8}, {});
        std::uint32_t seed = 7;
        for (int y = 0; y < tiles.Size().height; ++y)
            for (int x = 0; x < tiles.Size().width; ++x) {
                seed = seed * 1664525u + 1013904223u;
                tiles.FillRect(x, y, 1, 1,
                               {static_cast<std::uint8_t>(seed >> 24), static_cast<std::uint8_t>(seed >> 16),
                                static_cast<std::uint8_t>(seed >> 8), 255});
            }
        const plat::media::Bitmap photo = tiles.Scaled(size);
        std::ofstream(path, std::ios::binary) << (png ? photo.EncodePng() : photo.EncodeJpeg(92));
    }
    return plat::Utf8ToUtf16(path.string());
}

// Runs work while a thread samples resident memory every millisecond; the
// highest growth over the start, in MiB.
double PeakGrowthDuring(const std::function<void()>& work)
{
    const double before = veltra::test::ResidentMegabytes();
    std::atomic<bool> running{true};
    std::atomic<double> peak{before};
    std::thread sampler([&] {
        while (running) {
            peak = std::max(peak.load(), veltra::test::ResidentMegabytes());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    work();
    running = false;
    sampler.join();
    return std::max(peak.load(), veltra::test::ResidentMegabytes()) - before;
}

void Prepare(benchmark::State& state, const std::u16string& path)
{
    double growth = 0;
    for (auto _ : state) {
        growth = std::max(growth, PeakGrowthDuring([&] {
                              const std::u16string out = PrepareImageForUpload(path);
                              if (out == path) state.SkipWithError("not prepared");
                              std::filesystem::remove(plat::Utf16ToUtf8(out));
                          }));
    }
    state.counters["peak_rss_growth_MiB"] = growth;
}

void BM_Prepare4000x3000Jpeg(benchmark::State& state)
{
    Prepare(state, PhotoFile("photo-4000x3000.jpg", {4000, 3000}, false));
}
BENCHMARK(BM_Prepare4000x3000Jpeg)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

void BM_Prepare8000x6000Png(benchmark::State& state)
{
    Prepare(state, PhotoFile("photo-8000x6000.png", {8000, 6000}, true));
}
BENCHMARK(BM_Prepare8000x6000Png)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The window signed in to the local service, its first chat open.
std::shared_ptr<MainWindow> SignedInWindow()
{
    auto& svc = veltra::test::DevService::Shared();
    svc.Reset();
    veltra::SetApiBaseUrlForTesting(svc.BaseUrl());
    auto window = ChatWindow(5);
    window->AccountBox()->Text(u"demo");
    window->PasswordField()->Password(u"demo123");
    window->LoginButton()->RaiseClick();
    plat::test::PumpUntil([&] { return window->m_convsLoaded; }, std::chrono::seconds(10));
    window->UpdateNow();
    return window;
}

// From the send press with one photo in the tray to the painted frame that
// shows its pending bubble (the tray sender opens the file first).
void BM_EnterToPaintedPendingImage(benchmark::State& state)
{
    const std::u16string photo = PhotoFile("photo-4000x3000.jpg", {4000, 3000}, false);
    auto window = SignedInWindow();
    const int chat = window->m_activeConv;
    for (auto _ : state) {
        state.PauseTiming();
        plat::test::PumpUntil([&] { return window->m_uploadViews.empty(); }, std::chrono::seconds(30));
        window->AddTrayImage(photo, 0);
        const std::size_t count = window->m_convs[chat].messages.size();
        state.ResumeTiming();
        window->DoSendMessage();
        plat::test::PumpUntil([&] { return window->m_convs[chat].messages.size() > count; }, std::chrono::seconds(5));
        window->UpdateNow();
    }
}
BENCHMARK(BM_EnterToPaintedPendingImage)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

// Sends the photos as one set and waits until it is settled; seconds, and the
// longest UI stall meanwhile.
std::pair<double, double> SendSet(MainWindow& window, const std::vector<std::u16string>& photos)
{
    const int chat = window.m_activeConv;
    const auto start = std::chrono::steady_clock::now();
    window.SendImageSet(photos, chat);
    const std::u16string key = window.m_convs[chat].messages.back().localKey;
    const double stall = PumpMeasuringStalls(window, [&] {
        const UiMsg& m = window.m_convs[chat].messages.back();
        return m.localKey != key && !m.sending;
    });
    if (window.m_convs[chat].messages.back().failed) throw std::runtime_error("set not delivered");
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), stall};
}

void BM_SetOfNine12MpPhotos(benchmark::State& state)
{
    std::vector<std::u16string> photos;
    for (int i = 0; i < 9; ++i)
        photos.push_back(PhotoFile("set-" + std::to_string(i) + ".jpg", {4000 + i * 8, 3000}, false));
    auto window = SignedInWindow();
    double one = 0, nine = 0, stall = 0;
    for (auto _ : state) {
        try {
            const auto alone = SendSet(*window, {photos[0]});
            const auto all = SendSet(*window, photos);
            one = alone.first;
            nine = all.first;
            stall = std::max({stall, alone.second, all.second});
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
        }
    }
    state.counters["one_photo_s"] = one;
    state.counters["nine_photos_s"] = nine;
    state.counters["nine_over_one"] = one > 0 ? nine / one : 0;
    state.counters["longest_stall_ms"] = stall;
}
BENCHMARK(BM_SetOfNine12MpPhotos)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
}  // namespace composer_bench
