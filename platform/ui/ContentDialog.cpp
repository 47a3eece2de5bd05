// Showing a ContentDialog: a surface with its title, content and buttons over
// a smoke layer that blocks the window; ShowAsync completes with the button
// that closed it. One dialog per window at a time, as on the platform.
#include <coroutine>
#include <optional>
#include <stdexcept>

#include "platform/async/DispatcherQueue.h"
#include "platform/ui/Border.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/ContentDialog.h"
#include "platform/ui/Grid.h"
#include "platform/ui/StackPanel.h"
#include "platform/ui/TextBlock.h"
#include "platform/ui/detail/Adorners.h"
#include "platform/ui/detail/ControlLook.h"
#include "platform/ui/detail/WindowImpl.h"

namespace plat::ui {

namespace {

// What one showing of a dialog needs until it closes. The dialog's Behaviour slot and the awaiting
// coroutine share it, so the result can still be read after Close has emptied the slot.
struct DialogState {
    WindowImpl* window = nullptr;
    // Empty while the dialog is open. Close sets it, and a set value marks the showing as over.
    std::optional<ContentDialogResult> result;
    std::coroutine_handle<> waiter;
    Object content;  // the dialog's own content, shown inside the dialog's layout while open
    std::shared_ptr<StackPanel> body;
    std::shared_ptr<Button> primary, secondary, close;
};

// Suspends the coroutine until Close has a result. If the dialog was closed before the wait began,
// await_ready finds the result and nothing suspends.
struct ClosedAwaiter {
    std::shared_ptr<DialogState> state;
    bool await_ready() const noexcept { return state->result.has_value(); }
    void await_suspend(std::coroutine_handle<> h) noexcept { state->waiter = h; }
    ContentDialogResult await_resume() const noexcept { return *state->result; }
};

IAsyncOperation<ContentDialogResult> WaitForClose(std::shared_ptr<DialogState> state)
{
    // A named awaiter: g++ 12 destroys a temporary awaiter in `co_return co_await` twice.
    ClosedAwaiter closed{state};
    co_return co_await closed;
}

// The cast is unchecked, so a dialog's Behaviour slot may hold nothing but a DialogState. The
// result is null once Close has reset the slot.
std::shared_ptr<DialogState> StateOf(ContentDialog& d)
{
    auto& slot = d.Input().Behaviour;
    return std::static_pointer_cast<DialogState>(slot);
}

// Ends a showing, whether by a button or by Hide: records the result, takes the layout apart,
// gives content and focus back, then wakes the awaiting code. The local shared pointer keeps the
// state alive after the slot is reset.
void Close(ContentDialog& dialog, ContentDialogResult result)
{
    auto state = StateOf(dialog);
    // Hiding a dialog that is not open, or closing it twice, ends here without effect.
    if (!state || !state->window || state->result) return;
    WindowImpl& w = *state->window;
    // Set before the teardown, so that a Close reached again from within it returns at the check
    // above.
    state->result = result;
    ClosePopup(w, &dialog);
    // The dialog leaves its smoke layer, since a later ShowAsync puts it into a new one.
    if (auto* smoke = dynamic_cast<Panel*>(dialog.Parent())) smoke->Children().Clear();
    // The content element must leave the body before it becomes the dialog's own presenter again.
    state->body->Children().Clear();
    dialog.Content(state->content);  // the dialog shows its content alone again
    // Held weakly, so focus goes back only if the element that had it still exists.
    if (auto before = w.focusBeforeDialog.lock()) focus::SetFocus(w, before.get(), FocusState::Programmatic);
    dialog.Input().Behaviour.reset();
    // The awaiting code continues on the UI loop, not inside this click.
    if (auto h = state->waiter) {
        state->waiter = nullptr;
        auto queue = DispatcherQueue::GetForCurrentThread();
        // With no queue on this thread, or one that refuses the work, the coroutine is resumed
        // right here, so the wait still ends.
        if (!queue || !queue.TryEnqueue([h] { h.resume(); })) h.resume();
    }
}

// Gives null for an empty text, which is how a button is left out; the code that uses the three
// buttons checks for that.
std::shared_ptr<Button> MakeButton(ContentDialog& dialog, const std::u16string& text, ContentDialogResult result,
                                   bool isDefault)
{
    if (text.empty()) return nullptr;
    auto b = make<Button>();
    b->Content(text);
    b->MinWidth(96);
    b->HorizontalAlignment(ui::HorizontalAlignment::Stretch);
    if (isDefault) {
        b->Background(make<SolidColorBrush>(kAccent));
        b->Foreground(make<SolidColorBrush>(Colors::White));
    }
    // The dialog owns the button through its state, so a strong pointer in the handler would form
    // a cycle and keep the dialog alive.
    std::weak_ptr<DependencyObject> weak = dialog.shared_from_this();
    b->Click([weak, result](auto&&, auto&&) {
        if (auto d = std::dynamic_pointer_cast<ContentDialog>(weak.lock())) Close(*d, result);
    });
    return b;
}

}  // namespace

ContentDialog::ContentDialog()
{
    SetDefaultChrome(Colors::White, kControlStroke, 1, 8, Thickness{24}, Color{255, 43, 43, 43}, kControlStrokeDark);
}

// Builds the layout, opens it as a popup and returns an operation that waits on the shared state.
// This function is not itself a coroutine, so the exceptions below reach the caller directly,
// before anything in the dialog has changed.
IAsyncOperation<ContentDialogResult> ContentDialog::ShowAsync()
{
    // Without a XamlRoot the first live window is used.
    WindowImpl* w = m_xamlRoot ? &m_xamlRoot->Host() : (LiveWindows().empty() ? nullptr : LiveWindows().front());
    if (!w) throw std::logic_error("ContentDialog: no window to show in (set XamlRoot)");
    for (const auto& p : w->popups)
        if (dynamic_cast<ContentDialog*>(p.owner.get()))
            throw std::logic_error("Only a single ContentDialog can be open at any time.");

    auto state = std::make_shared<DialogState>();
    state->window = w;
    // Kept aside so that Close can put it back as the dialog's content.
    state->content = Content();
    Content(Object{});  // the content moves into the dialog's layout below

    auto body = make<StackPanel>();
    state->body = body;
    body->Spacing(12);
    // A string title gets its own text block. An element is used as it is, but only while it has
    // no parent; other values show no title.
    if (auto* t = std::any_cast<std::u16string>(&m_title)) {
        auto title = make<TextBlock>();
        title->Text(*t);
        title->FontSize(20);
        title->FontWeight(FontWeights::SemiBold);
        title->TextWrapping(TextWrapping::Wrap);
        body->Children().Append(title);
    } else if (auto e = as<UIElement>(m_title); e && !e->Parent()) {
        body->Children().Append(e);
    }
    if (auto e = as<UIElement>(state->content)) {
        body->Children().Append(e);
    } else if (auto* s = std::any_cast<std::u16string>(&state->content)) {
        auto text = make<TextBlock>();
        text->Text(*s);
        text->TextWrapping(TextWrapping::Wrap);
        body->Children().Append(text);
    }
    state->primary =
        MakeButton(*this, m_primary, ContentDialogResult::Primary, m_default == ContentDialogButton::Primary);
    state->secondary =
        MakeButton(*this, m_secondary, ContentDialogResult::Secondary, m_default == ContentDialogButton::Secondary);
    state->close = MakeButton(*this, m_close, ContentDialogResult::None, m_default == ContentDialogButton::Close);
    // Read once for this showing: the property's setter stores the flag and does not touch the
    // button.
    if (state->primary) state->primary->IsEnabled(m_primaryEnabled);
    auto buttons = make<Grid>();
    buttons->ColumnSpacing(8);
    buttons->Margin(Thickness{0, 12, 0, 0});
    // Only buttons that exist get a column, so with Primary and Close but no Secondary they take
    // columns 0 and 1 and share the row.
    int column = 0;
    for (auto& b : {state->primary, state->secondary, state->close}) {
        if (!b) continue;
        buttons->ColumnDefinitions().Append(make<ColumnDefinition>());
        Grid::SetColumn(b, column++);
        buttons->Children().Append(b);
    }
    if (column) body->Children().Append(buttons);

    // The dialog itself is the surface (its own chrome), centred over a smoke
    // layer, so that handlers on the dialog see the keys inside it.
    SetPresenter(body);
    MinWidth(320);
    MaxWidth(548);
    HorizontalAlignment(ui::HorizontalAlignment::Center);
    VerticalAlignment(ui::VerticalAlignment::Center);
    auto smoke = make<Grid>();
    // Black at alpha 77 of 255, about 30 percent, so the window stays visible underneath.
    smoke->Background(make<SolidColorBrush>(Color{77, 0, 0, 0}));
    smoke->Children().Append(std::static_pointer_cast<UIElement>(shared_from_this()));

    // Stored before the popup opens, so that Close finds the state from then on.
    Input().Behaviour = state;
    // Must be noted before the focus moves into the dialog below, as Close returns the focus to
    // this element.
    w->focusBeforeDialog = w->focused;
    // The dialog is recorded as the popup's owner, which is how the check above,
    // OpenContentDialogs and Close find it again.
    OpenPopupAt(*w, OpenPopup{smoke, shared_from_this(), false, false, {}}, {});
    w->Layout();
    // The focus moves into the dialog: its default button, else its first stop.
    std::shared_ptr<Button> first = m_default == ContentDialogButton::Primary     ? state->primary
                                    : m_default == ContentDialogButton::Secondary ? state->secondary
                                    : m_default == ContentDialogButton::Close     ? state->close
                                                                                  : nullptr;
    // A default button without text was not made, so that case also falls through to the first tab
    // stop.
    if (first) focus::SetFocus(*w, first.get(), FocusState::Programmatic);
    else if (auto order = focus::TabOrder(*smoke); !order.empty())
        focus::SetFocus(*w, order.front(), FocusState::Programmatic);
    return WaitForClose(state);
}

void ContentDialog::Hide()
{
    Close(*this, ContentDialogResult::None);
}

std::vector<std::shared_ptr<ContentDialog>> OpenContentDialogs(const XamlRoot& root)
{
    std::vector<std::shared_ptr<ContentDialog>> open;
    for (const OpenPopup& p : root.Host().popups)
        if (auto dialog = std::dynamic_pointer_cast<ContentDialog>(p.owner)) open.push_back(std::move(dialog));
    return open;
}

// Clicks the default button as a user would, so its handler closes the dialog. Any default other
// than Primary or Secondary picks the close button, so the caller rules out None first.
void DialogPressDefault(ContentDialog& dialog)
{
    auto state = StateOf(dialog);
    if (!state) return;
    const auto d = dialog.DefaultButton();
    auto b = d == ContentDialogButton::Primary     ? state->primary
             : d == ContentDialogButton::Secondary ? state->secondary
                                                   : state->close;
    // A missing or disabled button leaves the dialog open.
    if (b && b->IsEnabled()) b->RaiseClick();
}

}  // namespace plat::ui
