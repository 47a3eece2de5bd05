#include "app/App.h"

#include <cstdio>
#include <exception>

#include "app/MainWindow.h"
#include "app/Package.h"
#include "platform/async/UnhandledException.h"
#include "platform/core/Text.h"
#include "platform/net/ImageLoader.h"
#include "platform/ui/BitmapImage.h"
#include "platform/ui/XamlReader.h"

namespace winrt::VeltraIM::implementation {

namespace {

// Exceptions nobody could catch are programming errors: say what happened,
// then let the default handling end the process (no debugger to break into).
void OnUnhandledException(std::exception_ptr error)
{
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "VeltraIM: unhandled exception: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "VeltraIM: unhandled exception\n");
    }
    std::terminate();
}

}  // namespace

App::App() = default;

std::shared_ptr<App> App::Create()
{
    auto app = std::make_shared<App>();
    app->InitializeComponent();
    plat::SetUnhandledExceptionHandler(&OnUnhandledException);
    // Pictures named by http(s) URLs (avatars above all) come through the
    // network layer. Only a registration: nothing is fetched before the first.
    plat::ui::BitmapImage::SetRemoteLoader(
        [](const std::u16string& url, plat::ui::BitmapImage::RemoteDone done) {
            plat::ImageLoader::Shared().Load(url, std::move(done));
        },
        [](const std::u16string& url) { plat::ImageLoader::Shared().Hurry(url); });
    return app;
}

void App::InitializeComponent()
{
    if (m_componentLoaded) return;
    m_componentLoaded = true;
    plat::ui::XamlReader::LoadComponentFromFile(
        plat::Utf16ToUtf8(AppxPath(u"ms-appx:///App.xaml")),
        std::static_pointer_cast<plat::ui::DependencyObject>(shared_from_this()));
}

void App::OnLaunched()
{
    auto window = MainWindow::Create();
    window->InitializeComponent();  // loaded once already; does nothing
    m_window = window;
    m_window->Activate();
}

}  // namespace winrt::VeltraIM::implementation
