// Editing in TextBox and PasswordBox: the caret and selection (kept in the
// box's SelectionStart/SelectionLength so that client code sees them), keys,
// typing within MaxLength, the input method's composition and the clipboard.
// Every index lands on a grapheme boundary, so a surrogate pair is never split.
#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethod>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/core/Clock.h"
#include "platform/qt/QtText.h"
#include "platform/ui/TextBlock.h"
#include "platform/ui/detail/TextEditor.h"
#include "platform/ui/detail/TextEngine.h"

namespace plat::ui {

namespace edit {

namespace {

bool IsHigh(char16_t c)
{
    return c >= 0xD800 && c < 0xDC00;
}
bool IsLow(char16_t c)
{
    return c >= 0xDC00 && c < 0xE000;
}

int Snap(const std::u16string& s, int i)
{
    i = std::clamp(i, 0, static_cast<int>(s.size()));
    if (i > 0 && i < static_cast<int>(s.size()) && IsLow(s[static_cast<std::size_t>(i)]) &&
        IsHigh(s[static_cast<std::size_t>(i - 1)]))
        --i;
    return i;
}

// The box's own text, not a copy: a pasted text may run to a million units.
const std::u16string& Value(const TextInputBase& b)
{
    static const std::u16string none;
    if (auto* t = dynamic_cast<const TextBox*>(&b)) return t->Text();
    if (auto* p = dynamic_cast<const PasswordBox*>(&b)) return p->Password();
    return none;
}

void SetValue(TextInputBase& b, std::u16string v)
{
    if (auto* t = dynamic_cast<TextBox*>(&b)) t->Text(std::move(v));
    else if (auto* p = dynamic_cast<PasswordBox*>(&b)) p->Password(std::move(v));
}

bool IsPassword(const TextInputBase& b)
{
    return dynamic_cast<const PasswordBox*>(&b) != nullptr;
}
bool IsReadOnly(const TextInputBase& b)
{
    auto* t = dynamic_cast<const TextBox*>(&b);
    return t && t->IsReadOnly();
}
bool IsMultiline(const TextInputBase& b)
{
    auto* t = dynamic_cast<const TextBox*>(&b);
    return t && t->AcceptsReturn();
}

// Adopts a selection the client set through SelectionStart/Select, then clamps.
void Sync(TextInputBase& b, Editor& e)
{
    const std::u16string& v = Value(b);
    if (auto* t = dynamic_cast<TextBox*>(&b)) {
        // Set from code since the last look: taken and noted, so that setting
        // it back to an earlier value later reads as a change too.
        if (t->SelectionStart() != e.syncedStart || t->SelectionLength() != e.syncedLength) {
            e.anchor = t->SelectionStart();
            e.caret = t->SelectionStart() + t->SelectionLength();
            e.syncedStart = t->SelectionStart();
            e.syncedLength = t->SelectionLength();
        }
    }
    e.anchor = Snap(v, e.anchor);
    e.caret = Snap(v, e.caret);
}

void Store(TextInputBase& b, Editor& e)
{
    if (auto* t = dynamic_cast<TextBox*>(&b)) {
        t->SelectionStart(std::min(e.anchor, e.caret));
        t->SelectionLength(std::abs(e.caret - e.anchor));
        e.syncedStart = t->SelectionStart();
        e.syncedLength = t->SelectionLength();
    }
    b.BringCaretIntoView(e.caret);
    e.movedNs = SteadyNowNs();
    b.InvalidateVisual();
    // The input method's candidate window follows the caret.
    if (auto* im = QGuiApplication::inputMethod()) im->update(Qt::ImCursorRectangle);
}

void MoveTo(TextInputBase& b, Editor& e, int index, bool extend)
{
    e.caret = Snap(Value(b), index);
    if (!extend) e.anchor = e.caret;
    Store(b, e);
}

void ReplaceSelection(TextInputBase& b, Editor& e, std::u16string insert)
{
    const std::u16string& old = Value(b);
    const int s = std::min(e.anchor, e.caret), en = std::max(e.anchor, e.caret);
    if (b.MaxLength() > 0) {
        const int room = b.MaxLength() - (static_cast<int>(old.size()) - (en - s));
        insert = FitWithin(std::move(insert), std::max(0, room));
    }
    if (insert.empty() && s == en) return;
    // Built once at its size: the old text is copied a single time.
    std::u16string v;
    v.reserve(old.size() - static_cast<std::size_t>(en - s) + insert.size());
    v.append(old, 0, static_cast<std::size_t>(s));
    v += insert;
    v.append(old, static_cast<std::size_t>(en));
    e.anchor = e.caret = s + static_cast<int>(insert.size());
    SetValue(b, std::move(v));
    Store(b, e);
}

std::u16string Selected(const TextInputBase& b, const Editor& e)
{
    const std::u16string& v = Value(b);
    const int s = std::min(e.anchor, e.caret), en = std::max(e.anchor, e.caret);
    return v.substr(static_cast<std::size_t>(s), static_cast<std::size_t>(en - s));
}

void Copy(TextInputBase& b, Editor& e)
{
    if (IsPassword(b) || e.anchor == e.caret) return;
    QGuiApplication::clipboard()->setText(qt::ToQString(Selected(b, e)));
}

void Paste(TextInputBase& b, Editor& e)
{
    TextControlPasteEventArgs args;
    e.paste.Raise(b.SharedFromThis(), args);
    if (args.Handled() || IsReadOnly(b)) return;
    std::u16string text = qt::FromQString(QGuiApplication::clipboard()->text());
    // Line ends become '\n'; a single-line box keeps the first line.
    std::u16string clean;
    clean.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r') {
            if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
            clean += u'\n';
        } else {
            clean += text[i];
        }
    }
    if (!IsMultiline(b)) clean = clean.substr(0, clean.find(u'\n'));
    ReplaceSelection(b, e, std::move(clean));
}

// ---------------------------------------------------------------- geometry

struct Geometry {
    Paragraph para;
    const std::u16string* value = nullptr;  // the box's own
    // The value as displayed when it differs: password marks, the composition at the caret.
    std::optional<std::u16string> composed;
    // What the box shows: a long value's part from `from` on (see TextInputBase::ShownFrom).
    std::u16string_view Shown() const
    {
        const std::u16string_view all = composed ? std::u16string_view(*composed) : *value;
        return all.substr(std::min(all.size(), static_cast<std::size_t>(from)), shownLength);
    }
    bool password = false;
    int preeditAt = -1, preeditLength = 0;  // in shown units of the whole value
    int from = 0;
    std::size_t shownLength = std::u16string_view::npos;
};

// Value index to displayed index (a password shows one mark per code point;
// a composition is shown at the caret; a long value shows a part).
int ToShown(const Geometry& g, int i);
int ToWhole(const Geometry& g, int i)
{
    int shown = i;
    if (g.password) {
        shown = 0;
        for (int k = 0; k < i && k < static_cast<int>(g.value->size()); ++k)
            if (!IsLow((*g.value)[static_cast<std::size_t>(k)])) ++shown;
    }
    if (g.preeditAt >= 0 && shown > g.preeditAt) shown += g.preeditLength;
    return shown;
}
int ToShown(const Geometry& g, int i)
{
    return std::max(0, ToWhole(g, i) - g.from);
}

int FromShown(const Geometry& g, int shown)
{
    shown += g.from;
    if (g.preeditAt >= 0 && shown > g.preeditAt) shown = std::max(g.preeditAt, shown - g.preeditLength);
    const std::u16string& v = *g.value;
    if (!g.password) return Snap(v, shown);
    int i = 0;
    for (int marks = 0; i < static_cast<int>(v.size()) && marks < shown; ++i)
        if (!IsLow(v[static_cast<std::size_t>(i)])) ++marks;
    return Snap(v, i + (i < static_cast<int>(v.size()) && IsLow(v[static_cast<std::size_t>(i)]) ? 1 : 0));
}

Geometry Measure(TextInputBase& b, bool whole = false)
{
    Geometry g;
    Editor& e = EditorFor(b);
    g.value = &Value(b);
    g.password = IsPassword(b) && dynamic_cast<PasswordBox&>(b).PasswordRevealMode() != PasswordRevealMode::Visible;
    auto* display = dynamic_cast<TextBlock*>(b.VisualChild(0));
    if (g.password) {
        const std::u16string mark = dynamic_cast<PasswordBox&>(b).PasswordChar().substr(0, 1);
        g.composed.emplace();
        for (char16_t c : *g.value)
            if (!IsLow(c)) *g.composed += mark.empty() ? u"●" : mark;
    }
    if (!e.preedit.empty()) {
        g.preeditAt = ToWhole(g, std::min(e.anchor, e.caret));
        g.preeditLength = static_cast<int>(e.preedit.size());
        if (!g.composed) g.composed = *g.value;
        g.composed->insert(static_cast<std::size_t>(g.preeditAt), e.preedit);
    }
    // As the box shows it: the part of a long value, and as much past it as a composition adds.
    g.from = b.ShownFrom();
    if (b.ShownLength() >= 0) g.shownLength = static_cast<std::size_t>(b.ShownLength() + g.preeditLength);
    const ResolvedText rt =
        display ? ResolveText(*display, {}, 14) : ResolvedText{nullptr, 14, FontWeights::Normal, {u"Segoe UI"}, false};
    const bool wrap = display && display->TextWrapping() != TextWrapping::NoWrap;
    const double width = display ? display->RenderSize().Width : b.RenderSize().Width;
    QPointF origin;
    if (display) {
        const Point o = display->TransformToAncestor({0, 0}, &b);
        const Thickness pad = display->Padding();
        origin = QPointF(o.X + pad.Left, o.Y + pad.Top);
    }
    // Lines below the box do not show: a long value is laid out only as far as the box reaches.
    const double height = b.RenderSize().Height;
    const double maxHeight =
        height > 0 && !whole ? std::max(0.0, height - origin.y()) : std::numeric_limits<double>::infinity();
    if (auto drawn = display ? Paragraph::Drawn(*display, g.Shown(), origin) : std::nullopt)
        g.para = std::move(*drawn);
    else
        g.para = Paragraph::Make(g.Shown(), rt, wrap, width, origin, maxHeight);
    return g;
}

Rect CaretAt(const Geometry& g, int shownIndex)
{
    return g.para.CaretAt(shownIndex);
}

int IndexAt(TextInputBase& b, Point local)
{
    const Geometry g = Measure(b);
    return FromShown(g, g.para.IndexAt(local));
}

// The start or end of the line holding i, in a multi-line value.
int LineEdge(const std::u16string& v, int i, bool end)
{
    if (end) {
        const auto p = v.find(u'\n', static_cast<std::size_t>(i));
        return p == std::u16string::npos ? static_cast<int>(v.size()) : static_cast<int>(p);
    }
    if (i == 0) return 0;
    const auto p = v.rfind(u'\n', static_cast<std::size_t>(i - 1));
    return p == std::u16string::npos ? 0 : static_cast<int>(p) + 1;
}

int VerticalMove(TextInputBase& b, const Editor& e, bool down)
{
    // The line below may lie past the box's room, where it scrolls to.
    const Geometry g = Measure(b, true);
    const Rect c = CaretAt(g, ToShown(g, e.caret));
    const double targetY = down ? c.Y + c.Height + 1 : c.Y - 1;
    return FromShown(g, g.para.IndexAt({c.X, targetY < g.para.origin.y() ? g.para.origin.y() : targetY}));
}

}  // namespace

