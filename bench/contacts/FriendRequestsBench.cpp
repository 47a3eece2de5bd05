// Friend requests and the user search, each to the painted frame, offscreen:
// a friendRequest push on loopback to the painted rail badge (the request list
// fetched in between), a flood of 5000 friendRequest pushes (the requests it
// makes, the worst frame gap and the resident growth), a keystroke in the new-friends search with 150
// requests, and a search reply of 20 users to the painted result cards (from
// the end of the typing pause, the request included, and from the reply).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "app/MainWindow.h"
#include "common/Config.h"
#include "platform/async/TestLoop.h"
#include "platform/core/Clock.h"
#include "platform/core/Text.h"
#include "platform/json/JsonObject.h"
#include "platform/ui/Border.h"
#include "platform/ui/Grid.h"
#include "platform/ui/ScrollViewer.h"
#include "platform/ui/StackPanel.h"
#include "platform/ui/TextInputs.h"
#include "tests/support/BenchSession.h"
#include "tests/support/BenchWindow.h"
#include "tests/support/DevService.h"
#include "bench/BenchMain.h"

using winrt::VeltraIM::implementation::FriendRequestItem;
using winrt::VeltraIM::implementation::MainWindow;
using namespace plat::ui;

namespace {

std::shared_ptr<MainWindow> SignedInWindow(const std::string& suite)
{
    auto& svc = veltra::test::DevService::Shared();
    svc.Reset();
    veltra::SetApiBaseUrlForTesting(svc.BaseUrl());
    auto window = veltra::test::MakeBenchWindow(suite, false);
    window->AccountBox()->Text(u"demo");
    window->PasswordField()->Password(u"demo123");
    window->LoginButton()->RaiseClick();
    if (!plat::test::PumpUntil([&] { return window->m_convsLoaded && window->m_friendRequests.size() == 4; },
                               std::chrono::seconds(10)))
        return nullptr;
    // The realtime client has joined when the service counts its connection.
    plat::test::PumpUntil(
        [&] {
            return svc.Control("GET", "/_control/connections?userId=10001").body.find("\"count\":1") !=
                   std::string::npos;
        },
        std::chrono::seconds(10));
    window->UpdateNow();
    return window;
}

void BM_FriendRequestPushToPaintedRailBadge(benchmark::State& state)
{
    auto window = SignedInWindow("contacts-push");
    if (!window) {
        state.SkipWithError("no sign-in");
        return;
    }
    auto& svc = veltra::test::DevService::Shared();
    for (auto _ : state) {
        state.PauseTiming();
        window->m_friendRequests.clear();
        window->UpdateContactsNav();
        window->UpdateNow();
        state.ResumeTiming();
        svc.Control("POST", "/_control/push", R"({"userId":10001,"event":"friendRequest","data":{}})");
        if (!plat::test::PumpUntil([&] { return window->NavContactsBadge()->Visibility() == Visibility::Visible; },
                                   std::chrono::seconds(5)))
            state.SkipWithError("no badge");
        window->UpdateNow();
    }
}
BENCHMARK(BM_FriendRequestPushToPaintedRailBadge)->Unit(benchmark::kMillisecond)->Iterations(50);

// 5000 friendRequest pushes in one burst, as fast as the service sends them;
// the window pumps and paints as the program's loop does until every push is
// handled and no load is under way.
void BM_FloodOf5000FriendRequestPushes(benchmark::State& state)
{
    veltra::test::BenchSession s = veltra::test::SignInBench("contacts-flood", 0, 0, true, false);
    if (!s.window) return state.SkipWithError("no session");
    MainWindow& w = *s.window;
    auto& svc = veltra::test::DevService::Shared();
    for (auto _ : state) {
        const int before = *s.handled;
        const int asked = svc.CountFor("/api/friends/requests");
        const double rss = veltra::test::ResidentMegabytes();
        svc.Control("POST", "/_control/push", R"({"userId":10001,"event":"friendRequest","repeat":5000,"data":{}})");
        const double gap = veltra::test::PumpPaintingUntil(
            w, [&] { return *s.handled >= before + 5000 && !w.m_requestLoads.Running(); }, std::chrono::seconds(60));
        if (gap < 0) return state.SkipWithError("lost");
        state.counters["requests"] = svc.CountFor("/api/friends/requests") - asked;
        state.counters["max_frame_gap_ms"] = gap;
        state.counters["rss_growth_MB"] = veltra::test::ResidentMegabytes() - rss;
    }
}
BENCHMARK(BM_FloodOf5000FriendRequestPushes)->Unit(benchmark::kMillisecond)->Iterations(3);

// The new-friends page with 150 received requests and a few sent ones.
std::shared_ptr<MainWindow> NewFriendsWindow()
{
    auto window = veltra::test::MakeBenchWindow("contacts-requests", true);
    std::vector<FriendRequestItem> requests;
    static const char16_t* names[] = {u"张伟", u"王芳", u"李娜", u"刘洋", u"陈静", u"赵磊", u"孙悦", u"周杰"};
    for (int i = 0; i < 155; ++i) {
        FriendRequestItem r;
        r.requestId = 50000 + i;
        r.peerId = 10000 + i;
        r.peerName = names[i % 8] + plat::Int64ToText(i);
        r.accountNo = u"vl_" + plat::Int64ToText(10000 + i);
        r.message = u"你好，我是" + r.peerName;
        r.source = i % 3 ? u"search" : u"qrcode";
        r.createdAt = u"2026-03-04T05:06:07Z";
        r.incoming = i < 150;
        requests.push_back(r);
    }
    window->m_friendRequests = requests;
    window->m_contactsLoaded = true;
    window->SelectNav(1);
    window->m_contactsMode = 1;
    window->UpdateContactsNav();
    window->RenderNewFriends();
    window->UpdateNow();
    return window;
}

// A keystroke that narrows the list to a few cards, and one that brings back
// all 150, alternately.
void BM_RequestSearchKeystrokeToPaintedPage(benchmark::State& state)
{
    auto window = NewFriendsWindow();
    const std::u16string texts[] = {u"赵磊1", u""};
    int i = 0;
    for (auto _ : state) {
        auto box = window->m_requestSearchBox.lock();
        box->Text(texts[i++ % 2]);
        if (!plat::test::PumpUntil([&] { return window->m_requestSearchBox.lock() != box; }, std::chrono::seconds(5)))
            state.SkipWithError("no rebuild");
        window->UpdateNow();
    }
}
BENCHMARK(BM_RequestSearchKeystrokeToPaintedPage)->Unit(benchmark::kMillisecond)->Iterations(60);

// The end of the pause to the painted cards: the request on loopback, the
// reply of 20 users, the cards.
void BM_SearchPauseEndToPaintedCards(benchmark::State& state)
{
    auto window = SignedInWindow("contacts-search");
    if (!window) {
        state.SkipWithError("no sign-in");
        return;
    }
    auto& svc = veltra::test::DevService::Shared();
    std::string list;
    for (int i = 0; i < 20; ++i) {
        list += (i ? "," : "") + std::string(R"({"id":)") + std::to_string(20000 + i) + R"(,"nickname":"用户)" +
                std::to_string(i) + R"(","username":"user)" + std::to_string(i) + R"(","veltraId":"vl_)" +
                std::to_string(20000 + i) + R"(","signature":"一句签名"})";
    }
    const std::string fault = R"({"path":"/api/users/search","body":{"success":true,"data":{"list":[)" + list + "]}}}";
    plat::VirtualTime::Install();
    window->StartAddFriend();
    auto card = std::dynamic_pointer_cast<Border>(window->OverlayHost()->Children().GetAt(0));
    auto body =
        std::dynamic_pointer_cast<StackPanel>(std::dynamic_pointer_cast<Grid>(card->Child())->Children().GetAt(1));
    auto field = std::dynamic_pointer_cast<Border>(body->Children().GetAt(2));
    auto box = std::dynamic_pointer_cast<TextBox>(std::dynamic_pointer_cast<Grid>(field->Child())->Children().GetAt(1));
    auto section = std::dynamic_pointer_cast<StackPanel>(body->Children().GetAt(4));
    auto results = std::dynamic_pointer_cast<StackPanel>(
        std::dynamic_pointer_cast<ScrollViewer>(section->Children().GetAt(1))->Content());
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        svc.Control("POST", "/_control/fault", fault);
        box->Text(u"用户" + plat::Int64ToText(i++));
        results->Children().Clear();
        window->UpdateNow();
        state.ResumeTiming();
        plat::VirtualTime::Advance(std::chrono::milliseconds(300));
        if (!plat::test::PumpUntil([&] { return results->Children().Size() == 20; }, std::chrono::seconds(5)))
            state.SkipWithError("no cards");
        window->UpdateNow();
    }
    plat::VirtualTime::Uninstall();
}
BENCHMARK(BM_SearchPauseEndToPaintedCards)->Unit(benchmark::kMillisecond)->Iterations(50);

