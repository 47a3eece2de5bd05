// The popup layer: flyouts, menus, drop-downs and tooltips placed over the
// content at a point, closed by a press outside them (light dismiss), Escape,
// or their owner. Dialogs sit in the same list but cover the whole window.
#include <algorithm>
#include <map>

#include "platform/ui/Application.h"
#include "platform/ui/Border.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Flyouts.h"
#include "platform/ui/Grid.h"
#include "platform/ui/StackPanel.h"
#include "platform/ui/TextBlock.h"
#include "platform/ui/detail/Adorners.h"
#include "platform/ui/detail/ControlLook.h"
#include "platform/ui/detail/WindowImpl.h"

namespace plat::ui {

namespace {
constexpr std::int64_t kToolTipDelayNs = 1'000'000'000;

// An element counts as within itself; a null element is within nothing.
bool Within(const UIElement* e, const UIElement* ancestor)
{
    for (; e; e = e->Parent())
        if (e == ancestor) return true;
    return false;
}

bool IsDialog(const OpenPopup& p)
{
    // There is no dialog flag: a popup with both flags false is treated as modal and goes into the
    // window's root.
    return !p.lightDismiss && !p.isToolTip;
}

// Which window each open flyout is shown in.
std::map<const FlyoutBase*, WindowImpl*>& OpenFlyouts()
{
    // The raw keys stay valid while listed, because the popup's onClosed holds the flyout and
    // removes the entry.
    static std::map<const FlyoutBase*, WindowImpl*> open;
    return open;
}

}  // namespace

std::shared_ptr<Border> MakePopupSurface(std::shared_ptr<UIElement> content, Thickness padding,
                                         const UIElement& target)
{
    const auto* fe = dynamic_cast<const FrameworkElement*>(&target);
    // The popup hangs under the window's popup layer, not under the target, so the target's theme
    // is set on the surface by hand. A target that is no FrameworkElement gets the application's
    // theme.
    const ElementTheme theme = fe ? fe->ActualTheme() : Application::Current().RequestedTheme();
    const bool dark = theme == ElementTheme::Dark;
    auto surface = make<Border>();
    surface->RequestedTheme(theme);
    surface->Background(make<SolidColorBrush>(dark ? Color{255, 44, 44, 44} : Color{255, 249, 249, 249}));
    surface->BorderBrush(make<SolidColorBrush>(dark ? kControlStrokeDark : Color{255, 216, 216, 216}));
    surface->BorderThickness(Thickness{1});
    surface->CornerRadius(CornerRadius{8});
    surface->Padding(padding);
    surface->Child(std::move(content));
    return surface;
}

// Shows the popup with its top left corner at the given point, moved if needed to stay in the
// window. The anchor is the size of what lies above that point and must stay uncovered. A dialog
// ignores both.
void OpenPopupAt(WindowImpl& w, OpenPopup popup, Point at, Size anchor)
{
    UIElement& e = *popup.element;
    if (IsDialog(popup)) {
        // The content below stops being hovered or pressed.
        router::CancelPointer(w);
        w.adorners->InvalidateVisual();
        w.root->Children().Append(popup.element);
    } else {
        // Kept inside the window: flipped above the anchor when it does not fit below.
        e.Measure({FrameworkElement::Infinity, FrameworkElement::Infinity});
        const Size d = e.DesiredSize();
        double x = at.X, y = at.Y;
        // Take a target from 528 to 560 in a window 600 high: the point is 564 and the anchor
        // height 36. A popup 100 high would end at 664, so it moves to 564 - 36 - 4 - 100 = 424
        // and ends 4 above the target. If there is no room above either, the clamp below pushes it
        // up over the anchor.
        if (y + d.Height > w.size.Height && at.Y - anchor.Height - 4 - d.Height >= 0)
            y = at.Y - anchor.Height - 4 - d.Height;
        // The inner max keeps the upper bound from dropping below zero, which std::clamp does not
        // allow. A popup wider than the window starts at its left edge.
        x = std::clamp(x, 0.0, std::max(0.0, w.size.Width - d.Width));
        y = std::clamp(y, 0.0, std::max(0.0, w.size.Height - d.Height));
        Canvas::SetLeft(popup.element, x);
        Canvas::SetTop(popup.element, y);
        w.popupLayer->Children().Append(popup.element);
    }
    // Moved only now, since the lines above still use the element.
    w.popups.push_back(std::move(popup));
    w.RequestFrame();
}

// Does nothing if the owner has no open popup, so closing twice is harmless.
void ClosePopup(WindowImpl& w, const DependencyObject* owner)
{
    auto it =
        std::find_if(w.popups.begin(), w.popups.end(), [&](const OpenPopup& p) { return p.owner.get() == owner; });
    if (it == w.popups.end()) return;
    // Taken out of the list before the steps that may run handlers: they can open or close popups,
    // which would make the iterator invalid.
    OpenPopup closing = std::move(*it);
    w.popups.erase(it);
    // Dialogs sit in the root and the others in the popup layer, so both are searched.
    for (auto* panel : {static_cast<Panel*>(w.popupLayer.get()), static_cast<Panel*>(w.root.get())}) {
        std::uint32_t i = 0;
        if (panel->Children().IndexOf(closing.element, i)) panel->Children().RemoveAt(i);
    }
    // The focus inside a closed popup goes back to the content.
    if (auto f = w.focused.lock(); f && Within(f.get(), closing.element.get())) {
        // Checked after the removal, which works because the tree below the removed element is
        // still linked.
        w.focused.reset();
        w.focusState = FocusState::Unfocused;
        w.adorners->FocusChanged();
    }
    router::CancelPointer(w);
    // Comes last, when the popup has left the list and the tree, so the callback may open another
    // one.
    if (closing.onClosed) closing.onClosed();
}

void CloseLightDismissPopups(WindowImpl& w)
{
    // Goes from the newest down. A callback may close further popups, so the index is tested again
    // before use.
    for (std::size_t i = w.popups.size(); i-- > 0;)
        if (i < w.popups.size() && w.popups[i].lightDismiss) ClosePopup(w, w.popups[i].owner.get());
}

void CloseAllPopups(WindowImpl& w)
{
    while (!w.popups.empty()) {
        const std::size_t before = w.popups.size();
        auto owner = w.popups.back().owner;
        // A dialog is first asked to hide itself. If the list is no shorter after that, the entry
        // is closed directly, so a dialog that leaves its popup listed does not stall the loop.
        if (auto* dialog = dynamic_cast<ContentDialog*>(owner.get())) dialog->Hide();
        if (w.popups.size() == before) ClosePopup(w, owner.get());
    }
}

// Searches the newest first. The pointer leads into w.popups and holds only until that list
// changes.
const OpenPopup* PopupHolding(WindowImpl& w, const UIElement* e)
{
    for (auto it = w.popups.rbegin(); it != w.popups.rend(); ++it)
        if (Within(e, it->element.get())) return &*it;
    return nullptr;
}

UIElement* ModalRoot(WindowImpl& w)
{
    // Flyouts and tips are passed over: only the newest dialog limits the root, even with a menu
    // open above it.
    for (auto it = w.popups.rbegin(); it != w.popups.rend(); ++it)
        if (IsDialog(*it)) return it->element.get();
    return w.root.get();
}

void UpdateToolTip(WindowImpl& w, std::int64_t now)
{
    auto target = w.tipTarget.lock();
    if (!target || now - w.tipSinceNs < kToolTipDelayNs) return;
    // One tip at a time: while one is listed, later calls end here.
    if (std::any_of(w.popups.begin(), w.popups.end(), [](const OpenPopup& p) { return p.isToolTip; })) return;
    const Object tip = target->Attached().ToolTip;
    std::shared_ptr<UIElement> element = as<UIElement>(tip);
    if (!element) {
        auto t = make<ToolTip>();
        if (auto* s = std::any_cast<std::u16string>(&tip)) t->Content(*s);
        element = t;
    } else if (!dynamic_cast<ToolTip*>(element.get()) && !element->Parent()) {
        auto t = make<ToolTip>();
        t->Content(element);
        element = t;
    }
    if (element->Parent()) return;  // already shown somewhere
    // The tip opens near the pointer and must not take the hover from what lies under it.
    element->IsHitTestVisible(false);
    // A tip looks as the element it tells about does.
    if (auto* tip = dynamic_cast<ToolTip*>(element.get()))
        if (auto* owner = dynamic_cast<FrameworkElement*>(target.get())) tip->RequestedTheme(owner->ActualTheme());
    // The element is its own owner, so ClosePopup can find the tip by it. Being light dismiss, it
    // also goes when CloseLightDismissPopups runs.
    OpenPopupAt(w, OpenPopup{element, element, true, true, {}}, {w.lastPoint.X, w.lastPoint.Y + 20});
}

// ---------------------------------------------------------------- flyouts

std::shared_ptr<UIElement> FlyoutBase::MakePresenter()
{
    // Null means nothing to show, and ShowAt then returns without opening.
    return nullptr;
}

void FlyoutBase::ShowAt(const std::shared_ptr<UIElement>& target)
{
    ShowAt(target, FlyoutShowOptions{});
}

void FlyoutBase::ShowAt(const std::shared_ptr<UIElement>& target, const FlyoutShowOptions& options)
{
    WindowImpl* w = target ? WindowOf(*target) : nullptr;
    if (!w) return;
    // Closing first lets the old surface go before the content is asked for again, since Flyout
    // hands out its content only while it has no parent. Closed is therefore raised before the new
    // Opened.
    if (IsOpen()) Hide();
    auto presenter = MakePresenter();
    if (!presenter) return;
    const bool menu = dynamic_cast<MenuFlyout*>(this) != nullptr;
    std::shared_ptr<UIElement> element = MakePopupSurface(presenter, Thickness{menu ? 4.0 : 12.0}, *target);
    const Rect r = WindowRect(*target, false);
    Point at{r.X, r.Bottom() + 4};
    // The gap of 4 is counted in the anchor too, so the point less the anchor height is the
    // target's top edge.
    Size anchor{r.Width, r.Height + 4};
    if (options.Position) {
        // The position is given relative to the target. It replaces the target as anchor, so a
        // flipped popup ends 4 above the point.
        const Point p = target->TransformToAncestor(*options.Position);
        at = p;
        anchor = {};
    }
    auto self = std::static_pointer_cast<FlyoutBase>(shared_from_this());
    OpenFlyouts()[this] = w;
    OpenPopupAt(*w,
                OpenPopup{element, self, true, false,
                          [self] {
                              // Erased before the event, so a Closed handler sees IsOpen() as
                              // false and may show the flyout again. The captured pointer keeps
                              // the flyout alive while it is open.
                              OpenFlyouts().erase(self.get());
                              self->RaiseClosed();
                          }},
                at, anchor);
    RaiseOpened();
}

void FlyoutBase::Hide()
{
    auto it = OpenFlyouts().find(this);
    // The map entry is not erased here: ClosePopup runs onClosed, which does it.
    if (it != OpenFlyouts().end()) ClosePopup(*it->second, this);
}

bool FlyoutBase::IsOpen() const
{
    return OpenFlyouts().count(this) != 0;
}

void MenuFlyout::ShowAt(const std::shared_ptr<UIElement>& target, Point point)
{
    FlyoutShowOptions options;
    options.Position = point;
    FlyoutBase::ShowAt(target, options);
}

std::shared_ptr<UIElement> Flyout::MakePresenter()
{
    // The content is shown by the popup while it is open; it must not sit elsewhere.
    return m_content && !m_content->Parent() ? m_content : nullptr;
}

// Builds new rows at each opening from the items as they are then; later changes to an item show
// at the next opening.
std::shared_ptr<UIElement> MenuFlyout::MakePresenter()
{
    auto list = make<StackPanel>();
    list->MinWidth(120);
    // The click handlers hold weak pointers, so a row does not by itself keep the menu or the item
    // alive.
    std::weak_ptr<FlyoutBase> weakSelf = std::static_pointer_cast<FlyoutBase>(shared_from_this());
    for (const auto& base : m_items) {
        if (auto item = std::dynamic_pointer_cast<MenuFlyoutItem>(base)) {
            auto row = make<StackPanel>();
            row->Orientation(Orientation::Horizontal);
            // An icon can have only one parent; if it is shown elsewhere the row carries the text
            // alone.
            if (auto icon = item->Icon(); icon && !icon->Parent()) {
                if (auto* fe = dynamic_cast<FrameworkElement*>(icon.get())) fe->Margin(Thickness{0, 0, 12, 0});
                row->Children().Append(icon);
            }
            auto text = make<TextBlock>();
            text->Text(item->Text());
            if (item->Foreground()) text->Foreground(item->Foreground());
            row->Children().Append(text);
            auto button = make<Button>();
            button->Content(std::static_pointer_cast<UIElement>(row));
            button->HorizontalAlignment(HorizontalAlignment::Stretch);
            button->HorizontalContentAlignment(HorizontalAlignment::Left);
            button->BorderThickness(Thickness{0});
            button->Background(make<SolidColorBrush>(Colors::Transparent));
            button->Padding(Thickness{11, 8, 11, 9});
            std::weak_ptr<MenuFlyoutItem> weakItem = item;
            button->Click([weakSelf, weakItem](auto&&, auto&&) {
                // The menu closes first, then the item's handler runs. The item
                // is held across the closing: a menu nobody else keeps goes
                // with its popup.
                auto i = weakItem.lock();
                if (auto self = weakSelf.lock()) self->Hide();
                if (i) i->RaiseClick();
            });
            list->Children().Append(button);
        } else if (std::dynamic_pointer_cast<MenuFlyoutSeparator>(base)) {
            auto line = make<Border>();
            line->Height(1);
            line->Margin(Thickness{0, 4, 0, 4});
            // Grey at a fifth: a faint line on a light surface and on a dark one.
            line->Background(make<SolidColorBrush>(Color{48, 128, 128, 128}));
            list->Children().Append(line);
        }
    }
    // A menu without items still returns its list, so ShowAt opens an empty surface.
    return list;
}

}  // namespace plat::ui
