#pragma once
// The application object: loads the application resources (App.xaml),
// installs the unhandled-exception handler and the loader of http(s) pictures,
// and on launch creates, keeps and activates the one MainWindow.
#include <memory>

#include "platform/ui/Application.h"

namespace winrt::VeltraIM::implementation {

class MainWindow;

class App : public plat::ui::Application {
public:
    // Makes the application object and its resources (the markup needs the
    // object to be owned before it can load into it).
    static std::shared_ptr<App> Create();
    App();

    void InitializeComponent();
    void OnLaunched() override;
    std::shared_ptr<MainWindow> Window() const { return m_window; }

private:
    std::shared_ptr<MainWindow> m_window;
    bool m_componentLoaded = false;
};

}  // namespace winrt::VeltraIM::implementation
