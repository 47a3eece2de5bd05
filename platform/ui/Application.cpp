#include "platform/ui/Application.h"

namespace plat::ui {

namespace {
// Never destroyed: the program's end lets the application go while the
// windowing library lives, never a static destructor after it.
std::shared_ptr<Application>& CurrentSlot()
{
    static auto* app = new std::shared_ptr<Application>;
    return *app;
}
}  // namespace

Application::Application() : m_resources(make<ResourceDictionary>())
{}
Application::~Application() = default;

Application& Application::Current()
{
    auto& slot = CurrentSlot();
    if (!slot) slot = make<Application>();
    return *slot;
}

void Application::SetCurrent(std::shared_ptr<Application> app)
{
    CurrentSlot() = std::move(app);
}

void Application::Resources(std::shared_ptr<ResourceDictionary> value)
{
    m_resources = value ? std::move(value) : make<ResourceDictionary>();
}

}  // namespace plat::ui
