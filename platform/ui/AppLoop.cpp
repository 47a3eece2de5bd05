#include <QDBusConnection>
#include <QGuiApplication>

#include <cstdlib>
#include <future>
#include <string>
#include <string_view>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/async/DispatcherQueue.h"
#include "platform/async/ProgramEnd.h"
#include "platform/ui/Application.h"
#include "platform/ui/BitmapImage.h"
#include "platform/ui/detail/AppEnd.h"
#include "platform/ui/detail/FontFiles.h"
#include "platform/ui/detail/WindowImpl.h"

namespace plat::ui {

namespace {

bool IsExecutable(const std::string& path)
{
    return ::access(path.c_str(), X_OK) == 0;
}

// Whether the bus library, asked for the session bus, could only fork its
// launcher helper and fail: no bus address, no per-user bus socket, and no
// helper where the library looks for one (its own folder, then PATH).
bool SessionBusCannotBeFound()
{
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS")) return false;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        struct stat st {};
        if (::stat((std::string(runtime) + "/bus").c_str(), &st) == 0) return false;
    }
    if (IsExecutable("/usr/bin/dbus-launch")) return false;
    const char* path = std::getenv("PATH");
    std::string_view dirs = path ? path : "";
    while (!dirs.empty()) {
        const std::size_t end = dirs.find(':');
        const std::string_view dir = dirs.substr(0, end);
        if (IsExecutable((dir.empty() ? std::string(".") : std::string(dir)) + "/dbus-launch")) return false;
        dirs = end == std::string_view::npos ? std::string_view() : dirs.substr(end + 1);
    }
    return true;
}

}  // namespace

void detail::EndWithProgram()
{
    // First of all: the windows and what makes work for the threads. The
    // application object holds the main window; a window anyone else still
    // holds loses its native side now, and its element tree later ends
    // without reaching the windowing library.
    AtProgramEnd(EndPhase::Work, [] {
        Application::SetCurrent(nullptr);
        EndLiveWindows();
        BitmapImage::EndDecodes();
    });
    // Last of all, once the program's threads have stopped: the application
    // object, with the windowing library's state, ends before main returns,
    // not among the exit handlers that tear down what it uses.
    AtProgramEnd(EndPhase::Libraries, [] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete QCoreApplication::instance();
    });
}

void Application::SettleEnvironment()
{
    // The fork copies the whole process, and every page it writes afterwards
    // faults once, the UI thread's included: milliseconds of a start, for an
    // answer known beforehand. Programs started from here inherit the address
    // and would fail the same way to find a bus.
    if (SessionBusCannotBeFound()) ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
}

int Application::Start(std::function<void()> init)
{
    // Fontconfig's files are read while the application object and the window are made.
    detail::BeginPreferPlainFontFiles();
    // A real run takes the desktop's platform (xcb, wayland), unlike the
    // offscreen default of tests and tools.
    if (!QGuiApplication::instance()) {
        static int argc = 1;
        static char name[] = "veltra";
        static char* argv[] = {name, nullptr};
        new QGuiApplication(argc, argv);  // deleted as the program ends
        detail::EndWithProgram();
    }
    // The event loop's first turn opens the session bus for the window
    // system's accessibility bridge and waits for it (without a bus address
    // the bus library even forks to look for a bus). Opened now on a worker,
    // the connection is made while the window is built; a loop ended at once
    // finds it still opening, so it is waited for before the application ends.
    AtProgramEnd("the session bus opener",
                 std::async(std::launch::async, [] { (void)QDBusConnection::sessionBus(); }).share());
    // The GUI thread's queue exists before the first window is built.
    (void)DispatcherQueue::GetForCurrentThread();
    if (init) init();
    Current().OnLaunched();
    const int code = QGuiApplication::exec();
    EndProgram(code);
    return code;
}

void Application::Exit()
{
    QGuiApplication::quit();
}

}  // namespace plat::ui
