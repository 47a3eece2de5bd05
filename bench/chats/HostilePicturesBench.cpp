// The worst stall of the UI thread for each hostile picture of
// tests/hostile/pictures, pushed into the open chat as a peer's picture and
// shown as a set's thumbnail, in the viewer and as an avatar: each step from
// the push to the painted frame with the picture decoded (or refused), and
// every turn of the event loop while the pool decodes it. Target: 50 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "app/MainWindow.h"
#include "common/AvatarBitmapCache.h"
#include "platform/async/TestLoop.h"
#include "platform/core/Text.h"
#include "platform/ui/BitmapImage.h"
#include "tests/support/BenchWindow.h"

namespace impl = winrt::VeltraIM::implementation;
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

void BM_HostilePictureWorstStall(benchmark::State& state, fs::path file)
{
    auto window = Window();
    const double before = ResidentMegabytes();
    double worst = 0;
    int n = 0;
    for (auto _ : state) {
        // A distinct address each time, so that nothing comes from a cache.
        const std::u16string url =
            u"file://" + plat::Utf8ToUtf16(file.string()) + u"?n=" + plat::Utf8ToUtf16(std::to_string(++n));
        const auto step = [&](auto&& act) {
            const auto start = Clock::now();
            act();
            window->UpdateNow();
            worst = std::max(worst, Ms(Clock::now() - start));
            worst = std::max(worst, PumpUntilDecoded());
            const auto paint = Clock::now();
            window->UpdateNow();
            worst = std::max(worst, Ms(Clock::now() - paint));
        };
        step([&] {
            auto& messages = window->m_convs[0].messages;
            impl::UiMsg m;
            m.type = u"image";
            m.mediaUrl = url;
            m.meta = u"12:00";
            messages.push_back(std::move(m));
            window->AppendMessageRow(static_cast<int>(messages.size()) - 1);
        });
        step([&] { benchmark::DoNotOptimize(window->GetCachedBitmap(impl::ImageSetItem{.url = url + u"&thumb"})); });
        step([&] { window->ShowImageViewer(url); });
        window->HideOverlay();
        step([&] { benchmark::DoNotOptimize(veltra::GetAvatarBitmap(url, 96)); });
    }
    state.counters["worst_stall_ms"] = worst;
    state.counters["rss_growth_MB"] = ResidentMegabytes() - before;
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
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
