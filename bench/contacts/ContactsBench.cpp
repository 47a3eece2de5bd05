// The contacts page at scale, each step to the painted frame, offscreen: a
// keystroke in the contacts search, the rail's contacts button to the page
// (200 and 1,000 friends), and the index letter of one name with the code
// page converter kept open.
#include <benchmark/benchmark.h>

#include <string>

#include "app/MainWindow.h"
#include "platform/async/TestLoop.h"
#include "platform/core/Text.h"
#include "tests/support/BenchWindow.h"

using winrt::VeltraIM::implementation::ContactIndexLetter;
using winrt::VeltraIM::implementation::ContactItem;
using winrt::VeltraIM::implementation::MainWindow;

namespace {

// Names like a real book's: mostly Chinese across the initials, some Latin,
// some that file under '#'.
std::u16string FriendName(int i)
{
    static const char16_t* surnames[] = {u"安", u"白", u"陈", u"邓", u"方", u"高", u"黄", u"金", u"孔", u"李", u"马",
                                         u"牛", u"欧", u"潘", u"钱", u"任", u"孙", u"唐", u"王", u"徐", u"杨", u"赵"};
    static const char16_t* given[] = {u"子涵", u"一鸣", u"雨桐", u"浩然", u"思远", u"欣怡", u"俊杰", u"梓萱"};
    static const char16_t* latin[] = {u"Alice", u"bob", u"Carol", u"david", u"Eve", u"frank", u"Grace", u"henry"};
    static const char16_t* hash[] = {u"丌官", u"祎然", u"翀宇", u"1号", u"☆星", u"翎澜团队"};
    if (i % 7 == 6) return hash[i / 7 % 6];
    if (i % 4 == 3) return latin[i / 4 % 8];
    return std::u16string(surnames[i % 22]) + given[i / 22 % 8];
}

std::vector<ContactItem> ManyFriends(int n)
{
    std::vector<ContactItem> out(n);
    for (int i = 0; i < n; ++i) {
        out[i].id = 100000 + i;
        out[i].name = FriendName(i);
        out[i].accountNo = u"vl_" + plat::Utf8ToUtf16(std::to_string(100000 + i));
        out[i].online = i % 5 == 0;
    }
    return out;
}

// The contacts page showing n friends, the first selected, painted.
std::shared_ptr<MainWindow> MakeContactsWindow(int n)
{
    auto window = veltra::test::MakeBenchWindow("contacts", true);
    window->m_contacts = ManyFriends(n);
    window->RebuildContactIndex();
    window->m_contactsLoaded = true;
    window->m_contactSel = 0;
    window->SelectNav(1);
    window->RenderContactsList();
    window->RenderContactsPane();
    window->UpdateNow();
    return window;
}

// Typing one character and erasing it: the list of all n friends and the
// list of those matching are built and painted in turn.
void BM_ContactSearchKeystroke(benchmark::State& state)
{
    auto window = MakeContactsWindow(static_cast<int>(state.range(0)));
    const std::u16string texts[] = {u"子", u""};
    int i = 0;
    for (auto _ : state) {
        window->ContactSearchBox()->Text(texts[i++ % 2]);
        window->UpdateNow();
    }
}
BENCHMARK(BM_ContactSearchKeystroke)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(100);

// The worst keystroke: from a query with few hits back to the whole list.
void BM_ContactSearchClearedToAll(benchmark::State& state)
{
    auto window = MakeContactsWindow(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        window->ContactSearchBox()->Text(u"王子涵");
        window->UpdateNow();
        state.ResumeTiming();
        window->ContactSearchBox()->Text(u"");
        window->UpdateNow();
    }
}
BENCHMARK(BM_ContactSearchClearedToAll)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(50);

// The rail's contacts button from the chats page to the painted contacts
// page, from the friends already held (the reload it starts answers later).
void BM_RailToContactsPage(benchmark::State& state)
{
    auto window = MakeContactsWindow(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        window->SelectNav(0);
        window->UpdateNow();
        plat::test::PumpUiFor(std::chrono::milliseconds(5));
        state.ResumeTiming();
        window->NavContactsButton()->RaiseClick();
        window->UpdateNow();
    }
}
BENCHMARK(BM_RailToContactsPage)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_ContactIndexLetter(benchmark::State& state)
{
    std::vector<std::u16string> names;
    for (int i = 0; i < 1000; ++i) names.push_back(FriendName(i));
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ContactIndexLetter(names[i]));
        i = (i + 1) % names.size();
    }
}
BENCHMARK(BM_ContactIndexLetter)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
