#pragma once
// Private to platform/ui: the editing state and operations of TextBox and
// PasswordBox — caret and selection, keys, typing, the input method's
// composition, the clipboard — and the geometry the adorner layer paints.
#include <QPointF>
#include <QTextLayout>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/RoutedEvents.h"
#include "platform/ui/TextInputs.h"
#include "platform/ui/TextProperties.h"

namespace plat::ui::edit {

// A paragraph laid out as the text elements lay it out, for the caret, hits
// and selections; positions are in the coordinates origin is given in. A long
// text is laid out only down to maxHeight (and, unwrapped, across width): an
// index past the lines laid out has its caret below them.
struct Paragraph {
    std::shared_ptr<const QTextLayout> layout;
    QPointF origin;
    // For the lines a text block drew with its pictures standing in them
    // (left to right, each picture one cluster of several units): the top
    // and height of each line's box, taller than Qt's line. Their hits are
    // found from the cursors' x, as Qt's own lookup goes wrong inside a
    // cluster of several glyphs that letter spacing widens. Else none.
    std::vector<std::pair<double, double>> boxes;
    static Paragraph Make(std::u16string_view text, const ResolvedText& font, bool wrap, double width, QPointF origin,
                          double maxHeight = std::numeric_limits<double>::infinity());
    // The lines `block` last drew, while its colour emoji stand in them as
    // pictures and they hold the units of `shown` as far as they reach: laid
    // out by Qt again, each emoji would decode its picture as it is measured,
    // at every caret step, press and drag. Nothing otherwise.
    static std::optional<Paragraph> Drawn(const TextBlock& block, std::u16string_view shown, QPointF origin);
    int IndexAt(Point p) const;
    Rect CaretAt(int index) const;
    std::vector<Rect> RangeRects(int from, int to) const;

private:
    std::pair<double, double> Box(const QTextLine& line) const;
};

// How many paragraphs Make laid out through Qt, on this thread.
int ParagraphsMadeForTesting();

struct Editor {
    int anchor = 0, caret = 0;  // selection is [min, max)
    int syncedStart = 0, syncedLength = 0;  // what was last written to the box
    std::u16string preedit;  // the input method's composition
    int preeditCursor = 0;
    std::int64_t movedNs = 0;  // the caret blinks from here
    bool dragging = false;
    Event<const std::shared_ptr<DependencyObject>&, const TextControlPasteEventArgs&> paste;
};

// The text input an element is, or null.
TextInputBase* AsTextInput(UIElement* e);
Editor& EditorFor(TextInputBase& box);

// The key as a text box acts on it; returns whether it was used.
bool OnKey(TextInputBase& box, VirtualKey key, VirtualKeyModifiers mods);
// Typed or committed text: replaces the selection, kept within MaxLength.
void InsertText(TextInputBase& box, std::u16string text);
void SetPreedit(TextInputBase& box, std::u16string preedit, int cursor);
// Mouse selection, point in the box's coordinates.
void PointerPress(TextInputBase& box, Point local, bool extend, bool word);
void PointerDrag(TextInputBase& box, Point local);

// Geometry in the box's coordinates. With `whole`, the caret is found in
// all the text shown, not only in the lines the box's room reaches.
Rect CaretRect(TextInputBase& box, bool whole = false);
std::vector<Rect> SelectionRects(TextInputBase& box);
// The composition's extent, to underline.
std::vector<Rect> PreeditRects(TextInputBase& box);

// Index helpers over UTF-16 text: never inside a surrogate pair.
int NextBoundary(const std::u16string& s, int i, bool word);
int PrevBoundary(const std::u16string& s, int i, bool word);
// The longest prefix of text that fits in room units without cutting a pair.
std::u16string FitWithin(std::u16string text, int room);

}  // namespace plat::ui::edit
