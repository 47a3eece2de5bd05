#pragma once
// The text inputs: TextBox and PasswordBox over one shared chrome; editing
// and the caret are the live window's part (TextEditing.cpp).
#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/Control.h"

namespace plat::ui {

class TextBlock;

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
    void PlaceholderText(std::u16string v)
    {
        m_placeholder = std::move(v);
        Refresh();
    }
    const Object& Header() const { return m_header; }
    void Header(Object v) { m_header = std::move(v); }
    int MaxLength() const { return m_maxLength; }
    void MaxLength(int v) { m_maxLength = v; }
    // Where a single line of text sits in the box (several lines start at the left).
    ui::TextAlignment TextAlignment() const { return m_textAlignment; }
    void TextAlignment(ui::TextAlignment v)
    {
        m_textAlignment = v;
        InvalidateArrange();
    }
    // How far the text is scrolled in the box: its lines start that far
    // left of and above the room inside the padding.
    Point ScrollOffset() const { return m_scroll; }
    // Editing's: the caret is at `caret` of the value and is to be scrolled
    // into view at the next arrange.
    void BringCaretIntoView(int caret);
    // Where the text shown starts in the value: a long value shows a part
    // of it around the caret, so that what is laid out stays bounded.
    int ShownFrom() const { return m_shownFrom; }
    // How many units of it show from there; -1: all the rest.
    int ShownLength() const { return m_shownLength; }

protected:
    virtual std::u16string Shown() const = 0;
    // The value a part of which shows when it is long; null: the text shows
    // whole (a password's marks).
    virtual const std::u16string* PartlyShown() const { return nullptr; }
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
                                      const std::shared_ptr<Brush>& local,
                                      const std::shared_ptr<Brush>& builtInNormal) const;
    Thickness ThemeThickness(const Thickness& local, const Thickness& builtIn, const char16_t* key) const;

    std::u16string m_placeholder;
    Object m_header;
    int m_maxLength = 0;
    ui::TextAlignment m_textAlignment = ui::TextAlignment::Left;
    bool m_pointerOver = false;
    bool m_hint = false;  // the placeholder shows
    Point m_scroll{};
    bool m_followCaret = false;
    bool m_overflows = false;  // the text runs past its room
    int m_shownFrom = 0, m_shownLength = -1;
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
    void AcceptsReturn(bool v)
    {
        m_acceptsReturn = v;
        InvalidateArrange();
    }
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
    using PasteHandler =
        std::function<void(const std::shared_ptr<DependencyObject>&, const TextControlPasteEventArgs&)>;
    event_token Paste(PasteHandler h);
    void Paste(event_token t);

    using TextChangedHandler =
        std::function<void(const std::shared_ptr<DependencyObject>&, const TextChangedEventArgs&)>;
    event_token TextChanged(TextChangedHandler h) { return m_textChanged.Add(std::move(h)); }
    void TextChanged(event_token t) { m_textChanged.Remove(t); }

protected:
    std::u16string Shown() const override { return m_text; }
    const std::u16string* PartlyShown() const override { return &m_text; }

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
    void PasswordChar(std::u16string v)
    {
        m_char = std::move(v);
        Refresh();
    }
    ui::PasswordRevealMode PasswordRevealMode() const { return m_reveal; }
    void PasswordRevealMode(ui::PasswordRevealMode v)
    {
        m_reveal = v;
        Refresh();
    }
    event_token PasswordChanged(RoutedEventHandler h) { return m_changed.Add(std::move(h)); }
    void PasswordChanged(event_token t) { m_changed.Remove(t); }

protected:
    std::u16string Shown() const override;

private:
    std::u16string m_password, m_char = u"●";
    ui::PasswordRevealMode m_reveal = ui::PasswordRevealMode::Peek;
    Event<const std::shared_ptr<DependencyObject>&, const RoutedEventArgs&> m_changed;
};

}  // namespace plat::ui
