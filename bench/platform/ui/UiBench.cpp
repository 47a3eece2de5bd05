// A 1000-row conversation list in a ScrollViewer, 1024 x 700: building and laying
// it out, re-laying it out after one row's text changes, and painting one frame.
// Then a message of Chinese and emoji laid out and painted at a new width, with
// its emoji drawn as pictures and as Qt draws them; and emoji of many
// distinct kinds laid out, and painted a screen at a time; and texts of
// emoji in every skin tone, of regional indicators, and a long name of them.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QTextBoundaryFinder>
#include <chrono>
#include <limits>

#include "platform/ui/Render.h"
#include "platform/ui/detail/RenderedImageImpl.h"
#include "platform/ui/detail/TextEngine.h"
#include "tools/ui-shot/SampleTrees.h"
#include "bench/BenchMain.h"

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

// Distinct emoji as a peer may send them: each emoji alone and in each skin
// tone, flags of every pair of indicators, and a man joined to each emoji,
// `count` clusters in all.
QString DistinctEmoji(int count)
{
    QString text;
    int clusters = 0;
    const auto add = [&](std::initializer_list<char32_t> cluster) {
        if (clusters == count) return;
        for (const char32_t c : cluster) text += QString::fromUcs4(&c, 1);
        ++clusters;
    };
    std::vector<char32_t> bases;
    for (const auto& [from, to] :
         {std::pair<char32_t, char32_t>{0x1F300, 0x1F3FA}, {0x1F400, 0x1F64F}, {0x1F680, 0x1F6FF}, {0x1F90C, 0x1F9FF}})
        for (char32_t c = from; c <= to; ++c) bases.push_back(c);
    for (const char32_t c : bases) add({c});
    for (const char32_t c : bases)
        for (char32_t tone = 0x1F3FB; tone <= 0x1F3FF; ++tone) add({c, tone});
    for (char32_t a = 0x1F1E6; a <= 0x1F1FF; ++a)
        for (char32_t b = 0x1F1E6; b <= 0x1F1FF; ++b) add({a, b});
    for (const char32_t c : bases) add({0x1F468, 0x200D, c});
    return text;
}

