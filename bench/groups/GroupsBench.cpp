// The groups page at scale and the group chat's members, each step to the
// painted frame, offscreen: RenderGroups with 200 groups and a selected group
// of 500 cached members (on the members tab, and as a search keystroke and a
// row tap run it), and opening a group chat without cached members until its
// sender names are painted, against the local service on loopback. The new
// group's step 1 with 1,000 friends (the reply to the painted list, and a
// filter keystroke), and "创建群聊" to the painted new chat on loopback.
// Hostile names: a group named with 100,000 combining accents, with 20,000
// family emoji joined by ZWJ, or with 500,000 letters, from its row appearing
// to the chat opened with its detail panel, the group page and its
// announcement tab, each with the worst UI-thread stall and the resident growth.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>

#include "app/MainWindow.h"
#include "common/Config.h"
#include "platform/async/TestLoop.h"
#include "platform/core/Text.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/TextInputs.h"
#include "tests/support/BenchWindow.h"
#include "tests/support/DevService.h"
#include "bench/BenchMain.h"

using winrt::VeltraIM::implementation::GroupItem;
using winrt::VeltraIM::implementation::GroupMemberItem;
using winrt::VeltraIM::implementation::MainWindow;

namespace {

constexpr int kGroups = 200;
constexpr int kMembers = 500;

std::vector<GroupMemberItem> ManyMembers()
{
    std::vector<GroupMemberItem> out(kMembers);
    for (int i = 0; i < kMembers; ++i) {
        out[i].userId = 100000 + i;
        out[i].name = u"群成员 " + plat::Int64ToText(i + 1);
        out[i].role = i == 0 ? u"owner" : i < 4 ? u"admin" : u"member";
        out[i].online = i % 3 == 0;
        out[i].muted = i % 50 == 7;
    }
    return out;
}

// The groups page of 200 groups, the first two with 500 cached members, the
// first selected on the given tab, painted. The loads a row tap starts are
// marked as under way, so that no request leaves the benchmark.
std::shared_ptr<MainWindow> MakeGroupsWindow(int tab)
{
    auto window = veltra::test::MakeBenchWindow("groups", true);
    for (int i = 0; i < kGroups; ++i) {
        GroupItem g;
        g.id = 30000 + i;
        g.name = (i % 3 == 0 ? u"项目群 " : i % 3 == 1 ? u"Team " : u"兴趣小组 ") + plat::Int64ToText(i + 1);
        g.memberCount = i < 2 ? kMembers : 3 + i % 40;
        g.myRole = i % 4 == 0 ? u"owner" : i % 4 == 1 ? u"admin" : u"member";
        g.announcement = u"本周五下午三点进行版本评审，请大家提前准备。";
        g.description = u"日常沟通";
        g.ownerName = u"林晓";
        g.createdAt = u"2024-03-05T08:09:10Z";
        window->m_groups.push_back(g);
        window->m_groupDetailLoading[g.id] = true;
    }
    for (int i = 0; i < 2; ++i) window->m_groupMemberCache[30000 + i] = ManyMembers();
    window->m_selectedGroupId = 30000;
    window->m_groupMembers = window->m_groupMemberCache[30000];
    window->m_groupTab = tab;
    window->m_contactsMode = 2;
    window->SelectNav(1);
    window->RenderGroups();
    window->UpdateNow();
    return window;
}

void BM_RenderGroupsToPaintedPage(benchmark::State& state)
{
    auto window = MakeGroupsWindow(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        window->RenderGroups();
        window->UpdateNow();
    }
}
// 0 the member grid of 500, 1 the announcement, 2 the settings.
BENCHMARK(BM_RenderGroupsToPaintedPage)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(30);

// The build alone, without the layout and the paint.
void BM_RenderGroupsBuildOnly(benchmark::State& state)
{
    auto window = MakeGroupsWindow(0);
    for (auto _ : state) window->RenderGroups();
    window->UpdateNow();
}
BENCHMARK(BM_RenderGroupsBuildOnly)->Unit(benchmark::kMillisecond)->Iterations(30);

// A keystroke in the search and its erasure: the page built and painted with
// the matching rows, then with all 200.
void BM_GroupSearchKeystroke(benchmark::State& state)
{
    auto window = MakeGroupsWindow(0);
    const std::u16string texts[] = {u"team", u""};
    int i = 0;
    for (auto _ : state) {
        window->m_groupSearchBox.lock()->Text(texts[i++ % 2]);
        window->UpdateNow();
    }
}
BENCHMARK(BM_GroupSearchKeystroke)->Unit(benchmark::kMillisecond)->Iterations(30);

// A row tap between the two groups of 500 cached members.
void BM_GroupRowTap(benchmark::State& state)
{
    auto window = MakeGroupsWindow(0);
    int i = 0;
    for (auto _ : state) {
        window->OnGroupRowTapped(30000 + (++i % 2));
        window->UpdateNow();
    }
}
BENCHMARK(BM_GroupRowTap)->Unit(benchmark::kMillisecond)->Iterations(30);

// The window signed in as demo against the reset local service, its list
// loaded and the realtime client stopped; null when the list never came.
std::shared_ptr<MainWindow> SignedInAsDemo(const std::string& suite)
{
    auto& svc = veltra::test::DevService::Shared();
    svc.Reset();
    veltra::SetApiBaseUrlForTesting(svc.BaseUrl());
    auto window = veltra::test::MakeBenchWindow(suite, false);
    window->AccountBox()->Text(u"demo");
    window->PasswordField()->Password(u"demo123");
    window->LoginButton()->RaiseClick();
    if (!plat::test::PumpUntil([&] { return window->m_convsLoaded; }, std::chrono::seconds(10))) return nullptr;
    window->m_socketClient.Stop();
    return window;
}

// Signed in as demo with the project group's history loaded; each round
// forgets its members and opens it again from another chat, until the
// reloaded members have drawn the sender names.
void BM_OpenGroupChatToPaintedSenderNames(benchmark::State& state)
{
    auto window = SignedInAsDemo("groups-open");
    if (!window) {
        state.SkipWithError("no list");
        return;
    }
    const int group = window->FindConv(20001, true);
    const int other = window->FindConv(10003, false);
    if (group < 0 || other < 0) {
        state.SkipWithError("no chats");
        return;
    }
    window->OpenConversation(group);
    if (!plat::test::PumpUntil(
            [&] { return window->m_convs[group].historyLoaded && window->m_groupMemberCache.contains(20001); },
            std::chrono::seconds(10))) {
        state.SkipWithError("no history");
        return;
    }
    plat::test::PumpUiFor(std::chrono::milliseconds(300));
    for (auto _ : state) {
        state.PauseTiming();
        window->OpenConversation(other);
        window->UpdateNow();
        window->m_groupMemberCache.erase(20001);
        plat::test::PumpUiFor(std::chrono::milliseconds(5));
        state.ResumeTiming();
        window->OnConvRowTapped(window->m_convRows[group]);
        if (!plat::test::PumpUntil([&] { return window->m_groupMemberCache.contains(20001); },
                                   std::chrono::seconds(10)))
            state.SkipWithError("no members");
        window->UpdateNow();
    }
    state.counters["rows"] = static_cast<double>(window->MessagePanel()->Children().Size());
}
BENCHMARK(BM_OpenGroupChatToPaintedSenderNames)->Unit(benchmark::kMillisecond)->Iterations(40);

// 0: a letter and 100,000 U+0301; 1: 20,000 families joined by U+200D; 2: 500,000 letters.
std::u16string HostileName(int kind)
{
    std::u16string s;
    if (kind == 0) {
        s = u"a" + std::u16string(100000, u'\u0301');
    } else if (kind == 1) {
        const std::u16string family = u"\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";
        for (int i = 0; i < 20000; ++i) s += (i ? u"\u200D" : u"") + family;
    } else {
        s = std::u16string(500000, u'x');
    }
    return s;
}

// A step's wall time and the UI thread's own processor time, in ms: on a
// loaded machine the wall time carries the waits for a processor.
struct Step {
    std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
    double cpu = CpuMs();
    static double CpuMs()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
    }
    void Into(double& wallWorst, double& cpuWorst) const
    {
        wallWorst = std::max(
            wallWorst, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall).count());
        cpuWorst = std::max(cpuWorst, CpuMs() - cpu);
    }
};

