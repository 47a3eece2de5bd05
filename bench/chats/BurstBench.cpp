// What arrives at once, offscreen against the local service: the service
// writes the whole burst to the realtime connection in one go, and the window
// pumps and paints as the program's loop does until the last event is handled.
// Each reports the longest time between two painted frames (the worst UI
// turn) and the resident growth: 20000 texts into the open chat, 10000 mixed
// events (new message, revoke, read, friend request, online, offline, one
// unknown), and 16000 presence changes over a list of 5000 conversations;
// and the resident memory after six bursts of 20000 texts.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/MainWindow.h"
#include "platform/async/FreedMemory.h"
#include "platform/async/TestLoop.h"
#include "platform/core/Text.h"
#include "tests/support/BenchSession.h"
#include "tests/support/BenchWindow.h"

using winrt::VeltraIM::implementation::MainWindow;
using Clock = std::chrono::steady_clock;

namespace {

using veltra::test::Ms;
using Session = veltra::test::BenchSession;

// The burst sent, then pumped and painted until `count` events are handled
// and none waits; the worst frame gap and the resident growth as counters.
void SendAndPump(benchmark::State& state, Session& s, const std::string& body, int count)
{
    MainWindow& w = *s.window;
    const int before = *s.handled;
    const double rss = veltra::test::ResidentMegabytes();
    const auto start = Clock::now();
    veltra::test::BenchService().Control("POST", "/_control/burst", body);
    const double gap = veltra::test::PumpPaintingUntil(
        w,
        [&] { return *s.handled >= before + count && w.m_realtimeBacklog.empty() && !w.m_realtimeSliceQueued; },
        std::chrono::seconds(300));
    if (gap < 0) return state.SkipWithError("lost");
    state.SetIterationTime(Ms(Clock::now() - start) / 1000);
    state.counters["max_frame_gap_ms"] = gap;
    state.counters["rss_growth_MB"] = veltra::test::ResidentMegabytes() - rss;
}

std::string Event(const std::string& name, const std::string& data)
{
    return R"({"event":")" + name + R"(","data":)" + data + "}";
}

// Signed in with 张伟's chat open and its history in; false (the benchmark
// skipped) when a step fails.
bool SignInWithOpenChat(benchmark::State& state, Session& s)
{
    s = veltra::test::SignInBench("chats-burst", 0, 0, true);
    if (!s.window) return state.SkipWithError("no session"), false;
    MainWindow& w = *s.window;
    const int zhang = w.FindConv(10002, false);
    w.OpenConversation(zhang);
    if (!veltra::test::BenchPump([&] { return w.m_convs[zhang].historyLoaded; }))
        return state.SkipWithError("history"), false;
    w.UpdateNow();
    return true;
}

void SendBurstOf20000Texts(benchmark::State& state, Session& s)
{
    SendAndPump(state, s,
                R"({"userId":10001,"messages":20000,"fromId":10002,"content":"洪水般的消息，一条接一条地到来"})", 20000);
}

void BM_BurstOf20000TextsIntoOpenChat(benchmark::State& state)
{
    Session s;
    if (!SignInWithOpenChat(state, s)) return;
    MainWindow& w = *s.window;
    for (auto _ : state) {
        SendBurstOf20000Texts(state, s);
        state.counters["rows"] = static_cast<double>(w.MessagePanel()->Children().Size());
    }
}
BENCHMARK(BM_BurstOf20000TextsIntoOpenChat)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// Six bursts of 20000 texts into the open chat, one after another: the
// resident memory once each is worked through and what it freed is given
// back, the worst frame gap while that is done, and at the end what the
// allocator still held that malloc_trim would give back (near nothing once
// every burst's memory is given back), with the heap's figures by mallinfo2.
void BM_ResidentAfterSixBurstsOf20000Texts(benchmark::State& state)
{
    Session s;
    if (!SignInWithOpenChat(state, s)) return;
    MainWindow& w = *s.window;
    const double start = veltra::test::ResidentMegabytes();
    int burst = 0;
    std::int64_t id = 900000000;
    double worstWhileGivenBack = 0;
    for (auto _ : state) {
        SendBurstOf20000Texts(state, s);
        const std::uint64_t returned = plat::FreedMemoryReturns().returned;
        // Given back a moment after the last slice, on the pool, while the
        // window goes on: a text into the open chat and a frame painted each turn.
        double gap = 0;
        for (auto frame = Clock::now(), until = frame + std::chrono::seconds(3);
             plat::FreedMemoryReturns().returned == returned && frame < until;) {
            w.HandleRealtimeEvent(u"newMessage", plat::JsonObject::Parse(u"{\"id\":" + plat::Int64ToText(++id) +
                                                                        u",\"senderId\":10002,\"content\":\"之后\"}"));
            plat::test::PumpUiFor(std::chrono::milliseconds(1));
            w.UpdateNow();
            const auto now = Clock::now();
            gap = std::max(gap, Ms(now - frame));
            frame = now;
        }
        worstWhileGivenBack = std::max(worstWhileGivenBack, gap);
        state.counters["rss_after_burst_" + std::to_string(++burst) + "_MB"] = veltra::test::ResidentMegabytes();
    }
    const struct mallinfo2 heap = ::mallinfo2();
    const double held = veltra::test::ResidentMegabytes();
    ::malloc_trim(0);
    state.counters["rss_start_MB"] = start;
    state.counters["max_frame_gap_while_given_back_ms"] = worstWhileGivenBack;
    state.counters["trim_would_give_back_MB"] = held - veltra::test::ResidentMegabytes();
    state.counters["heap_in_use_MB"] = static_cast<double>(heap.uordblks) / (1 << 20);
    state.counters["heap_free_MB"] = static_cast<double>(heap.fordblks) / (1 << 20);
}
BENCHMARK(BM_ResidentAfterSixBurstsOf20000Texts)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);

