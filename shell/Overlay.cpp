// The window's modal layer: the shared overlay helpers over OverlayHost.
#include "common/Overlay.h"
#include "app/MainWindow.h"

namespace winrt::VeltraIM::implementation {

using namespace plat::ui;

void MainWindow::ShowOverlay(const std::shared_ptr<UIElement>& content)
{
    veltra::ShowOverlay(*OverlayHost(), content);
}

void MainWindow::HideOverlay()
{
    veltra::HideOverlay(*OverlayHost());
}

void MainWindow::OnOverlayTapped(const TappedRoutedEventArgs& args)
{
    veltra::OnOverlayTapped(*OverlayHost(), args);
}

}  // namespace winrt::VeltraIM::implementation