// The worst of each step over the rounds: wall and UI-thread processor time.
struct HostileWorst {
    double row = 0, open = 0, page = 0, notice = 0;
    double rowCpu = 0, openCpu = 0, pageCpu = 0, noticeCpu = 0;
};

// A group whose name, announcement, members and one file message carry the
// text appears in the chat list, is opened with its detail panel, is shown on
// the groups page (its members, as a row tap shows it) and its announcement
// tab is tapped; each step to its painted frame.
void ShowGroupEverywhere(MainWindow& window, const std::u16string& name, std::int64_t id, HostileWorst& worst)
{
    // The records as the loaders make them of the service's replies.
    const auto text = [](std::u16string_view t) { return plat::JsonValue::CreateStringValue(t); };
    const auto number = [](double n) { return plat::JsonValue::CreateNumberValue(n); };
    plat::JsonObject listed;
    listed.SetNamedValue(u"chatType", text(u"group"));
    listed.SetNamedValue(u"targetId", number(static_cast<double>(id)));
    listed.SetNamedValue(u"name", text(name));
    listed.SetNamedValue(u"memberCount", number(3));
    winrt::VeltraIM::implementation::ConvItem conv = winrt::VeltraIM::implementation::ConvFromJson(listed);
    conv.preview = name;
    conv.historyLoaded = true;
    winrt::VeltraIM::implementation::UiMsg file;
    file.type = u"file";
    file.fileName = name + u".txt";
    file.sizeText = u"1 KB";
    file.meta = u"12:00";
    file.senderId = 100001;
    conv.messages.push_back(std::move(file));
    std::vector<GroupMemberItem> members;
    for (int i = 0; i < 3; ++i) {
        plat::JsonObject member;
        member.SetNamedValue(u"id", number(100000 + i));
        member.SetNamedValue(u"nickname", text(name));
        member.SetNamedValue(u"role", text(i ? u"member" : u"owner"));
        members.push_back(winrt::VeltraIM::implementation::GroupMemberFromJson(member));
    }
    window.m_groupMemberCache[id] = members;
    plat::JsonObject owner, group;
    owner.SetNamedValue(u"nickname", text(name));
    group.SetNamedValue(u"id", number(static_cast<double>(id)));
    group.SetNamedValue(u"name", text(name));
    group.SetNamedValue(u"memberCount", number(3));
    group.SetNamedValue(u"myRole", text(u"member"));
    group.SetNamedValue(u"announcement", text(name));
    group.SetNamedValue(u"description", text(name));
    group.SetNamedValue(u"owner", plat::JsonValue(owner));
    window.m_groups.push_back(winrt::VeltraIM::implementation::GroupFromJson(group));
    window.m_groupDetailLoading[id] = true;

    Step step;
    window.m_convs.insert(window.m_convs.begin(), std::move(conv));
    window.RenderConvList();
    window.UpdateNow();
    step.Into(worst.row, worst.rowCpu);

    step = Step{};
    window.OpenConversation(0);
    window.m_detailOpen = true;
    window.ApplyDetailPanelVisibility();
    window.RenderDetailPanel();
    window.UpdateNow();
    step.Into(worst.open, worst.openCpu);

    step = Step{};
    window.m_selectedGroupId = id;
    window.m_groupTab = 0;
    window.m_groupMembers = window.m_groupMemberCache[id];
    window.m_contactsMode = 2;
    window.SelectNav(1);
    window.RenderGroups();
    window.UpdateNow();
    step.Into(worst.page, worst.pageCpu);

    step = Step{};
    window.OnGroupTabTapped(1);
    window.UpdateNow();
    step.Into(worst.notice, worst.noticeCpu);
    window.SelectNav(0);
    window.UpdateNow();
}

