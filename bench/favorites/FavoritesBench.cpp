// The favorites page at scale, each step to the painted frame, offscreen:
// 4,000 loaded messages in 20 chats (600 items, 200 of them pictures). A
// keystroke in the search box, the gathering alone, the first visit, a visit
// after messages arrived, and a note's star to the page drawn again.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>

#include "app/MainWindow.h"
#include "platform/core/Text.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/TextInputs.h"
#include "tests/support/BenchWindow.h"
#include "bench/BenchMain.h"

using winrt::VeltraIM::implementation::ConvItem;
using winrt::VeltraIM::implementation::MainWindow;
using winrt::VeltraIM::implementation::UiMsg;

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

constexpr int kChats = 20, kMessagesPerChat = 200;

std::u16string Num(std::int64_t n)
{
    return plat::Int64ToText(n);
}

// 200 distinct pictures on disk, so that each tile has a decode of its own.
std::u16string Picture(int n)
{
    static const std::filesystem::path folder = [] {
        auto dir = std::filesystem::temp_directory_path() / "veltra-bench-favorites-pictures";
        std::filesystem::create_directories(dir);
        return dir;
    }();
    const auto path = folder / ("p" + std::to_string(n) + ".png");
    if (!std::filesystem::exists(path)) std::filesystem::copy_file(std::filesystem::path(VELTRA_BENCH_ASSET), path);
    return plat::Utf8ToUtf16(path.string());
}

// Each chat: 10 pictures, 5 files, 3 voice and 2 video clips, 8 texts with a
// link, 2 starred notes, and 170 plain texts between them.
std::vector<ConvItem> ManyChats(MainWindow& w)
{
    std::vector<ConvItem> convs(kChats);
    std::int64_t id = 1, pictures = 0;
    for (int c = 0; c < kChats; ++c) {
        ConvItem& conv = convs[c];
        conv.targetId = 20000 + c;
        conv.isGroup = c % 3 == 0;
        conv.title = (conv.isGroup ? u"项目组" : u"同事") + Num(c);
        conv.historyLoaded = true;
        for (int i = 0; i < kMessagesPerChat; ++i, ++id) {
            UiMsg m;
            m.serverId = id;
            m.rowKey = id;
            m.mine = i % 2 == 0;
            const int slot = i % 20;
            if (slot == 0) {
                m.type = u"image";
                m.localPath = Picture(static_cast<int>(pictures++));
            } else if (slot == 5 && i < 100) {
                m.type = u"file";
                m.fileName = u"报告" + Num(id) + u".pdf";
                m.mediaUrl = u"https://files.example/" + Num(id) + u".pdf";
                m.sizeText = u"1.2 MB";
            } else if (slot == 15 && i < 100) {
                m.type = i < 60 ? u"voice" : u"video";
                m.mediaUrl = u"https://files.example/" + Num(id) + u".m4a";
            } else if (slot == 3 && i < 160) {
                m.type = u"text";
                m.text = u"资料见 https://docs.example/page/" + Num(id) + u" 请查收";
            } else {
                m.type = u"text";
                m.text = u"第" + Num(id) + u"条消息，关于周报和会议安排";
            }
            if (slot == 7 && i < 40) w.m_favKeys.insert(w.MakeFavKey(conv, m));
            conv.messages.push_back(std::move(m));
        }
    }
    return convs;
}

std::shared_ptr<MainWindow> MakeFavoritesWindow(bool visit = true)
{
    auto window = veltra::test::MakeBenchWindow("favorites", true);
    window->m_favOwnerId = 10001;  // signed in: the page does not read the store again
    window->m_convs = ManyChats(*window);
    if (!visit) return window;
    window->SelectNav(3);
    window->RenderFavorites();
    window->UpdateNow();
    return window;
}

// A visit from the chats page, as the rail's button makes it, to the painted frame.
void VisitFavorites(MainWindow& window)
{
    window.SelectNav(3);
    window.RenderFavorites();
    window.UpdateNow();
}

