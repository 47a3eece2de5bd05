// The conversation list at scale, each step to the painted frame, offscreen:
// the full render of 500 rows, one new message (one row updated, the rows
// re-ordered in place), one keystroke of the search, and the sign-in to the
// painted list of 200 conversations from the local service (bulk seed), with
// the resident memory after it.
#include <benchmark/benchmark.h>

#include <string>

#include "app/MainWindow.h"
#include "common/Config.h"
#include "platform/async/TestLoop.h"
#include "platform/core/Text.h"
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

}  // namespace

BENCHMARK_MAIN();