// Emoji of many distinct kinds laid out as a message shows them, at a size
// not laid out before (as in a fresh process, nothing of them is kept), or
// (third argument 1) at the same size and a new width, as a resized window
// lays them out again: one text of 10 000 distinct clusters, or 1000
// messages of 40 each. The layout decodes no picture ("decoded" per
// iteration).
void BM_DistinctEmojiLayout(benchmark::State& state)
{
    EnsureGuiApplication();
    const int messages = static_cast<int>(state.range(0)), each = static_cast<int>(state.range(1));
    const bool sameSize = state.range(2) == 1;
    const QString all = DistinctEmoji(messages * each);
    std::vector<QString> texts;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, all);
    for (qsizetype at = 0; texts.size() < static_cast<std::size_t>(messages);) {
        qsizetype end = at;
        for (int i = 0; i < each && end < all.size(); ++i) end = finder.toNextBoundary();
        texts.push_back(all.mid(at, end - at));
        at = end;
    }
    text::LayoutRequest req;
    req.wrap = true;
    req.maxWidth = 600;
    req.maxHeight = std::numeric_limits<double>::infinity();
    int n = 0;
    const int decodedBefore = text::EmojiBitmapsDecodedForTesting();
    if (sameSize) {
        req.font = text::MakeFont(u"Microsoft YaHei UI", 14.0, FontWeights::Normal);
        for (const QString& t : texts) {
            req.text = t;
            text::LaidText::Layout(req);
        }
    }
    for (auto _ : state) {
        if (sameSize) req.maxWidth = 600 - ++n;
        else req.font = text::MakeFont(u"Microsoft YaHei UI", 14.0 + 0.01 * ++n, FontWeights::Normal);
        for (const QString& t : texts) {
            req.text = t;
            benchmark::DoNotOptimize(text::LaidText::Layout(req)->Extent());
        }
    }
    state.counters["decoded"] =
        benchmark::Counter(text::EmojiBitmapsDecodedForTesting() - decodedBefore, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DistinctEmojiLayout)
    ->Args({1, 10000, 0})
    ->Args({1, 10000, 1})
    ->Args({1000, 40, 0})
    ->Args({1000, 40, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// Emoji texts as peers may send them, laid out whole at a size not laid out
// before: every character the colour-emoji font draws, alone and in each
// skin tone (0); 5001 regional indicators, which pair into flags (1); and a
// name of 49 045 units of distinct emoji on one trimmed line 200 wide, as
// the chat list shows a group's name (2).
void BM_EmojiTextLayout(benchmark::State& state)
{
    EnsureGuiApplication();
    text::LayoutRequest req;
    req.wrap = true;
    req.maxWidth = 600;
    req.maxHeight = std::numeric_limits<double>::infinity();
    switch (state.range(0)) {
    case 0: {
        const QRawFont emoji = QRawFont::fromFont(text::MakeFont(u"Segoe UI Emoji", 14, FontWeights::Normal));
        for (char32_t c = 0x2000; c <= 0x1FAFF; ++c) {
            const bool part = (c >= 0x1F1E6 && c <= 0x1F1FF) || (c >= 0x1F3FB && c <= 0x1F3FF) ||
                              (c >= 0xFE00 && c <= 0xFE0F) || c == 0x200D || c == 0x20E3;
            if (part || !emoji.supportsCharacter(c)) continue;
            const QString base = QString::fromUcs4(&c, 1);
            req.text += base;
            for (char32_t tone = 0x1F3FB; tone <= 0x1F3FF; ++tone) req.text += base + QString::fromUcs4(&tone, 1);
        }
        break;
    }
    case 1:
        for (int i = 0; i < 5001; ++i) {
            const char32_t c = 0x1F1E6 + (i * 7) % 26;
            req.text += QString::fromUcs4(&c, 1);
        }
        break;
    default:
        req.text = DistinctEmoji(100000);
        for (char32_t c = 0x1F300; req.text.size() < 49045; ++c) {
            const char32_t joined[] = {0x1F469, 0x200D, c};
            req.text += QString::fromUcs4(joined, 3);
        }
        req.text.truncate(49045);
        req.wrap = false;
        req.maxWidth = 200;
        req.trimming = TextTrimming::CharacterEllipsis;
    }
    state.counters["units"] = static_cast<double>(req.text.size());
    int n = 0;
    for (auto _ : state) {
        req.font = text::MakeFont(u"Microsoft YaHei UI", 14.0 + 0.01 * ++n, FontWeights::Normal);
        benchmark::DoNotOptimize(text::LaidText::Layout(req)->Extent());
    }
}
BENCHMARK(BM_EmojiTextLayout)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(3);

// A window's frame of 1024 x 700 full of distinct emoji, laid out and
// painted while its pictures decode apart: each frame draws those back and
// leaves the rest out; "frames" counts them until the screen is whole, and
// "worst_frame_ms" is the longest (the turns between them wait for the
// pictures).
void BM_DistinctEmojiScreenFrames(benchmark::State& state)
{
    EnsureGuiApplication();
    text::LayoutRequest req;
    req.text = DistinctEmoji(3000);
    req.wrap = true;
    req.maxWidth = kViewport.Width;
    req.maxHeight = kViewport.Height;
    QImage target(static_cast<int>(kViewport.Width), static_cast<int>(kViewport.Height),
                  QImage::Format_ARGB32_Premultiplied);
    int n = 0, frames = 0;
    double worst = 0;
    for (auto _ : state) {
        req.font = text::MakeFont(u"Microsoft YaHei UI", 16.0 + 0.01 * ++n, FontWeights::Normal);
        const auto laid = text::LaidText::Layout(req);
        for (bool whole = false; !whole; ++frames) {
            bool repaint = false;
            const auto start = std::chrono::steady_clock::now();
            {
                const text::PictureFrame frame;
                target.fill(Qt::white);
                QPainter painter(&target);
                whole = laid->Draw(painter, {0, 0}, kViewport.Width, TextAlignment::Left, Qt::black,
                                   QRectF(0, 0, kViewport.Width, kViewport.Height));
                if (!whole) text::RepaintForPictures([&] { repaint = true; });
            }
            worst = std::max(
                worst, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            while (!whole && !repaint) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    }
    state.counters["frames"] = benchmark::Counter(frames, benchmark::Counter::kAvgIterations);
    state.counters["worst_frame_ms"] = worst;
}
BENCHMARK(BM_DistinctEmojiScreenFrames)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

VELTRA_BENCHMARK_MAIN();
