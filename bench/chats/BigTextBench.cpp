// Texts near the realtime frame limit, offscreen, signed in as demo against
// the local service with the realtime client live: 18 texts of 3.5 MB (one
// byte a character, the dearest case in UTF-16) from 张伟, into his open chat
// or into 王芳's while his is open. The window pumps and paints as the
// program's loop does until each is handled. Reports the heap in use that
// each message leaves (mallinfo2, all arenas, once the pool has freed what
// it was handed), the longest time between two painted frames while a push
// is handled (the UI turn it costs) and the UI thread's processor time for a
// push (what the turn costs on a machine not shared with others; the first
// push also starts the notification sound), the worst and the median of
// each, what the chats keep, and the resident growth still held and the
// heap's free bytes three seconds after the last push.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <string>
#include <vector>

#include "app/MainWindow.h"
#include "platform/async/TestLoop.h"
#include "tests/support/BenchSession.h"
#include "tests/support/BenchWindow.h"

using winrt::VeltraIM::implementation::MainWindow;

namespace {

constexpr int kTexts = 18;
constexpr std::size_t kTextBytes = 3'500'000;

double ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Blocks mapped on their own (a big text's) are in use too.
double HeapMegabytes()
{
    const auto info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / (1 << 20);
}

// Lines of a pasted log, `number` in the first, exactly kTextBytes of ASCII.
std::string BigText(int number)
{
    std::string text = "big text " + std::to_string(number) + "\\n";
    while (text.size() < kTextBytes) text += "2026-12-17 02:42:10 worker-7 finished the nightly export, 4096 rows\\n";
    text.resize(kTextBytes);
    // Not ending inside an escape.
    if (text.back() == '\\') text.back() = '.';
    return text;
}

// Arg 0: into the open chat (张伟's); 1: into 王芳's while 张伟's is open.
void BM_BigTextsPushed(benchmark::State& state)
{
    const bool intoOpen = state.range(0) == 0;
    const std::int64_t from = intoOpen ? 10002 : 10003;
    for (auto _ : state) {
        veltra::test::BenchSession s = veltra::test::SignInBench("chats-bigtext", 0, 0, true);
        if (!s.window) return state.SkipWithError("no session");
        MainWindow& w = *s.window;
        w.OpenConversation(w.FindConv(10002, false));
        veltra::test::BenchPump([&] { return w.m_convs[w.m_activeConv].historyLoaded; });
        w.UpdateNow();
        plat::test::PumpUiFor(std::chrono::milliseconds(300));
        const double heapBefore = HeapMegabytes();
        const double rssBefore = veltra::test::ResidentMegabytes();

        std::vector<double> turns, cpus;
        for (int i = 0; i < kTexts; ++i) {
            const int before = *s.handled;
            veltra::test::BenchService().Control(
                "POST", "/_control/send-message",
                R"({"fromId":)" + std::to_string(from) + R"(,"targetId":10001,"content":")" + BigText(i) + R"("})");
            const double cpu = ThreadCpuMs();
            const double gap = veltra::test::PumpPaintingUntil(
                w, [&] { return *s.handled > before && w.m_realtimeBacklog.empty() && !w.m_realtimeSliceQueued; },
                std::chrono::seconds(60));
            if (gap < 0) return state.SkipWithError("lost");
            turns.push_back(gap);
            cpus.push_back(ThreadCpuMs() - cpu);
        }
        // What the pool was handed to free is let go.
        plat::test::PumpUiFor(std::chrono::milliseconds(500));
        w.UpdateNow();
        const int index = w.FindConv(from, false);
        std::size_t keptUnits = 0;
        for (const auto& c : w.m_convs)
            for (const auto& m : c.messages) keptUnits += m.text.size();
        state.counters["heap_per_message_MB"] = (HeapMegabytes() - heapBefore) / kTexts;
        state.counters["rss_growth_MB"] = veltra::test::ResidentMegabytes() - rssBefore;
        state.counters["max_turn_ms"] = veltra::test::Percentile(turns, 1);
        state.counters["median_turn_ms"] = veltra::test::Percentile(turns, 0.5);
        state.counters["max_ui_cpu_per_push_ms"] = veltra::test::Percentile(cpus, 1);
        state.counters["median_ui_cpu_per_push_ms"] = veltra::test::Percentile(cpus, 0.5);
        state.counters["messages_kept"] = static_cast<double>(w.m_convs[index].messages.size());
        state.counters["text_kept_MB"] = static_cast<double>(keptUnits * 2) / (1 << 20);
        // Once the pushes have stopped for a while, what they freed is given back.
        plat::test::PumpUiFor(std::chrono::milliseconds(3000));
        state.counters["rss_held_after_3s_MB"] = veltra::test::ResidentMegabytes() - rssBefore;
        state.counters["heap_free_MB"] = static_cast<double>(mallinfo2().fordblks) / (1 << 20);
        state.counters["heap_used_growth_MB"] = HeapMegabytes() - heapBefore;
    }
}
BENCHMARK(BM_BigTextsPushed)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
