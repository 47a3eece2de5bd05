// The colour-scheme preference is read on the UI thread at start and whenever
// the appearance setting changes, so a fresh read should stay well under 50 ms
// on whatever this session offers (portal, GTK_THEME, gsettings).
#include "platform/desktop/ColorScheme.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

using plat::desktop::SystemColorScheme;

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

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);  // the portal reader needs it
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
