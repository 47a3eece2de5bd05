#include "platform/ui/Application.h"

namespace plat::ui {

namespace {
std::shared_ptr<Application>& CurrentSlot()
{
    static std::shared_ptr<Application> app;
    return app;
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
