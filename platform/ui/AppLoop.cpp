#include <QGuiApplication>

#include "platform/async/DispatcherQueue.h"
#include "platform/ui/Application.h"
#include "platform/ui/Render.h"

namespace plat::ui {

int Application::Start(std::function<void()> init)
{
    EnsureGuiApplication();
    // The GUI thread's queue exists before the first window is built.
    (void)DispatcherQueue::GetForCurrentThread();
    if (init) init();
    Current().OnLaunched();
    return QGuiApplication::exec();
}

void Application::Exit() { QGuiApplication::quit(); }

}  // namespace plat::ui
