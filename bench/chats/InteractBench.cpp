// Acting on messages in a chat of 1000 loaded messages, offscreen, each step to
// the painted frame: a right tap to the painted menu, a quote card's tap on a
// loaded message to the first frame of the scroll, a search keystroke to the
// painted results, and the frames of the highlight's fade.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "app/MainWindow.h"
#include "platform/async/TestLoop.h"
#include "platform/core/Clock.h"
#include "platform/core/Text.h"
#include "platform/ui/Automation.h"
#include "platform/ui/Flyouts.h"
#include "platform/ui/Grid.h"
#include "platform/ui/RoutedEvents.h"
#include "platform/ui/TextInputs.h"
#include "tests/support/BenchWindow.h"
#include "bench/BenchMain.h"

using winrt::VeltraIM::implementation::ConvItem;
using winrt::VeltraIM::implementation::MainWindow;
using winrt::VeltraIM::implementation::UiMsg;
namespace au = plat::ui::automation;
using namespace plat::ui;

namespace {

double MsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// 1000 texts with server ids, every third own, every tenth quoting the first
// (the newest quotes nothing).
std::shared_ptr<MainWindow> ChatWindow()
{
    auto window = veltra::test::MakeBenchWindow("chats-interact", true);
    ConvItem c;
    c.title = u"张伟";
    c.targetId = 10002;
    c.historyLoaded = true;
    for (int j = 0; j < 1000; ++j) {
        UiMsg m;
        m.serverId = j + 1;
        m.mine = j % 3 == 2;
        m.text = u"第 " + plat::Utf8ToUtf16(std::to_string(j + 1)) + u" 条消息：明天上午十点开会";
        m.meta = u"12:00";
        if (j % 10 == 5) {
            m.replyToId = 1;
            m.replySenderName = u"张伟";
            m.replyText = u"第 1 条消息";
        }
        c.messages.push_back(std::move(m));
    }
    window->m_convs = {std::move(c)};
    window->m_activeConv = 0;
    window->RenderMessages();
    window->UpdateNow();
    return window;
}

std::shared_ptr<UIElement> LastBubble(MainWindow& w)
{
    auto rows = w.MessagePanel();
    auto row = std::dynamic_pointer_cast<StackPanel>(rows->Children().GetAt(rows->Children().Size() - 1));
    auto line = std::dynamic_pointer_cast<StackPanel>(row->Children().GetAt(0));
    const bool mine = w.m_convs[0].messages.back().mine;
    return line->Children().GetAt(mine ? 0 : 1);  // beside the avatar
}

void BM_RightTapToPaintedMenu(benchmark::State& state)
{
    auto window = ChatWindow();
    auto bubble = LastBubble(*window);
    int shown = 0;
    for (auto _ : state) {
        // The message panel's right-tap handler, as the input router raises
        // it for a tap on the bubble.
        GestureRoutedEventArgs args(Point{1, 1});
        args.SetOriginalSource(bubble);
        auto panel = window->MessagePanel();
        panel->InputIfAny()->RightTapped.Raise(panel, args);
        window->UpdateNow();
        state.PauseTiming();
        shown += au::FindByText(*window, u"转发") != nullptr;
        au::PressKey(*window, VirtualKey::Escape);
        window->UpdateNow();
        state.ResumeTiming();
    }
    state.counters["menus_shown"] = shown;
}
BENCHMARK(BM_RightTapToPaintedMenu)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_QuoteTapToFirstScrollFrame(benchmark::State& state)
{
    auto window = ChatWindow();
    auto scroll = window->ChatScroll();
    for (auto _ : state) {
        window->JumpToMessage(1);  // what the quote card's tap starts
        window->UpdateNow();
        state.PauseTiming();
        const double end = scroll->ScrollableHeight();
        scroll->ChangeView(nullptr, &end, nullptr, true);
        window->UpdateNow();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_QuoteTapToFirstScrollFrame)->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_SearchKeystrokeToPaintedResults(benchmark::State& state)
{
    auto window = ChatWindow();
    window->ShowChatSearch(0);
    window->UpdateNow();
    std::shared_ptr<TextBox> box;
    for (auto& b : au::FindAll<TextBox>(*window))
        if (b->PlaceholderText() == u"输入关键词搜索消息内容") box = b;
    bool longer = false;
    for (auto _ : state) {
        longer = !longer;
        box->Text(longer ? u"第 1" : u"第");
        window->UpdateNow();
    }
}
BENCHMARK(BM_SearchKeystrokeToPaintedResults)->Unit(benchmark::kMillisecond)->Iterations(100);

// Frames of 16 ms through the 1.4 s of a bubble's highlight, on the test clock.
void BM_HighlightFadeFrame(benchmark::State& state)
{
    auto window = ChatWindow();
    plat::VirtualTime::Install();
    double worst = 0;
    for (auto _ : state) {
        state.PauseTiming();
        window->HighlightMessageRow(std::dynamic_pointer_cast<FrameworkElement>(LastBubble(*window)));
        state.ResumeTiming();
        for (int frame = 0; frame < 90; ++frame) {
            const auto start = std::chrono::steady_clock::now();
            au::AdvanceTime(*window, std::chrono::milliseconds(16));
            window->UpdateNow();
            worst = std::max(worst, MsSince(start));
        }
    }
    state.counters["frames"] = 90;
    state.counters["worst_frame_ms"] = worst;
    plat::VirtualTime::Uninstall();
}
BENCHMARK(BM_HighlightFadeFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

VELTRA_BENCHMARK_MAIN();
