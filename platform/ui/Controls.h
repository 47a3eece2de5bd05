#pragma once
// The input and display controls as layout-level shells: their properties, a
// default look, and their events (raised by the live window's input routing
// through the Raise* seams).
#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/async/IAsyncOperation.h"
#include "platform/ui/BitmapImage.h"
#include "platform/ui/Control.h"

namespace plat::ui {

class StackPanel;
class TextBlock;

using RoutedEventHandler = std::function<void(const std::shared_ptr<DependencyObject>&, const RoutedEventArgs&)>;

class ButtonBase : public ContentControl {
public:
    event_token Click(RoutedEventHandler h) { return m_click.Add(std::move(h)); }
    void Click(event_token t) { m_click.Remove(t); }
    void RaiseClick() { m_click.Raise(shared_from_this(), RoutedEventArgs{}); }

private:
    Event<const std::shared_ptr<DependencyObject>&, const RoutedEventArgs&> m_click;
};

class Button : public ButtonBase {
public:
    Button();
    std::u16string_view TypeName() const override { return u"Button"; }
    std::shared_ptr<FlyoutBase> Flyout() const { return m_flyout; }
    void Flyout(std::shared_ptr<FlyoutBase> v) { m_flyout = std::move(v); }

private:
    std::shared_ptr<FlyoutBase> m_flyout;
};

class HyperlinkButton : public ButtonBase {
public:
    HyperlinkButton();
    std::u16string_view TypeName() const override { return u"HyperlinkButton"; }
    const std::u16string& NavigateUri() const { return m_uri; }
    void NavigateUri(std::u16string v) { m_uri = std::move(v); }

private:
    std::u16string m_uri;
};

class CheckBox : public ButtonBase {
public:
    CheckBox();
    std::u16string_view TypeName() const override { return u"CheckBox"; }
    std::optional<bool> IsChecked() const { return m_checked; }
    void IsChecked(std::optional<bool> v);
    event_token Checked(RoutedEventHandler h) { return m_checkedEvent.Add(std::move(h)); }
    void Checked(event_token t) { m_checkedEvent.Remove(t); }
    event_token Unchecked(RoutedEventHandler h) { return m_uncheckedEvent.Add(std::move(h)); }
    void Unchecked(event_token t) { m_uncheckedEvent.Remove(t); }

protected:
    Size MeasureOverride(Size available) override;
    Size ArrangeOverride(Size finalSize) override;
    void OnRender(RenderContext& context) override;

private:
    std::optional<bool> m_checked = false;
    Event<const std::shared_ptr<DependencyObject>&, const RoutedEventArgs&> m_checkedEvent, m_uncheckedEvent;
};

class ToggleSwitch : public Control {
public:
    std::u16string_view TypeName() const override { return u"ToggleSwitch"; }
    bool IsOn() const { return m_on; }
    void IsOn(bool v);
    const std::u16string& OnContent() const { return m_onContent; }
    void OnContent(std::u16string v) { m_onContent = std::move(v); InvalidateMeasure(); }
    const std::u16string& OffContent() const { return m_offContent; }
    void OffContent(std::u16string v) { m_offContent = std::move(v); InvalidateMeasure(); }
    const Object& Header() const { return m_header; }
    void Header(Object v) { m_header = std::move(v); }
    event_token Toggled(RoutedEventHandler h) { return m_toggled.Add(std::move(h)); }
    void Toggled(event_token t) { m_toggled.Remove(t); }

protected:
    Size MeasureOverride(Size available) override;
    Size ArrangeOverride(Size finalSize) override { return finalSize; }
    void OnRender(RenderContext& context) override;

private:
    bool m_on = false;
    std::u16string m_onContent = u"开", m_offContent = u"关";
    Object m_header;
    Event<const std::shared_ptr<DependencyObject>&, const RoutedEventArgs&> m_toggled;
};

struct TextChangedEventArgs {};
// Handled stops the text box's own paste (the client takes files and images itself).
struct TextControlPasteEventArgs {
    bool Handled() const { return m_handled; }
    void Handled(bool v) const { m_handled = v; }

private:
    mutable bool m_handled = false;
};

// TextBox and PasswordBox show their text (or the placeholder) in one TextBlock.
// Their chrome follows the platform's text-box template: per visual state the
// fill and border come from the "TextControl..." keys, looked up in the box's
// own Resources(), then the application's, then the built-in look; the border
// thickness, padding and inner minimum height come from the same keys unless
// the client set them. Lookups happen at each layout and paint, so a changed
// resource shows at the next state change or repaint.
class TextInputBase : public Control {
public:
    enum class ChromeState { Normal, PointerOver, Focused, Disabled };