// ---------------------------------------------------------------- paragraphs

namespace {
thread_local int g_paragraphsMade = 0;
}

int ParagraphsMadeForTesting()
{
    return g_paragraphsMade;
}

std::optional<Paragraph> Paragraph::Drawn(const TextBlock& block, std::u16string_view shown, QPointF origin)
{
    const text::LaidText* laid = block.CurrentLayout();
    if (!laid || !laid->HasPictures()) return std::nullopt;
    // The lines hold the text's units, each line break as a line separator.
    const QString drawn = laid->Text();
    if (static_cast<std::size_t>(drawn.size()) > shown.size()) return std::nullopt;
    for (qsizetype i = 0; i < drawn.size(); ++i) {
        const char16_t c = shown[static_cast<std::size_t>(i)];
        if (drawn[i].unicode() != (c == u'\n' ? char16_t(QChar::LineSeparator) : c)) return std::nullopt;
    }
    Paragraph p;
    p.layout = laid->Lines();
    p.origin = origin;
    for (int i = 0; i < p.layout->lineCount(); ++i) p.boxes.push_back(laid->LineBox(i));
    return p;
}

Paragraph Paragraph::Make(std::u16string_view text, const ResolvedText& font, bool wrap, double width, QPointF origin,
                          double maxHeight)
{
    ++g_paragraphsMade;
    Paragraph p;
    p.origin = origin;
    const QFont qfont = text::MakeFont(font.FontFamily, font.FontSize, font.FontWeight);
    QTextOption option;
    option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    const auto n = static_cast<qsizetype>(text.size());
    // A long text whose height or one line is bounded: a growing prefix, as
    // the text block lays it out, and only that prefix is handed to Qt.
    const bool bounded = std::isfinite(maxHeight) || !wrap;
    const double stopAt = n > text::kLongText ? maxHeight : std::numeric_limits<double>::infinity();
    for (qsizetype part = bounded && n > text::kLongText ? text::NextPart(text, text::kLongText / 4) : n;;
         part = text::NextPart(text, part)) {
        QString qs = qt::ToQString(text.substr(0, static_cast<std::size_t>(part)));
        qs.replace(QLatin1Char('\n'), QChar::LineSeparator);
        auto layout = std::make_shared<QTextLayout>(qs, qfont, text::LayoutDevice());
        p.layout = layout;
        layout->setTextOption(option);
        layout->beginLayout();
        double y = 0;
        int lines = 0;
        // Stopped before a line is made: endLayout would lay out a line left without a width to the end.
        while (y < stopAt) {
            QTextLine line = layout->createLine();
            if (!line.isValid()) break;
            line.setLineWidth(wrap ? std::max(1.0, width) : 1e6);
            line.setPosition(QPointF(0, y));
            y += line.height();
            ++lines;
        }
        layout->endLayout();
        if (part == n || lines == 0) break;  // all laid out, or nothing shows
        const QTextLine last = p.layout->lineAt(lines - 1);
        if (!text::LineWhole(*p.layout, last, part, wrap, width)) continue;
        if (y >= stopAt || last.textStart() + last.textLength() < part ||
            text.find(u'\n', static_cast<std::size_t>(part)) == std::u16string_view::npos)
            break;
    }
    return p;
}