void BM_FavSearchKeystroke(benchmark::State& state)
{
    auto window = MakeFavoritesWindow();
    const std::u16string texts[] = {u"项目组1", u""};
    window->FavSearchBox()->Text(texts[0]);
    window->FavSearchBox()->Text(texts[1]);
    window->UpdateNow();
    const std::size_t decoded = window->m_bitmapCache.Size();
    int i = 0;
    for (auto _ : state) {
        window->FavSearchBox()->Text(texts[i++ % 2]);
        window->UpdateNow();
    }
    state.counters["items"] = static_cast<double>(window->BuildFavItems().size());
    state.counters["pictures_cached"] = static_cast<double>(decoded);
    state.counters["decoded_again"] = static_cast<double>(window->m_bitmapCache.Size() - decoded);
}
BENCHMARK(BM_FavSearchKeystroke)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_BuildFavItems(benchmark::State& state)
{
    auto window = MakeFavoritesWindow();
    for (auto _ : state) benchmark::DoNotOptimize(window->BuildFavItems());
}
BENCHMARK(BM_BuildFavItems)->Unit(benchmark::kMillisecond)->Iterations(200);

// The page's first visit in a window whose chats are all loaded; beside it,
// the share of the gathering (on a memo as cold) and of a visit's gathering
// once the memo holds the messages.
void BM_FavFirstVisit(benchmark::State& state)
{
    double coldGather = 1e9, warmGather = 1e9;
    for (auto _ : state) {
        state.PauseTiming();
        auto window = MakeFavoritesWindow(false);
        window->SelectNav(0);
        window->UpdateNow();
        state.ResumeTiming();
        VisitFavorites(*window);
        state.PauseTiming();
        // The least of a few tries each: the machine's load says nothing of the gathering.
        for (int i = 0; i < 5; ++i) {
            window->m_favMemo = {};
            auto start = Clock::now();
            benchmark::DoNotOptimize(window->BuildFavItems());
            coldGather = std::min(coldGather, Ms(Clock::now() - start));
            start = Clock::now();
            benchmark::DoNotOptimize(window->BuildFavItems());
            warmGather = std::min(warmGather, Ms(Clock::now() - start));
        }
        state.ResumeTiming();
    }
    state.counters["gathering_cold_ms"] = coldGather;
    state.counters["gathering_warm_ms"] = warmGather;
}
BENCHMARK(BM_FavFirstVisit)->Unit(benchmark::kMillisecond)->Iterations(10);

// A visit again after the chats page was shown and 20 texts (one with a
// link) and a picture arrived in the first chat.
void BM_FavVisitAfterArrivals(benchmark::State& state)
{
    auto window = MakeFavoritesWindow();
    std::int64_t id = 1'000'000;
    for (auto _ : state) {
        state.PauseTiming();
        window->SelectNav(0);
        window->UpdateNow();
        ConvItem& conv = window->m_convs[0];
        for (int i = 0; i < 21; ++i, ++id) {
            UiMsg m;
            m.serverId = id;
            m.rowKey = id;
            m.type = i == 20 ? u"image" : u"text";
            if (i == 20) m.mediaUrl = u"https://files.example/new" + Num(id) + u".png";
            else m.text = i == 0 ? u"见 https://docs.example/new/" + Num(id) : u"新消息" + Num(id);
            conv.messages.push_back(std::move(m));
        }
        state.ResumeTiming();
        VisitFavorites(*window);
    }
}
BENCHMARK(BM_FavVisitAfterArrivals)->Unit(benchmark::kMillisecond)->Iterations(30);

// The star of the newest note under "全部": the note goes, the page is drawn
// again and painted; the star is put back untimed.
void BM_FavNoteStarToRedraw(benchmark::State& state)
{
    auto window = MakeFavoritesWindow();
    for (auto _ : state) {
        state.PauseTiming();
        auto& content = window->FavContentPanel()->Children();
        // The notes' list is the last section; its first card's star.
        auto list = std::dynamic_pointer_cast<plat::ui::Panel>(content.GetAt(content.Size() - 1));
        auto card = std::dynamic_pointer_cast<plat::ui::Border>(list->Children().GetAt(0));
        auto grid = std::dynamic_pointer_cast<plat::ui::Panel>(card->Child());
        auto star = std::dynamic_pointer_cast<plat::ui::Button>(grid->Children().GetAt(1));
        const auto keys = window->m_favKeys;
        state.ResumeTiming();

        star->RaiseClick();
        window->UpdateNow();

        state.PauseTiming();
        if (window->m_favKeys.size() + 1 != keys.size()) state.SkipWithError("the star did not unstar");
        window->m_favKeys = keys;  // back for the next round
        window->RenderFavorites();
        window->UpdateNow();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FavNoteStarToRedraw)->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace

VELTRA_BENCHMARK_MAIN();
