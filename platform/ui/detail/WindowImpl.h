#pragma once
// Private to platform/ui: the state behind a Window — the Qt window and its
// backing store, the root of the tree (content, the adorner layer, the popup
// layer), and what input routing, focus and popups keep between events.
#include <QBackingStore>
#include <QIcon>
#include <QRegion>
#include <QWindow>
#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/Canvas.h"
#include "platform/ui/Grid.h"
#include "platform/ui/Window.h"

namespace plat::ui {

class FrameworkElement;
class ContentDialog;
class AdornerLayer;
struct WindowImpl;

// The Qt side: forwards events to the router and paints on frame callbacks.
class LiveWindow : public QWindow {
public:
    explicit LiveWindow(WindowImpl& owner);
    bool event(QEvent* e) override;

protected:
    void exposeEvent(QExposeEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    WindowImpl& m_owner;
};

// An open popup: a flyout, a menu, a combo box's list, a tooltip or a dialog.
struct OpenPopup {
    std::shared_ptr<UIElement> element;  // the popup's root in the popup layer
    std::shared_ptr<DependencyObject> owner;  // the flyout or dialog it shows
    bool lightDismiss = true;
    bool isToolTip = false;
    std::function<void()> onClosed;
};

enum class MouseButton { Left, Right, Middle };

struct WindowImpl {
    explicit WindowImpl(Window& w);
    ~WindowImpl();
    // Closes the popups, lets the tree go from the window and deletes the
    // native window and its store; the destructor does it unless done. The
    // program's end does it for every window still held by anyone, while
    // the windowing library still lives.
    void End();
    bool ended = false;

    Window& window;
    std::unique_ptr<LiveWindow> qwindow;
    std::unique_ptr<QBackingStore> store;
    // The worker bringing the store's pages in (PrepareStore); it reads the
    // pixels, so the store is neither resized, painted nor freed before it ends.
    std::future<void> storeWarming;
    std::unique_ptr<ui::AppWindow> appWindow;
    std::shared_ptr<ui::XamlRoot> xamlRoot;
    std::shared_ptr<Grid> root;
    std::shared_ptr<UIElement> content;
    std::shared_ptr<AdornerLayer> adorners;
    std::shared_ptr<Canvas> popupLayer;
    Size size{1000, 700};
    std::u16string title;
    QIcon icon;
    bool closed = false;
    std::uint64_t paintedGeneration = 0;
    // What the next frame repaints: the areas of the elements invalidated since
    // the last one, where they were painted and where they are now; or
    // everything after a resize or when that is cheaper.
    QRegion damage;
    bool fullDamage = true;
    // Elements changed or moved since the last frame: their new places are
    // added to the damage once layout has placed them.
    std::vector<std::weak_ptr<DependencyObject>> movedElements;
    static constexpr std::size_t kMovedLimit = 1024;
    Event<const std::shared_ptr<void>&, const WindowActivatedEventArgs&> activated;
    Event<const std::shared_ptr<void>&, const WindowEventArgs&> closedEvent;
    Event<const std::shared_ptr<void>&, ui::Size> sizeChanged;

    // --- pointer
    std::vector<std::weak_ptr<UIElement>> hoverChain;  // the hovered element and its ancestors
    std::weak_ptr<UIElement> captured;
    std::weak_ptr<UIElement> pressedOn;  // where the last press landed (taps need press and release there)
    MouseButton pressedButton = MouseButton::Left;
    bool leftDown = false, rightDown = false;
    Point lastPoint{};
    Point pressPoint{};
    std::weak_ptr<UIElement> lastTapOn;
    std::int64_t lastTapNs = 0;
    Point lastTapPoint{};
    bool swallowRelease = false;  // the press closed a popup: its release does nothing
    CoreCursorType cursor = CoreCursorType::Arrow;

    // --- keyboard and focus
    std::weak_ptr<UIElement> focused;
    ui::FocusState focusState = ui::FocusState::Unfocused;

