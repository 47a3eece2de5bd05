#include "platform/ui/FocusManager.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <algorithm>

#include "platform/ui/Control.h"
#include "platform/ui/detail/Adorners.h"
#include "platform/ui/detail/TextEditor.h"
#include "platform/ui/detail/WindowImpl.h"

namespace plat::ui {

namespace {

bool ShownInTree(const UIElement& e)
{
    for (const UIElement* x = &e; x; x = x->Parent())
        if (x->Visibility() == Visibility::Collapsed) return false;
    return true;
}

void Collect(UIElement& e, std::vector<UIElement*>& out)
{
    if (e.Visibility() == Visibility::Collapsed) return;
    if (focus::IsFocusable(e)) out.push_back(&e);
    for (std::size_t i = 0, n = e.VisualChildCount(); i < n; ++i)
        if (UIElement* c = e.VisualChild(i)) Collect(*c, out);
}

int TabIndexOf(const UIElement* e)
{
    auto* c = dynamic_cast<const Control*>(e);
    return c ? c->TabIndex() : 0;
}

WindowImpl* WindowFor(const std::shared_ptr<ui::XamlRoot>& root)
{
    if (root) return &root->Host();
    return LiveWindows().empty() ? nullptr : LiveWindows().front();
}

}  // namespace

bool focus::IsFocusable(const UIElement& e)
{
    auto* c = dynamic_cast<const Control*>(&e);
    return c && c->IsEnabled() && c->IsTabStop() && ShownInTree(e);
}

std::vector<UIElement*> focus::TabOrder(UIElement& root)
{
    std::vector<UIElement*> order;
    Collect(root, order);
    // TabIndex first, tree order among equals.
    std::stable_sort(order.begin(), order.end(),
                     [](UIElement* a, UIElement* b) { return TabIndexOf(a) < TabIndexOf(b); });
    return order;
}

namespace {

// A composition in the box losing focus is dropped.
void DropComposition(UIElement& losing)
{
    if (auto* box = edit::AsTextInput(&losing); box && !edit::EditorFor(*box).preedit.empty())
        edit::SetPreedit(*box, {}, 0);
}

void UpdateInputMethod()
{
    if (QGuiApplication::inputMethod())
        QGuiApplication::inputMethod()->update(Qt::ImEnabled | Qt::ImCursorRectangle | Qt::ImHints);
}

}  // namespace

bool focus::SetFocus(WindowImpl& w, UIElement* element, ui::FocusState state)
{
    auto old = w.focused.lock();
    if (old.get() == element) {
        if (element) w.focusState = state;
        w.adorners->InvalidateVisual();
        return element != nullptr;
    }
    if (old) DropComposition(*old);
    w.focused = element ? element->SharedFromThis() : nullptr;
    w.focusState = element ? state : ui::FocusState::Unfocused;
    if (old) router::Bubble(old.get(), &ElementInput::LostFocus, RoutedInputEventArgs{});
    if (element) router::Bubble(element, &ElementInput::GotFocus, RoutedInputEventArgs{});
    w.adorners->FocusChanged();
    UpdateInputMethod();
    return element != nullptr;
}

void focus::LeftTree(UIElement& formerParent, UIElement& child)
{
    for (WindowImpl* w : LiveWindows()) {
        auto focused = w->focused.lock();
        if (!focused) continue;
        // The parent link was cut already, so the focused element's chain ends
        // at `child` exactly when it lay inside the cut subtree.
        const UIElement* top = focused.get();
        while (top->Parent()) top = top->Parent();
        if (top != &child || WindowOf(formerParent) != w) continue;
        // No other element takes the focus: the one that replaces the subtree
        // (a page built again) is not the one the user was in.
        DropComposition(*focused);
        w->focused.reset();
        w->focusState = ui::FocusState::Unfocused;
        w->adorners->FocusChanged();
        UpdateInputMethod();
        // Raised while the element is out of the tree: its handlers see its
        // final state and run before the caller goes on (a page rebuilt after
        // the removal already shows what a focus-loss handler stored).
        router::Bubble(focused.get(), &ElementInput::LostFocus, RoutedInputEventArgs{});
        return;
    }
}

bool focus::MoveFocus(WindowImpl& w, bool forward)
{
    UIElement* scope = ModalRoot(w);
    if (scope == w.root.get() && w.content) scope = w.content.get();
    const auto order = TabOrder(*scope);
    if (order.empty()) return false;
    auto current = w.focused.lock();
    auto it = std::find(order.begin(), order.end(), current.get());
    std::size_t next = 0;
    if (it == order.end()) next = forward ? 0 : order.size() - 1;
    else {
        const std::size_t i = static_cast<std::size_t>(it - order.begin());
        next = forward ? (i + 1) % order.size() : (i + order.size() - 1) % order.size();
    }
    return SetFocus(w, order[next], ui::FocusState::Keyboard);
}

bool UIElement::Focus(ui::FocusState state)
{
    WindowImpl* w = WindowOf(*this);
    if (!w || !focus::IsFocusable(*this) || state == ui::FocusState::Unfocused) return false;
    return focus::SetFocus(*w, this, state);
}

ui::FocusState UIElement::FocusState() const
{
    WindowImpl* w = WindowOf(*this);
    return w && w->focused.lock().get() == this ? w->focusState : ui::FocusState::Unfocused;
}

std::shared_ptr<UIElement> FocusManager::GetFocusedElement(const std::shared_ptr<ui::XamlRoot>& root)
{
    WindowImpl* w = WindowFor(root);
    return w ? w->focused.lock() : nullptr;
}

bool FocusManager::TryMoveFocus(FocusNavigationDirection direction, const std::shared_ptr<ui::XamlRoot>& root)
{
    WindowImpl* w = WindowFor(root);
    return w && focus::MoveFocus(*w, direction == FocusNavigationDirection::Next);
}

}  // namespace plat::ui
