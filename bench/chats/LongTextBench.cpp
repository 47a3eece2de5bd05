// A text of a million characters, offscreen, each step to the painted frame:
// pushed by a peer into the open chat, the chat rendered again with it, pasted
// into the composer, and sent to the local service. Each reports the longest
// time the UI thread was held: the step itself (handler or key, then its
// frame) and, for the send, the stalls while the request goes out and its
// answer comes back (stall_ms, the worst of them all).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/MainWindow.h"
#include "platform/async/TestLoop.h"
#include "platform/core/Text.h"
#include "platform/json/JsonObject.h"
#include "platform/ui/Automation.h"
#include "platform/ui/TextInputs.h"
#include "tests/support/BenchSession.h"
#include "tests/support/BenchWindow.h"
#include "tests/support/DevService.h"
#include "bench/BenchMain.h"

using winrt::VeltraIM::implementation::MainWindow;
using winrt::VeltraIM::implementation::UiMsg;
using Clock = std::chrono::steady_clock;

namespace {

using veltra::test::Ms;

constexpr std::size_t kLength = 1'000'000;
constexpr std::int64_t kPeer = 20001;

// Sentences with a line break now and then, as a pasted article would be;
// exactly kLength units of Chinese and Latin.
std::u16string MakeText(const std::u16string& sentence)
{
    std::u16string t;
    t.reserve(kLength + sentence.size() + 1);
    for (int i = 0; t.size() < kLength; ++i) t += (i % 40 == 39) ? sentence + u"\n" : sentence;
    t.resize(kLength);
    return t;
}
const std::u16string& LongText()
{
    static const std::u16string text = MakeText(u"明天上午十点开会，记得带上周报 and the slides for review. ");
    return text;
}

// The window with one open chat of 50 short messages, a peer's, its history loaded.
std::shared_ptr<MainWindow> OpenChat()
{
    auto window = veltra::test::MakeOneChatBenchWindow("longtext", 50);
    window->m_convs[0].targetId = kPeer;
    window->m_convs[0].historyLoaded = true;
    return window;
}

// Runs the step, then the frame that shows it: each one's time, in ms.
struct Held {
    double step = 0, frame = 0;
    double total() const { return step + frame; }
};
Held TimeStepAndFrame(MainWindow& w, const std::function<void()>& step)
{
    const auto start = Clock::now();
    step();
    const auto stepped = Clock::now();
    w.UpdateNow();
    return {Ms(stepped - start), Ms(Clock::now() - stepped)};
}

// The worst of each: the step, its frame, and both back to back (the stall
// when the frame follows at once).
void Report(benchmark::State& state, const std::vector<Held>& samples)
{
    Held worst;
    double total = 0;
    for (const Held& h : samples) {
        worst.step = std::max(worst.step, h.step);
        worst.frame = std::max(worst.frame, h.frame);
        total = std::max(total, h.total());
    }
    state.counters["step_ms"] = worst.step;
    state.counters["frame_ms"] = worst.frame;
    state.counters["stall_ms"] = total;
}

void BM_MillionCharactersPushedIntoTheOpenChat(benchmark::State& state)
{
    auto window = OpenChat();
    std::int64_t id = 700000000;
    std::vector<Held> samples;
    for (auto _ : state) {
        plat::JsonObject data;
        data.SetNamedValue(u"id", plat::JsonValue::CreateNumberValue(static_cast<double>(++id)));
        data.SetNamedValue(u"senderId", plat::JsonValue::CreateNumberValue(kPeer));
        data.SetNamedValue(u"chatType", plat::JsonValue::CreateStringValue(u"private"));
        data.SetNamedValue(u"content", plat::JsonValue::CreateStringValue(LongText()));
        const Held h = TimeStepAndFrame(*window, [&] { window->HandleRealtimeEvent(u"newMessage", data); });
        samples.push_back(h);
        state.SetIterationTime(h.total() / 1000);
    }
    Report(state, samples);
}
BENCHMARK(BM_MillionCharactersPushedIntoTheOpenChat)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ChatWithAMillionCharacterMessageRenderedAgain(benchmark::State& state)
{
    auto window = OpenChat();
    UiMsg big;
    big.text = LongText();
    big.meta = u"12:01";
    window->m_convs[0].messages.push_back(big);
    window->RenderMessages();
    window->UpdateNow();
    std::vector<Held> samples;
    for (auto _ : state) {
        const Held h = TimeStepAndFrame(*window, [&] { window->RenderMessages(); });
        samples.push_back(h);
        state.SetIterationTime(h.total() / 1000);
    }
    Report(state, samples);
}
BENCHMARK(BM_ChatWithAMillionCharacterMessageRenderedAgain)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

void BM_MillionCharactersPastedIntoTheComposer(benchmark::State& state)
{
    auto window = OpenChat();
    auto& box = *window->ComposerBox();
    plat::ui::automation::SetClipboardText(LongText());
    std::vector<Held> samples;
    for (auto _ : state) {
        box.Text(u"");
        box.Focus(plat::ui::FocusState::Programmatic);
        window->UpdateNow();
        const Held h = TimeStepAndFrame(*window, [&] {
            plat::ui::automation::PressKey(*window, plat::ui::VirtualKey::V, plat::ui::VirtualKeyModifiers::Control);
        });
        if (box.Text().size() != kLength) return state.SkipWithError("not pasted");
        samples.push_back(h);
        state.SetIterationTime(h.total() / 1000);
    }
    Report(state, samples);
}
BENCHMARK(BM_MillionCharactersPastedIntoTheComposer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Pumps until done; the longest time the UI loop spent between two looks at
// `done` (a batch of events, or the wait for them), in ms. A handler that
// runs as the answer comes back counts, also when it is the last one.
double PumpMeasuringStalls(const std::function<bool()>& done)
{
    double worst = 0;
    auto last = Clock::now();
    plat::test::PumpUntil(
        [&] {
            const auto now = Clock::now();
            worst = std::max(worst, Ms(now - last));
            last = now;
            return done();
        },
        std::chrono::seconds(60));
    return worst;
}

// Enter pressed in the composer holding the text, as a user sends it: the
// key's handler (the echo, and the body built, signed and encoded on the UI
// thread) and its frame, then the post until the service's answer marks the
// echo delivered. The text is the mixed Chinese and Latin one a user pastes,
// so the service is told to take a body of its size. stall_ms is the longest
// hold of the UI thread in all that: what the user waits with the window
// frozen.
void BM_MillionCharactersSent(benchmark::State& state)
{
    veltra::test::BenchSession s = veltra::test::SignInBench("longtext-send", 1, 5, false);
    if (!s.window) return state.SkipWithError("no session");
    veltra::test::BenchService().Configure(R"({"maxBodyBytes":8388608})");
    MainWindow& w = *s.window;
    w.OpenConversation(0);
    w.UpdateNow();
    auto& box = *w.ComposerBox();
    std::vector<Held> samples;
    double waiting = 0, worst = 0;
    for (auto _ : state) {
        box.Text(LongText());
        box.Focus(plat::ui::FocusState::Programmatic);
        w.UpdateNow();
        const std::size_t before = w.m_convs[0].messages.size();
        const Held h = TimeStepAndFrame(
            w, [&] { plat::ui::automation::PressKey(w, plat::ui::VirtualKey::Enter); });
        if (w.m_convs[0].messages.size() != before + 1) return state.SkipWithError("not sent");
        const double stall = PumpMeasuringStalls([&] {
            const UiMsg& echo = w.m_convs[0].messages.back();
            return echo.serverId != 0 || echo.meta.find(u"失败") != std::u16string::npos;
        });
        if (w.m_convs[0].messages.back().serverId == 0) return state.SkipWithError("not delivered");
        waiting = std::max(waiting, stall);
        worst = std::max({worst, h.total(), stall});
        samples.push_back(h);
        state.SetIterationTime(std::max(h.total(), stall) / 1000);
    }
    Report(state, samples);
    state.counters["stall_while_posting_ms"] = waiting;
    state.counters["stall_ms"] = worst;
    veltra::test::BenchService().Configure(R"({"maxBodyBytes":1048576})");
}
BENCHMARK(BM_MillionCharactersSent)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

VELTRA_BENCHMARK_MAIN();