// Each round shows a new group named with the hostile text everywhere; the
// worst step and the resident growth over all rounds. One untimed round with
// an ordinary name first: the window's first chat and first groups page cost
// the same whatever the name.
void BM_HostileGroupNameShown(benchmark::State& state)
{
    const std::u16string name = HostileName(static_cast<int>(state.range(0)));
    auto window = veltra::test::MakeOneChatBenchWindow("hostile-name", 20);
    HostileWorst warmUp, worst;
    ShowGroupEverywhere(*window, u"项目群 1", 39999, warmUp);
    const double before = veltra::test::ResidentMegabytes();
    std::int64_t id = 40000;
    for (auto _ : state) ShowGroupEverywhere(*window, name, ++id, worst);
    state.counters["row_ms"] = worst.row;
    state.counters["open_ms"] = worst.open;
    state.counters["group_page_ms"] = worst.page;
    state.counters["notice_tab_ms"] = worst.notice;
    state.counters["stall_ms"] = std::max({worst.row, worst.open, worst.page, worst.notice});
    state.counters["row_cpu_ms"] = worst.rowCpu;
    state.counters["open_cpu_ms"] = worst.openCpu;
    state.counters["group_page_cpu_ms"] = worst.pageCpu;
    state.counters["notice_tab_cpu_ms"] = worst.noticeCpu;
    state.counters["resident_growth_mb"] = veltra::test::ResidentMegabytes() - before;
}
// 0 combining accents, 1 ZWJ-joined families, 2 half a million letters.
BENCHMARK(BM_HostileGroupNameShown)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);

