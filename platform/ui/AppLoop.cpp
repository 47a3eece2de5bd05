#include <QDBusConnection>
#include <QGuiApplication>

#include <thread>

#include "platform/async/DispatcherQueue.h"
#include "platform/ui/Application.h"
#include "platform/ui/detail/FontFiles.h"

namespace plat::ui {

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
        new QGuiApplication(argc, argv);  // lives for the process
    }
    // The event loop's first turn opens the session bus for the window
    // system's accessibility bridge and waits for it (without a bus address
    // the bus library even forks to look for a bus). Opened now on a worker,
    // the connection is made while the window is built; the process never
    // ends under the worker.
    struct BusOpener {
        std::thread worker{[] { (void)QDBusConnection::sessionBus(); }};
        ~BusOpener() { worker.join(); }
    };
    static BusOpener busOpener;
    // The GUI thread's queue exists before the first window is built.
    (void)DispatcherQueue::GetForCurrentThread();
    if (init) init();
    Current().OnLaunched();
    return QGuiApplication::exec();
}

void Application::Exit()
{
    QGuiApplication::quit();
}

}  // namespace plat::ui
