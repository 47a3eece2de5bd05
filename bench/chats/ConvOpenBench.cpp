// Opening a chat, from the tap on its row to its messages painted, offscreen,
// against the local service (bulk seed of 40 chats of 30 messages): a chat
// whose history is still to be fetched, and one already loaded. The message
// view is today's plain one. A group renamed by its owner to 20,000 family
// emoji joined by ZWJ, or to 49,000 units of distinct emoji, as the list
// reload brings it, opened the same way.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>

#include "app/MainWindow.h"
#include "common/JsonHelpers.h"
#include "platform/async/TestLoop.h"
#include "platform/core/Text.h"
#include "service/Api.h"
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

// The UI thread's own processor time, in ms: on a loaded machine the wall
// time carries the waits for a processor.
double ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// 20,000 families (man, woman, girl, boy) joined by U+200D after a mark of
// the round: one character of 220,000 units that no earlier round laid out.
std::u16string JoinedFamilies(int round)
{
    const std::u16string family = u"\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";
    std::u16string name = plat::Int64ToText(round);
    name.reserve(20000 * (family.size() + 1));
    for (int i = 0; i < 20000; ++i) name.append(i ? u"\u200D" : u"").append(family);
    return name;
}

// About 49,000 units of distinct emoji after a mark of the round: each
// emoji of a few blocks alone and in each skin tone, none laid out before
// in a process that opens the group first.
std::u16string DistinctEmoji(int round)
{
    std::u16string name = plat::Int64ToText(round);
    const auto add = [&](char32_t c) {
        name += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
        name += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    };
    for (const char32_t tone : {0U, 0x1F3FBU, 0x1F3FCU, 0x1F3FDU, 0x1F3FEU, 0x1F3FFU})
        for (const auto& [from, to] : {std::pair<char32_t, char32_t>{0x1F300, 0x1F3FA},
                                      {0x1F400, 0x1F64F},
                                      {0x1F680, 0x1F6FF},
                                      {0x1F90C, 0x1F9FF}})
            for (char32_t c = from; c <= to && name.size() < 49'000; ++c) {
                add(c);
                if (tone) add(tone);
            }
    return name;
}

// The group renamed by its owner (demo) and the list reloaded until it shows
// the new name; false when either failed.
bool RenameGroup(MainWindow& window, std::int64_t groupId, const std::u16string& name)
{
    plat::JsonObject fields;
    fields.SetNamedValue(u"name", plat::JsonValue::CreateStringValue(name));
    if (!veltra::IsSuccess(plat::test::RunUntilComplete(veltra::Api::Instance().UpdateGroup(groupId, fields))))
        return false;
    window.LoadConversations();
    const std::u16string mark = name.substr(0, 2);
    return plat::test::PumpUntil(
        [&] {
            const int k = window.FindConv(groupId, true);
            return k >= 0 && window.m_convs[k].title.starts_with(mark);
        },
        std::chrono::seconds(20));
}

// Each round renames a group of the list to a name never laid out before and
// opens another chat, untimed; then taps the group's row until its history is
// painted. The worst of the tap's own turn (the header, the detail panel and
// the composer drawn and painted, wall and UI-thread processor time) and of
// the whole open. Named with joined families (0) or distinct emoji (1).
void BM_TapGroupOfJoinedFamiliesToPaintedHistory(benchmark::State& state)
{
    auto& svc = veltra::test::DevService::Shared();
    auto window = SignedInWindow();
    if (!window) {
        state.SkipWithError("no list");
        return;
    }
    svc.Configure(R"({"maxBodyBytes": 8388608})");
    std::int64_t groupId = 0;
    for (const auto& conv : window->m_convs)
        if (conv.isGroup && conv.targetId > 0 && !groupId) groupId = conv.targetId;
    const auto group = [&] { return window->FindConv(groupId, true); };
    int round = 0;
    double turn = 0, turnCpu = 0, open = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++round;
        if (!RenameGroup(*window, groupId, state.range(0) == 0 ? JoinedFamilies(round) : DistinctEmoji(round))) {
            state.SkipWithError("not renamed");
            return;
        }
        const int k = group(), other = k == 0 ? 1 : 0;
        if (!window->m_convRows[k] || !window->m_convRows[other] || !TapAndPaint(*window, other)) {
            state.SkipWithError("no other chat");
            return;
        }
        state.ResumeTiming();
        const auto wall = std::chrono::steady_clock::now();
        const double cpu = ThreadCpuMs();
        window->OnConvRowTapped(window->m_convRows[k]);
        window->UpdateNow();
        const auto ms = [&] {
            return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall).count();
        };
        turn = std::max(turn, ms());
        turnCpu = std::max(turnCpu, ThreadCpuMs() - cpu);
        if (!plat::test::PumpUntil([&] { return window->m_convs[k].historyLoaded; }, std::chrono::seconds(10)))
            state.SkipWithError("no history");
        window->UpdateNow();
        open = std::max(open, ms());
    }
    state.counters["tap_turn_ms"] = turn;
    state.counters["tap_turn_cpu_ms"] = turnCpu;
    state.counters["open_ms"] = open;
    state.counters["title_units"] = static_cast<double>(window->m_convs[group()].title.size());
}
BENCHMARK(BM_TapGroupOfJoinedFamiliesToPaintedHistory)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
