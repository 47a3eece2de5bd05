// Notifications, offscreen, against the local service and a fake notification
// server on a private session bus: a message sent through the control door to
// its Notify at the server; UpdateUnreadBadge over 1000 conversations with both
// icons drawn; a burst of 500 messages into 50 chats with the longest UI
// stall; and a toast's action to the painted open chat.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/MainWindow.h"
#include "notify/Notif.h"
#include "notify/WindowIcon.h"
#include "platform/async/TestLoop.h"
#include "platform/core/Environment.h"
#include "platform/core/File.h"
#include "platform/core/Text.h"
#include "platform/media/MediaPlayer.h"
#include "tests/platform/desktop/FakeNotificationServer.h"
#include "tests/support/BenchSession.h"

using winrt::VeltraIM::implementation::ConvItem;
using winrt::VeltraIM::implementation::MainWindow;
using Clock = std::chrono::steady_clock;

namespace {

using veltra::test::BenchPump;
using veltra::test::BenchService;
using veltra::test::Ms;
using veltra::test::Percentile;

// The window signed in as demo (to `convs` bulk chats when given) with the
// realtime client live, the notifications registered with the fake server,
// and the window behind another one, so that every message raises a toast.
struct Session {
    std::unique_ptr<veltra::test::FakeNotificationServer> server;
    veltra::test::BenchSession live;
    Session() = default;
    Session(Session&&) = default;
    Session& operator=(Session&&) = default;
    // The service lets go of the bus before the bus goes.
    ~Session()
    {
        if (!server) return;  // moved from
        live.window.reset();
        veltra::Notif::ResetForTesting();
        server.reset();
    }
};

Session SignIn(int convs, int messages)
{
    Session s;
    veltra::Notif::ResetForTesting();
    plat::media::SetMediaPlayerFakeForTesting(true);
    s.server = std::make_unique<veltra::test::FakeNotificationServer>();
    if (!s.server->Started()) return {};
    // The desktop entry goes to a folder of this run.
    plat::SetEnv(u"XDG_DATA_HOME", plat::JoinPath(plat::TempFolder(), u"veltra-bench-notify-data"));
    s.live = veltra::test::SignInBench("notify", convs, messages, true);
    if (!s.live.window || !BenchPump([] { return veltra::Notif::Instance().Registered(); })) return {};
    s.live.window->AppWindow().SetForegroundForTesting(false);
    return s;
}

void BM_ControlDoorMessageToNotify(benchmark::State& state)
{
    Session s = SignIn(0, 0);
    if (!s.live.window) return state.SkipWithError("no session");
    std::vector<double> samples;
    int n = 0;
    for (auto _ : state) {
        const std::size_t before = s.server->Calls().size();
        const auto start = Clock::now();
        BenchService().Control("POST", "/_control/send-message",
                               R"({"fromId":10002,"targetId":10001,"content":"第 )" + std::to_string(++n) + R"( 条"})");
        if (!BenchPump([&] { return s.server->Calls().size() > before; })) return state.SkipWithError("lost");
        const double ms = Ms(Clock::now() - start);
        samples.push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
    state.counters["p50_ms"] = Percentile(samples, 0.5);
    state.counters["p95_ms"] = Percentile(samples, 0.95);
}
BENCHMARK(BM_ControlDoorMessageToNotify)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

// Each call changes the total between 1 and 99. With arg 1 every call draws
// both icons anew (the logo read again too); with arg 0 the icons drawn for a
// count are reused, as in the program.
void BM_UpdateUnreadBadgeOver1000Conversations(benchmark::State& state)
{
    Session s = SignIn(0, 0);
    if (!s.live.window) return state.SkipWithError("no session");
    MainWindow& w = *s.live.window;
    w.m_convs.resize(1000);
    for (std::size_t i = 0; i < w.m_convs.size(); ++i) w.m_convs[i].targetId = 100000 + static_cast<std::int64_t>(i);
    const bool fresh = state.range(0) != 0;
    int k = 0;
    std::vector<double> samples;
    for (auto _ : state) {
        for (auto& c : w.m_convs) c.unread = 0;
        w.m_convs[k % 1000].unread = 1 + k % 99;
        ++k;
        if (fresh) winrt::VeltraIM::implementation::ResetLogoCacheForTesting();
        const auto start = Clock::now();
        w.UpdateUnreadBadge();
        samples.push_back(Ms(Clock::now() - start));
    }
    state.counters["p50_ms"] = Percentile(samples, 0.5);
    state.counters["p95_ms"] = Percentile(samples, 0.95);
    if (!veltra::Notif::Instance().BadgeIcon()) state.SkipWithError("no badge icon drawn");
}
BENCHMARK(BM_UpdateUnreadBadgeOver1000Conversations)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1000);

// 500 messages pushed into 50 chats as fast as the service sends them; the
// window pumps and paints as the program's loop does, every message a toast.
void BM_BurstOf500Into50Chats(benchmark::State& state)
{
    Session s = SignIn(50, 5);
    if (!s.live.window) return state.SkipWithError("no session");
    MainWindow& w = *s.live.window;
    double worstGap = 0;
    for (auto _ : state) {
        const int before = *s.live.handled;
        const std::size_t toasts = s.server->Calls().size();
        const auto start = Clock::now();
        for (const auto& c : w.m_convs) {
            const std::string target =
                c.isGroup ? R"("chatType":"group","groupId":)" + std::to_string(c.targetId) : R"("chatType":"private")";
            BenchService().Control("POST", "/_control/push",
                                   R"({"userId":10001,"event":"newMessage","repeat":10,"data":{"senderId":)" +
                                       std::to_string(c.isGroup ? 10002 : c.targetId) + "," + target +
                                       R"(,"content":"连发"}})");
        }
        const double gap = veltra::test::PumpPaintingUntil(
            w, [&] { return *s.live.handled >= before + 500 && s.server->Calls().size() >= toasts + 500; },
            std::chrono::seconds(30));
        if (gap < 0) return state.SkipWithError("lost");
        worstGap = std::max(worstGap, gap);
        state.counters["max_ui_stall_ms"] = worstGap;
        state.counters["notify_calls"] = static_cast<double>(s.server->Calls().size() - toasts);
        state.SetIterationTime(Ms(Clock::now() - start) / 1000);
    }
}
BENCHMARK(BM_BurstOf500Into50Chats)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Toasts of two loaded chats clicked in turn: the action to the painted chat.
void BM_ToastActionToPaintedChat(benchmark::State& state)
{
    Session s = SignIn(0, 0);
    if (!s.live.window) return state.SkipWithError("no session");
    MainWindow& w = *s.live.window;
    const int chats[] = {w.FindConv(10002, false), w.FindConv(20001, true)};
    for (int i : chats) {
        if (i < 0) return state.SkipWithError("no seed chat");
        w.OpenConversation(i);
        if (!BenchPump([&] { return w.m_convs[i].historyLoaded; })) return state.SkipWithError("no history");
    }
    std::vector<double> samples;
    int k = 0;
    for (auto _ : state) {
        const int target = chats[k++ % 2];
        const std::size_t before = s.server->Calls().size();
        w.ShowMessageToast(target, w.m_convs[target].title, u"点我");
        if (!BenchPump([&] { return s.server->Calls().size() > before; })) return state.SkipWithError("no toast");
        const uint id = s.server->Calls().back().id;
        // The click is timed from the signal's sending, once the toast is shown.
        if (!BenchPump([&] { return veltra::Notif::Instance().HoldsToast(id); }))
            return state.SkipWithError("not shown");
        const auto start = Clock::now();
        s.server->EmitActionInvoked(id, u"default");
        if (!BenchPump([&] { return w.m_activeConv == target; })) return state.SkipWithError("not opened");
        w.UpdateNow();
        const double ms = Ms(Clock::now() - start);
        samples.push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
    state.counters["p50_ms"] = Percentile(samples, 0.5);
    state.counters["p95_ms"] = Percentile(samples, 0.95);
}
BENCHMARK(BM_ToastActionToPaintedChat)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);

}  // namespace

BENCHMARK_MAIN();
