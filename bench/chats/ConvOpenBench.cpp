// Opening a chat, from the tap on its row to its messages painted, offscreen,
// against the local service (bulk seed of 40 chats of 30 messages): a chat
// whose history is still to be fetched, and one already loaded. The message
// view is today's plain one.
#include <benchmark/benchmark.h>

#include <chrono>

#include "app/MainWindow.h"
#include "platform/async/TestLoop.h"
#include "tests/support/BenchWindow.h"
#include "tests/support/DevService.h"

using winrt::VeltraIM::implementation::MainWindow;

namespace {

// Signed in to the bulk chats, the prefetch stopped so that they stay
// unloaded, the realtime client stopped.
std::shared_ptr<MainWindow> SignedInWindow()
{
    auto& svc = veltra::test::DevService::Shared();
    svc.Reset();
    svc.Control("POST", "/_control/bulk-seed", R"({"conversations":40,"messages":30})");
    return veltra::test::MakeSignedInBenchWindow("chats-open");
}

// Taps the row of chat k and waits for its history painted.
bool TapAndPaint(MainWindow& window, int k)
{
    window.OnConvRowTapped(window.m_convRows[k]);
    if (!plat::test::PumpUntil([&] { return window.m_convs[k].historyLoaded; }, std::chrono::seconds(10))) return false;
    window.UpdateNow();
    return true;
}

void BM_TapUnloadedChatToPaintedHistory(benchmark::State& state)
{
    auto window = SignedInWindow();
    if (!window) {
        state.SkipWithError("no list");
        return;
    }
    int k = 0;
    for (auto _ : state) {
        state.PauseTiming();
        k = (k + 7) % static_cast<int>(window->m_convs.size());
        if (k == window->m_activeConv) k = (k + 1) % static_cast<int>(window->m_convs.size());
        window->m_convs[k].historyLoaded = false;
        window->m_convs[k].messages.clear();
        state.ResumeTiming();
        if (!TapAndPaint(*window, k)) state.SkipWithError("no history");
    }
    state.counters["rows"] = static_cast<double>(window->MessagePanel()->Children().Size());
}
BENCHMARK(BM_TapUnloadedChatToPaintedHistory)->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_TapLoadedChatToPaintedHistory(benchmark::State& state)
{
    auto window = SignedInWindow();
    if (!window || !TapAndPaint(*window, 1) || !TapAndPaint(*window, 2)) {
        state.SkipWithError("no histories");
        return;
    }
    int k = 1;
    for (auto _ : state) {
        k = k == 1 ? 2 : 1;
        if (!TapAndPaint(*window, k)) state.SkipWithError("no history");
    }
    state.counters["rows"] = static_cast<double>(window->MessagePanel()->Children().Size());
}
BENCHMARK(BM_TapLoadedChatToPaintedHistory)->Unit(benchmark::kMillisecond)->Iterations(100);

}  // namespace

BENCHMARK_MAIN();