std::pair<double, double> Paragraph::Box(const QTextLine& line) const
{
    const auto i = static_cast<std::size_t>(line.lineNumber());
    return i < boxes.size() ? boxes[i] : std::pair{line.y(), line.height()};
}

namespace {

// The cursor position nearest x on a left-to-right line, found by the
// cursors' x, which only grows along it.
int NearestCursor(const QTextLayout& layout, const QTextLine& line, double x)
{
    const int start = line.textStart();
    int end = start + line.textLength();
    if (end > start && layout.text().at(end - 1) == QChar::LineSeparator) --end;
    int lo = start, hi = end;  // the first unit whose cursor is at or past x
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (line.cursorToX(mid) < x) lo = mid + 1;
        else hi = mid;
    }
    const int after = layout.isValidCursorPosition(lo) ? lo : std::min(end, layout.nextCursorPosition(lo));
    const int before = after > start ? std::max(start, layout.previousCursorPosition(after)) : start;
    return x - line.cursorToX(before) <= line.cursorToX(after) - x ? before : after;
}

}  // namespace

int Paragraph::IndexAt(Point pt) const
{
    const double x = pt.X - origin.x(), y = pt.Y - origin.y();
    QTextLine line;
    for (int i = 0; i < layout->lineCount(); ++i) {
        line = layout->lineAt(i);
        const auto [top, height] = Box(line);
        if (y < top + height) break;
    }
    if (!line.isValid()) return 0;
    return boxes.empty() ? line.xToCursor(x) : NearestCursor(*layout, line, x);
}

