/*
 * Builds offscreen windows for benchmarks, drives them, and reads memory and stall figures for the
 * process. MakeBenchWindow is the base of the other two factories: it settles the platform,
 * folder, API state and colour scheme before it creates the App and then the window. The folder
 * path and the App are kept in statics, so later windows in the process reuse the folder while the
 * App is replaced.
 */
#include "tests/support/BenchWindow.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/App.h"
#include "common/Config.h"
#include "platform/async/DispatcherTimer.h"
#include "platform/async/TestLoop.h"
#include "platform/core/Environment.h"
#include "platform/core/Text.h"
#include "platform/desktop/ColorScheme.h"
#include "platform/net/ImageLoader.h"
#include "platform/ui/BitmapImage.h"
#include "platform/ui/Render.h"
#include "service/Api.h"
#include "tests/support/DevService.h"

namespace veltra::test {

using winrt::VeltraIM::implementation::App;
using winrt::VeltraIM::implementation::MainWindow;

namespace {

// An empty path means the folder has not been made yet. The static is built before the exit
// handler is registered, so it is destroyed only after that handler has used it.
std::filesystem::path& Root()
{
    static std::filesystem::path root;
    return root;
}

}  // namespace

std::shared_ptr<MainWindow> MakeBenchWindow(const std::string& suite, bool hideSignIn)
{
    // The final 0 keeps a platform already set in the environment. This must precede the
    // application object, since Qt picks its platform when that is constructed.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    plat::ui::EnsureGuiApplication();
    plat::test::EnsureUiThread();
    // Runs for the first window only: a later call with another suite name keeps the first folder.
    if (Root().empty()) {
        Root() = std::filesystem::temp_directory_path() / ("veltra-bench-" + suite + "-" + std::to_string(::getpid()));
        std::filesystem::create_directories(Root());
        plat::SetEnv(u"LOCALAPPDATA", plat::Utf8ToUtf16(Root().string()));
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(Root(), ignored);
        });
    }
    veltra::Api::ResetForTesting();
    // The folder outlives one window: a sign-in an earlier window stored (its
    // tokens gone with a reset service) would start this one signed in, and
    // its refused refresh would void the sign-in a benchmark makes meanwhile.
    veltra::Api::Instance().ClearSignIn();
    plat::desktop::SystemColorScheme::SetOverrideForTesting(plat::desktop::ColorScheme::Light);
    static std::shared_ptr<App> app;
    app = App::Create();
    plat::ui::Application::SetCurrent(app);
    auto window = MainWindow::Create();
    if (hideSignIn) window->LoginOverlay()->Visibility(plat::ui::Visibility::Collapsed);
    window->Activate();
    // The platform exposes a shown window through its event loop: until then
    // a frame is laid out but not painted.
    plat::test::PumpUiFor(std::chrono::milliseconds(50));
    window->UpdateNow();
    return window;
}

std::shared_ptr<MainWindow> MakeSignedInBenchWindow(const std::string& suite, const std::u16string& baseUrl)
{
    // Set before the window is built, so that nothing it starts can use an earlier address.
    veltra::SetApiBaseUrlForTesting(baseUrl.empty() ? DevService::Shared().BaseUrl() : baseUrl);
    auto window = MakeBenchWindow(suite, false);
    window->AccountBox()->Text(u"demo");
    window->PasswordField()->Password(u"demo123");
    window->LoginButton()->RaiseClick();
    if (!plat::test::PumpUntil([&] { return window->m_convsLoaded; }, std::chrono::seconds(10))) return nullptr;
    // The prefetch ends at its first pass offline.
    window->m_online = false;
    window->m_socketClient.Stop();
    plat::test::PumpUiFor(std::chrono::milliseconds(300));
    // Back online only after the pump above, which gives the prefetch time to meet the offline
    // flag; restoring it at once could let the prefetch run on into the measurements.
    window->m_online = true;
    window->UpdateNow();
    return window;
}

bool OpenChatAndWait(MainWindow& window, int index)
{
    if (index < 0 || index >= static_cast<int>(window.m_convs.size())) return false;
    window.OpenConversation(index);
    return plat::test::PumpUntil([&] { return window.m_convs[index].historyLoaded; }, std::chrono::seconds(10));
}

void WaitForImages(std::chrono::seconds limit)
{
    // All three counts must be zero at the same moment, as a picture may be queued, being fetched
    // or being decoded. The result is dropped, so a timeout looks the same to the caller.
    plat::test::PumpUntil(
        [] {
            return plat::ImageLoader::Shared().InFlight() == 0 && plat::ImageLoader::Shared().Waiting() == 0 &&
                   plat::ui::BitmapImage::PendingDecodes() == 0;
        },
        limit);
}

std::shared_ptr<MainWindow> MakeOneChatBenchWindow(const std::string& suite, int messages)
{
    auto window = MakeBenchWindow(suite, true);
    winrt::VeltraIM::implementation::ConvItem conv;
    conv.title = u"基准";
    conv.targetId = 0;  // no service
    for (int i = 0; i < messages; ++i) {
        winrt::VeltraIM::implementation::UiMsg m;
        m.text = u"第 " + plat::Utf8ToUtf16(std::to_string(i)) + u" 条：明天上午十点开会，记得带上周报";
        // Indexes 0, 3, 6 and so on are own messages: 4 out of 10.
        m.mine = i % 3 == 0;
        m.meta = u"12:00";
        conv.messages.push_back(m);
    }
    window->m_convs = {conv};
    window->RenderConvList();
    window->OpenConversation(0);
    window->UpdateNow();
    return window;
}

namespace {
double StatusMegabytes(const char* key)
{
    std::ifstream status("/proc/self/status");
    // The key must start the line and includes its colon; stod skips the padding and stops at the
    // unit. A line with 204800 kB gives 200. With no matching line, or no readable file, the
    // result is 0.
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key, 0) == 0) return std::stod(line.substr(std::strlen(key))) / 1024.0;
    return 0;
}
}  // namespace

double ResidentMegabytes()
{
    return StatusMegabytes("VmRSS:");
}

double PeakResidentMegabytes(bool reset)
{
    // Writing 5 makes Linux lower the recorded peak to the current resident size. The temporary
    // stream closes at the end of this statement, so the write is flushed before the peak is read,
    // and a resetting call returns the new starting point.
    if (reset) std::ofstream("/proc/self/clear_refs") << "5";
    return StatusMegabytes("VmHWM:");
}

double PumpMeasuringStalls(MainWindow& window, const std::function<bool()>& done, std::chrono::seconds limit)
{
    using Clock = std::chrono::steady_clock;
    // The timer callback captures nothing and reaches these as statics. Each call sets them anew,
    // so two measurements must not overlap.
    static double worst;
    static Clock::time_point last;
    worst = 0;
    last = Clock::now();
    plat::DispatcherTimer probe{nullptr};
    window.StartTimer(probe, std::chrono::milliseconds(5), [](MainWindow&) {
        const auto now = Clock::now();
        // Only the time beyond the 5 ms interval counts: ticks 25 ms apart record a stall of 20.
        // Starting from 0, an early tick cannot make the result negative.
        worst = std::max(worst, std::chrono::duration<double, std::milli>(now - last).count() - 5);
        last = now;
    });
    plat::test::PumpUntil(done, limit);
    probe.Stop();
    // The work that made `done` true may have held the thread since the last
    // tick, with no tick after it to be late.
    worst = std::max(worst, std::chrono::duration<double, std::milli>(Clock::now() - last).count() - 5);
    return worst;
}

}  // namespace veltra::test
