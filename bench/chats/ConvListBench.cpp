// The conversation list at scale, each step to the painted frame, offscreen:
// the full render of 500 rows, one new message (one row updated, the rows
// re-ordered in place), one keystroke of the search, and the sign-in to the
// painted list of 200 conversations from the local service (bulk seed), with
// the resident memory after it. Then the UI thread's worst stall and the
// resident growth for a presence flap on 1 000 and 5 000 conversations, the
// open chat's "newest 30" answered with 20 000 records, and a list of 5 000
// reloaded after one push, with the requests it makes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "app/MainWindow.h"
#include "common/Config.h"
#include "platform/async/TestLoop.h"
#include "platform/core/Text.h"
#include "platform/json/JsonObject.h"
#include "service/Api.h"
#include "tests/support/BenchWindow.h"
#include "tests/support/DevService.h"

using winrt::VeltraIM::implementation::ConvItem;
using winrt::VeltraIM::implementation::MainWindow;

namespace {

// The window offscreen in a fresh application folder; `showList` takes the
// sign-in screen away so that the list is what is painted.
std::shared_ptr<MainWindow> MakeWindow(bool showList = true)
{
    return veltra::test::MakeBenchWindow("chats", showList);
}

using veltra::test::ResidentMegabytes;

// The local service seeded afresh with demo's list of that many conversations
// (that many messages each), and a window signed in to it; null when the list
// never came.
std::shared_ptr<MainWindow> SignedInToSeededList(int conversations, int messages, const char* folder)
{
    auto& svc = veltra::test::DevService::Shared();
    svc.Reset();
    svc.Control("POST", "/_control/bulk-seed",
                R"({"conversations":)" + std::to_string(conversations) + R"(,"messages":)" + std::to_string(messages) +
                    "}");
    return veltra::test::MakeSignedInBenchWindow(folder);
}

// A list like a busy account's: every fifth a group, some pinned, muted, unread.
std::vector<ConvItem> ManyConvs(int n)
{
    std::vector<ConvItem> convs(n);
    for (int i = 0; i < n; ++i) {
        ConvItem& c = convs[i];
        const std::u16string k = plat::Utf8ToUtf16(std::to_string(i + 1));
        c.targetId = 100000 + i;
        c.isGroup = i % 5 == 4;
        c.title = (c.isGroup ? u"项目群聊 " : u"联系人 ") + k;
        c.preview = u"第 " + k + u" 条消息：明天上午十点开会，记得带上周报";
        c.timeText = u"12:34";
        c.lastTimeMs = 1'700'000'000'000 - std::int64_t{i} * 60000;
        c.unread = i % 3 == 0 ? i % 11 + 1 : 0;
        c.pinned = i % 17 == 0;
        c.muted = i % 7 == 3;
        c.official = i == 7;
    }
    return convs;
}

// The window showing the list of n conversations, painted.
std::shared_ptr<MainWindow> MakeListWindow(int n)
{
    auto window = MakeWindow();
    window->m_convs = ManyConvs(n);
    window->m_activeConv = 0;
    window->RenderConvList();
    window->UpdateNow();
    return window;
}

void BM_RenderConvList500(benchmark::State& state)
{
    auto window = MakeListWindow(500);
    for (auto _ : state) {
        window->RenderConvList();
        window->UpdateNow();
    }
}
BENCHMARK(BM_RenderConvList500)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_NewMessageOn500Rows(benchmark::State& state)
{
    auto window = MakeListWindow(500);
    std::int64_t now = 1'800'000'000'000;
    int k = 0;
    for (auto _ : state) {
        // A message arrives in a conversation down the list: it moves to the top.
        k = (k + 137) % 500;
        ConvItem& c = window->m_convs[k];
        c.preview = u"新消息 " + plat::Utf8ToUtf16(std::to_string(now));
        c.timeText = u"12:35";
        c.lastTimeMs = ++now;
        ++c.unread;
        window->UpdateConvRow(k);
        window->RefreshConvRows();
        window->UpdateNow();
    }
}
BENCHMARK(BM_NewMessageOn500Rows)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_SearchKeystrokeOn500Rows(benchmark::State& state)
{
    auto window = MakeListWindow(500);
    // Typing and erasing one character: the matches change on every keystroke.
    const std::u16string texts[] = {u"联系人 1", u"联系人 12"};
    int i = 0;
    for (auto _ : state) {
        window->ConvSearchBox()->Text(texts[i++ % 2]);
        window->UpdateNow();
    }
}
BENCHMARK(BM_SearchKeystrokeOn500Rows)->Unit(benchmark::kMillisecond)->Iterations(200);

// Pressing the sign-in button to the list of 200 conversations laid out and
// painted, against the local service on this machine.
void BM_SignInToPaintedListOf200(benchmark::State& state)
{
    auto& svc = veltra::test::DevService::Shared();
    svc.Reset();
    svc.Control("POST", "/_control/bulk-seed", R"({"conversations":200,"messages":20})");
    veltra::SetApiBaseUrlForTesting(svc.BaseUrl());
    auto window = MakeWindow(false);
    for (auto _ : state) {
        window->AccountBox()->Text(u"demo");
        window->PasswordField()->Password(u"demo123");
        window->LoginButton()->RaiseClick();
        if (!plat::test::PumpUntil([&] { return window->m_convsLoaded && window->m_convRows.size() == 200; },
                                   std::chrono::seconds(10)))
            state.SkipWithError("no list of 200 conversations");
        window->UpdateNow();
        state.PauseTiming();
        state.counters["rss_MB"] = ResidentMegabytes();
        window->m_socketClient.Stop();
        window->ResetToSignIn();
        window->m_convsLoaded = false;
        plat::test::PumpUiFor(std::chrono::milliseconds(200));
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SignInToPaintedListOf200)->Unit(benchmark::kMillisecond)->Iterations(10);

// A peer going online and offline, again and again, on a painted list of n:
// each event handled and its frame painted is one stall of the UI thread.
void BM_PresenceFlap(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    auto window = MakeListWindow(n);
    const double before = ResidentMegabytes();
    // A private chat in view and one far down the list.
    const std::int64_t peers[] = {window->m_convs[1].targetId, window->m_convs[n - 2].targetId};
    double worst = 0;
    int k = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const std::string data = R"({"userId":)" + std::to_string(peers[k / 2 % 2]) + "}";
        window->HandleRealtimeEvent(k % 2 == 0 ? u"userOnline" : u"userOffline",
                                    plat::JsonObject::Parse(std::string_view(data)));
        window->UpdateNow();
        worst = std::max(worst, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        ++k;
    }
    state.counters["worst_stall_ms"] = worst;
    state.counters["rss_growth_MB"] = ResidentMegabytes() - before;
}
BENCHMARK(BM_PresenceFlap)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(40);

// The open chat asks for its newest 30 and the service answers with 20 000
// records: from the tap to the painted page.
void BM_NewestPageOf20000Records(benchmark::State& state)
{
    auto& svc = veltra::test::DevService::Shared();
    auto window = SignedInToSeededList(5, 2, "chats-list-page");
    if (!window) return state.SkipWithError("no list");
    const int k = window->m_activeConv == 1 ? 2 : 1;
    const ConvItem& conv = window->m_convs[k];
    std::string records;
    for (int i = 0; i < 20000; ++i)
        records += (i ? "," : "") + std::string(R"({"id":)") + std::to_string(900000 + i) + R"(,"senderId":)" +
                   std::to_string(conv.targetId) + R"(,"messageType":"text","content":"第 )" + std::to_string(i) +
                   R"( 条：明天上午十点开会，记得带上周报","createdAt":"2026-01-01T10:00:00Z"})";
    svc.Control("POST", "/_control/verbatim",
                R"({"targetId":)" + std::to_string(conv.targetId) + R"(,"chatType":"private","messages":[)" + records +
                    "]}");
    const double before = ResidentMegabytes();
    double worst = 0;
    for (auto _ : state) {
        window->m_convs[k].historyLoaded = false;
        window->m_convs[k].messages.clear();
        window->OpenConversation(k);
        worst = std::max(worst, veltra::test::PumpMeasuringStalls(*window, [&] { return window->m_convs[k].historyLoaded; }));
        window->UpdateNow();
        state.PauseTiming();
        state.counters["messages"] = static_cast<double>(window->m_convs[k].messages.size());
        window->OpenConversation(0);
        window->UpdateNow();
        state.ResumeTiming();
    }
    state.counters["worst_stall_ms"] = worst;
    state.counters["rss_growth_MB"] = ResidentMegabytes() - before;
    svc.Control("POST", "/_control/verbatim", R"({"targetId":)" + std::to_string(conv.targetId) + R"(,"messages":null})");
}
BENCHMARK(BM_NewestPageOf20000Records)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// A list of 5 000 conversations, painted; a message from someone the list
// does not hold arrives, the list is read again and put in place. The worst
// stall and the growth cover the reload and the 5 s of work it starts.
void BM_ReloadOf5000AfterOnePush(benchmark::State& state)
{
    auto& svc = veltra::test::DevService::Shared();
    auto window = SignedInToSeededList(5000, 1, "chats-list-reload");
    if (!window) return state.SkipWithError("no list");
    plat::test::PumpUiFor(std::chrono::seconds(3));
    const double before = ResidentMegabytes();
    double worst = 0;
    for (auto _ : state) {
        const std::size_t held = window->m_convs.size();
        svc.Control("POST", "/_control/counts/reset");
        // 赵磊 has no chat with demo yet: the message makes one at the service.
        svc.Control("POST", "/_control/send-message", R"({"fromId":10007,"targetId":10001,"content":"你好"})");
        window->m_lastResyncMs = 0;
        window->HandleRealtimeEvent(
            u"newMessage",
            plat::JsonObject::Parse(std::string_view(R"({"id":1,"senderId":10007,"receiverId":10001,"content":"你好"})")));
        worst = std::max(worst, veltra::test::PumpMeasuringStalls(*window, [&] {
                             return window->m_convs.size() == held + 1 && window->m_convRows.size() == held + 1;
                         }));
        window->UpdateNow();
        if (window->m_convs.size() != held + 1) return state.SkipWithError("no reload");
        // What the reload starts: the open chat, the prefetch and the collages.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        worst = std::max(worst, veltra::test::PumpMeasuringStalls(
                                    *window, [&] { return std::chrono::steady_clock::now() >= until; }));
        const plat::JsonObject counts =
            plat::JsonObject::Parse(std::string_view(svc.Control("GET", "/_control/counts").body))
                .GetNamedObject(u"data");
        const plat::JsonObject byPath = counts.GetNamedObject(u"byPath");
        double history = 0, members = 0;
        for (const auto& [key, value] : byPath) {
            const std::u16string path(key);
            if (path == u"/api/messages") history += value.GetNumber();
            if (path.starts_with(u"/api/groups/") && path.ends_with(u"/members")) members += value.GetNumber();
        }
        state.counters["requests"] = counts.GetNamedNumber(u"total");
        state.counters["history_requests"] = history;
        state.counters["member_requests"] = members;
    }
    state.counters["worst_stall_ms"] = worst;
    state.counters["rss_growth_MB"] = ResidentMegabytes() - before;
}
BENCHMARK(BM_ReloadOf5000AfterOnePush)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