Rect Paragraph::CaretAt(int index) const
{
    QTextLine line = layout->lineForTextPosition(index);
    if (!line.isValid()) line = layout->lineAt(std::max(0, layout->lineCount() - 1));
    if (!line.isValid()) return {origin.x(), origin.y(), 1, 19};
    const auto [top, height] = Box(line);
    // Past the lines laid out of a long text: below them, where the box does not show it.
    if (index > line.textStart() + line.textLength()) return {origin.x(), origin.y() + top + height, 1, height};
    return {origin.x() + line.cursorToX(index), origin.y() + top, 1, height};
}

std::vector<Rect> Paragraph::RangeRects(int from, int to) const
{
    std::vector<Rect> out;
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        const int ls = line.textStart(), le = ls + line.textLength();
        const int a = std::max(from, ls), z = std::min(to, le);
        if (a >= z) continue;
        const double x1 = line.cursorToX(a), x2 = line.cursorToX(z);
        const auto [top, height] = Box(line);
        out.push_back({origin.x() + std::min(x1, x2), origin.y() + top, std::abs(x2 - x1), height});
    }
    return out;
}

// ---------------------------------------------------------------- boundaries

namespace {

// Boundaries are looked for in this many units either side of the caret: a
// text of a million units is not handed whole to Qt for one caret step. A
// word longer than that is crossed a window at a time.
constexpr int kBoundaryReach = 1024;

struct Window {
    int from, to;
    QString text;
};

Window Around(const std::u16string& s, int i)
{
    const int n = static_cast<int>(s.size());
    const int from = Snap(s, std::max(0, i - kBoundaryReach)), to = Snap(s, std::min(n, i + kBoundaryReach));
    return {from, to,
            qt::ToQString(
                std::u16string_view(s).substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)))};
}

}  // namespace

