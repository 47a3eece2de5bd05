#pragma once
// The application object. In this layer it only holds the application's
// resources and requested theme; the live window and event loop extend it.
#include <functional>
#include <memory>

#include "platform/ui/ResourceDictionary.h"

namespace plat::ui {

class Application : public DependencyObject {
public:
    Application();
    ~Application() override;
    std::u16string_view TypeName() const override { return u"Application"; }

    // The process's application object; created on first use when none was installed.
    static Application& Current();
    // Makes app the current application (a subclass of the client's own App).
    static void SetCurrent(std::shared_ptr<Application> app);

    ResourceDictionary& Resources() { return *m_resources; }
    void Resources(std::shared_ptr<ResourceDictionary> value);
    // Runs the UI loop (AppLoop.cpp): creates the GUI application, calls init
    // (which makes the App object), then OnLaunched; when the last window
    // closes or Exit is called, ends the program in order (ProgramEnd.h):
    // the windows and this object, the program's threads, then the GUI
    // application, all before it returns.
    static int Start(std::function<void()> init);
    // Settles the process's environment before Start: where no session bus
    // can be found, says so in DBUS_SESSION_BUS_ADDRESS ("disabled:"), so
    // that asking for the bus forks no launcher helper. Call it first thing
    // in main, before any thread starts (it changes the environment).
    static void SettleEnvironment();
    virtual void OnLaunched() {}
    void Exit();

    ElementTheme RequestedTheme() const { return m_theme; }
    void RequestedTheme(ElementTheme value) { m_theme = value == ElementTheme::Default ? ElementTheme::Light : value; }

private:
    std::shared_ptr<ResourceDictionary> m_resources;
    ElementTheme m_theme = ElementTheme::Light;
};

}  // namespace plat::ui