    TextInputBase();
    // Disabled wins over focus, focus over the pointer.
    ChromeState CurrentChromeState() const;
    // The chrome as it is painted in a state (the present one by default).
    std::shared_ptr<Brush> ChromeBackground() const { return ChromeBackground(CurrentChromeState()); }
    std::shared_ptr<Brush> ChromeBackground(ChromeState state) const;
    std::shared_ptr<Brush> ChromeBorderBrush() const { return ChromeBorderBrush(CurrentChromeState()); }
    std::shared_ptr<Brush> ChromeBorderBrush(ChromeState state) const;
    Thickness ChromeBorderThickness() const;
    Thickness ChromePadding() const;
    double ChromeMinHeight() const;
    // Multi-line boxes (AcceptsReturn or wrapping) start their text at the top.
    virtual bool IsMultiline() const { return false; }
    const std::u16string& PlaceholderText() const { return m_placeholder; }
    void PlaceholderText(std::u16string v) { m_placeholder = std::move(v); Refresh(); }
    const Object& Header() const { return m_header; }
    void Header(Object v) { m_header = std::move(v); }
    int MaxLength() const { return m_maxLength; }
    void MaxLength(int v) { m_maxLength = v; }

protected:
    virtual std::u16string Shown() const = 0;
    void Refresh();
    Size MeasureOverride(Size available) override;
    Size ArrangeOverride(Size finalSize) override;
    void OnRender(RenderContext& context) override;
    ChildClip ClipForChildren() const override;
    std::shared_ptr<TextBlock> m_display;

private:
    // The resource's value for key, from the box's resources or the application's.
    bool FindResource(const std::u16string& key, Object& out) const;
    std::shared_ptr<Brush> StateBrush(ChromeState state, const std::array<const char16_t*, 4>& keys,
                                      const std::shared_ptr<Brush>& local, const std::shared_ptr<Brush>& builtInNormal) const;
    Thickness ThemeThickness(const Thickness& local, const Thickness& builtIn, const char16_t* key) const;

    std::u16string m_placeholder;
    Object m_header;
    int m_maxLength = 0;
    bool m_pointerOver = false;
    // The built-in look, kept to tell it from values the client set.
    std::shared_ptr<Brush> m_builtInBackground, m_builtInBorder;
    Thickness m_builtInBorderThickness, m_builtInPadding;
};

class TextBox : public TextInputBase {
public:
    std::u16string_view TypeName() const override { return u"TextBox"; }
    const std::u16string& Text() const { return m_text; }
    // Cut to MaxLength when one is set, as typing would be.
    void Text(std::u16string v);
    ui::TextWrapping TextWrapping() const;
    void TextWrapping(ui::TextWrapping v);
    bool AcceptsReturn() const { return m_acceptsReturn; }
    void AcceptsReturn(bool v) { m_acceptsReturn = v; InvalidateArrange(); }
    bool IsReadOnly() const { return m_readOnly; }
    void IsReadOnly(bool v) { m_readOnly = v; }
    bool IsMultiline() const override { return m_acceptsReturn || TextWrapping() != ui::TextWrapping::NoWrap; }
    int SelectionStart() const { return m_selectionStart; }
    void SelectionStart(int v) { m_selectionStart = std::clamp(v, 0, static_cast<int>(m_text.size())); }
    int SelectionLength() const { return m_selectionLength; }
    void SelectionLength(int v) { m_selectionLength = std::max(0, v); }
    // Editing (TextEditing.cpp): the selection clamped to the text, never
    // splitting a surrogate pair.
    void Select(int start, int length);
    void SelectAll();
    std::u16string SelectedText() const;
    using PasteHandler = std::function<void(const std::shared_ptr<DependencyObject>&, const TextControlPasteEventArgs&)>;
    event_token Paste(PasteHandler h);
    void Paste(event_token t);