// The reply of 20 users as it arrives (its text read) to the painted cards.
void BM_SearchReplyOf20ToPaintedCards(benchmark::State& state)
{
    auto window = veltra::test::MakeBenchWindow("contacts-cards", true);
    std::string list;
    for (int i = 0; i < 20; ++i) {
        list += (i ? "," : "") + std::string(R"({"id":)") + std::to_string(20000 + i) + R"(,"nickname":"用户)" +
                std::to_string(i) + R"(","username":"user)" + std::to_string(i) + R"(","veltraId":"vl_)" +
                std::to_string(20000 + i) + R"(","signature":"一句签名"})";
    }
    const std::string reply = R"({"success":true,"data":{"list":[)" + list + "]}}";
    window->StartAddFriend();
    auto card = std::dynamic_pointer_cast<Border>(window->OverlayHost()->Children().GetAt(0));
    auto body =
        std::dynamic_pointer_cast<StackPanel>(std::dynamic_pointer_cast<Grid>(card->Child())->Children().GetAt(1));
    auto section = std::dynamic_pointer_cast<StackPanel>(body->Children().GetAt(4));
    auto status = std::dynamic_pointer_cast<TextBlock>(
        std::dynamic_pointer_cast<StackPanel>(section->Children().GetAt(0))->Children().GetAt(1));
    auto results = std::dynamic_pointer_cast<StackPanel>(
        std::dynamic_pointer_cast<ScrollViewer>(section->Children().GetAt(1))->Content());
    section->Visibility(Visibility::Visible);
    for (auto _ : state) {
        state.PauseTiming();
        results->Children().Clear();
        window->UpdateNow();
        state.ResumeTiming();
        window->ShowAfSearchResults(plat::JsonObject::Parse(std::string_view(reply)), results, status);
        window->UpdateNow();
    }
    state.counters["cards"] = static_cast<double>(results->Children().Size());
}
BENCHMARK(BM_SearchReplyOf20ToPaintedCards)->Unit(benchmark::kMillisecond)->Iterations(100);

}  // namespace

VELTRA_BENCHMARK_MAIN();
