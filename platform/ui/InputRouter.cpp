// Input routing: what a press, a move, a release, a wheel notch or a key does
// in the tree. Pointer events go to the element under the pointer (or the one
// that captured it) and bubble to the root, stopping once handled; controls
// act between their own handlers and their ancestors' (a button takes its
// press, release and tap, so that a card around it does not see them).
// Keys tunnel as PreviewKeyDown from the root to the focused element, then the
// focused control acts on them, then KeyDown bubbles back up.
#include <QCursor>
#include <QGuiApplication>
#include <algorithm>
#include <cmath>

#include "platform/core/Clock.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/Flyouts.h"
#include "platform/ui/Panel.h"
#include "platform/ui/ScrollViewer.h"
#include "platform/ui/TextBlock.h"
#include "platform/ui/detail/Adorners.h"
#include "platform/ui/detail/ControlBehaviour.h"
#include "platform/ui/detail/TextEditor.h"
#include "platform/ui/detail/TextSelection.h"
#include "platform/ui/detail/WindowImpl.h"

namespace plat::ui {

namespace {
VirtualKeyModifiers g_modifiers = VirtualKeyModifiers::None;

constexpr std::int64_t kDoubleTapNs = kDoubleTapMs * 1'000'000;
constexpr double kTapSlop = 10;  // a press that moved further is a drag, not a tap

double Distance(Point a, Point b)
{
    return std::hypot(a.X - b.X, a.Y - b.Y);
}

// The element's affine map from window to local coordinates.
Point ToLocal(const UIElement& e, Point p)
{
    const Point o = e.TransformToAncestor({0, 0});
    const Point x = e.TransformToAncestor({1, 0});
    const Point y = e.TransformToAncestor({0, 1});
    const double a = x.X - o.X, b = x.Y - o.Y, c = y.X - o.X, d = y.Y - o.Y;
    const double det = a * d - b * c;
    if (std::abs(det) < 1e-12) return {};
    const double px = p.X - o.X, py = p.Y - o.Y;
    return {(d * px - c * py) / det, (-b * px + a * py) / det};
}

std::vector<std::shared_ptr<UIElement>> PathToRoot(UIElement* from)
{
    std::vector<std::shared_ptr<UIElement>> path;
    for (UIElement* e = from; e; e = e->Parent()) path.push_back(e->SharedFromThis());
    return path;
}

bool IsWithin(const UIElement* e, const UIElement* ancestor)
{
    for (; e; e = e->Parent())
        if (e == ancestor) return true;
    return false;
}

// Bubbles with the controls' own handling after each element's handlers.
template <class Args, class Behaviour>
void Route(UIElement* from, RoutedEvent<Args> ElementInput::*ev, const Args& args, Behaviour&& behaviour)
{
    if (!from) return;
    const auto path = PathToRoot(from);
    const_cast<Args&>(args).SetOriginalSource(path.front());
    for (const auto& e : path) {
        if (auto* in = e->InputIfAny()) (in->*ev).Raise(e, args);
        if (args.Handled()) return;
        behaviour(*e);
        if (args.Handled()) return;
    }
}

// Input is confined to the dialog while one is open.
UIElement* Filter(WindowImpl& w, UIElement* hit)
{
    UIElement* modal = ModalRoot(w);
    if (modal != w.root.get() && !IsWithin(hit, modal) && !PopupHolding(w, hit)) return nullptr;
    return hit;
}

CoreCursorType CursorFor(UIElement* hit)
{
    for (UIElement* e = hit; e; e = e->Parent()) {
        if (edit::AsTextInput(e)) return CoreCursorType::IBeam;
        if (auto* t = dynamic_cast<TextBlock*>(e); t && t->IsTextSelectionEnabled()) return CoreCursorType::IBeam;
        if (dynamic_cast<HyperlinkButton*>(e)) return CoreCursorType::Hand;
        if (dynamic_cast<ButtonBase*>(e)) return CoreCursorType::Arrow;
    }
    return CoreCursorType::Arrow;
}

void SetCursor(WindowImpl& w, CoreCursorType c)
{
    if (c == w.cursor) return;
    w.cursor = c;
    if (!w.qwindow) return;
    w.qwindow->setCursor(QCursor(c == CoreCursorType::IBeam  ? Qt::IBeamCursor
                                 : c == CoreCursorType::Hand ? Qt::PointingHandCursor
                                                             : Qt::ArrowCursor));
}

// Raises PointerEntered and PointerExited on the elements the pointer came into or left.
void UpdateHover(WindowImpl& w, UIElement* hit, VirtualKeyModifiers mods)
{
    std::vector<std::shared_ptr<UIElement>> now = hit ? PathToRoot(hit) : std::vector<std::shared_ptr<UIElement>>{};
    std::vector<std::shared_ptr<UIElement>> before;
    for (auto& weak : w.hoverChain)
        if (auto e = weak.lock()) before.push_back(e);
    if (!before.empty() && !now.empty() && before.front() == now.front()) return;
    const UIElement* oldTarget = before.empty() ? nullptr : InteractiveAncestor(before.front().get());
    auto contains = [](const auto& list, const std::shared_ptr<UIElement>& e) {
        return std::find(list.begin(), list.end(), e) != list.end();
    };
    const PointerPoint point{w.lastPoint, {w.leftDown, w.rightDown}};
    for (auto& e : before)
        if (!contains(now, e))
            if (auto* in = e->InputIfAny()) {
                PointerRoutedEventArgs args(point, mods);
                args.SetOriginalSource(e);
                in->PointerExited.Raise(e, args);
            }
    for (auto it = now.rbegin(); it != now.rend(); ++it)
        if (!contains(before, *it))
            if (auto* in = (*it)->InputIfAny()) {
                PointerRoutedEventArgs args(point, mods);
                args.SetOriginalSource(*it);
                in->PointerEntered.Raise(*it, args);
            }
    w.hoverChain.assign(now.begin(), now.end());
    if (oldTarget != (hit ? InteractiveAncestor(hit) : nullptr)) w.adorners->InvalidateVisual();
}

// The focus goes to the first focusable element at or above the press.
void FocusOnPress(WindowImpl& w, UIElement* hit)
{
    for (UIElement* e = hit; e; e = e->Parent())
        if (focus::IsFocusable(*e)) {
            focus::SetFocus(w, e, FocusState::Pointer);
            return;
        }
}

// The element holding the pointer while it is still in this window. One that
// left the tree has lost the capture: kept, it would take every later press
// and release where nobody can see them.
std::shared_ptr<UIElement> LiveCapture(WindowImpl& w)
{
    auto captured = w.captured.lock();
    if (!captured || WindowOf(*captured) == &w) return captured;
    captured->ReleasePointerCapture({});
    return nullptr;
}

}  // namespace

// ---------------------------------------------------------------- keyboard state

CoreVirtualKeyStates InputKeyboardSource::GetKeyStateForCurrentThread(VirtualKey key)
{
    VirtualKeyModifiers m = VirtualKeyModifiers::None;
    if (key == VirtualKey::Shift) m = VirtualKeyModifiers::Shift;
    if (key == VirtualKey::Control) m = VirtualKeyModifiers::Control;
    if (key == VirtualKey::Menu) m = VirtualKeyModifiers::Menu;
    return m != VirtualKeyModifiers::None && Has(g_modifiers, m) ? CoreVirtualKeyStates::Down
                                                                 : CoreVirtualKeyStates::None;
}
void InputKeyboardSource::SetModifiers(VirtualKeyModifiers m)
{
    g_modifiers = m;
}
VirtualKeyModifiers InputKeyboardSource::Modifiers()
{
    return g_modifiers;
}

// ---------------------------------------------------------------- argument positions

PointerPoint PointerRoutedEventArgs::GetCurrentPoint(const UIElement* relativeTo) const
{
    PointerPoint p = m_point;
    if (relativeTo) p.Position = ToLocal(*relativeTo, m_point.Position);
    return p;
}

Point GestureRoutedEventArgs::GetPosition(const UIElement* relativeTo) const
{
    return relativeTo ? ToLocal(*relativeTo, m_point) : m_point;
}

// ---------------------------------------------------------------- capture

bool UIElement::CapturePointer(const ui::Pointer&)
{
    WindowImpl* w = WindowOf(*this);
    if (!w || !(w->leftDown || w->rightDown)) return false;
    w->captured = SharedFromThis();
    return true;
}

void UIElement::ReleasePointerCapture(const ui::Pointer&)
{
    // Found by what it holds, not by the tree: an element taken out of the
    // tree (a button whose click rebuilt its card) still lets go.
    const auto& windows = LiveWindows();
    const auto it = std::find_if(windows.begin(), windows.end(),
                                 [this](WindowImpl* w) { return w->captured.lock().get() == this; });
    if (it == windows.end()) return;
    WindowImpl* w = *it;
    w->captured.reset();
    if (auto* in = InputIfAny()) {
        PointerRoutedEventArgs args({w->lastPoint, {}}, g_modifiers);
        args.SetOriginalSource(SharedFromThis());
        in->PointerCaptureLost.Raise(SharedFromThis(), args);
    }
}

void UIElement::ReleasePointerCaptures()
{
    ReleasePointerCapture({});
}

namespace router {

template <class Args>
void Bubble(UIElement* from, RoutedEvent<Args> ElementInput::*ev, const Args& args)
{
    Route(from, ev, args, [](UIElement&) {});
}
template void Bubble(UIElement*, RoutedEvent<RoutedInputEventArgs> ElementInput::*, const RoutedInputEventArgs&);

void PointerMove(WindowImpl& w, Point p, VirtualKeyModifiers mods)
{
    InputKeyboardSource::SetModifiers(mods);
    w.lastPoint = p;
    UIElement* hit = Filter(w, w.HitTest(p));
    UpdateHover(w, hit, mods);
    SetCursor(w, CursorFor(hit));
    behaviour::HoverToolTip(w, hit);

    auto captured = LiveCapture(w);
    UIElement* target = captured ? captured.get() : hit;
    PointerRoutedEventArgs args({p, {w.leftDown, w.rightDown}}, mods);
    Route(target, &ElementInput::PointerMoved, args, [&](UIElement& e) { behaviour::PointerMoved(w, e, args); });
}

void PointerDown(WindowImpl& w, Point p, MouseButton button, VirtualKeyModifiers mods)
{
    InputKeyboardSource::SetModifiers(mods);
    w.lastPoint = p;
    UIElement* raw = w.HitTest(p);
    behaviour::CloseToolTip(w);
    // A press outside the open flyouts closes them and goes no further.
    if (!w.popups.empty() && !PopupHolding(w, raw) && ModalRoot(w) == w.root.get()) {
        bool closedAny = false;
        for (const auto& pop : w.popups) closedAny |= pop.lightDismiss;
        if (closedAny) {
            CloseLightDismissPopups(w);
            w.swallowRelease = true;
            return;
        }
    }
    UIElement* hit = Filter(w, raw);
    w.swallowRelease = false;
    // A press anywhere but on the selected text ends that selection.
    if (auto selected = w.selectedBlock.lock(); selected && selected.get() != hit) textsel::Clear(w);
    w.pressedOn = hit ? hit->SharedFromThis() : nullptr;
    w.pressedButton = button;
    w.pressPoint = p;
    (button == MouseButton::Right ? w.rightDown : w.leftDown) = true;
    if (button == MouseButton::Left) FocusOnPress(w, hit);

    auto captured = LiveCapture(w);
    UIElement* target = captured ? captured.get() : hit;
    PointerRoutedEventArgs args(
        {p, {button == MouseButton::Left || w.leftDown, button == MouseButton::Right || w.rightDown}}, mods);
    const bool doubleClick = hit && w.lastTapOn.lock().get() == hit && SteadyNowNs() - w.lastTapNs < kDoubleTapNs;
    Route(target, &ElementInput::PointerPressed, args,
          [&](UIElement& e) { behaviour::PointerPressed(w, e, args, button, doubleClick); });
    w.adorners->InvalidateVisual();
}

void PointerUp(WindowImpl& w, Point p, MouseButton button, VirtualKeyModifiers mods)
{
    InputKeyboardSource::SetModifiers(mods);
    w.lastPoint = p;
    (button == MouseButton::Right ? w.rightDown : w.leftDown) = false;
    if (w.swallowRelease) {
        w.swallowRelease = false;
        return;
    }
    UIElement* hit = Filter(w, w.HitTest(p));
    auto captured = LiveCapture(w);
    UIElement* target = captured ? captured.get() : hit;
    PointerRoutedEventArgs args({p, {w.leftDown, w.rightDown}}, mods);
    Route(target, &ElementInput::PointerReleased, args,
          [&](UIElement& e) { behaviour::PointerReleased(w, e, args, hit, button); });
    behaviour::EndDrags(w);
    if (captured && !w.leftDown && !w.rightDown) captured->ReleasePointerCapture({});

    // Gestures: a press and release on the same element without a drag between.
    auto pressed = w.pressedOn.lock();
    w.pressedOn.reset();
    w.adorners->InvalidateVisual();
    if (!pressed || button != w.pressedButton || Distance(p, w.pressPoint) > kTapSlop || !hit ||
        (!IsWithin(hit, pressed.get()) && !IsWithin(pressed.get(), hit)))
        return;
    GestureRoutedEventArgs gesture(p);
    if (button == MouseButton::Right) {
        Route(pressed.get(), &ElementInput::RightTapped, gesture, [](UIElement&) {});
        if (!gesture.Handled()) behaviour::OpenContextFlyout(w, pressed.get(), p);
        return;
    }
    if (button != MouseButton::Left) return;
    const std::int64_t now = SteadyNowNs();
    if (w.lastTapOn.lock() == pressed && now - w.lastTapNs < kDoubleTapNs && Distance(p, w.lastTapPoint) <= kTapSlop) {
        w.lastTapOn.reset();
        Route(pressed.get(), &ElementInput::DoubleTapped, gesture,
              [&](UIElement& e) { behaviour::DoubleTapped(w, e, gesture); });
        return;
    }
    w.lastTapOn = pressed;
    w.lastTapNs = now;
    w.lastTapPoint = p;
    Route(pressed.get(), &ElementInput::Tapped, gesture,
          [&](UIElement& e) { behaviour::Tapped(w, e, gesture, pressed.get()); });
}

void PointerLeave(WindowImpl& w)
{
    UpdateHover(w, nullptr, g_modifiers);
    behaviour::HoverToolTip(w, nullptr);
}

void Wheel(WindowImpl& w, Point p, int delta, bool horizontal, VirtualKeyModifiers mods)
{
    InputKeyboardSource::SetModifiers(mods);
    behaviour::CloseToolTip(w);
    UIElement* hit = Filter(w, w.HitTest(p));
    PointerPointProperties props;
    props.MouseWheelDelta = delta;
    props.IsHorizontalMouseWheel = horizontal;
    PointerRoutedEventArgs args({p, props}, mods);
    Route(hit, &ElementInput::PointerWheelChanged, args,
          [&](UIElement& e) { behaviour::Wheel(w, e, args, delta, horizontal); });
}

bool KeyDown(WindowImpl& w, VirtualKey key, VirtualKeyModifiers mods, const std::u16string& text, bool repeat)
{
    InputKeyboardSource::SetModifiers(mods);
    behaviour::CloseToolTip(w);
    // Escape closes the topmost flyout before anything else sees it.
    if (key == VirtualKey::Escape && behaviour::CloseTopFlyout(w)) return true;

    auto focused = w.focused.lock();
    UIElement* start = focused ? focused.get() : ModalRoot(w);
    if (start == w.root.get() && w.content) start = w.content.get();
    // Keys pressed while the focused box composes belong to the input method:
    // handlers see them as ProcessKey, never as the key itself.
    if (auto* box = edit::AsTextInput(start); box && !edit::EditorFor(*box).preedit.empty())
        key = VirtualKey::ProcessKey;
    KeyRoutedEventArgs args(key, mods, repeat);
    // Tunnel: PreviewKeyDown from the root down to the focused element.
    auto path = PathToRoot(start);
    args.SetOriginalSource(path.front());
    for (auto it = path.rbegin(); it != path.rend() && !args.Handled(); ++it)
        if (auto* in = (*it)->InputIfAny()) in->PreviewKeyDown.Raise(*it, args);
    // Then the focused control itself, then KeyDown bubbling up.
    if (!args.Handled())
        Route(start, &ElementInput::KeyDown, args, [&](UIElement& e) { behaviour::KeyDown(w, e, args); });
    if (!args.Handled()) behaviour::UnhandledKey(w, args);

    // The key's text goes into a focused text box unless a handler took the key.
    const bool printable = !text.empty() && text[0] >= 0x20 && text[0] != 0x7f &&
                           !Has(mods, VirtualKeyModifiers::Control) && !Has(mods, VirtualKeyModifiers::Menu);
    if (!args.Handled() && printable && focused) {
        CharacterReceivedRoutedEventArgs chars(text[0]);
        Route(focused.get(), &ElementInput::CharacterReceived, chars, [](UIElement&) {});
        if (!chars.Handled())
            if (auto* box = edit::AsTextInput(focused.get())) {
                edit::InsertText(*box, text);
                return true;
            }
    }
    return args.Handled();
}

void KeyUp(WindowImpl& w, VirtualKey key, VirtualKeyModifiers mods)
{
    InputKeyboardSource::SetModifiers(mods);
    auto focused = w.focused.lock();
    KeyRoutedEventArgs args(key, mods);
    Route(focused ? focused.get() : w.content.get(), &ElementInput::KeyUp, args, [](UIElement&) {});
}

void InputMethod(WindowImpl& w, const std::u16string& commit, const std::u16string& preedit, int preeditCursor)
{
    auto focused = w.focused.lock();
    auto* box = focused ? edit::AsTextInput(focused.get()) : nullptr;
    if (!box) return;
    if (!edit::EditorFor(*box).preedit.empty() || !preedit.empty()) edit::SetPreedit(*box, {}, 0);
    if (!commit.empty()) edit::InsertText(*box, commit);
    if (!preedit.empty()) edit::SetPreedit(*box, preedit, preeditCursor);
    w.adorners->InvalidateVisual();
}

void CancelPointer(WindowImpl& w)
{
    w.hoverChain.clear();
    w.captured.reset();
    w.pressedOn.reset();
    w.lastTapOn.reset();
    w.tipTarget.reset();
}

}  // namespace router
}  // namespace plat::ui
