#include "common/Overlay.h"

#include "platform/ui/Grid.h"

namespace veltra {

using namespace plat::ui;

void ShowOverlay(Grid& host, std::shared_ptr<UIElement> content)
{
    host.Children().Clear();
    host.Children().Append(std::move(content));
    host.Visibility(Visibility::Visible);
}

void HideOverlay(Grid& host)
{
    host.Visibility(Visibility::Collapsed);
    host.Children().Clear();
}

void OnOverlayTapped(Grid& host, const TappedRoutedEventArgs& args)
{
    if (args.OriginalSource().get() == static_cast<DependencyObject*>(&host)) HideOverlay(host);
}

void CloseOnEscape(UIElement& card, const std::shared_ptr<Grid>& host)
{
    std::weak_ptr<Grid> weak = host;
    card.KeyDown([weak](const std::shared_ptr<DependencyObject>&, const KeyRoutedEventArgs& args) {
        if (args.Key() != VirtualKey::Escape) return;
        if (auto layer = weak.lock()) HideOverlay(*layer);
        args.Handled(true);
    });
}

RoutedEventHandler MakeCloseAction(const std::shared_ptr<Grid>& host)
{
    std::weak_ptr<Grid> weak = host;
    return [weak](const std::shared_ptr<DependencyObject>&, const RoutedEventArgs&) {
        if (auto layer = weak.lock()) HideOverlay(*layer);
    };
}

RoutedEventHandler MakeRunIfSetAction(OptionalAction action)
{
    return [action = std::move(action)](const std::shared_ptr<DependencyObject>&, const RoutedEventArgs&) {
        if (action) action();
    };
}

}  // namespace veltra