void BM_BurstOf10000MixedEvents(benchmark::State& state)
{
    Session s = veltra::test::SignInBench("chats-burst", 0, 0, true);
    if (!s.window) return state.SkipWithError("no session");
    MainWindow& w = *s.window;
    w.OpenConversation(w.FindConv(10002, false));
    w.UpdateNow();
    const std::vector<std::string> kinds = {
        Event("newMessage", R"({"senderId":10003,"chatType":"private","content":"混合事件"})"),
        Event("messageRevoked", R"({"messageId":40001,"operatorId":10002})"),
        Event("messages_read", R"({"readerId":10002,"chatType":"private"})"),
        Event("friendRequest", "{}"),
        Event("userOnline", R"({"userId":10003})"),
        Event("userOffline", R"({"userId":10003})"),
    };
    std::string events;
    for (int i = 0; i < 9999; ++i) events += kinds[i % kinds.size()] + ",";
    events += Event("noSuchEvent", R"({"x":1})");
    for (auto _ : state) SendAndPump(state, s, R"({"userId":10001,"events":[)" + events + "]}", 10000);
}
BENCHMARK(BM_BurstOf10000MixedEvents)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_16000PresenceChangesOver5000Conversations(benchmark::State& state)
{
    Session s = veltra::test::SignInBench("chats-burst", 5000, 1, true, false);
    if (!s.window) return state.SkipWithError("no session");
    MainWindow& w = *s.window;
    std::vector<std::int64_t> peers;
    for (const auto& c : w.m_convs)
        if (!c.isGroup && c.targetId > 10020) peers.push_back(c.targetId);
    if (peers.empty()) return state.SkipWithError("no peers");
    std::string events;
    for (int i = 0; i < 16000; ++i) {
        if (i > 0) events += ",";
        events += Event((i / peers.size()) % 2 == 0 ? "userOnline" : "userOffline",
                        R"({"userId":)" + std::to_string(peers[i % peers.size()]) + "}");
    }
    for (auto _ : state) SendAndPump(state, s, R"({"userId":10001,"events":[)" + events + "]}", 16000);
}
BENCHMARK(BM_16000PresenceChangesOver5000Conversations)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