    // --- popups
    std::vector<OpenPopup> popups;
    std::weak_ptr<UIElement> tipTarget;
    std::int64_t tipSinceNs = 0;
    int tipClock = 0;
    std::weak_ptr<UIElement> focusBeforeDialog;
    std::weak_ptr<UIElement> selectedBlock;  // a TextBlock whose text is selected

    // Lays the tree out at the window's size.
    void Layout();
    // Lays out and paints into the backing store when anything changed.
    void Frame();
    void PaintToStore(const QRegion& region);
    // Sizes the backing store to the window now and has its memory mapped in
    // on a worker, ahead of the first paint at that size.
    void PrepareStore();
    // Waits for PrepareStore's worker, if one is running.
    void SettleStore();
    void AddDamage(UIElement& e);
    void AddNewPlaces();
    // Replaces the moved elements by their parents, once there are too many.
    void FoldMovedIntoParents();
    void RequestFrame();
    double Scale() const;
    UIElement* HitTest(Point windowPoint);
    // The popup layer's elements first (topmost last).
    void SetContent(std::shared_ptr<UIElement> value);
    void OnActivationChanged(bool active);
};

// Ends every live window (WindowImpl::End), as the program ends.
void EndLiveWindows();

// All live windows (for the frame requester and Window::ForElement).
std::vector<WindowImpl*>& LiveWindows();
// The window whose tree holds the element, or null.
WindowImpl* WindowOf(const UIElement& element);

// Input routing (InputRouter.cpp).
namespace router {
void PointerMove(WindowImpl& w, Point p, VirtualKeyModifiers mods);
void PointerDown(WindowImpl& w, Point p, MouseButton button, VirtualKeyModifiers mods);
void PointerUp(WindowImpl& w, Point p, MouseButton button, VirtualKeyModifiers mods);
void PointerLeave(WindowImpl& w);
void Wheel(WindowImpl& w, Point p, int delta, bool horizontal, VirtualKeyModifiers mods);
// Returns whether anything handled the key.
bool KeyDown(WindowImpl& w, VirtualKey key, VirtualKeyModifiers mods, const std::u16string& text, bool repeat);
void KeyUp(WindowImpl& w, VirtualKey key, VirtualKeyModifiers mods);
// The input method: committed text and the text being composed.
void InputMethod(WindowImpl& w, const std::u16string& commit, const std::u16string& preedit, int preeditCursor);
// Called when an element leaves the tree or the pointer is captured away.
void CancelPointer(WindowImpl& w);
// Bubbles an event from the element to the root, stopping once handled.
template <class Args>
void Bubble(UIElement* from, RoutedEvent<Args> ElementInput::*ev, const Args& args);
}  // namespace router

// Focus (FocusManager.cpp).
namespace focus {
bool IsFocusable(const UIElement& e);
bool SetFocus(WindowImpl& w, UIElement* element, ui::FocusState state);
// Tab and Shift+Tab: the next focusable element in tab order, wrapping.
bool MoveFocus(WindowImpl& w, bool forward);
// Elements of the tree below root, in tab order.
std::vector<UIElement*> TabOrder(UIElement& root);
// Called once `child` was cut from `formerParent`: when the focus was inside
// the cut subtree, the window lets go of it and the element that held it gets
// LostFocus, as a move of the focus elsewhere would give it.
void LeftTree(UIElement& formerParent, UIElement& child);
}  // namespace focus

// Popups (Popup.cpp): opens element in the popup layer at a window point.
void OpenPopupAt(WindowImpl& w, OpenPopup popup, Point at, Size anchor = {});
void ClosePopup(WindowImpl& w, const DependencyObject* owner);
void CloseLightDismissPopups(WindowImpl& w);
void CloseAllPopups(WindowImpl& w);
// The topmost open popup holding the element (or null).
const OpenPopup* PopupHolding(WindowImpl& w, const UIElement* e);
// The root of interaction while a dialog is open (input outside it is blocked).
UIElement* ModalRoot(WindowImpl& w);
void UpdateToolTip(WindowImpl& w, std::int64_t nowNs);
// Presses the dialog's default button (Enter in a dialog).
void DialogPressDefault(ContentDialog& dialog);

}  // namespace plat::ui