constexpr int kFriends = 1000;

// A friends reply of 1,000 entries shaped as the service sends them; each
// batch has ids, names and account numbers of its own, so that no text was
// laid out before.
plat::JsonObject ThousandFriends(int batch = 0)
{
    std::u16string list;
    for (int i = 0; i < kFriends; ++i) {
        if (i > 0) list += u",";
        const std::u16string id = plat::Int64ToText(200000 + batch * kFriends + i);
        list += u"{\"friendId\":" + id + u",\"remark\":\"" + (i % 2 ? u"好友 " : u"Friend ") + id +
                u"\",\"friend\":{\"id\":" + id + u",\"nickname\":\"n" + id + u"\",\"veltraId\":\"vl_" + id +
                u"\",\"isOnline\":" + (i % 3 ? u"false" : u"true") + u"}}";
    }
    return plat::JsonObject::Parse(u"{\"success\":true,\"data\":{\"list\":[" + list + u"]}}");
}

// Step 1 shown offscreen, with no request under way.
std::shared_ptr<MainWindow> MakeStep1Window()
{
    auto window = veltra::test::MakeBenchWindow("newgroup", true);
    window->OnNewGroup(nullptr, {});
    // The load it started is overtaken: its reply, whenever it comes, is dropped.
    ++window->m_ngLoadSeq;
    window->m_ngLoading = false;
    return window;
}

constexpr int kReplyRounds = 30;

