/*
 * Lets the text of a TextBlock be selected with the pointer and copied to the clipboard. The block
 * carries its own anchor and caret in its input slot, while the window keeps a weak reference to
 * the one block that holds the selection. Press sets the range and may start a drag, Drag moves
 * the caret, and Rects, SelectedText and Copy read the range back. Positions are UTF-16 indices.
 */
#include "platform/ui/detail/TextSelection.h"

#include <QClipboard>
#include <QGuiApplication>
#include <algorithm>
#include <limits>

#include "platform/qt/QtText.h"
#include "platform/ui/detail/Adorners.h"
#include "platform/ui/detail/TextEditor.h"
#include "platform/ui/detail/TextEngine.h"
#include "platform/ui/detail/WindowImpl.h"

namespace plat::ui::textsel {

namespace {

struct Selection {
    int anchor = 0, caret = 0;
    bool dragging = false;
};

// The slot is type-erased and the cast unchecked, so a block that reaches this code must not have
// another type stored there.
Selection& Of(TextBlock& b)
{
    auto& slot = b.Input().Behaviour;
    if (!slot) slot = std::make_shared<Selection>();
    return *static_cast<Selection*>(slot.get());
}

edit::Paragraph Lay(TextBlock& b)
{
    // A text with colour emoji is hit on the lines the block drew (see
    // Paragraph::Drawn), as far as they reach.
    const Thickness pad = b.Padding();
    if (auto drawn = edit::Paragraph::Drawn(b, b.Text(), QPointF(pad.Left, pad.Top))) return std::move(*drawn);
    InheritedTextProperties own;
    own.FontSize = b.FontSize();
    own.FontWeight = b.FontWeight();
    own.FontFamily = b.FontFamily();
    // Lines past the block's own height do not show: a long text is laid out only that far.
    const double height = b.RenderSize().Height;
    return edit::Paragraph::Make(
        b.Text(), ResolveText(b, own, 14), b.TextWrapping() != TextWrapping::NoWrap,
        b.RenderSize().Width - pad.Left - pad.Right, QPointF(pad.Left, pad.Top),
        height > 0 ? std::max(0.0, height - pad.Top) : std::numeric_limits<double>::infinity());
}

// Clamps to the text and steps back off a low surrogate, so a pair is never split: with an emoji
// in units 3 and 4, index 4 becomes 3.
int Snap(const std::u16string& s, int i)
{
    i = std::clamp(i, 0, static_cast<int>(s.size()));
    if (i > 0 && i < static_cast<int>(s.size()) && s[static_cast<std::size_t>(i)] >= 0xDC00 &&
        s[static_cast<std::size_t>(i)] < 0xE000)
        --i;
    return i;
}

}  // namespace

TextBlock* AsSelectable(UIElement* e)
{
    auto* b = dynamic_cast<TextBlock*>(e);
    return b && b->IsTextSelectionEnabled() ? b : nullptr;
}

void Press(WindowImpl& w, TextBlock& block, Point local, bool extend, bool word)
{
    // Another block has no anchor to extend from, so the old selection is dropped and this press
    // starts a new one.
    if (w.selectedBlock.lock().get() != &block) {
        Clear(w);
        extend = false;
    }
    w.selectedBlock = block.SharedFromThis();
    // The keyboard's copy now means this text: a focused text box lets go.
    if (auto f = w.focused.lock(); f && edit::AsTextInput(f.get())) focus::SetFocus(w, nullptr, FocusState::Unfocused);
    Selection& s = Of(block);
    const std::u16string text = block.Text();
    const int i = Snap(text, Lay(block).IndexAt(local));
    // Stepping one character on before searching back keeps a press at a word's first letter on
    // that word. A word press does not start a drag.
    if (word) {
        s.anchor = edit::PrevBoundary(text, edit::NextBoundary(text, i, false), true);
        s.caret = edit::NextBoundary(text, i, true);
    } else {
        if (!extend) s.anchor = i;
        s.caret = i;
        s.dragging = true;
    }
    block.InvalidateVisual();
    w.adorners->InvalidateVisual();
}

void Drag(TextBlock& block, Point local)
{
    Selection& s = Of(block);
    if (!s.dragging) return;
    s.caret = Snap(block.Text(), Lay(block).IndexAt(local));
    block.InvalidateVisual();
}

void EndDrag(TextBlock& block)
{
    Of(block).dragging = false;
}

void Clear(WindowImpl& w)
{
    if (auto b = std::static_pointer_cast<TextBlock>(w.selectedBlock.lock())) {
        Of(*b) = {};
        b->InvalidateVisual();
    }
    w.selectedBlock.reset();
}

std::u16string SelectedText(TextBlock& block)
{
    const Selection& s = Of(block);
    const std::u16string text = block.Text();
    // The text may have become shorter since the press; clamping again keeps substr in range.
    // Anchor 7 and caret 2 give units 2 to 6.
    const int a = Snap(text, std::min(s.anchor, s.caret)), z = Snap(text, std::max(s.anchor, s.caret));
    return text.substr(static_cast<std::size_t>(a), static_cast<std::size_t>(z - a));
}

bool Copy(WindowImpl& w)
{
    auto b = std::static_pointer_cast<TextBlock>(w.selectedBlock.lock());
    if (!b) return false;
    const std::u16string text = SelectedText(*b);
    // An empty selection leaves the clipboard as it was.
    if (text.empty()) return false;
    QGuiApplication::clipboard()->setText(qt::ToQString(text));
    return true;
}

std::vector<Rect> Rects(TextBlock& block)
{
    const Selection& s = Of(block);
    if (s.anchor == s.caret) return {};
    return Lay(block).RangeRects(std::min(s.anchor, s.caret), std::max(s.anchor, s.caret));
}

}  // namespace plat::ui::textsel
