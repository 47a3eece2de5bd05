// The in-process part of a start: the application object with its resources,
// the whole window set-up (markup, bindings, demo, settings, theme) and the
// first frame laid out and painted. Offscreen; the desktop's colour scheme is
// pinned so that no session query is timed.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>

#include "app/App.h"
#include "app/MainWindow.h"
#include "common/Config.h"
#include "platform/async/TestLoop.h"
#include "platform/core/Environment.h"
#include "platform/core/Text.h"
#include "platform/desktop/ColorScheme.h"
#include "platform/ui/Render.h"
#include "service/Api.h"
#include "tests/support/DevService.h"
#include "bench/BenchMain.h"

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

// Pressing the sign-in button to the conversation list laid out and painted,
// against the local service on this machine (sign-in, then the list request).
static void BM_SignInToPaintedList(benchmark::State& state)
{
    auto& svc = veltra::test::DevService::Shared();
    svc.Reset();
    veltra::SetApiBaseUrlForTesting(svc.BaseUrl());
    auto app = App::Create();
    plat::ui::Application::SetCurrent(app);
    auto window = MainWindow::Create();
    window->Activate();
    window->UpdateNow();
    for (auto _ : state) {
        window->AccountBox()->Text(u"demo");
        window->PasswordField()->Password(u"demo123");
        window->LoginButton()->RaiseClick();
        if (!plat::test::PumpUntil([&] { return window->m_convsLoaded && window->m_convRows.size() > 1; },
                                   std::chrono::seconds(10)))
            state.SkipWithError("no conversation list");
        window->UpdateNow();
        state.PauseTiming();
        window->m_socketClient.Stop();
        window->ResetToSignIn();
        window->m_convsLoaded = false;
        plat::test::PumpUiFor(std::chrono::milliseconds(200));
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SignInToPaintedList)->Unit(benchmark::kMillisecond)->Iterations(10);

VELTRA_BENCHMARK_MAIN();
