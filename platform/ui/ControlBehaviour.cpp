/*
 * Gives the controls their reactions to pointer, wheel, tap and key input. Each handler receives
 * one element of an event's route, finds its kind by dynamic casts and marks the event handled
 * when it has acted, so that ancestors can leave it alone. Presses, moves and releases work
 * together through the pointer capture, the window's pressedOn and leftDown, and a drag record
 * kept with each scroll viewer. Drop-downs, flyouts, tool tips and dialogs are reached through the
 * window's popup list, searched from the most recently added entry.
 */
#include "platform/ui/detail/ControlBehaviour.h"

#include <algorithm>
#include <optional>

#include "platform/core/Clock.h"
#include "platform/ui/Border.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Flyouts.h"
#include "platform/ui/FrameClock.h"
#include "platform/ui/Panel.h"
#include "platform/ui/ScrollViewer.h"
#include "platform/ui/StackPanel.h"
#include "platform/ui/TextBlock.h"
#include "platform/ui/detail/Adorners.h"
#include "platform/ui/detail/ControlLook.h"
#include "platform/ui/detail/TextEditor.h"
#include "platform/ui/detail/TextSelection.h"

namespace plat::ui::behaviour {

namespace {

constexpr double kWheelStep = 48;  // layout units per notch
constexpr double kBarGrip = 12;  // the scroll bar's grab zone at the right edge

// A scroll bar drag in progress: start is the pointer's position along the bar at the press,
// startOffset the scroll offset at that moment. PointerMoved works from both.
struct BarDrag {
    bool active = false;
    Orientation bar = Orientation::Vertical;
    double start = 0, startOffset = 0;
};

// Makes the record on first use. The cast is unchecked, so a scroll viewer's Behaviour slot must
// hold nothing but a BarDrag.
BarDrag& DragOf(ScrollViewer& sv)
{
    auto& slot = sv.Input().Behaviour;
    if (!slot) slot = std::make_shared<BarDrag>();
    return *static_cast<BarDrag*>(slot.get());
}

// An element counts as within itself, and a null element is within nothing.
bool Within(const UIElement* e, const UIElement* ancestor)
{
    for (; e; e = e->Parent())
        if (e == ancestor) return true;
    return false;
}

// Elements that are not controls count as enabled. Only the element's own flag is read, not those
// of its ancestors.
bool Enabled(const UIElement& e)
{
    auto* c = dynamic_cast<const Control*>(&e);
    return !c || c->IsEnabled();
}

// A scroll bar's measures along its own direction: the vertical bar's run
// down the right edge, the horizontal bar's along the bottom.
double Scrollable(const ScrollViewer& sv, Orientation o)
{
    return o == Orientation::Horizontal ? sv.ScrollableWidth() : sv.ScrollableHeight();
}

double OffsetAlong(const ScrollViewer& sv, Orientation o)
{
    return o == Orientation::Horizontal ? sv.HorizontalOffset() : sv.VerticalOffset();
}

// A null argument stands for the direction that is not being scrolled.
void ScrollAlong(ScrollViewer& sv, Orientation o, double to)
{
    if (o == Orientation::Horizontal) sv.ChangeView(&to, nullptr, nullptr, true);
    else sv.ChangeView(nullptr, &to, nullptr, true);
}

struct Thumb {
    double start = 0, length = 0, track = 0;
};

// The thumb takes the share of the track that the viewport takes of the extent, but at least 24
// units so it can be grabbed. With a viewport of 200, an extent of 800, a scrollable range of 600
// and an offset of 300, it is 50 long and starts 75 past the padding, halfway along its 150 units
// of travel.
Thumb ThumbOf(ScrollViewer& sv, Orientation o)
{
    const bool across = o == Orientation::Horizontal;
    Thumb t;
    t.track = across ? sv.ViewportWidth() : sv.ViewportHeight();
    // The lower bound of 1 on the extent avoids a division by zero for empty content.
    t.length = std::max(24.0, t.track * t.track / std::max(1.0, across ? sv.ExtentWidth() : sv.ExtentHeight()));
    const double scrollable = Scrollable(sv, o);
    t.start = (across ? sv.Padding().Left : sv.Padding().Top) +
              (t.track - t.length) * (scrollable > 0 ? OffsetAlong(sv, o) / scrollable : 0);
    return t;
}

// The bar a press at local lands on, if any: each shows only while its content overflows.
std::optional<Orientation> BarAt(ScrollViewer& sv, Point local)
{
    const auto shown = [&](Orientation o) {
        const ScrollBarVisibility v =
            o == Orientation::Horizontal ? sv.HorizontalScrollBarVisibility() : sv.VerticalScrollBarVisibility();
        return Scrollable(sv, o) > 0 && v != ScrollBarVisibility::Disabled && v != ScrollBarVisibility::Hidden;
    };
    // Tested first, so the vertical bar takes the corner where both grab zones overlap.
    if (shown(Orientation::Vertical) && local.X >= sv.RenderSize().Width - kBarGrip) return Orientation::Vertical;
    if (shown(Orientation::Horizontal) && local.Y >= sv.RenderSize().Height - kBarGrip) return Orientation::Horizontal;
    return std::nullopt;
}

double Along(Point p, Orientation o)
{
    return o == Orientation::Horizontal ? p.X : p.Y;
}

// The one path for clicks from pointer and keyboard. A check box flips before the click is raised,
// so handlers read the new state; one with no value becomes checked. A button's flyout opens after
// its click handlers have run.
void Click(WindowImpl& w, ButtonBase& b)
{
    if (auto* check = dynamic_cast<CheckBox*>(&b)) check->IsChecked(!check->IsChecked().value_or(false));
    b.RaiseClick();
    if (auto* button = dynamic_cast<Button*>(&b); button && button->Flyout())
        button->Flyout()->ShowAt(button->SharedFromThis());
}

// A combo box's drop-down: its items as buttons below it.
void OpenDropDown(WindowImpl& w, ComboBox& box)
{
    auto list = make<StackPanel>();
    for (std::size_t i = 0; i < box.Items().Size(); ++i) {
        auto row = make<Button>();
        const Object& item = box.Items().GetAt(i);
        // An item without a text form still gets a row, so row numbers keep matching item indexes.
        if (auto shown = ItemText(item)) row->Content(*shown);
        row->HorizontalAlignment(HorizontalAlignment::Stretch);
        row->HorizontalContentAlignment(HorizontalAlignment::Left);
        row->BorderThickness(Thickness{0});
        // The selected row is marked by a grey wash that shows on either theme's surface.
        row->Background(static_cast<int>(i) == box.SelectedIndex() ? make<SolidColorBrush>(Color{40, 128, 128, 128})
                                                                   : make<SolidColorBrush>(Colors::Transparent));
        // The handler holds the box weakly and does nothing if the box is gone by the time a row
        // is clicked.
        std::weak_ptr<UIElement> weakBox = box.SharedFromThis();
        row->Click([&w, weakBox, i](auto&&, auto&&) {
            auto b = std::dynamic_pointer_cast<ComboBox>(weakBox.lock());
            if (!b) return;
            // The drop-down is closed before the selection changes, so code reacting to the new
            // selection does not run with it still open.
            ClosePopup(w, b.get());
            b->SelectedIndex(static_cast<int>(i));
        });
        list->Children().Append(row);
    }
    auto surface = MakePopupSurface(list, Thickness{4}, box);
    // The list is at least as wide as the box, and it opens 2 units below the box's lower edge.
    surface->MinWidth(box.ActualWidth());
    const Rect r = WindowRect(box, false);
    OpenPopupAt(w, OpenPopup{surface, box.shared_from_this(), true, false, {}}, {r.X, r.Bottom() + 2},
                {r.Width, r.Height});
}

// The item of a list holding e: the child of the list's panel.
UIElement* ItemOf(ListViewBase& list, UIElement* e)
{
    // Climbs from e until the parent is the panel. The result is null when e lies outside the
    // panel or is the panel itself.
    UIElement* panel = list.VisualChild(0);
    while (e && e->Parent() != panel) e = e->Parent();
    // Without a panel the climb stops at the root, whose parent is null as well; this test keeps
    // the root from passing as an item.
    return panel ? e : nullptr;
}

// A click on an item selects it and raises ItemClick with the item.
void ItemClicked(ListViewBase& list, UIElement* item)
{
    // The item must come from ItemOf, which returns one only when this panel exists. The child's
    // position in the panel serves as the item's index.
    UIElement* panel = list.VisualChild(0);
    for (std::size_t i = 0; i < panel->VisualChildCount() && i < list.Items().Size(); ++i) {
        if (panel->VisualChild(i) != item) continue;
        // Taken before the selection changes, so ItemClick still carries the clicked item if a
        // selection handler alters the list.
        const Object clicked = list.Items().GetAt(i);
        if (list.SelectionMode() != ListViewSelectionMode::None) list.SelectedIndex(static_cast<int>(i));
        if (list.IsItemClickEnabled()) list.RaiseItemClick(clicked);
        return;
    }
}

}  // namespace

// Scrolls by a wheel delta, 120 being one notch, and tells whether the offset changed. A delta of
// 120 at offset 100 moves to 52, and -60 moves to 124 if the range allows. At the end of the range
// it returns false, so that Wheel leaves the event to an outer scroll viewer.
bool ScrollBy(ScrollViewer& sv, int delta, bool horizontal)
{
    const double step = kWheelStep * delta / 120.0;
    // A plain wheel also scrolls sideways when the content has no vertical overflow.
    if (horizontal || sv.ScrollableHeight() <= 0) {
        if (sv.ScrollableWidth() <= 0) return false;
        const double before = sv.HorizontalOffset();
        const double to = std::clamp(before - step, 0.0, sv.ScrollableWidth());
        if (to == before) return false;
        sv.ChangeView(&to, nullptr, nullptr, true);
        return true;
    }
    const double before = sv.VerticalOffset();
    const double to = std::clamp(before - step, 0.0, sv.ScrollableHeight());
    if (to == before) return false;
    sv.ChangeView(nullptr, &to, nullptr, true);
    return true;
}

// Starts whatever a press can begin: a text selection, a button click or a scroll bar drag.
// Capturing the pointer keeps the later moves and the release coming to this element after the
// pointer has left it.
void PointerPressed(WindowImpl& w, UIElement& e, const PointerRoutedEventArgs& args, MouseButton button,
                    bool doubleClick)
{
    if (!Enabled(e)) return;
    const Point local = args.GetCurrentPoint(&e).Position;
    if (auto* box = edit::AsTextInput(&e); box && button == MouseButton::Left) {
        edit::PointerPress(*box, local, Has(args.KeyModifiers(), VirtualKeyModifiers::Shift), doubleClick);
        e.CapturePointer(args.Pointer());
        args.Handled(true);
    } else if (auto* b = dynamic_cast<ButtonBase*>(&e); b && button == MouseButton::Left) {
        e.CapturePointer(args.Pointer());
        args.Handled(true);
    } else if (auto* block = textsel::AsSelectable(&e); block && button == MouseButton::Left) {
        textsel::Press(w, *block, local, Has(args.KeyModifiers(), VirtualKeyModifiers::Shift), doubleClick);
        // Unlike the other branches, this one does not mark the press as handled, so ancestors of
        // selectable text still get to act on it.
        e.CapturePointer(args.Pointer());
    } else if (auto* sv = dynamic_cast<ScrollViewer*>(&e); sv && button == MouseButton::Left) {
        const std::optional<Orientation> bar = BarAt(*sv, local);
        // A press outside the bars stays unhandled and goes on to the ancestors.
        if (!bar) return;
        const Thumb t = ThumbOf(*sv, *bar);
        const double at = Along(local, *bar);
        // Only a press on the thumb starts a drag; elsewhere on the bar the view moves by one
        // viewport length.
        if (at >= t.start && at < t.start + t.length) {
            BarDrag& d = DragOf(*sv);
            d = {true, *bar, at, OffsetAlong(*sv, *bar)};
            e.CapturePointer(args.Pointer());
        } else {
            // A press on the track pages toward the press.
            ScrollAlong(*sv, *bar, OffsetAlong(*sv, *bar) + t.track * (at < t.start ? -1 : 1));
        }
        args.Handled(true);
    }
}

// Continues what PointerPressed began, and does nothing unless the left button is down.
void PointerMoved(WindowImpl& w, UIElement& e, const PointerRoutedEventArgs& args)
{
    if (!w.leftDown) return;
    const Point local = args.GetCurrentPoint(&e).Position;
    if (auto* box = edit::AsTextInput(&e)) {
        edit::PointerDrag(*box, local);
    } else if (auto* block = textsel::AsSelectable(&e)) {
        textsel::Drag(*block, local);
    } else if (auto* sv = dynamic_cast<ScrollViewer*>(&e)) {
        BarDrag& d = DragOf(*sv);
        // The moves of a press that did not land on a thumb end here.
        if (!d.active) return;
        const Thumb t = ThumbOf(*sv, d.bar);
        // At least 1, so the division below stays valid when the thumb fills its track.
        const double travel = std::max(1.0, t.track - t.length);
        // Turns pointer travel into scroll distance: with 150 units of thumb travel for a range of
        // 600, moving 30 units scrolls 120. The sum starts from the values at the press, not the
        // last move, so errors do not add up and the thumb stays under the pointer.
        ScrollAlong(*sv, d.bar, d.startOffset + (Along(local, d.bar) - d.start) * Scrollable(*sv, d.bar) / travel);
        args.Handled(true);
    }
}

// Completes a click. The release is marked handled for buttons, switches and combo boxes even when
// the press began elsewhere, but only a full click makes them act.
void PointerReleased(WindowImpl& w, UIElement& e, const PointerRoutedEventArgs& args, UIElement* hit,
                     MouseButton button)
{
    if (!Enabled(e) || button != MouseButton::Left) return;
    auto pressed = w.pressedOn.lock();
    // A click needs the press and the release on the control.
    const bool clicked = pressed && Within(pressed.get(), &e) && Within(hit, &e);
    if (auto* b = dynamic_cast<ButtonBase*>(&e)) {
        args.Handled(true);
        if (clicked) Click(w, *b);
    } else if (auto* t = dynamic_cast<ToggleSwitch*>(&e)) {
        args.Handled(true);
        if (clicked) t->IsOn(!t->IsOn());
    } else if (auto* c = dynamic_cast<ComboBox*>(&e)) {
        args.Handled(true);
        if (clicked) OpenDropDown(w, *c);
    } else if (auto* list = dynamic_cast<ListViewBase*>(&e)) {
        UIElement* item = ItemOf(*list, hit);
        if (!item) return;
        args.Handled(true);
        // Press and release must be on the same item, so sliding from one row to another selects
        // nothing.
        if (clicked && ItemOf(*list, pressed.get()) == item) ItemClicked(*list, item);
    }
}

// Finds the drag through the captured element, so it has to run while the window still records the
// capture.
void EndDrags(WindowImpl& w)
{
    if (auto captured = w.captured.lock()) {
        if (auto* box = edit::AsTextInput(captured.get())) edit::EditorFor(*box).dragging = false;
        if (auto* sv = dynamic_cast<ScrollViewer*>(captured.get())) DragOf(*sv).active = false;
        if (auto* block = textsel::AsSelectable(captured.get())) textsel::EndDrag(*block);
    }
}

// Marks taps as handled for the controls that react to presses and keys themselves. A list does so
// only for a tap on one of its items, so a tap on its empty area goes on to the ancestors.
void Tapped(WindowImpl& w, UIElement& e, const GestureRoutedEventArgs& args, UIElement* source)
{
    if (!Enabled(e)) return;
    // Controls that act on press and release keep their taps from their ancestors.
    auto* list = dynamic_cast<ListViewBase*>(&e);
    if (dynamic_cast<ButtonBase*>(&e) || edit::AsTextInput(&e) || dynamic_cast<ToggleSwitch*>(&e) ||
        dynamic_cast<ComboBox*>(&e) || (list && ItemOf(*list, source)))
        args.Handled(true);
}

// Only enabled buttons hold back a double tap; other controls let it through.
void DoubleTapped(WindowImpl& w, UIElement& e, const GestureRoutedEventArgs& args)
{
    if (dynamic_cast<ButtonBase*>(&e) && Enabled(e)) args.Handled(true);
}

void Wheel(WindowImpl& w, UIElement& e, const PointerRoutedEventArgs& args, int delta, bool horizontal)
{
    if (auto* sv = dynamic_cast<ScrollViewer*>(&e)) {
        const bool sideways = horizontal || Has(args.KeyModifiers(), VirtualKeyModifiers::Shift);
        // Handled only if the view really moved, which lets an outer scroll viewer take over at
        // the end of the inner one.
        if (ScrollBy(*sv, delta, sideways)) args.Handled(true);
    }
}

void KeyDown(WindowImpl& w, UIElement& e, const KeyRoutedEventArgs& args)
{
    // Only the focused control acts on keys; its ancestors just see them bubble.
    if (args.OriginalSource().get() != &e || !Enabled(e)) return;
    const VirtualKey key = args.Key();
    if (auto* box = edit::AsTextInput(&e)) {
        // Keys the editor does not use stay unhandled and go on up the tree.
        if (edit::OnKey(*box, key, args.KeyModifiers())) args.Handled(true);
    } else if (auto* b = dynamic_cast<ButtonBase*>(&e); b && (key == VirtualKey::Enter || key == VirtualKey::Space)) {
        Click(w, *b);
        args.Handled(true);
    } else if (auto* t = dynamic_cast<ToggleSwitch*>(&e); t && key == VirtualKey::Space) {
        t->IsOn(!t->IsOn());
        args.Handled(true);
    } else if (auto* c = dynamic_cast<ComboBox*>(&e)) {
        if (key == VirtualKey::Up || key == VirtualKey::Down) {
            const int n = static_cast<int>(c->Items().Size());
            // The clamp stops at both ends instead of wrapping round. With nothing selected, at
            // -1, either arrow selects item 0.
            if (n > 0) c->SelectedIndex(std::clamp(c->SelectedIndex() + (key == VirtualKey::Down ? 1 : -1), 0, n - 1));
            // Handled even for an empty list, so that the arrows do not scroll or move something
            // further out.
            args.Handled(true);
        } else if (key == VirtualKey::Enter || key == VirtualKey::Space) {
            OpenDropDown(w, *c);
            args.Handled(true);
        }
    }
}

// Closes just the topmost popup that allows light dismissal and reports whether there was one.
// Dialogs are opened without that flag and tool tips are skipped.
bool CloseTopFlyout(WindowImpl& w)
{
    for (auto it = w.popups.rbegin(); it != w.popups.rend(); ++it)
        if (it->lightDismiss && !it->isToolTip) {
            ClosePopup(w, it->owner.get());
            // Leaves at once, since closing changes the list this loop walks.
            return true;
        }
    return false;
}

// Shows the nearest context flyout on the way from the source to the root; those further out are
// ignored.
void OpenContextFlyout(WindowImpl& w, UIElement* source, Point windowPoint)
{
    for (UIElement* e = source; e; e = e->Parent()) {
        auto flyout = e->ContextFlyout();
        if (!flyout) continue;
        const Point o = e->TransformToAncestor({0, 0});
        FlyoutShowOptions options;
        // Turns the window point into one relative to the flyout's owner: an owner at 100, 50 and
        // a pointer at 130, 90 give 30, 40.
        options.Position = Point{windowPoint.X - o.X, windowPoint.Y - o.Y};
        flyout->ShowAt(e->SharedFromThis(), options);
        return;
    }
}

// Follows the pointer to the nearest element with a tool tip. A new owner closes the old tip and
// restarts the waiting time.
void HoverToolTip(WindowImpl& w, UIElement* hit)
{
    UIElement* owner = hit;
    while (owner && !owner->Attached().ToolTip.has_value()) owner = owner->Parent();
    // Moving about within the same owner must not restart the wait, or the tip would not appear
    // while the pointer moves. No owner before and none now also ends here.
    if (owner == w.tipTarget.lock().get()) return;
    CloseToolTip(w);
    if (!owner) return;
    w.tipTarget = owner->SharedFromThis();
    w.tipSinceNs = SteadyNowNs();
    if (!w.tipClock)
        w.tipClock = FrameClock::Subscribe([&w](std::int64_t now) {
            UpdateToolTip(w, now);
            const bool waiting = !w.tipTarget.expired() && std::none_of(w.popups.begin(), w.popups.end(),
                                                                        [](const OpenPopup& p) { return p.isToolTip; });
            // The return value tells the clock whether to call again. The id is cleared when the
            // calls end, so that the next hover subscribes anew and CloseToolTip has nothing to
            // cancel.
            if (!waiting) w.tipClock = 0;
            return waiting;
        });
}

// Drops the target and the clock before closing the popup, so that a tip still waiting to open is
// called off as well.
void CloseToolTip(WindowImpl& w)
{
    w.tipTarget.reset();
    if (w.tipClock) FrameClock::Unsubscribe(w.tipClock);
    w.tipClock = 0;
    for (auto it = w.popups.rbegin(); it != w.popups.rend(); ++it)
        if (it->isToolTip) {
            ClosePopup(w, it->owner.get());
            return;
        }
}

// The fallback for keys that no control used: copying selected text, then moving the focus, then
// the open dialog.
void UnhandledKey(WindowImpl& w, const KeyRoutedEventArgs& args)
{
    // When there is nothing to copy the key is not consumed here and goes on to the checks below.
    if (args.Key() == VirtualKey::C && Has(args.KeyModifiers(), VirtualKeyModifiers::Control) && textsel::Copy(w)) {
        args.Handled(true);
        return;
    }
    if (args.Key() == VirtualKey::Tab) {
        // Shift reverses the direction. Tab stays unhandled if the focus could not move, but it
        // does not go on to the dialog keys.
        if (focus::MoveFocus(w, !Has(args.KeyModifiers(), VirtualKeyModifiers::Shift))) args.Handled(true);
        return;
    }
    // Escape and Enter act on an open dialog: close it, or press its default button.
    for (auto it = w.popups.rbegin(); it != w.popups.rend(); ++it) {
        auto* dialog = dynamic_cast<ContentDialog*>(it->owner.get());
        // Other popups above the dialog are passed over; the search ends at the first dialog
        // found, whatever the key.
        if (!dialog) continue;
        if (args.Key() == VirtualKey::Escape) {
            dialog->Hide();
            args.Handled(true);
        } else if (args.Key() == VirtualKey::Enter && dialog->DefaultButton() != ContentDialogButton::None) {
            DialogPressDefault(*dialog);
            args.Handled(true);
        }
        return;
    }
}

}  // namespace plat::ui::behaviour
