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

bool focus::SetFocus(WindowImpl& w, UIElement* element, ui::FocusState state)
{
    auto old = w.focused.lock();
    if (old.get() == element) {
        if (element) w.focusState = state;
        w.adorners->InvalidateVisual();
        return element != nullptr;
    }
    // A composition in the box losing focus is dropped.
    if (old)
        if (auto* box = edit::AsTextInput(old.get()); box && !edit::EditorFor(*box).preedit.empty())
            edit::SetPreedit(*box, {}, 0);
    w.focused = element ? element->SharedFromThis() : nullptr;
    w.focusState = element ? state : ui::FocusState::Unfocused;
    if (old) router::Bubble(old.get(), &ElementInput::LostFocus, RoutedInputEventArgs{});
    if (element) router::Bubble(element, &ElementInput::GotFocus, RoutedInputEventArgs{});
    w.adorners->FocusChanged();
    if (QGuiApplication::inputMethod())
        QGuiApplication::inputMethod()->update(Qt::ImEnabled | Qt::ImCursorRectangle | Qt::ImHints);
    return element != nullptr;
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
