// The colour-scheme preference is read on the UI thread at start and whenever
// the appearance setting changes, so a fresh read should stay well under 50 ms
// on whatever this session offers (portal, GTK_THEME, gsettings). A pasted
// screenshot is turned into PNG bytes on the UI thread too.
#include "platform/desktop/Clipboard.h"
#include "platform/desktop/ColorScheme.h"

#include <benchmark/benchmark.h>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <cstdlib>

using namespace plat::desktop;

static void BM_ColorSchemeRefresh(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(SystemColorScheme::Refresh());
}
BENCHMARK(BM_ColorSchemeRefresh)->Unit(benchmark::kMillisecond)->Iterations(20);

static void BM_ColorSchemeCached(benchmark::State& state)
{
    SystemColorScheme::Refresh();
    for (auto _ : state) benchmark::DoNotOptimize(SystemColorScheme::Current());
}
BENCHMARK(BM_ColorSchemeCached);

// A full-HD screenshot-like image (flat areas and some text), offered as an
// image the way another program would, read back as PNG.
static void BM_ClipboardScreenshotToPng(benchmark::State& state)
{
    QImage image(1920, 1080, QImage::Format_RGB32);
    image.fill(QColor(243, 243, 243));
    QPainter painter(&image);
    for (int y = 0; y < 1080; y += 24)
        painter.drawText(10, y + 18, QStringLiteral("翎澜 message row %1 — lorem ipsum").arg(y));
    painter.end();
    auto* content = new QMimeData;
    content->setImageData(image);
    QGuiApplication::clipboard()->setMimeData(content);
    for (auto _ : state) benchmark::DoNotOptimize(Clipboard::GetBitmapPng());
}
BENCHMARK(BM_ClipboardScreenshotToPng)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);  // the clipboard and the portal reader need it
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
