/*
 * Builds an offscreen window for benchmarks and reads the process's resident memory. The
 * application folder is set up once per process and shared by later calls, while the App and the
 * window are made anew on each call.
 */
#include "bench/chats/BenchWindow.h"

#include <unistd.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/App.h"
#include "platform/async/TestLoop.h"
#include "platform/core/Environment.h"
#include "platform/core/Text.h"
#include "platform/desktop/ColorScheme.h"
#include "platform/ui/Render.h"
#include "service/Api.h"

namespace veltra::bench {

using winrt::VeltraIM::implementation::App;
using winrt::VeltraIM::implementation::MainWindow;

std::shared_ptr<MainWindow> MakeWindow(bool showList)
{
    // Set before the GUI application exists, since Qt picks its platform then; the 0 keeps a value
    // already in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    plat::ui::EnsureGuiApplication();
    plat::test::EnsureUiThread();
    static const auto root = [] {
        auto dir = std::filesystem::temp_directory_path() / ("veltra-bench-chats-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        plat::SetEnv(u"LOCALAPPDATA", plat::Utf8ToUtf16(dir.string()));
        // std::atexit takes a plain function pointer, so the lambda can't capture `dir` and builds
        // the path again. The error_code overload keeps a failed removal from throwing during
        // exit.
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(
                std::filesystem::temp_directory_path() / ("veltra-bench-chats-" + std::to_string(::getpid())), ignored);
        });
        return dir;
    }();
    (void)root;
    veltra::Api::ResetForTesting();
    plat::desktop::SystemColorScheme::SetOverrideForTesting(plat::desktop::ColorScheme::Light);
    // Static, so the App outlives this call; the next call replaces it.
    static std::shared_ptr<App> app;
    app = App::Create();
    plat::ui::Application::SetCurrent(app);
    auto window = MainWindow::Create();
    if (showList) window->LoginOverlay()->Visibility(plat::ui::Visibility::Collapsed);
    window->Activate();
    // The platform exposes a shown window through its event loop: until then
    // a frame is laid out but not painted.
    plat::test::PumpUiFor(std::chrono::milliseconds(50));
    window->UpdateNow();
    return window;
}

double ResidentMegabytes()
{
    std::ifstream status("/proc/self/status");
    // The value is in kB: stod skips the padding and stops at the unit, so "VmRSS:  204800 kB"
    // gives 200.
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    // Reached when the file can't be opened or has no such line.
    return 0;
}

}  // namespace veltra::bench