    using TextChangedHandler = std::function<void(const std::shared_ptr<DependencyObject>&, const TextChangedEventArgs&)>;
    event_token TextChanged(TextChangedHandler h) { return m_textChanged.Add(std::move(h)); }
    void TextChanged(event_token t) { m_textChanged.Remove(t); }

protected:
    std::u16string Shown() const override { return m_text; }

private:
    std::u16string m_text;
    bool m_acceptsReturn = false, m_readOnly = false;
    int m_selectionStart = 0, m_selectionLength = 0;
    Event<const std::shared_ptr<DependencyObject>&, const TextChangedEventArgs&> m_textChanged;
};

enum class PasswordRevealMode { Peek, Hidden, Visible };

class PasswordBox : public TextInputBase {
public:
    std::u16string_view TypeName() const override { return u"PasswordBox"; }
    const std::u16string& Password() const { return m_password; }
    void Password(std::u16string v);
    const std::u16string& PasswordChar() const { return m_char; }
    void PasswordChar(std::u16string v) { m_char = std::move(v); Refresh(); }
    ui::PasswordRevealMode PasswordRevealMode() const { return m_reveal; }
    void PasswordRevealMode(ui::PasswordRevealMode v) { m_reveal = v; Refresh(); }
    event_token PasswordChanged(RoutedEventHandler h) { return m_changed.Add(std::move(h)); }
    void PasswordChanged(event_token t) { m_changed.Remove(t); }

protected:
    std::u16string Shown() const override;

private:
    std::u16string m_password, m_char = u"●";
    ui::PasswordRevealMode m_reveal = ui::PasswordRevealMode::Peek;
    Event<const std::shared_ptr<DependencyObject>&, const RoutedEventArgs&> m_changed;
};

// Items of a list: elements or boxed strings, in order.
class ItemCollection {
public:
    explicit ItemCollection(std::function<void()> changed) : m_changed(std::move(changed)) {}
    void Append(Object item) { m_items.push_back(Normalise(std::move(item))); m_changed(); }
    void InsertAt(std::size_t i, Object item) { m_items.insert(m_items.begin() + static_cast<std::ptrdiff_t>(std::min(i, m_items.size())), Normalise(std::move(item))); m_changed(); }
    void RemoveAt(std::size_t i) { m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(i)); m_changed(); }
    void Clear() { m_items.clear(); m_changed(); }
    std::size_t Size() const { return m_items.size(); }
    const Object& GetAt(std::size_t i) const { return m_items.at(i); }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

private:
    static Object Normalise(Object o);
    std::vector<Object> m_items;
    std::function<void()> m_changed;
};

struct SelectionChangedEventArgs {};
struct ItemClickEventArgs {
    Object ClickedItem;
};
enum class ListViewSelectionMode { None, Single, Multiple, Extended };

class ItemsControl : public Control {
public:
    ItemsControl();
    ItemCollection& Items() { return m_items; }
    int SelectedIndex() const { return m_selectedIndex; }
    void SelectedIndex(int v);
    Object SelectedItem() const;
    using SelectionChangedHandler = std::function<void(const std::shared_ptr<DependencyObject>&, const SelectionChangedEventArgs&)>;
    event_token SelectionChanged(SelectionChangedHandler h) { return m_selectionChanged.Add(std::move(h)); }
    void SelectionChanged(event_token t) { m_selectionChanged.Remove(t); }

protected:
    virtual void RebuildItems() = 0;
    std::shared_ptr<UIElement> ElementFor(const Object& item) const;

private:
    ItemCollection m_items;
    int m_selectedIndex = -1;
    Event<const std::shared_ptr<DependencyObject>&, const SelectionChangedEventArgs&> m_selectionChanged;
};

class ComboBox : public ItemsControl {
public:
    ComboBox();
    std::u16string_view TypeName() const override { return u"ComboBox"; }
    const std::u16string& PlaceholderText() const { return m_placeholder; }
    void PlaceholderText(std::u16string v) { m_placeholder = std::move(v); RebuildItems(); }
    const Object& Header() const { return m_header; }
    void Header(Object v) { m_header = std::move(v); }

protected:
    void RebuildItems() override;
    void OnRenderOverlay(RenderContext& context) override;

private:
    std::u16string m_placeholder;
    Object m_header;
};

// ListView stacks its items vertically; GridView wraps them in rows.
class ListViewBase : public ItemsControl {
public:
    ListViewSelectionMode SelectionMode() const { return m_selectionMode; }
    void SelectionMode(ListViewSelectionMode v) { m_selectionMode = v; }
    bool IsItemClickEnabled() const { return m_itemClick; }
    void IsItemClickEnabled(bool v) { m_itemClick = v; }
    using ItemClickHandler = std::function<void(const std::shared_ptr<DependencyObject>&, const ItemClickEventArgs&)>;
    event_token ItemClick(ItemClickHandler h) { return m_itemClickEvent.Add(std::move(h)); }
    void ItemClick(event_token t) { m_itemClickEvent.Remove(t); }
    void RaiseItemClick(const Object& item) { m_itemClickEvent.Raise(shared_from_this(), ItemClickEventArgs{item}); }

protected:
    void RebuildItems() override;
    virtual bool Wraps() const = 0;

private:
    ListViewSelectionMode m_selectionMode = ListViewSelectionMode::Single;
    bool m_itemClick = false;
    Event<const std::shared_ptr<DependencyObject>&, const ItemClickEventArgs&> m_itemClickEvent;
};

