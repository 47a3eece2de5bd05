// A jump 900 messages back in a freshly opened chat, against the local service
// (a seeded chat of 1500 messages between demo and 李娜, its newest 30 shown):
// from the quote card's tap to the highlighted row painted. The pages of 120,
// 300, 600 and 1000 are fetched in turn, each merged and re-rendered; the
// counters state each re-render (the reply read, merged, the rows rebuilt and
// painted) in milliseconds, and the worst of them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "app/MainWindow.h"
#include "common/JsonHelpers.h"
#include "platform/async/TestLoop.h"
#include "platform/json/JsonObject.h"
#include "tests/support/BenchWindow.h"
#include "tests/support/DevService.h"

using winrt::VeltraIM::implementation::MainWindow;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kMessages = 1500;
constexpr int kBack = 900;
constexpr std::int64_t kLina = 10004;

double Ms(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Signed in as demo with the long chat seeded, the realtime client and the
// history prefetch stopped; `first` is the chat's oldest server id.
std::shared_ptr<MainWindow> SignedIn(std::int64_t& first)
{
    auto& svc = veltra::test::DevService::Shared();
    svc.Reset();
    const auto seeded = plat::JsonObject::Parse(
        svc.Control("POST", "/_control/long-chat", R"({"messages":)" + std::to_string(kMessages) + "}").body);
    first = veltra::JsonGetInt64Any(seeded.GetNamedObject(u"data"), {u"first"});
    return veltra::test::MakeSignedInBenchWindow("chats-jump");
}

// The chat opened afresh: its newest page fetched, painted and its pictures in.
bool OpenFresh(MainWindow& w)
{
    const int at = w.FindConv(kLina, false);
    if (at < 0) return false;
    w.m_convs[at].messages.clear();
    w.m_convs[at].historyLoaded = false;
    if (!veltra::test::OpenChatAndWait(w, at)) return false;
    w.UpdateNow();
    veltra::test::WaitForImages();
    w.UpdateNow();
    return true;
}

void BM_Jump900BackToHighlightedRow(benchmark::State& state)
{
    std::int64_t first = 0;
    auto window = SignedIn(first);
    if (!window) {
        state.SkipWithError("no list");
        return;
    }
    const std::int64_t target = first + (kMessages - 1 - kBack);
    std::vector<std::vector<double>> renders;
    double worstRender = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!OpenFresh(*window)) {
            state.SkipWithError("no history");
            break;
        }
        auto& rows = window->MessagePanel()->Children();
        std::vector<double> mine;
        std::size_t seen = rows.Size();
        state.ResumeTiming();

        window->JumpToMessage(target);  // what the quote card's tap starts
        // Each batch of events that changed the rows is a page's re-render;
        // its frame is painted at once.
        Clock::time_point last = Clock::now();
        plat::test::PumpUntil(
            [&] {
                if (rows.Size() != seen) {
                    const double built = Ms(last, Clock::now());
                    const auto paint = Clock::now();
                    window->UpdateNow();
                    mine.push_back(built + Ms(paint, Clock::now()));
                    seen = rows.Size();
                }
                last = Clock::now();
                return !window->m_jumping;
            },
            std::chrono::seconds(10));
        window->UpdateNow();

        state.PauseTiming();
        if (window->m_jumping || mine.size() != 4) state.SkipWithError("the jump did not end after four pages");
        for (double r : mine) worstRender = std::max(worstRender, r);
        renders.push_back(std::move(mine));
        state.ResumeTiming();
    }
    // The median run's re-renders, page by page.
    if (!renders.empty()) {
        std::sort(renders.begin(), renders.end(), [](const auto& a, const auto& b) {
            double sa = 0, sb = 0;
            for (double x : a) sa += x;
            for (double x : b) sb += x;
            return sa < sb;
        });
        const auto& median = renders[renders.size() / 2];
        for (std::size_t i = 0; i < median.size(); ++i)
            state.counters["render" + std::to_string(i + 1) + "_ms"] = median[i];
    }
    state.counters["worst_render_ms"] = worstRender;
    state.counters["rows"] = static_cast<double>(window->MessagePanel()->Children().Size());
}
BENCHMARK(BM_Jump900BackToHighlightedRow)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
