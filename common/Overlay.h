#pragma once
// The modal layer of the window: the full-window Grid `OverlayHost` shows one
// card at a time above every page; showing a card replaces the last one and a
// tap on the backdrop around the card closes it. The window's methods of the
// same names call these with its OverlayHost. UI thread only.
#include <functional>
#include <memory>

#include "platform/ui/Controls.h"
#include "platform/ui/RoutedEvents.h"

namespace plat::ui {
class Grid;
class UIElement;
}  // namespace plat::ui

namespace veltra {

// A parameterless action that may be empty; handlers keep a copy and run it only when set.
using OptionalAction = std::function<void()>;

// The content becomes the layer's only child and the layer shows.
void ShowOverlay(plat::ui::Grid& host, std::shared_ptr<plat::ui::UIElement> content);
// The layer hides and releases its card; harmless when nothing is shown.
void HideOverlay(plat::ui::Grid& host);
// The backdrop rule: a tap whose original source is the layer itself closes it;
// a tap on the card or anything inside it does not.
void OnOverlayTapped(plat::ui::Grid& host, const plat::ui::TappedRoutedEventArgs& args);

// Escape pressed while the focus is inside the card closes the layer, as its
// close button does; other keys pass on.
void CloseOnEscape(plat::ui::UIElement& card, const std::shared_ptr<plat::ui::Grid>& host);

// The keyboard focus into a card just shown, as a dialog takes it when it
// opens (so that Escape and typing reach it at once): its first text box,
// else its first control that takes the focus. False when none does.
bool FocusCard(plat::ui::UIElement& card);

// The close action of every close or cancel button of a card. Holds the layer
// weakly: the card it closes lives inside the layer.
plat::ui::RoutedEventHandler MakeCloseAction(const std::shared_ptr<plat::ui::Grid>& host);
// Runs its own copy of action when that copy is set; nothing otherwise.
plat::ui::RoutedEventHandler MakeRunIfSetAction(OptionalAction action);

}  // namespace veltra
