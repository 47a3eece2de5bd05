// The in-process part of a start: the application object with its resources,
// the whole window set-up (markup, bindings, demo, settings, theme) and the
// first frame laid out and painted. Offscreen; the desktop's colour scheme is
// pinned so that no session query is timed.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "app/App.h"
#include "app/MainWindow.h"
#include "platform/async/TestLoop.h"
#include "platform/core/Environment.h"
#include "platform/core/Text.h"
#include "platform/desktop/ColorScheme.h"
#include "platform/ui/Render.h"
#include "service/Api.h"

using winrt::VeltraIM::implementation::App;
using winrt::VeltraIM::implementation::MainWindow;

static void BM_WindowStartToFirstFrame(benchmark::State& state)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    plat::ui::EnsureGuiApplication();
    plat::test::EnsureUiThread();
    const auto root = std::filesystem::temp_directory_path() / ("veltra-bench-shell-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root);
    plat::SetEnv(u"LOCALAPPDATA", plat::Utf8ToUtf16(root.string()));
    veltra::Api::ResetForTesting();
    plat::desktop::SystemColorScheme::SetOverrideForTesting(plat::desktop::ColorScheme::Light);
    for (auto _ : state) {
        auto app = App::Create();
        plat::ui::Application::SetCurrent(app);
        auto window = MainWindow::Create();
        window->Activate();
        window->UpdateNow();
        state.PauseTiming();
        window.reset();
        plat::test::PumpUiFor(std::chrono::milliseconds(1));
        state.ResumeTiming();
    }
    std::filesystem::remove_all(root);
}
BENCHMARK(BM_WindowStartToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(20);

BENCHMARK_MAIN();
