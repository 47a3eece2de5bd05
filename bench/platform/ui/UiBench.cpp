// A 1000-row conversation list in a ScrollViewer, 1024 x 700: building and laying
// it out, re-laying it out after one row's text changes, and painting one frame.
// Then a message of Chinese and emoji laid out and painted at a new width, with
// its emoji drawn as pictures and as Qt draws them.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <limits>

#include "platform/ui/Render.h"
#include "platform/ui/detail/RenderedImageImpl.h"
#include "platform/ui/detail/TextEngine.h"
#include "tools/ui-shot/SampleTrees.h"

using namespace plat::ui;

namespace {

constexpr Size kViewport{1024, 700};
constexpr int kRows = 1000;

void BM_BuildAndLayout(benchmark::State& state)
{
    EnsureGuiApplication();
    for (auto _ : state) {
        auto list = samples::MakeConversationList(kRows);
        list.Root->LayoutAsRoot(kViewport);
        benchmark::DoNotOptimize(list.Scroller->ExtentHeight());
    }
}
BENCHMARK(BM_BuildAndLayout)->Unit(benchmark::kMillisecond);

// One row's preview text changes (as when a message arrives); only that row's
// branch is measured again.
void BM_RelayoutOneRow(benchmark::State& state)
{
    EnsureGuiApplication();
    auto list = samples::MakeConversationList(kRows);
    list.Root->LayoutAsRoot(kViewport);
    auto preview = samples::PreviewOf(list.Rows->Children().GetAt(kRows / 2));
    int n = 0;
    for (auto _ : state) {
        preview->Text(++n % 2 ? u"新消息：今晚八点开会，请准时参加 📅" : u"收到");
        list.Root->UpdateLayout();
    }
    if (list.Scroller->ExtentHeight() != 72.0 * kRows) state.SkipWithError("the list's extent is wrong");
}
BENCHMARK(BM_RelayoutOneRow)->Unit(benchmark::kMicrosecond);

// The window is resized: every row's trimmed text meets a new width (the list
// is not virtualized, so all 1000 rows are laid out again).
void BM_RelayoutAtNewWidth(benchmark::State& state)
{
    EnsureGuiApplication();
    auto list = samples::MakeConversationList(kRows);
    list.Root->LayoutAsRoot(kViewport);
    int n = 0;
    for (auto _ : state) list.Root->LayoutAsRoot({++n % 2 ? 900.0 : kViewport.Width, kViewport.Height});
}
BENCHMARK(BM_RelayoutAtNewWidth)->Unit(benchmark::kMillisecond);

// One frame into a reused target, as a window's backing store is reused;
// the argument is the scroll offset in rows.
void BM_PaintFrame(benchmark::State& state)
{
    EnsureGuiApplication();
    auto list = samples::MakeConversationList(kRows);
    list.Root->LayoutAsRoot(kViewport);
    list.Scroller->ChangeView(std::nullopt, 72.0 * static_cast<double>(state.range(0)) + 30);
    list.Root->UpdateLayout();
    QImage target(static_cast<int>(kViewport.Width), static_cast<int>(kViewport.Height),
                  QImage::Format_ARGB32_Premultiplied);
    int painted = 0;
    for (auto _ : state) {
        target.fill(Qt::transparent);
        painted = PaintTree(*list.Root, target, 1.0);
    }
    state.counters["painted"] = painted;
}
BENCHMARK(BM_PaintFrame)->Arg(0)->Arg(500)->Unit(benchmark::kMillisecond);

// The same frame at 150 % scaling.
void BM_PaintFrameScaled(benchmark::State& state)
{
    EnsureGuiApplication();
    auto list = samples::MakeConversationList(kRows);
    list.Root->LayoutAsRoot(kViewport);
    QImage target(static_cast<int>(kViewport.Width * 1.5), static_cast<int>(kViewport.Height * 1.5),
                  QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        target.fill(Qt::transparent);
        benchmark::DoNotOptimize(PaintTree(*list.Root, target, 1.5));
    }
}
BENCHMARK(BM_PaintFrameScaled)->Unit(benchmark::kMillisecond);

// A message of 60 emoji among Chinese, wrapped at a new width each time (as a
// bubble is when the window is resized) and painted; the argument is 1 for
// emoji drawn as pictures, 0 for Qt shaping and drawing each one.
void BM_EmojiMessageAtNewWidth(benchmark::State& state)
{
    EnsureGuiApplication();
    text::LayoutRequest req;
    const char16_t* emoji[] = {u"\U0001F600", u"\U0001F602", u"\U0001F44D\U0001F3FD", u"\u2764\uFE0F",
                               u"\U0001F389", u"\U0001F468\u200D\U0001F469\u200D\U0001F467"};
    for (int i = 0; i < 60; ++i) req.text += QString::fromUtf16(u"好的") + QString::fromUtf16(emoji[i % 6]);
    req.font = text::MakeFont(u"Microsoft YaHei UI", 14, FontWeights::Normal);
    req.wrap = true;
    req.maxHeight = std::numeric_limits<double>::infinity();
    req.emojiAsPictures = state.range(0) == 1;
    QImage target(400, 600, QImage::Format_ARGB32_Premultiplied);
    int n = 0;
    for (auto _ : state) {
        req.maxWidth = 240 + (++n % 64);
        const auto laid = text::LaidText::Layout(req);
        QPainter painter(&target);
        laid->Draw(painter, {0, 0}, req.maxWidth, TextAlignment::Left, Qt::black, QRectF(0, 0, 400, 600));
    }
}
BENCHMARK(BM_EmojiMessageAtNewWidth)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
