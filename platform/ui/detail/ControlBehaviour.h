#pragma once
// Private to platform/ui: what the controls do with input between their own
// handlers and their ancestors' (a button's click, a toggle, a list's item
// click, a scroll viewer's wheel and scroll bar, a text box's mouse selection),
// and the window-level keys (Tab, Escape and Enter in dialogs).
#include "platform/ui/detail/WindowImpl.h"

namespace plat::ui {
class ScrollViewer;
}

namespace plat::ui::behaviour {

void PointerPressed(WindowImpl& w, UIElement& e, const PointerRoutedEventArgs& args, MouseButton button,
                    bool doubleClick);
void PointerMoved(WindowImpl& w, UIElement& e, const PointerRoutedEventArgs& args);
void PointerReleased(WindowImpl& w, UIElement& e, const PointerRoutedEventArgs& args, UIElement* hit,
                     MouseButton button);
void EndDrags(WindowImpl& w);
void Tapped(WindowImpl& w, UIElement& e, const GestureRoutedEventArgs& args, UIElement* source);
void DoubleTapped(WindowImpl& w, UIElement& e, const GestureRoutedEventArgs& args);
void Wheel(WindowImpl& w, UIElement& e, const PointerRoutedEventArgs& args, int delta, bool horizontal);
void KeyDown(WindowImpl& w, UIElement& e, const KeyRoutedEventArgs& args);
void UnhandledKey(WindowImpl& w, const KeyRoutedEventArgs& args);
void OpenContextFlyout(WindowImpl& w, UIElement* source, Point windowPoint);
bool CloseTopFlyout(WindowImpl& w);
void HoverToolTip(WindowImpl& w, UIElement* hit);
void CloseToolTip(WindowImpl& w);

// Scrolls a viewer by a wheel delta (120 a notch); returns whether it moved.
bool ScrollBy(ScrollViewer& sv, int delta, bool horizontal);

}  // namespace plat::ui::behaviour