int NextBoundary(const std::u16string& s, int i, bool word)
{
    i = std::clamp(i, 0, static_cast<int>(s.size()));
    const Window w = Around(s, i);
    if (!word) {
        // The clusters as the lines draw them: a flag after an emoji is one.
        const auto edges = text::ClusterEdges(w.text);
        const auto next = std::upper_bound(edges.begin(), edges.end(), i - w.from);
        return next == edges.end() ? w.to : Snap(s, w.from + static_cast<int>(*next));
    }
    QTextBoundaryFinder f(word ? QTextBoundaryFinder::Word : QTextBoundaryFinder::Grapheme, w.text);
    f.setPosition(i - w.from);
    for (;;) {
        const qsizetype next = f.toNextBoundary();
        if (next < 0) return w.to;
        // A word move stops at the start of the next word.
        if (!word || (f.boundaryReasons() & QTextBoundaryFinder::StartOfItem) || next == w.text.size())
            return Snap(s, w.from + static_cast<int>(next));
    }
}

int PrevBoundary(const std::u16string& s, int i, bool word)
{
    i = std::clamp(i, 0, static_cast<int>(s.size()));
    const Window w = Around(s, i);
    if (!word) {
        const auto edges = text::ClusterEdges(w.text);
        const auto prev = std::lower_bound(edges.begin(), edges.end(), i - w.from);
        return prev == edges.begin() ? w.from : Snap(s, w.from + static_cast<int>(*std::prev(prev)));
    }
    QTextBoundaryFinder f(word ? QTextBoundaryFinder::Word : QTextBoundaryFinder::Grapheme, w.text);
    f.setPosition(i - w.from);
    for (;;) {
        const qsizetype prev = f.toPreviousBoundary();
        if (prev < 0) return w.from;
        if (!word || (f.boundaryReasons() & QTextBoundaryFinder::StartOfItem) || prev == 0)
            return Snap(s, w.from + static_cast<int>(prev));
    }
}

