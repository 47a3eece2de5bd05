// Notifications, offscreen, against the local service and a fake notification
// server on a private session bus: a message sent through the control door to
// its Notify at the server; UpdateUnreadBadge over 1000 conversations with both
// icons drawn; a burst of 500 messages into 50 chats with the longest UI
// stall; and a toast's action to the painted open chat.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/MainWindow.h"
#include "common/Config.h"
#include "notify/Notif.h"
#include "platform/async/DispatcherQueue.h"
#include "platform/async/TestLoop.h"
#include "platform/core/Environment.h"
#include "platform/core/Text.h"
#include "platform/json/JsonObject.h"
#include "platform/media/MediaPlayer.h"
#include "tests/notify/FakeNotificationServer.h"
#include "tests/support/BenchWindow.h"
#include "tests/support/DevService.h"

using winrt::VeltraIM::implementation::ConvItem;
using winrt::VeltraIM::implementation::MainWindow;
using Clock = std::chrono::steady_clock;

namespace {

veltra::test::DevService& Svc()
{
    return veltra::test::DevService::Shared();
}

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double Percentile(std::vector<double> v, double p)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

bool Pump(const std::function<bool()>& done, int seconds = 20)
{
    return plat::test::PumpUntil(done, std::chrono::seconds(seconds));
}

// The window signed in as demo (to `convs` bulk chats when given) with the
// realtime client live and the notifications registered with the fake server.
struct Session {
    std::unique_ptr<veltra::test::FakeNotificationServer> server;
    std::shared_ptr<MainWindow> window;
    std::shared_ptr<std::atomic<int>> handled = std::make_shared<std::atomic<int>>(0);
};

Session SignIn(int convs, int messages)
{
    Session s;
    veltra::Notif::ResetForTesting();
    plat::media::SetMediaPlayerFakeForTesting(true);
    s.server = std::make_unique<veltra::test::FakeNotificationServer>();
    if (!s.server->Started()) return {};
    Svc().Reset();
    if (convs > 0)
        Svc().Control(
            "POST", "/_control/bulk-seed",
            R"({"conversations":)" + std::to_string(convs) + R"(,"messages":)" + std::to_string(messages) + "}");
    veltra::SetApiBaseUrlForTesting(Svc().BaseUrl());
    s.window = veltra::test::MakeBenchWindow("notify", false);
    plat::SetEnv(u"XDG_DATA_HOME", plat::LocalAppDataFolder());
    MainWindow& w = *s.window;
    w.AccountBox()->Text(u"demo");
    w.PasswordField()->Password(u"demo123");
    w.LoginButton()->RaiseClick();
    if (!Pump([&] { return w.m_convsLoaded && veltra::Notif::Instance().Registered(); })) return {};
    w.m_socketClient.Stop();
    auto handled = s.handled;
    plat::DispatcherQueue queue = plat::DispatcherQueue::GetForCurrentThread();
    auto onEvent = w.m_socketClient.m_onEvent;
    w.m_socketClient.m_onEvent = [onEvent, queue, handled](const std::u16string& n, const plat::JsonObject& d) {
        onEvent(n, d);
        queue.TryEnqueue([handled] { ++*handled; });
    };
    w.m_socketClient.Start();
    const auto connections = [] {
        return plat::JsonObject::Parse(
                   plat::Utf8ToUtf16(Svc().Control("GET", "/_control/connections?userId=10001").body))
            .GetNamedObject(u"data")
            .GetNamedNumber(u"count");
    };
    if (!Pump([&] { return connections() >= 1 && !w.m_resyncRunning; })) return {};
    plat::test::PumpUiFor(std::chrono::milliseconds(300));
    // Behind another window: every message raises its toast.
    w.AppWindow().SetForegroundForTesting(false);
    w.UpdateNow();
    return s;
}

void BM_ControlDoorMessageToNotify(benchmark::State& state)
{
    Session s = SignIn(0, 0);
    if (!s.window) return state.SkipWithError("no session");
    std::vector<double> samples;
    int n = 0;
    for (auto _ : state) {
        const std::size_t before = s.server->Calls().size();
        const auto start = Clock::now();
        Svc().Control("POST", "/_control/send-message",
                      R"({"fromId":10002,"targetId":10001,"content":"第 )" + std::to_string(++n) + R"( 条"})");
        if (!Pump([&] { return s.server->Calls().size() > before; })) return state.SkipWithError("lost");
        const double ms = Ms(Clock::now() - start);
        samples.push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
    state.counters["p50_ms"] = Percentile(samples, 0.5);
    state.counters["p95_ms"] = Percentile(samples, 0.95);
}
BENCHMARK(BM_ControlDoorMessageToNotify)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

// Each call changes the total, so the badge and the window icon are both drawn anew.
void BM_UpdateUnreadBadgeOver1000Conversations(benchmark::State& state)
{
    Session s = SignIn(0, 0);
    if (!s.window) return state.SkipWithError("no session");
    MainWindow& w = *s.window;
    w.m_convs.resize(1000);
    for (std::size_t i = 0; i < w.m_convs.size(); ++i) {
        w.m_convs[i].targetId = 100000 + static_cast<std::int64_t>(i);
        w.m_convs[i].unread = i % 7 == 0 ? 1 : 0;
    }
    int k = 0;
    std::vector<double> samples;
    for (auto _ : state) {
        w.m_convs[k % 1000].unread = (k / 1000) % 2 ? 0 : 3;
        ++k;
        const auto start = Clock::now();
        w.UpdateUnreadBadge();
        samples.push_back(Ms(Clock::now() - start));
    }
    state.counters["p50_ms"] = Percentile(samples, 0.5);
    state.counters["p95_ms"] = Percentile(samples, 0.95);
    if (!veltra::Notif::Instance().BadgeIcon()) state.SkipWithError("no badge icon drawn");
}
BENCHMARK(BM_UpdateUnreadBadgeOver1000Conversations)->Unit(benchmark::kMillisecond)->Iterations(1000);

// 500 messages pushed into 50 chats as fast as the service sends them; the
// window pumps and paints as the program's loop does, every message a toast.
void BM_BurstOf500Into50Chats(benchmark::State& state)
{
    Session s = SignIn(50, 5);
    if (!s.window) return state.SkipWithError("no session");
    MainWindow& w = *s.window;
    for (auto _ : state) {
        const int before = *s.handled;
        const std::size_t toasts = s.server->Calls().size();
        const auto start = Clock::now();
        for (const auto& c : w.m_convs) {
            const std::string target =
                c.isGroup ? R"("chatType":"group","groupId":)" + std::to_string(c.targetId) : R"("chatType":"private")";
            Svc().Control("POST", "/_control/push",
                          R"({"userId":10001,"event":"newMessage","repeat":10,"data":{"senderId":)" +
                              std::to_string(c.isGroup ? 10002 : c.targetId) + "," + target + R"(,"content":"连发"}})");
        }
        double gap = 0;
        auto frame = Clock::now();
        while (*s.handled < before + 500 || s.server->Calls().size() < toasts + 500) {
            plat::test::PumpUiFor(std::chrono::milliseconds(1));
            w.UpdateNow();
            const auto now = Clock::now();
            gap = std::max(gap, Ms(now - frame));
            frame = now;
            if (now - start > std::chrono::seconds(30)) return state.SkipWithError("lost");
        }
        state.counters["max_ui_stall_ms"] = gap;
        state.counters["notify_calls"] = static_cast<double>(s.server->Calls().size() - toasts);
        state.SetIterationTime(Ms(Clock::now() - start) / 1000);
    }
}
BENCHMARK(BM_BurstOf500Into50Chats)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Toasts of two loaded chats clicked in turn: the action to the painted chat.
void BM_ToastActionToPaintedChat(benchmark::State& state)
{
    Session s = SignIn(0, 0);
    if (!s.window) return state.SkipWithError("no session");
    MainWindow& w = *s.window;
    const int chats[] = {w.FindConv(10002, false), w.FindConv(20001, true)};
    for (int i : chats) {
        if (i < 0) return state.SkipWithError("no seed chat");
        w.OpenConversation(i);
        if (!Pump([&] { return w.m_convs[i].historyLoaded; })) return state.SkipWithError("no history");
    }
    std::vector<double> samples;
    int k = 0;
    for (auto _ : state) {
        const int target = chats[k++ % 2];
        const std::size_t before = s.server->Calls().size();
        w.ShowMessageToast(target, w.m_convs[target].title, u"点我");
        if (!Pump([&] { return s.server->Calls().size() > before; })) return state.SkipWithError("no toast");
        const uint id = s.server->Calls().back().id;
        // The click is timed from the signal's sending, once the toast is shown.
        if (!Pump([&] { return veltra::Notif::Instance().HoldsToast(id); })) return state.SkipWithError("not shown");
        const auto start = Clock::now();
        s.server->EmitActionInvoked(id, QStringLiteral("default"));
        if (!Pump([&] { return w.m_activeConv == target; })) return state.SkipWithError("not opened");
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
