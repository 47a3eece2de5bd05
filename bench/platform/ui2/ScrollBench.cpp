// Scrolling a live window: a ScrollViewer holding 1000 message-like rows
// (avatar, name, wrapped text in a bubble), moved by wheel notches through the
// window's input routing; each iteration is one notch and the frame it causes
// (layout, then paint of the whole 1000 x 700 window). 50 notches go down,
// then the view returns to the top outside the timing. Target: under 8 ms.
#include <benchmark/benchmark.h>

#include <QImage>
#include <chrono>

#include "platform/async/TestLoop.h"
#include "platform/ui/Automation.h"
#include "platform/ui/Border.h"
#include "platform/ui/Grid.h"
#include "platform/ui/Render.h"
#include "platform/ui/ScrollViewer.h"
#include "platform/ui/Shapes.h"
#include "platform/ui/StackPanel.h"
#include "platform/ui/TextBlock.h"
#include "platform/ui/Window.h"
#include "platform/ui/detail/RenderedImageImpl.h"
#include "platform/ui/detail/WindowImpl.h"
#include "bench/BenchMain.h"

using namespace plat::ui;

namespace {

constexpr int kRows = 1000;
constexpr int kSteps = 50;

std::shared_ptr<UIElement> MessageRow(int i, const std::shared_ptr<SolidColorBrush>& bubbleFill,
                                      const std::shared_ptr<SolidColorBrush>& avatarFill)
{
    auto row = make<Grid>();
    row->Margin(Thickness{16, 6, 16, 6});
    auto avatarColumn = make<ColumnDefinition>();
    avatarColumn->Width(GridLength::Pixel(48));
    row->ColumnDefinitions().Append(avatarColumn);
    row->ColumnDefinitions().Append(make<ColumnDefinition>());
    auto avatar = make<Ellipse>();
    avatar->Width(36);
    avatar->Height(36);
    avatar->Fill(avatarFill);
    avatar->VerticalAlignment(VerticalAlignment::Top);
    row->Children().Append(avatar);
    auto body = make<StackPanel>();
    body->Spacing(4);
    auto name = make<TextBlock>();
    name->Text(i % 2 ? u"张三" : u"李四 · 产品组");
    name->FontSize(12);
    body->Children().Append(name);
    auto bubble = make<Border>();
    bubble->Background(bubbleFill);
    bubble->CornerRadius(CornerRadius{8});
    bubble->Padding(Thickness{12, 8, 12, 8});
    bubble->HorizontalAlignment(HorizontalAlignment::Left);
    bubble->MaxWidth(520);
    auto text = make<TextBlock>();
    text->TextWrapping(TextWrapping::Wrap);
    text->Text(i % 3 == 0 ? u"好的，我们明天上午十点在三楼会议室讨论新版本的发布计划，记得带上测试报告 📋"
               : i % 3 == 1 ? u"收到 👍"
                            : u"Let's ship it this week — 周五之前完成代码审查。");
    bubble->Child(text);
    body->Children().Append(bubble);
    Grid::SetColumn(body, 1);
    row->Children().Append(body);
    return row;
}

void BM_WheelScrollFrame(benchmark::State& state)
{
    EnsureGuiApplication();
    plat::test::EnsureUiThread();
    Window window;
    window.AppWindow().Resize({1000, 700});
    auto fill = make<SolidColorBrush>(Color{255, 255, 255, 255});
    auto avatar = make<SolidColorBrush>(Color{255, 90, 140, 220});
    auto list = make<StackPanel>();
    for (int i = 0; i < kRows; ++i) list->Children().Append(MessageRow(i, fill, avatar));
    auto viewer = make<ScrollViewer>();
    viewer->Background(make<SolidColorBrush>(Color{255, 243, 243, 243}));
    viewer->Content(list);
    window.Content(viewer);
    window.Activate();
    // Once the window is exposed, frames paint into its backing store as on screen.
    plat::test::PumpUntil([&] { return window.Impl().qwindow->isExposed(); }, std::chrono::seconds(2));
    window.UpdateNow();

    WindowImpl& impl = window.Impl();
    QImage offscreen(1000, 700, QImage::Format_ARGB32_Premultiplied);
    const bool exposed = impl.qwindow->isExposed();
    // One untimed pass first: glyphs and text layouts are cached after it, as
    // they are once a conversation has been on screen.
    for (int i = 0; i < kSteps; ++i) automation::Scroll(window, *viewer, -120);
    viewer->ChangeView(std::nullopt, 0.0);
    window.UpdateNow();
    int step = 0;
    double worstMs = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        automation::Scroll(window, *viewer, -120);  // routes the notch; the window lays out and paints
        if (!exposed) PaintTree(*impl.root, offscreen, 1.0);  // no surface here: paint the frame anyway
        worstMs =
            std::max(worstMs, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        if (++step == kSteps) {
            state.PauseTiming();
            viewer->ChangeView(std::nullopt, 0.0);
            window.UpdateNow();
            step = 0;
            state.ResumeTiming();
        }
    }
    state.counters["worst_ms"] = worstMs;
    state.counters["exposed"] = exposed ? 1 : 0;
    if (viewer->ExtentHeight() < kRows * 40) state.SkipWithError("the rows did not lay out");
}
BENCHMARK(BM_WheelScrollFrame)->Unit(benchmark::kMillisecond)->Iterations(kSteps * 4);

}  // namespace

VELTRA_BENCHMARK_MAIN();
