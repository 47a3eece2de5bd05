#pragma once
// Test automation of a live window: find elements, then click, type, press
// keys, scroll and hover through the same event path a real mouse and keyboard
// take (events are delivered to the window as the desktop would deliver them),
// advance the frame clock, and take screenshots.
//
//   Window window;
//   window.Content(root);
//   auto send = automation::FindByName(window, u"SendButton");
//   automation::Click(window, *send);
//   automation::TypeText(window, u"你好😀");
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/RoutedEvents.h"
#include "platform/ui/Window.h"

namespace plat::ui::automation {

// The window's whole tree, popups and dialogs included.
UIElement& Root(Window& window);

std::shared_ptr<UIElement> FindByName(Window& window, std::u16string_view name);
// A TextBlock showing exactly this text, or a content control whose content is it.
std::shared_ptr<UIElement> FindByText(Window& window, std::u16string_view text);
// Every element of the tree of type T, in tree order.
std::vector<std::shared_ptr<UIElement>> FindAllIf(Window& window, const std::function<bool(UIElement&)>& match);
template <class T>
std::vector<std::shared_ptr<T>> FindAll(Window& window)
{
    std::vector<std::shared_ptr<T>> out;
    for (auto& e : FindAllIf(window, [](UIElement& x) { return dynamic_cast<T*>(&x) != nullptr; }))
        out.push_back(std::static_pointer_cast<T>(e));
    return out;
}

// The centre of an element in window coordinates (after bringing layout up to date).
Point CenterOf(Window& window, const UIElement& element);

void MoveTo(Window& window, Point p, VirtualKeyModifiers mods = VirtualKeyModifiers::None);
void Press(Window& window, Point p, bool right = false, VirtualKeyModifiers mods = VirtualKeyModifiers::None);
void Release(Window& window, Point p, bool right = false, VirtualKeyModifiers mods = VirtualKeyModifiers::None);
void Click(Window& window, Point p, VirtualKeyModifiers mods = VirtualKeyModifiers::None);
void Click(Window& window, const UIElement& element, VirtualKeyModifiers mods = VirtualKeyModifiers::None);
void DoubleClick(Window& window, const UIElement& element);
void RightClick(Window& window, const UIElement& element);
void RightClick(Window& window, Point p);
void Hover(Window& window, const UIElement& element);
// Presses the mouse at from, moves to to in a few steps, releases there.
void Drag(Window& window, Point from, Point to);
// One wheel event over the element: notches of 120, positive scrolls up.
void Scroll(Window& window, const UIElement& element, int delta);

// Each character as a key press with that text ('\n' as Enter, '\t' as Tab).
void TypeText(Window& window, std::u16string_view text);
void PressKey(Window& window, VirtualKey key, VirtualKeyModifiers mods = VirtualKeyModifiers::None);
// The input method: a composition in progress, then the committed text.
void Compose(Window& window, std::u16string_view preedit);
void Commit(Window& window, std::u16string_view text);
// Puts text on the clipboard (what the desktop's copy would do).
void SetClipboardText(std::u16string_view text);
std::u16string ClipboardText();

// Moves the frame clock (and virtual time, when installed) forward, then lays
// out and paints the windows.
void AdvanceTime(Window& window, std::chrono::milliseconds by);
bool Screenshot(Window& window, const std::string& path);
// What the desktop shows of the window now (read back from the screen, so it
// proves what was really painted), as a PNG.
bool CaptureShown(Window& window, const std::string& path);

}  // namespace plat::ui::automation
