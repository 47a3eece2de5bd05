/*
 * Puts one card at a time into a host Grid and takes it out again on a backdrop tap, on Escape or
 * from a button's handler. These ways of closing all end in HideOverlay, which empties the host.
 * The handlers made here reach the host through a weak pointer and do nothing to it once it is
 * gone.
 */
#include "common/Overlay.h"

#include "platform/ui/Grid.h"
#include "platform/ui/TextInputs.h"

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
        // Clearing the layer may release the card and this handler with it, so nothing captured is
        // used after this call.
        if (auto layer = weak.lock()) HideOverlay(*layer);
        args.Handled(true);
    });
}

namespace {

// Depth first, in tree order: the first element that matches and takes the focus.
bool FocusFirst(UIElement& e, bool textOnly)
{
    // With textOnly set, an element that is no TextBox is passed over without being asked to take
    // the focus, but its children are still searched.
    if ((!textOnly || dynamic_cast<TextBox*>(&e)) && e.Focus(FocusState::Programmatic)) return true;
    for (std::size_t i = 0, n = e.VisualChildCount(); i < n; ++i)
        if (UIElement* child = e.VisualChild(i); child && FocusFirst(*child, textOnly)) return true;
    return false;
}

}  // namespace

bool FocusCard(UIElement& card)
{
    // Two passes, so a close button that comes before a text box in the tree does not win the
    // focus.
    return FocusFirst(card, true) || FocusFirst(card, false);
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
