// A long mixed session, offscreen, signed in as demo against the local
// service with the realtime client live, in accelerated time: each session
// second brings 2 texts into three chats in turn (张伟, 王芳, 项目讨论组), a
// presence change of a friend, and every 10 s a picture never seen before;
// every 20 s the user switches to the next of the three chats. The window
// pumps and paints after each second. The resident curve every 5 session
// minutes, the heap in use beside it, the growth over the last 5 minutes and
// of the heap from 30 to 60 minutes, the worst chat switch and the messages
// kept.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "app/MainWindow.h"
#include "platform/async/TestLoop.h"
#include "tests/support/BenchSession.h"
#include "tests/support/BenchWindow.h"

using winrt::VeltraIM::implementation::MainWindow;
using Clock = std::chrono::steady_clock;

namespace {

using veltra::test::Ms;

double HeapMegabytes()
{
    return static_cast<double>(mallinfo2().uordblks) / (1 << 20);
}

struct Chat {
    std::int64_t target;
    bool group;
};
constexpr Chat kChats[] = {{10002, false}, {10003, false}, {20001, true}};
constexpr std::int64_t kPresencePeers[] = {10004, 10005, 10006};

// One message into a chat as a peer sends it: to demo, or to the group from 张伟.
void Send(const Chat& chat, const std::string& fields)
{
    const std::string from = chat.group ? "10002" : std::to_string(chat.target);
    const std::string to = chat.group ? std::to_string(chat.target) + R"(,"chatType":"group")" : "10001";
    veltra::test::BenchService().Control("POST", "/_control/send-message",
                                         R"({"fromId":)" + from + R"(,"targetId":)" + to + "," + fields + "}");
}

void BM_MixedSessionResidentCurve(benchmark::State& state)
{
    const int minutes = static_cast<int>(state.range(0));
    for (auto _ : state) {
        veltra::test::BenchSession s = veltra::test::SignInBench("chats-soak", 0, 0, true);
        if (!s.window) return state.SkipWithError("no session");
        MainWindow& w = *s.window;
        int open = 0;
        w.OpenConversation(w.FindConv(kChats[open].target, kChats[open].group));
        veltra::test::BenchPump([&] { return w.m_convs[w.m_activeConv].historyLoaded; });
        w.UpdateNow();
        plat::test::PumpUiFor(std::chrono::milliseconds(500));
        state.counters["rss_0min_MB"] = veltra::test::ResidentMegabytes();
        state.counters["heap_0min_MB"] = HeapMegabytes();

        int sent = 0, pictures = 0;
        double worstSwitch = 0, rssFiveBefore = 0, heapAtHalfHour = 0;
        for (int second = 1; second <= minutes * 60; ++second) {
            const int before = *s.handled;
            int expected = 0;
            for (int k = 0; k < 2; ++k, ++expected, ++sent)
                Send(kChats[sent % 3], R"("content":"长会话第 )" + std::to_string(sent) + R"( 条")");
            if (second % 10 == 0) {
                Send(kChats[pictures % 3], R"("messageType":"image","content":"","mediaUrl":"/uploads/seed/westlake-)" +
                                               std::to_string(1 + pictures % 3) + ".png?n=" +
                                               std::to_string(pictures) + R"(")");
                ++pictures;
                ++expected;
            }
            const std::int64_t peer = kPresencePeers[second % 3];
            veltra::test::BenchService().Control(
                "POST", "/_control/presence",
                R"({"userId":)" + std::to_string(peer) + R"(,"online":)" + (second % 2 ? "true" : "false") + "}");
            ++expected;
            if (!veltra::test::BenchPump([&] { return *s.handled >= before + expected; }, 30))
                return state.SkipWithError("lost");
            plat::test::PumpUiFor(std::chrono::milliseconds(2));
            w.UpdateNow();

            if (second % 20 == 0) {
                open = (open + 1) % 3;
                const int index = w.FindConv(kChats[open].target, kChats[open].group);
                const auto start = Clock::now();
                w.OpenConversation(index);
                w.UpdateNow();
                worstSwitch = std::max(worstSwitch, Ms(Clock::now() - start));
            }
            if (second % 300 == 0) {
                // Pictures still coming are let finish, as a real minute would.
                veltra::test::WaitForImages(std::chrono::seconds(10));
                w.UpdateNow();
                const std::string at = std::to_string(second / 60) + "min";
                const double rss = veltra::test::ResidentMegabytes();
                state.counters["rss_" + at + "_MB"] = rss;
                const double heap = HeapMegabytes();
                state.counters["heap_" + at + "_MB"] = heap;
                if (second == 30 * 60) heapAtHalfHour = heap;
                if (second == minutes * 60) state.counters["rss_last_5min_growth_MB"] = rss - rssFiveBefore;
                // The kept messages stop growing before half an hour: from then on the heap holds flat.
                if (second == 60 * 60) state.counters["heap_30_to_60min_growth_MB"] = heap - heapAtHalfHour;
                rssFiveBefore = rss;
            }
        }
        state.counters["worst_switch_ms"] = worstSwitch;
        std::size_t kept = 0;
        for (const Chat& c : kChats) kept += w.m_convs[w.FindConv(c.target, c.group)].messages.size();
        state.counters["messages_kept"] = static_cast<double>(kept);
    }
}
// The session of 25 minutes, and an hour of the same mix.
BENCHMARK(BM_MixedSessionResidentCurve)->Arg(25)->Arg(60)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
