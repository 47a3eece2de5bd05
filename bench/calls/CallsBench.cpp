// The calls page, each step to the painted frame, offscreen, against the
// local service serving 50 records of every row form: the rail's calls button
// to the list loaded and painted, a tab tap and a search keystroke, and one
// tick of the call screen's clock.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "app/MainWindow.h"
#include "common/Config.h"
#include "platform/async/TestLoop.h"
#include "platform/core/Clock.h"
#include "platform/ui/Border.h"
#include "service/Api.h"
#include "tests/support/BenchWindow.h"
#include "tests/support/DevService.h"
#include "bench/BenchMain.h"

using winrt::VeltraIM::implementation::CallScreen;
using winrt::VeltraIM::implementation::MainWindow;

namespace {

// 50 records: missed, answered, canceled and rejected, audio and video, in and
// out, over the last weeks, each with its own peer.
std::string FiftyRecords()
{
    static const char* names[] = {"张伟", "王芳", "李娜", "刘洋", "陈静", "Alice Wu", "赵磊", "孙悦", "Bob", "周敏"};
    static const char* statuses[] = {"missed", "answered", "canceled", "rejected", "answered"};
    const long long now = plat::SystemNowMs();
    std::string list = "[";
    for (int i = 0; i < 50; ++i) {
        const char* status = statuses[i % 5];
        list += std::string(i ? "," : "") + R"({"id":)" + std::to_string(60100 + i) + R"(,"peerId":)" +
                std::to_string(80000 + i) + R"(,"peer":{"id":)" + std::to_string(80000 + i) + R"(,"nickname":")" +
                names[i % 10] + " " + std::to_string(i) + R"("},"type":")" + (i % 3 == 0 ? "video" : "audio") +
                R"(","direction":")" + (i % 2 ? "out" : "in") + R"(","status":")" + status + R"(","duration":)" +
                (std::string(status) == "answered" ? std::to_string(30 + i * 37) : "0") + R"(,"createdAt":)" +
                std::to_string(now - static_cast<long long>(i) * 7 * 3600 * 1000) + "}";
    }
    return list + "]";
}

// Signed in, the service answering every call list with the 50 records, the
// calls page shown and loaded once.
std::shared_ptr<MainWindow> CallsWindow()
{
    auto& svc = veltra::test::DevService::Shared();
    svc.Reset();
    svc.Control(
        "POST", "/_control/fault",
        R"({"method":"GET","path":"/api/calls","times":100000,"status":200,"body":{"success":true,"data":{"list":)" +
            FiftyRecords() + "}}}");
    veltra::SetApiBaseUrlForTesting(svc.BaseUrl());
    // The folder is the process's: the last benchmark's sign-in is no longer good.
    veltra::Api::Instance().ClearSignIn();
    auto window = veltra::test::MakeBenchWindow("calls", false);
    window->AccountBox()->Text(u"demo");
    window->PasswordField()->Password(u"demo123");
    window->LoginButton()->RaiseClick();
    if (!plat::test::PumpUntil([&] { return window->m_convsLoaded; }, std::chrono::seconds(10))) return nullptr;
    window->m_socketClient.Stop();
    window->NavCallsButton()->RaiseClick();
    if (!plat::test::PumpUntil([&] { return window->m_callRecords.size() == 50; }, std::chrono::seconds(10)))
        return nullptr;
    plat::test::PumpUiFor(std::chrono::milliseconds(300));
    window->UpdateNow();
    return window;
}

void BM_RailCallsButtonToPaintedList(benchmark::State& state)
{
    auto window = CallsWindow();
    if (!window) {
        state.SkipWithError("no list");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        window->SelectNav(0);
        window->UpdateNow();
        plat::test::PumpUiFor(std::chrono::milliseconds(5));
        const std::uint64_t before = window->m_callsGeneration;
        state.ResumeTiming();
        window->NavCallsButton()->RaiseClick();
        if (!plat::test::PumpUntil([&] { return window->m_callsGeneration != before; }, std::chrono::seconds(10)))
            state.SkipWithError("no load");
        window->UpdateNow();
    }
    state.counters["rows"] = static_cast<double>(window->CallListPanel()->Children().Size());
}
BENCHMARK(BM_RailCallsButtonToPaintedList)->Unit(benchmark::kMillisecond)->Iterations(50)->UseRealTime();

// A tap on the "未接" chip and back on "全部": the filtered and the whole list in turn.
void BM_TabTapToPaintedList(benchmark::State& state)
{
    auto window = CallsWindow();
    if (!window) {
        state.SkipWithError("no list");
        return;
    }
    int i = 0;
    double renderMs = 0;
    for (auto _ : state) {
        auto chip = window->CallTabsPanel()->Children().GetAt(i++ % 2 ? 0 : 1);
        plat::ui::GestureRoutedEventArgs args(plat::ui::Point{1, 1});
        args.SetOriginalSource(chip);
        const auto start = std::chrono::steady_clock::now();
        chip->InputIfAny()->Tapped.Raise(chip, args);
        renderMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        window->UpdateNow();
    }
    // The part of each step spent rebuilding the chips and the list, before the frame.
    state.counters["render_ms"] = renderMs / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TabTapToPaintedList)->Unit(benchmark::kMillisecond)->Iterations(200);

// Typing one character and erasing it: a few matches and the whole list in turn.
void BM_SearchKeystrokeToPaintedList(benchmark::State& state)
{
    auto window = CallsWindow();
    if (!window) {
        state.SkipWithError("no list");
        return;
    }
    const std::u16string texts[] = {u"张", u""};
    int i = 0;
    for (auto _ : state) {
        window->CallSearchBox()->Text(texts[i++ % 2]);
        window->UpdateNow();
    }
}
BENCHMARK(BM_SearchKeystrokeToPaintedList)->Unit(benchmark::kMillisecond)->Iterations(200);

// A call screen over the calls page, its clock stopped: ticks come from the
// benchmark's loop only. With frame, each tick is followed by the painted frame.
void TimeClockTicks(benchmark::State& state, bool frame)
{
    auto window = CallsWindow();
    if (!window) {
        state.SkipWithError("no list");
        return;
    }
    window->ShowCallModal(10002, u"张伟", u"", false);
    auto card = std::dynamic_pointer_cast<plat::ui::Border>(window->OverlayHost()->Children().GetAt(0));
    auto call = std::any_cast<std::shared_ptr<CallScreen>>(card->Tag());
    call->clock.Stop();
    window->CallTimerTick(*call);
    window->UpdateNow();
    for (auto _ : state) {
        window->CallTimerTick(*call);
        if (frame) window->UpdateNow();
    }
}

void BM_CallClockTick(benchmark::State& state)
{
    TimeClockTicks(state, true);
}
BENCHMARK(BM_CallClockTick)->Unit(benchmark::kMicrosecond)->Iterations(2000);

// The tick's own work: the counter and the status line's text.
void BM_CallClockTickWithoutFrame(benchmark::State& state)
{
    TimeClockTicks(state, false);
}
BENCHMARK(BM_CallClockTickWithoutFrame)->Unit(benchmark::kMicrosecond)->Iterations(2000);

}  // namespace

VELTRA_BENCHMARK_MAIN();
