// The worst stall of the UI thread for each hostile picture of
// tests/hostile/pictures, pushed into the open chat as a peer's picture and
// shown as a set's thumbnail, in the viewer and as an avatar: each step from
// the push to the painted frame with the picture decoded (or refused), and
// every turn of the event loop while the pool decodes it. Target: 50 ms.
// With it, how much resident memory grew at the peak and after; and for the
// pictures that declare the most, eight pushed at once and 24 as avatars at
// once (target: under 100 MB at the peak).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/MainWindow.h"
#include "common/AvatarBitmapCache.h"
#include "platform/async/ProgramEnd.h"
#include "platform/async/TestLoop.h"
#include "platform/core/Text.h"
#include "platform/ui/BitmapImage.h"
#include "tests/support/BenchWindow.h"

namespace impl = winrt::VeltraIM::implementation;
using veltra::test::PeakResidentMegabytes;
using veltra::test::ResidentMegabytes;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

std::shared_ptr<impl::MainWindow> Window()
{
    static std::shared_ptr<impl::MainWindow> window = veltra::test::MakeOneChatBenchWindow("chats-hostile", 0);
    return window;
}

// Turns the event loop until the pool has answered, the longest turn kept.
double PumpUntilDecoded()
{
    double worst = 0;
    const auto limit = Clock::now() + std::chrono::seconds(30);
    while (plat::ui::BitmapImage::PendingDecodes() > 0 && Clock::now() < limit) {
        const auto start = Clock::now();
        plat::test::PumpUiFor(std::chrono::milliseconds(1));
        worst = std::max(worst, Ms(Clock::now() - start) - 1);
    }
    return worst;
}

// The longest the UI thread is held from act to the frame painted with the
// pictures it asked for decoded (or refused).
template <typename Act>
double WorstStallOf(impl::MainWindow& window, Act&& act)
{
    const auto start = Clock::now();
    act();
    window.UpdateNow();
    // Taken before the pool is waited for: that wait is the pool's, not a stall.
    const double acted = Ms(Clock::now() - start);
    double worst = std::max(acted, PumpUntilDecoded());
    const auto paint = Clock::now();
    window.UpdateNow();
    return std::max(worst, Ms(Clock::now() - paint));
}

// A peer's picture message at that address, pushed into the open chat.
void PushPicture(impl::MainWindow& window, const std::u16string& url)
{
    auto& messages = window.m_convs[0].messages;
    impl::UiMsg m;
    m.type = u"image";
    m.mediaUrl = url;
    m.meta = u"12:00";
    messages.push_back(std::move(m));
    window.AppendMessageRow(static_cast<int>(messages.size()) - 1);
}

void Report(benchmark::State& state, double worstMs, double beforeMb)
{
    state.counters["worst_stall_ms"] = worstMs;
    state.counters["rss_peak_growth_MB"] = PeakResidentMegabytes() - beforeMb;
    state.counters["rss_growth_MB"] = ResidentMegabytes() - beforeMb;
}

void BM_HostilePictureWorstStall(benchmark::State& state, fs::path file)
{
    auto window = Window();
    const double before = ResidentMegabytes();
    PeakResidentMegabytes(true);
    double worst = 0;
    int n = 0;
    for (auto _ : state) {
        // A distinct address each time, so that nothing comes from a cache.
        const std::u16string url =
            u"file://" + plat::Utf8ToUtf16(file.string()) + u"?n=" + plat::Utf8ToUtf16(std::to_string(++n));
        const auto step = [&](auto&& act) { worst = std::max(worst, WorstStallOf(*window, act)); };
        step([&] { PushPicture(*window, url); });
        step([&] { benchmark::DoNotOptimize(window->GetCachedBitmap(impl::ImageSetItem{.url = url + u"&thumb"})); });
        step([&] { window->ShowImageViewer(url); });
        window->HideOverlay();
        step([&] { benchmark::DoNotOptimize(veltra::GetAvatarBitmap(url, 96)); });
    }
    Report(state, worst, before);
}

// Many at once: pushed into the chat as that many messages, or asked as that
// many avatars, each its own address, all before the event loop turns.
void BM_HostilePicturesAtOnce(benchmark::State& state, fs::path file, int count, bool avatars)
{
    auto window = Window();
    window->UpdateNow();
    plat::test::PumpUiFor(std::chrono::milliseconds(50));
    const double before = ResidentMegabytes();
    PeakResidentMegabytes(true);
    double worst = 0;
    static int n = 0;
    std::vector<std::shared_ptr<plat::ui::BitmapImage>> shown;
    for (auto _ : state) {
        worst = std::max(worst, WorstStallOf(*window, [&] {
            for (int i = 0; i < count; ++i) {
                const std::u16string url = u"file://" + plat::Utf8ToUtf16(file.string()) + u"?many=" +
                                           plat::Utf8ToUtf16(std::to_string(++n));
                if (avatars) shown.push_back(veltra::GetAvatarBitmap(url, 96));
                else PushPicture(*window, url);
            }
        }));
    }
    Report(state, worst, before);
}

}  // namespace

int main(int argc, char** argv)
{
    const char* root = std::getenv("VELTRA_SOURCE_DIR");
    const fs::path folder = fs::path(root ? root : VELTRA_SOURCE_DIR_DEFAULT) / "tests/hostile/pictures";
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files)
        benchmark::RegisterBenchmark(("BM_HostilePictureWorstStall/" + file.filename().string()).c_str(),
                                     BM_HostilePictureWorstStall, file)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(5);
    for (const char* name : {"gif-screen-5400-transparent.gif", "gif-screen-5400.gif", "png16-rgba-4000.png"}) {
        for (const auto& [count, avatars] : {std::pair{8, false}, std::pair{24, true}}) {
            benchmark::RegisterBenchmark(("BM_HostilePicturesAtOnce/" + std::string(name) +
                                          (avatars ? "/24_avatars" : "/8_messages"))
                                             .c_str(),
                                         BM_HostilePicturesAtOnce, folder / name, count, avatars)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1);
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    plat::EndProgram();
}