std::u16string FitWithin(std::u16string text, int room)
{
    if (static_cast<int>(text.size()) <= room) return text;
    text.resize(static_cast<std::size_t>(Snap(text, room)));
    return text;
}

// ---------------------------------------------------------------- state

TextInputBase* AsTextInput(UIElement* e)
{
    return dynamic_cast<TextInputBase*>(e);
}

Editor& EditorFor(TextInputBase& box)
{
    auto& slot = box.Input().Behaviour;
    if (!slot) slot = std::make_shared<Editor>();
    return *static_cast<Editor*>(slot.get());
}

// ---------------------------------------------------------------- operations

bool OnKey(TextInputBase& b, VirtualKey key, VirtualKeyModifiers mods)
{
    Editor& e = EditorFor(b);
    if (!e.preedit.empty()) return true;  // the input method owns the keys while composing
    Sync(b, e);
    const bool shift = Has(mods, VirtualKeyModifiers::Shift), ctrl = Has(mods, VirtualKeyModifiers::Control);
    const std::u16string& v = Value(b);
    const int lo = std::min(e.anchor, e.caret), hi = std::max(e.anchor, e.caret);
    const bool word = ctrl && !IsPassword(b);
    switch (key) {
    case VirtualKey::Left: MoveTo(b, e, !shift && lo != hi ? lo : PrevBoundary(v, e.caret, word), shift); return true;
    case VirtualKey::Right: MoveTo(b, e, !shift && lo != hi ? hi : NextBoundary(v, e.caret, word), shift); return true;
    case VirtualKey::Home: MoveTo(b, e, ctrl || !IsMultiline(b) ? 0 : LineEdge(v, e.caret, false), shift); return true;
    case VirtualKey::End:
        MoveTo(b, e, ctrl || !IsMultiline(b) ? static_cast<int>(v.size()) : LineEdge(v, e.caret, true), shift);
        return true;
    case VirtualKey::Up:
    case VirtualKey::Down:
        if (!IsMultiline(b)) return false;
        MoveTo(b, e, VerticalMove(b, e, key == VirtualKey::Down), shift);
        return true;
    case VirtualKey::Back:
    case VirtualKey::Delete:
        if (IsReadOnly(b)) return true;
        if (lo == hi) {
            const int other = key == VirtualKey::Back ? PrevBoundary(v, e.caret, word) : NextBoundary(v, e.caret, word);
            e.anchor = other;
        }
        ReplaceSelection(b, e, {});
        return true;
    case VirtualKey::Enter:
        if (!IsMultiline(b)) return false;
        if (!IsReadOnly(b)) ReplaceSelection(b, e, u"\n");
        return true;
    default: break;
    }
    if (!ctrl) return false;
    switch (key) {
    case VirtualKey::A:
        e.anchor = 0;
        MoveTo(b, e, static_cast<int>(v.size()), true);
        return true;
    case VirtualKey::C: Copy(b, e); return true;
    case VirtualKey::X:
        Copy(b, e);
        if (!IsPassword(b) && !IsReadOnly(b)) ReplaceSelection(b, e, {});
        return true;
    case VirtualKey::V: Paste(b, e); return true;
    default: return false;
    }
}

void InsertText(TextInputBase& b, std::u16string text)
{
    if (IsReadOnly(b)) return;
    Editor& e = EditorFor(b);
    Sync(b, e);
    ReplaceSelection(b, e, std::move(text));
}

