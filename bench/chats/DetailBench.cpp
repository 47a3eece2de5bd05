// The card stack, the detail column and the backgrounds at scale, offscreen,
// each step to the painted frame, in a chat of 1000 loaded messages: a frame
// of dragging the front card (mean and worst), the frames of a throw (worst),
// the detail column of a group with 6 members and 9 shared pictures whose
// bitmaps are cached, a preset tap to the painted gradient, and against the
// local service signed in, a confirmed clear of a chat showing 1000 messages
// to the painted empty chat.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "app/MainWindow.h"
#include "platform/async/TestLoop.h"
#include "platform/core/Text.h"
#include "platform/ui/Automation.h"
#include "platform/ui/FrameClock.h"
#include "tests/support/BenchWindow.h"
#include "tests/support/DevService.h"
#include "bench/BenchMain.h"

using namespace plat::ui;
using winrt::VeltraIM::implementation::ConvItem;
using winrt::VeltraIM::implementation::GroupMemberItem;
using winrt::VeltraIM::implementation::ImageSetItem;
using winrt::VeltraIM::implementation::MainWindow;
using winrt::VeltraIM::implementation::UiMsg;

namespace {

// Reads the clock at the call, so the result covers everything since the given moment, in
// fractional milliseconds.
double Ms(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

// The remainder of j by 4 picks the file and the query makes each j its own address. Message
// pictures have j = 2, 12, 22 and so on, so they alternate between the third and the first path;
// the set's 2000, 2001 and 2002 take the first three.
std::u16string Picture(int j)
{
    static const char16_t* kPaths[] = {u"/uploads/bulk/picture-640x400.png", u"/uploads/bulk/picture-300x520.png",
                                       u"/uploads/bulk/picture-1024x256.png", u"/uploads/bulk/picture-200x200.png"};
    return veltra::test::DevService::Shared().BaseUrl() + kPaths[j % 4] + u"?n=" + plat::Int64ToText(j);
}

// 1000 messages: texts with a picture every tenth, the newest an image set of three.
ConvItem GroupChat()
{
    ConvItem c;
    c.title = u"批量群聊";
    c.targetId = 20001;
    c.isGroup = true;
    c.memberCount = 6;
    c.historyLoaded = true;
    // 999 messages here and the set after them make 1000. Pictures fall on j = 2, 12, ..., 992,
    // which is 100 of them.
    for (int j = 0; j < 999; ++j) {
        UiMsg m;
        m.rowKey = j + 1;
        m.mine = j % 3 == 2;
        m.meta = u"12:00";
        m.text = u"第 " + plat::Int64ToText(j + 1) + u" 条消息：明天上午十点开会";
        if (j % 10 == 2) {
            m.type = u"image";
            m.mediaUrl = Picture(j);
        }
        c.messages.push_back(std::move(m));
    }
    // The set has to stay the last message: BM_ThrowFrames reads its front index through
    // messages.back().
    UiMsg set;
    // Outside the 1 to 999 used above, so no two rows share a key.
    set.rowKey = 5000;
    set.type = u"imageset";
    for (int k = 0; k < 3; ++k) {
        ImageSetItem item;
        item.url = Picture(2000 + k);
        set.setItems.push_back(item);
    }
    c.messages.push_back(std::move(set));
    return c;
}

// Builds the chat by hand in place of the window's own list, then renders it. The order matters:
// chat, active index and members are in place before the two Render calls read them.
std::shared_ptr<MainWindow> Window()
{
    auto& svc = veltra::test::DevService::Shared();
    svc.Reset();
    svc.Control("POST", "/_control/bulk-seed", R"({"conversations":1,"messages":1})");
    auto window = veltra::test::MakeBenchWindow("chats-detail", true);
    window->m_convs = {GroupChat()};
    window->m_activeConv = 0;
    // Six entries to agree with memberCount, stored under 20001, the targetId that GroupChat gives
    // the group.
    for (int i = 0; i < 6; ++i) {
        GroupMemberItem m;
        m.userId = 100 + i;
        m.name = u"成员" + plat::Int64ToText(i);
        window->m_groupMemberCache[20001].push_back(m);
    }
    window->RenderMessages();
    window->RenderDetailPanel();
    // The set is the newest message, so its cards are at the bottom of the chat, where the drag
    // and the throw press them.
    window->ScrollToBottom();
    window->UpdateNow();
    // The first paint comes before the wait and the second after it, so the pictures' arrival is
    // painted here and does not fall into a measured frame.
    veltra::test::WaitForImages();
    window->UpdateNow();
    return window;
}

// Recognises a card by its shape in the element tree: a Border exactly 162 wide that carries a
// render transform. The first match counts as the front card, and the result is null when none
// matches. A change to the card width in the window must be repeated here.
std::shared_ptr<Border> FrontCard(MainWindow& w)
{
    auto cards = automation::FindAllIf(w, [](UIElement& e) {
        auto* b = dynamic_cast<Border*>(&e);
        return b && b->Width() == 162 && b->RenderTransform();
    });
    return cards.empty() ? nullptr : std::dynamic_pointer_cast<Border>(cards.front());
}

// One press is held through the whole run and each iteration is a single move with its paint, so
// the press and the release stay out of the measured loop.
void BM_DragFrontCardFrame(benchmark::State& state)
{
    auto window = Window();
    auto card = FrontCard(*window);
    const Point c = automation::CenterOf(*window, *card);
    automation::Press(*window, c);
    // The press paints its own frame before the card moves.
    window->UpdateNow();
    // The offset climbs 4, 8, ..., 52, turns there because 52 is past 50, then runs down to -52
    // and turns again. Each sweep between the ends takes 26 frames, so 300 iterations cross the
    // card's middle many times.
    double dx = 0, step = 4, worst = 0;
    for (auto _ : state) {
        dx += step;
        if (dx >= 50 || dx <= -50) step = -step;
        const auto start = std::chrono::steady_clock::now();
        // Measured from the press point, not from the previous position, so the card swings around
        // its start.
        automation::MoveTo(*window, {c.X + dx, c.Y});
        window->UpdateNow();
        worst = std::max(worst, Ms(start));
    }
    automation::Release(*window, {c.X, c.Y});
    state.counters["worst_ms"] = worst;
}
BENCHMARK(BM_DragFrontCardFrame)->Unit(benchmark::kMillisecond)->Iterations(300);

// A throw: the release, then frames until the next picture is in front.
void BM_ThrowFrames(benchmark::State& state)
{
    auto window = Window();
    double worst = 0;
    int frames = 0;
    for (auto _ : state) {
        // Looked up again for each throw, since the previous one brought another picture to the
        // front.
        auto card = FrontCard(*window);
        const Point c = automation::CenterOf(*window, *card);
        const int front = window->m_convs[0].messages.back().setFrontIndex;
        automation::Press(*window, c);
        automation::MoveTo(*window, {c.X - 50, c.Y});
        automation::MoveTo(*window, {c.X - 100, c.Y});
        // The clock starts after the press and both moves, so worst covers the release frame and
        // the frames after it. The benchmark's own time per iteration still includes the drag.
        auto start = std::chrono::steady_clock::now();
        automation::Release(*window, {c.X - 100, c.Y});
        window->UpdateNow();
        worst = std::max(worst, Ms(start));
        // The throw counts as finished once the set's front index differs from the one read before
        // the press. Each pass ticks the frame clock by hand and paints one frame.
        while (window->m_convs[0].messages.back().setFrontIndex == front) {
            start = std::chrono::steady_clock::now();
            FrameClock::Tick();
            window->UpdateNow();
            worst = std::max(worst, Ms(start));
            ++frames;
            // Lets the event loop run between frames. It comes after Ms is read, so these 4 ms are
            // not part of the worst frame, though they are in the iteration's time.
            plat::test::PumpUiFor(std::chrono::milliseconds(4));
        }
    }
    state.counters["worst_frame_ms"] = worst;
    // Average frames per throw; the release frame is painted before the loop and is not counted.
    state.counters["frames"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ThrowFrames)->Unit(benchmark::kMillisecond)->Iterations(20);

// Rebuilds the whole column each iteration and lays it out. The extra render and wait before the
// loop have the column's bitmaps loaded first, so the loop does not time their first decode.
// Timing ends at layout.
void BM_RenderDetailPanelGroup(benchmark::State& state)
{
    auto window = Window();
    window->RenderDetailPanel();
    window->UpdateNow();
    veltra::test::WaitForImages();
    for (auto _ : state) {
        window->RenderDetailPanel();
        window->DetailPanel()->UpdateLayout();
    }
    state.counters["rows"] = static_cast<double>(window->DetailPanel()->Children().Size());
}
BENCHMARK(BM_RenderDetailPanelGroup)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_PresetTapToPaintedGradient(benchmark::State& state)
{
    auto window = Window();
    bool night = false;
    for (auto _ : state) {
        // Flipped before each tap, so every tap chooses a different preset from the one before:
        // night first, then warm, and so on.
        night = !night;
        window->OnBgPresetTapped(0, night ? u"night" : u"warm");
        window->UpdateNow();
    }
}
BENCHMARK(BM_PresetTapToPaintedGradient)->Unit(benchmark::kMillisecond)->Iterations(100);

// Signed in as demo with a long chat with 李娜 seeded, that chat open.
std::shared_ptr<MainWindow> SignedInWithLongChat()
{
    // Reset and seeding come before the window is made, so the chat list it loads from the service
    // already contains the long chat. The result is null when sign-in or opening the chat fails.
    auto& svc = veltra::test::DevService::Shared();
    svc.Reset();
    svc.Control("POST", "/_control/long-chat", R"({"messages":1000})");
    auto window = veltra::test::MakeSignedInBenchWindow("chats-detail");
    if (!window || !veltra::test::OpenChatAndWait(*window, window->FindConv(10004, false))) return nullptr;
    return window;
}

// From the tap on "清空" in the confirmation to the empty chat painted, with
// 1000 messages loaded before each clear.
void BM_ClearConfirmedToPaintedEmptyChat(benchmark::State& state)
{
    auto window = SignedInWithLongChat();
    if (!window) {
        state.SkipWithError("no chat");
        return;
    }
    const int at = window->m_activeConv;
    // Built once and copied into the chat each round, because a clear empties the chat's own list.
    // The copy happens while timing is paused.
    std::vector<UiMsg> loaded;
    for (int j = 0; j < 1000; ++j) {
        UiMsg m;
        m.rowKey = j + 1;
        m.serverId = j + 1;
        m.mine = j % 3 == 2;
        m.meta = u"12:00";
        m.text = u"第 " + plat::Int64ToText(j + 1) + u" 条消息：明天上午十点开会";
        loaded.push_back(std::move(m));
    }
    for (auto _ : state) {
        state.PauseTiming();
        window->m_convs[at].messages = loaded;
        window->m_convs[at].preview = u"第 1000 条消息";
        window->RenderMessages();
        window->RenderDetailPanel();
        window->RenderConvList();
        // The confirmation is opened, painted and its button located while timing is paused; the
        // measured part starts with the click itself.
        window->ConfirmClearHistory(at);
        window->UpdateNow();
        auto confirm = automation::FindByText(*window, u"清空");
        if (!confirm) {
            state.SkipWithError("no confirmation");
            break;
        }
        const Point p = automation::CenterOf(*window, *confirm);
        state.ResumeTiming();
        automation::Click(*window, p);
        // The click only starts the clear, so the event loop is turned until the message list is
        // empty, for at most 5 seconds. The paint after it is still timed.
        if (!plat::test::PumpUntil([&] { return window->m_convs[at].messages.empty(); }, std::chrono::seconds(5)))
            state.SkipWithError("not cleared");
        window->UpdateNow();
    }
    // Read once after the loop, so it shows the rows left in the panel by the last clear.
    state.counters["rows_after"] = static_cast<double>(window->MessagePanel()->Children().Size());
}
BENCHMARK(BM_ClearConfirmedToPaintedEmptyChat)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

VELTRA_BENCHMARK_MAIN();