// What step 1 does with the friends reply, to the painted list. Each round
// starts as a load does, from the emptied list, and gets friends never shown.
void BM_NewGroupFriendsReplyToPaintedList(benchmark::State& state)
{
    auto window = MakeStep1Window();
    std::vector<plat::JsonObject> replies;
    for (int i = 0; i < kReplyRounds; ++i) replies.push_back(ThousandFriends(i + 1));
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        window->m_ngCandidates.clear();
        window->m_ngList->Children().Clear();
        window->UpdateNow();
        state.ResumeTiming();
        window->m_ngCandidates = winrt::VeltraIM::implementation::NgCandidatesFromReply(replies[round++]);
        window->NgRenderList();
        window->UpdateNow();
    }
    state.counters["rows"] = static_cast<double>(window->m_ngList->Children().Size());
}
BENCHMARK(BM_NewGroupFriendsReplyToPaintedList)->Unit(benchmark::kMillisecond)->Iterations(kReplyRounds);

// A keystroke in step 1's search box over 1,000 friends, alternating a query
// that shows half of them and an empty one that shows all.
void BM_NewGroupFilterKeystroke(benchmark::State& state)
{
    auto window = MakeStep1Window();
    window->m_ngCandidates = winrt::VeltraIM::implementation::NgCandidatesFromReply(ThousandFriends());
    window->NgRenderList();
    window->UpdateNow();
    plat::ui::TextBox* box = nullptr;
    std::function<void(plat::ui::UIElement&)> find = [&](plat::ui::UIElement& e) {
        if (auto* b = dynamic_cast<plat::ui::TextBox*>(&e); b && !box) box = b;
        for (std::size_t i = 0; i < e.VisualChildCount(); ++i)
            if (auto* c = e.VisualChild(i)) find(*c);
    };
    find(*window->OverlayHost());
    bool half = false;
    for (auto _ : state) {
        half = !half;
        box->Text(half ? u"好友" : u"");
        window->UpdateNow();
    }
    state.counters["rows"] = static_cast<double>(window->m_ngList->Children().Size());
}
BENCHMARK(BM_NewGroupFilterKeystroke)->Unit(benchmark::kMillisecond)->Iterations(30);

// Signed in as demo: three friends chosen and the naming card shown, then
// "创建群聊" until the new group's chat is painted (create and invite on loopback).
void BM_CreateGroupToPaintedChat(benchmark::State& state)
{
    auto window = SignedInAsDemo("groups-create");
    if (!window) {
        state.SkipWithError("no list");
        return;
    }
    plat::test::PumpUiFor(std::chrono::milliseconds(300));
    for (auto _ : state) {
        state.PauseTiming();
        window->OnNewGroup(nullptr, {});
        if (!plat::test::PumpUntil([&] { return !window->m_ngLoading; }, std::chrono::seconds(10)) ||
            window->m_ngCandidates.size() < 3) {
            state.SkipWithError("no friends");
            return;
        }
        for (int i = 0; i < 3; ++i) window->m_ngSelected.push_back(window->m_ngCandidates[i].id);
        window->NgGoNameStep();
        window->UpdateNow();
        plat::ui::Button* create = nullptr;
        std::function<void(plat::ui::UIElement&)> find = [&](plat::ui::UIElement& e) {
            if (auto* b = dynamic_cast<plat::ui::Button*>(&e);
                b && plat::ui::unbox_value_or<std::u16string>(b->Content()) == u"创建群聊")
                create = b;
            for (std::size_t i = 0; i < e.VisualChildCount(); ++i)
                if (auto* c = e.VisualChild(i)) find(*c);
        };
        find(*window->OverlayHost());
        const std::size_t before = window->m_convs.size();
        state.ResumeTiming();
        create->RaiseClick();
        if (!plat::test::PumpUntil([&] { return window->m_convs.size() > before && window->m_activeConv == 0; },
                                   std::chrono::seconds(10)))
            state.SkipWithError("no chat");
        window->UpdateNow();
        state.PauseTiming();
        // The reloads the creation started finish outside the timing.
        plat::test::PumpUiFor(std::chrono::milliseconds(100));
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CreateGroupToPaintedChat)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

VELTRA_BENCHMARK_MAIN();
