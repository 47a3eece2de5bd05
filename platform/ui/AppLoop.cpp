#include <QGuiApplication>

#include "platform/async/DispatcherQueue.h"
#include "platform/ui/Application.h"
#include "platform/ui/detail/FontFiles.h"

namespace plat::ui {

int Application::Start(std::function<void()> init)
{
    // A real run takes the desktop's platform (xcb, wayland), unlike the
    // offscreen default of tests and tools.
    if (!QGuiApplication::instance()) {
        static int argc = 1;
        static char name[] = "veltra";
        static char* argv[] = {name, nullptr};
        new QGuiApplication(argc, argv);  // lives for the process
    }
    detail::PreferPlainFontFiles();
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