void SetPreedit(TextInputBase& b, std::u16string preedit, int cursor)
{
    Editor& e = EditorFor(b);
    Sync(b, e);
    e.preedit = std::move(preedit);
    e.preeditCursor = std::clamp(cursor, 0, static_cast<int>(e.preedit.size()));
    // The composition shows inside the text at the caret until it is committed.
    b.BringCaretIntoView(std::min(e.anchor, e.caret));
    if (auto* display = dynamic_cast<TextBlock*>(b.VisualChild(0))) {
        if (e.preedit.empty()) {
            b.PlaceholderText(b.PlaceholderText());  // shows the value (or the placeholder) again
        } else {
            display->Text(std::u16string(Measure(b).Shown()));
        }
    }
    Store(b, e);
}

void PointerPress(TextInputBase& b, Point local, bool extend, bool word)
{
    Editor& e = EditorFor(b);
    Sync(b, e);
    const int i = IndexAt(b, local);
    if (word && !IsPassword(b)) {
        const std::u16string& v = Value(b);
        e.anchor = PrevBoundary(v, NextBoundary(v, i, false), true);
        MoveTo(b, e, NextBoundary(v, i, true), true);
        return;
    }
    if (!extend) e.anchor = i;
    e.dragging = true;
    MoveTo(b, e, i, true);
}

void PointerDrag(TextInputBase& b, Point local)
{
    Editor& e = EditorFor(b);
    if (!e.dragging) return;
    MoveTo(b, e, IndexAt(b, local), true);
}

Rect CaretRect(TextInputBase& b, bool whole)
{
    Editor& e = EditorFor(b);
    Sync(b, e);
    const Geometry g = Measure(b, whole);
    int shown = ToShown(g, e.caret);
    if (g.preeditAt >= 0) shown = g.preeditAt - g.from + e.preeditCursor;
    return CaretAt(g, shown);
}

std::vector<Rect> SelectionRects(TextInputBase& b)
{
    Editor& e = EditorFor(b);
    Sync(b, e);
    if (e.anchor == e.caret) return {};
    const Geometry g = Measure(b);
    return g.para.RangeRects(ToShown(g, std::min(e.anchor, e.caret)), ToShown(g, std::max(e.anchor, e.caret)));
}

std::vector<Rect> PreeditRects(TextInputBase& b)
{
    Editor& e = EditorFor(b);
    if (e.preedit.empty()) return {};
    const Geometry g = Measure(b);
    return g.para.RangeRects(g.preeditAt - g.from, g.preeditAt - g.from + g.preeditLength);
}

}  // namespace edit

// ---------------------------------------------------------------- TextBox members

void TextBox::Select(int start, int length)
{
    const int n = static_cast<int>(m_text.size());
    start = std::clamp(start, 0, n);
    const int end = std::clamp(start + std::max(0, length), start, n);
    auto snap = [&](int i) {
        return i > 0 && i < n && m_text[static_cast<std::size_t>(i)] >= 0xDC00 &&
                       m_text[static_cast<std::size_t>(i)] < 0xE000
                   ? i - 1
                   : i;
    };
    SelectionStart(snap(start));
    SelectionLength(snap(end) - SelectionStart());
    InvalidateVisual();
}

void TextBox::SelectAll()
{
    Select(0, static_cast<int>(m_text.size()));
}

std::u16string TextBox::SelectedText() const
{
    const auto s = std::min<std::size_t>(static_cast<std::size_t>(m_selectionStart), m_text.size());
    return m_text.substr(s, static_cast<std::size_t>(m_selectionLength));
}

event_token TextBox::Paste(PasteHandler h)
{
    return edit::EditorFor(*this).paste.Add(std::move(h));
}
void TextBox::Paste(event_token t)
{
    edit::EditorFor(*this).paste.Remove(t);
}

}  // namespace plat::ui