class ListView : public ListViewBase {
public:
    ListView() { RebuildItems(); }
    std::u16string_view TypeName() const override { return u"ListView"; }

protected:
    bool Wraps() const override { return false; }
};

class GridView : public ListViewBase {
public:
    GridView() { RebuildItems(); }
    std::u16string_view TypeName() const override { return u"GridView"; }

protected:
    bool Wraps() const override { return true; }
};

class RangeBase : public Control {
public:
    double Value() const { return m_value; }
    void Value(double v) { m_value = v; InvalidateVisual(); }
    double Minimum() const { return m_min; }
    void Minimum(double v) { m_min = v; InvalidateVisual(); }
    double Maximum() const { return m_max; }
    void Maximum(double v) { m_max = v; InvalidateVisual(); }

protected:
    double Fraction() const { return m_max > m_min ? std::clamp((m_value - m_min) / (m_max - m_min), 0.0, 1.0) : 0; }

private:
    double m_value = 0, m_min = 0, m_max = 100;
};

class ProgressBar : public RangeBase {
public:
    std::u16string_view TypeName() const override { return u"ProgressBar"; }
    bool IsIndeterminate() const { return m_indeterminate; }
    void IsIndeterminate(bool v) { m_indeterminate = v; InvalidateVisual(); }

protected:
    Size MeasureOverride(Size) override { return {0, 4}; }
    void OnRender(RenderContext& context) override;

private:
    bool m_indeterminate = false;
};

class ProgressRing : public RangeBase {
public:
    std::u16string_view TypeName() const override { return u"ProgressRing"; }
    bool IsActive() const { return m_active; }
    void IsActive(bool v) { m_active = v; InvalidateVisual(); }
    bool IsIndeterminate() const { return m_indeterminate; }
    void IsIndeterminate(bool v) { m_indeterminate = v; InvalidateVisual(); }

protected:
    Size MeasureOverride(Size) override { return {32, 32}; }
    void OnRender(RenderContext& context) override;

private:
    bool m_active = true, m_indeterminate = true;
};

class ToolTip : public ContentControl {
public:
    ToolTip();
    std::u16string_view TypeName() const override { return u"ToolTip"; }
};

class ToolTipService {
public:
    // A string or an element (a ToolTip or any content); shown by the live window on hover.
    static void SetToolTip(const std::shared_ptr<UIElement>& e, Object tip) { e->MutableAttached().ToolTip = std::move(tip); }
    static Object GetToolTip(const std::shared_ptr<UIElement>& e) { return e->Attached().ToolTip; }
};

enum class ContentDialogButton { None, Primary, Secondary, Close };
enum class ContentDialogResult { None, Primary, Secondary };

// The dialog's surface (title, content, buttons); showing it modally is the live window's part.
class ContentDialog : public ContentControl {
public:
    ContentDialog();
    std::u16string_view TypeName() const override { return u"ContentDialog"; }
    const Object& Title() const { return m_title; }
    void Title(Object v) { m_title = std::move(v); }
    const std::u16string& PrimaryButtonText() const { return m_primary; }
    void PrimaryButtonText(std::u16string v) { m_primary = std::move(v); }
    const std::u16string& SecondaryButtonText() const { return m_secondary; }
    void SecondaryButtonText(std::u16string v) { m_secondary = std::move(v); }
    const std::u16string& CloseButtonText() const { return m_close; }
    void CloseButtonText(std::u16string v) { m_close = std::move(v); }
    ContentDialogButton DefaultButton() const { return m_default; }
    void DefaultButton(ContentDialogButton v) { m_default = v; }
    bool IsPrimaryButtonEnabled() const { return m_primaryEnabled; }
    void IsPrimaryButtonEnabled(bool v) { m_primaryEnabled = v; }
    // Showing (ContentDialog.cpp): one dialog at a time per window; a second
    // ShowAsync while one is open fails with std::logic_error, as on the platform.
    std::shared_ptr<ui::XamlRoot> XamlRoot() const { return m_xamlRoot; }
    void XamlRoot(std::shared_ptr<ui::XamlRoot> v) { m_xamlRoot = std::move(v); }
    IAsyncOperation<ContentDialogResult> ShowAsync();
    void Hide();

private:
    Object m_title;
    std::u16string m_primary, m_secondary, m_close;
    ContentDialogButton m_default = ContentDialogButton::None;
    bool m_primaryEnabled = true;
    std::shared_ptr<ui::XamlRoot> m_xamlRoot;
};

}  // namespace plat::ui
