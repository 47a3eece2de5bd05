// Resident memory at the peak and after 300 distinct pictures received in
// the open chat: photos and screenshots as peers send them, each downloaded,
// decoded at the bubble's width and painted. The window's picture cache is
// bounded at BitmapCache::kDefaultMaxBytes (24 MiB); what lies beyond it is
// released and decoded again when its row is drawn. What the allocator still
// holds that malloc_trim would give back is reported too: what the decodes
// freed is given back once the decode pool drains.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/MainWindow.h"
#include "platform/async/FreedMemory.h"
#include "platform/async/TestLoop.h"
#include "platform/core/Text.h"
#include "platform/media/Imaging.h"
#include "platform/ui/BitmapImage.h"
#include "tests/support/BenchWindow.h"
#include "bench/BenchMain.h"

namespace impl = winrt::VeltraIM::implementation;
using plat::media::Bitmap;
using plat::media::PixelSize;
using plat::media::Rgba;
using veltra::test::PeakResidentMegabytes;
using veltra::test::ResidentMegabytes;

namespace {

constexpr int kPictures = 300;

// A photo or a screenshot with some structure, so that it encodes as a real
// one would; every URL is its own download and its own decode.
std::string Picture(int kind)
{
    const bool photo = kind % 2 == 0;
    const PixelSize size = photo ? PixelSize{4032, 3024} : PixelSize{1170, 2532};
    Bitmap bitmap = Bitmap::Filled(size, Rgba{static_cast<std::uint8_t>(40 * kind), 120, 200, 255});
    for (int y = 0; y < size.height; y += 97)
        bitmap.FillRect(0, y, size.width, 13 + kind, Rgba{250, static_cast<std::uint8_t>(y % 256), 10, 255});
    return photo ? bitmap.EncodeJpeg(85) : bitmap.EncodePng();
}

void BM_ResidentAfter300ReceivedPictures(benchmark::State& state)
{
    std::vector<std::string> kinds;
    for (int kind = 0; kind < 4; ++kind) kinds.push_back(Picture(kind));
    int downloads = 0;
    for (auto _ : state) {
        auto window = veltra::test::MakeOneChatBenchWindow("chats-picture-memory", 0);
        plat::ui::BitmapImage::SetRemoteLoader([&](const std::u16string& url, plat::ui::BitmapImage::RemoteDone done) {
            ++downloads;
            done(true, std::make_shared<const std::string>(kinds[url.back() % kinds.size()]));
        });
        plat::test::PumpUiFor(std::chrono::milliseconds(50));
        const double before = ResidentMegabytes();
        PeakResidentMegabytes(true);

        for (int i = 0; i < kPictures; ++i) {
            impl::UiMsg m;
            m.type = u"image";
            m.mediaUrl = u"https://cdn.example/p/" + plat::Utf8ToUtf16(std::to_string(i)) + u".img" +
                         static_cast<char16_t>(u'0' + i % 4);
            m.meta = u"12:00";
            auto& messages = window->m_convs[0].messages;
            messages.push_back(std::move(m));
            window->AppendMessageRow(static_cast<int>(messages.size()) - 1);
            window->UpdateNow();
            plat::test::PumpUntil([] { return plat::ui::BitmapImage::PendingDecodes() == 0; },
                                  std::chrono::seconds(30));
            window->UpdateNow();
        }
        plat::test::PumpUiFor(std::chrono::milliseconds(200));
        // What the decodes freed is given back a moment after the pool drains.
        const std::uint64_t returned = plat::FreedMemoryReturns().returned;
        plat::test::PumpUntil([&] { return plat::FreedMemoryReturns().returned > returned; }, std::chrono::seconds(5));
        state.counters["rss_peak_growth_MB"] = PeakResidentMegabytes() - before;
        state.counters["rss_growth_MB"] = ResidentMegabytes() - before;
        state.counters["rss_MB"] = ResidentMegabytes();
        const struct mallinfo2 heap = ::mallinfo2();
        ::malloc_trim(0);
        state.counters["trim_would_give_back_MB"] = state.counters["rss_MB"] - ResidentMegabytes();
        state.counters["heap_free_MB"] = static_cast<double>(heap.fordblks) / (1 << 20);
        state.counters["cache_MB"] = static_cast<double>(window->m_bitmapCache.Bytes()) / (1 << 20);
        state.counters["cache_bound_MB"] = static_cast<double>(window->m_bitmapCache.MaxBytes()) / (1 << 20);
        state.counters["cached_pictures"] = static_cast<double>(window->m_bitmapCache.Size());
        state.counters["downloads"] = downloads;
    }
    plat::ui::BitmapImage::SetRemoteLoader({});
}
BENCHMARK(BM_ResidentAfter300ReceivedPictures)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

VELTRA_BENCHMARK_MAIN();
