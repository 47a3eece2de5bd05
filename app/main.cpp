// The process entry. How the desktop platform's start steps map here:
// - the runtime library loaded before anything else: the UI platform is linked
//   into the executable and its shared libraries are resolved by the dynamic
//   loader before main runs, which refuses to start the process when one is
//   missing;
// - the XAML process-requirements check: DisplayProblem, because the windowing
//   library would end the process on its own when no display can be opened;
// - the single-threaded COM apartment: the thread that runs main becomes the
//   UI thread (Application::Start makes its dispatcher queue);
// - Application.Start with a callback that makes App: the same, and it returns
//   when the last window closes.
// Command-line arguments are not read.
#include <cstdio>
#include <exception>
#include <future>

#include "app/App.h"
#include "app/DisplayCheck.h"
#include "app/Package.h"
#include "platform/async/ProgramEnd.h"
#include "platform/core/Text.h"
#include "platform/ui/XamlReader.h"
#include "service/Api.h"

int main()
{
    using namespace winrt::VeltraIM::implementation;
    if (const std::string problem = DisplayProblem(); !problem.empty()) {
        std::fprintf(stderr, "VeltraIM: %s\n", problem.c_str());
        return 2;
    }
    // Before any thread starts: it may set a variable of the process.
    plat::ui::Application::SettleEnvironment();
    try {
        // The window's markup is parsed on a worker while the windowing
        // library connects to the display and the application resources load.
        plat::ui::XamlReader::BeginLoadFromFile(plat::Utf16ToUtf8(AppxPath(u"ms-appx:///MainWindow.xaml")));
        plat::ui::Application::Start([] {
            // The stored sign-in (auth.json, and with tokens the key that
            // unlocks them) is read on a worker while the markup loads; the
            // window asks for it once its markup is in.
            // Waited for with the program's threads, not by a static destructor.
            plat::AtProgramEnd("the sign-in worker",
                               std::async(std::launch::async, [] { (void)veltra::Api::Instance(); }).share());
            plat::ui::Application::SetCurrent(App::Create());
        });
    } catch (const std::exception& e) {
        // A failure while launching (markup, window construction) ends the start.
        std::fprintf(stderr, "VeltraIM: cannot start: %s\n", e.what());
        return 1;
    }
    return 0;
}
