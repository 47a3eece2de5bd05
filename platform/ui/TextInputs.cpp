#include "platform/ui/TextInputs.h"

#include <QPen>
#include <array>
#include <limits>
#include <optional>

#include "platform/core/TextCut.h"
#include "platform/ui/Application.h"
#include "platform/ui/Panel.h"
#include "platform/ui/ResourceDictionary.h"
#include "platform/ui/TextBlock.h"
#include "platform/ui/detail/ControlLook.h"
#include "platform/ui/detail/RenderContext.h"
#include "platform/ui/detail/TextEditor.h"

namespace plat::ui {

namespace {

// The text-box template's keys, one per visual state (Normal, PointerOver,
// Focused, Disabled).
using StateKeys = std::array<const char16_t*, 4>;
constexpr StateKeys kBackgroundKeys{u"TextControlBackground", u"TextControlBackgroundPointerOver",
                                    u"TextControlBackgroundFocused", u"TextControlBackgroundDisabled"};
constexpr StateKeys kBorderKeys{u"TextControlBorderBrush", u"TextControlBorderBrushPointerOver",
                                u"TextControlBorderBrushFocused", u"TextControlBorderBrushDisabled"};
constexpr double kBuiltInMinHeight = 32;
// A hint shows one line: its start, far more than any box is wide, is all
// that is handed on (a chat's title in it may run to megabytes).
constexpr std::size_t kHintUnits = 4096;
// A value longer than this shows this many units of itself around the caret:
// the box lays its text out whole, to scroll it, and a pasted text may run
// to a million units.
constexpr int kShownUnits = 16384;

std::u16string HintShown(const std::u16string& hint)
{
    return CutText(hint, kHintUnits, u"…");
}

// The built-in fill of the states other than Normal, per theme (the platform's
// look, roughly): a light box on light ground, a dark one on dark ground, so
// the theme's text colour always reads on it.
const std::shared_ptr<Brush>& BuiltInBackground(TextInputBase::ChromeState s, ElementTheme theme)
{
    static const std::shared_ptr<Brush> light[] = {
        make<SolidColorBrush>(Color{128, 249, 249, 249}),  // PointerOver
        make<SolidColorBrush>(Colors::White),  // Focused
        make<SolidColorBrush>(Color{77, 249, 249, 249}),  // Disabled
    };
    static const std::shared_ptr<Brush> dark[] = {
        make<SolidColorBrush>(Color{21, 255, 255, 255}),
        make<SolidColorBrush>(Color{255, 30, 30, 30}),
        make<SolidColorBrush>(Color{11, 255, 255, 255}),
    };
    const int i = s == TextInputBase::ChromeState::PointerOver ? 0 : s == TextInputBase::ChromeState::Focused ? 1 : 2;
    return theme == ElementTheme::Dark ? dark[i] : light[i];
}
// The built-in fill or border at rest under a dark theme (the light ones are
// the control's default chrome).
const std::shared_ptr<Brush>& BuiltInDarkRest(bool background)
{
    static const std::shared_ptr<Brush> fill = make<SolidColorBrush>(kControlFillDark);
    static const std::shared_ptr<Brush> stroke = make<SolidColorBrush>(kControlStrokeDark);
    return background ? fill : stroke;
}
// The focused border is the plain stroke plus an accent line along the bottom;
// a brush of its own, so that painting can tell it from a resource's.
const std::shared_ptr<Brush>& BuiltInFocusedBorder()
{
    static const std::shared_ptr<Brush> brush = make<SolidColorBrush>(kControlStroke);
    return brush;
}

std::size_t Index(TextInputBase::ChromeState s)
{
    return static_cast<std::size_t>(s);
}

std::optional<Thickness> AsThickness(const Object& o)
{
    if (auto* t = std::any_cast<Thickness>(&o)) return *t;
    if (auto* d = std::any_cast<double>(&o)) return Thickness{*d};
    return std::nullopt;
}

std::optional<double> AsNumber(const Object& o)
{
    if (auto* d = std::any_cast<double>(&o)) return *d;
    if (auto* i = std::any_cast<int>(&o)) return *i;
    return std::nullopt;
}

}  // namespace

TextInputBase::TextInputBase()
{
    SetDefaultChrome(Color{179, 255, 255, 255}, kControlStroke, 1, 4, Thickness{10, 5, 6, 6}, kControlFillDark,
                     kControlStrokeDark);
    m_builtInBackground = Background();
    m_builtInBorder = BorderBrush();
    m_builtInBorderThickness = BorderThickness();
    m_builtInPadding = Padding();
    MinHeight(kBuiltInMinHeight);
    m_display = make<TextBlock>();
    SetPresenter(m_display);
    // The chrome follows the pointer and the focus.
    PointerEntered([this](const auto&, const auto&) {
        m_pointerOver = true;
        InvalidateVisual();
    });
    PointerExited([this](const auto&, const auto&) {
        m_pointerOver = false;
        InvalidateVisual();
    });
    GotFocus([this](const auto&, const auto&) { InvalidateVisual(); });
    LostFocus([this](const auto&, const auto&) { InvalidateVisual(); });
}

TextInputBase::ChromeState TextInputBase::CurrentChromeState() const
{
    if (!IsEnabled()) return ChromeState::Disabled;
    if (FocusState() != ui::FocusState::Unfocused) return ChromeState::Focused;
    return m_pointerOver ? ChromeState::PointerOver : ChromeState::Normal;
}

bool TextInputBase::FindResource(const std::u16string& key, Object& out) const
{
    const ElementTheme theme = ActualTheme();
    // Resources() only creates the dictionary; the box has one when HasResources().
    if (HasResources() && const_cast<TextInputBase*>(this)->Resources().TryLookup(key, out, theme)) return true;
    return Application::Current().Resources().TryLookup(key, out, theme);
}

std::shared_ptr<Brush> TextInputBase::StateBrush(ChromeState state, const StateKeys& keys,
                                                 const std::shared_ptr<Brush>& local,
                                                 const std::shared_ptr<Brush>& builtInNormal) const
{
    // At rest a brush the client set wins, as a local value beats the style's;
    // the other states' brushes come from the template whatever the client set.
    if (state == ChromeState::Normal && local != builtInNormal) return local;
    Object found;
    if (FindResource(keys[Index(state)], found))
        if (auto brush = as<Brush>(found)) return brush;
    const bool background = &keys == &kBackgroundKeys;
    // At rest the built-in look follows the theme, so that its text reads.
    const bool dark = ActualTheme() == ElementTheme::Dark;
    if (state == ChromeState::Normal) return dark ? BuiltInDarkRest(background) : builtInNormal;
    if (background) return BuiltInBackground(state, ActualTheme());
    if (state == ChromeState::Focused) return BuiltInFocusedBorder();
    return dark ? BuiltInDarkRest(false) : builtInNormal;
}

std::shared_ptr<Brush> TextInputBase::ChromeBackground(ChromeState state) const
{
    return StateBrush(state, kBackgroundKeys, Background(), m_builtInBackground);
}

std::shared_ptr<Brush> TextInputBase::ChromeBorderBrush(ChromeState state) const
{
    return StateBrush(state, kBorderKeys, BorderBrush(), m_builtInBorder);
}

Thickness TextInputBase::ThemeThickness(const Thickness& local, const Thickness& builtIn, const char16_t* key) const
{
    // A value the client set wins over the template's.
    if (local != builtIn) return local;
    Object found;
    if (FindResource(key, found))
        if (auto t = AsThickness(found)) return *t;
    return builtIn;
}

Thickness TextInputBase::ChromeBorderThickness() const
{
    return ThemeThickness(BorderThickness(), m_builtInBorderThickness, u"TextControlBorderThemeThickness");
}

Thickness TextInputBase::ChromePadding() const
{
    return ThemeThickness(Padding(), m_builtInPadding, u"TextControlThemePadding");
}

double TextInputBase::ChromeMinHeight() const
{
    Object found;
    if (FindResource(u"TextControlThemeMinHeight", found))
        if (auto d = AsNumber(found)) return *d;
    return kBuiltInMinHeight;
}

Size TextInputBase::MeasureOverride(Size available)
{
    // The text is as tall as its lines (or as wide as an unwrapped line) and
    // the box scrolls it; the box itself takes no more than before.
    Size room = available;
    const bool scrollsX = !m_hint && m_display->TextWrapping() == ui::TextWrapping::NoWrap;
    if (scrollsX) room.Width = std::numeric_limits<double>::infinity();
    if (!m_hint && IsMultiline()) room.Height = std::numeric_limits<double>::infinity();
    Size want = MeasureInside(Presenter().get(), room, Sum(ChromeBorderThickness(), ChromePadding()));
    want.Width = std::min(want.Width, available.Width);
    want.Height = std::min(want.Height, available.Height);
    // The template's own minimum, apart from the box's MaxHeight.
    want.Height = std::max(want.Height, ChromeMinHeight());
    return want;
}

Size TextInputBase::ArrangeOverride(Size finalSize)
{
    if (!Presenter()) return finalSize;
    const Rect inner =
        Deflate(Rect{0, 0, finalSize.Width, finalSize.Height}, Sum(ChromeBorderThickness(), ChromePadding()));
    const Size want = Presenter()->DesiredSize();
    Rect slot = inner;
    ui::HorizontalAlignment h = HorizontalContentAlignment();
    // A centred or right-aligned single line is its text's width, placed so;
    // the caret and the pointer follow the text where it is drawn.
    if (h == ui::HorizontalAlignment::Stretch && !IsMultiline()) {
        if (m_textAlignment == ui::TextAlignment::Center) h = ui::HorizontalAlignment::Center;
        if (m_textAlignment == ui::TextAlignment::Right) h = ui::HorizontalAlignment::Right;
    }
    if (h != ui::HorizontalAlignment::Stretch) {
        slot.Width = std::min(want.Width, inner.Width);
        if (h == ui::HorizontalAlignment::Center) slot.X += (inner.Width - slot.Width) / 2;
        if (h == ui::HorizontalAlignment::Right) slot.X += inner.Width - slot.Width;
    }
    // Left unset, a single line sits in the middle and several lines start at the top.
    ui::VerticalAlignment v = VerticalContentAlignment();
    if (v == ui::VerticalAlignment::Stretch && !IsMultiline()) v = ui::VerticalAlignment::Center;
    if (v != ui::VerticalAlignment::Stretch) {
        slot.Height = std::min(want.Height, inner.Height);
        if (v == ui::VerticalAlignment::Center) slot.Y += (inner.Height - slot.Height) / 2;
        if (v == ui::VerticalAlignment::Bottom) slot.Y += inner.Height - slot.Height;
    }
    // Text longer than its room runs on from the room's start, scrolled
    // within it: far enough to show the caret after each edit, never past
    // the text's end.
    m_overflows = false;
    if (!m_hint) {
        // The caret after the last character takes a pixel more.
        if (want.Width > inner.Width + 0.5) slot.X = inner.X, slot.Width = want.Width + 1, m_overflows = true;
        if (want.Height > inner.Height + 0.5) slot.Y = inner.Y, slot.Height = want.Height, m_overflows = true;
    }
    const auto clampScroll = [&] {
        m_scroll.X = std::clamp(m_scroll.X, 0.0, std::max(0.0, slot.Width - inner.Width));
        m_scroll.Y = std::clamp(m_scroll.Y, 0.0, std::max(0.0, slot.Height - inner.Height));
    };
    const auto place = [&] { Presenter()->Arrange({slot.X - m_scroll.X, slot.Y - m_scroll.Y, slot.Width, slot.Height}); };
    clampScroll();
    place();
    if (m_followCaret && !m_hint) {
        m_followCaret = false;
        const Point before = m_scroll;
        const Rect caret = edit::CaretRect(*this, true);
        // One axis at a time, in the same way.
        const auto follow = [](double& scroll, double at, double size, double from, double room) {
            if (at + size > from + room) scroll += at + size - (from + room);
            if (at < from) scroll -= from - at;
        };
        follow(m_scroll.X, caret.X, caret.Width, inner.X, inner.Width);
        follow(m_scroll.Y, caret.Y, caret.Height, inner.Y, inner.Height);
        clampScroll();
        if (m_scroll != before) {
            place();
            InvalidateVisual();
        }
    }
    return finalSize;
}

void TextInputBase::OnRender(RenderContext& ctx)
{
    QPainter& p = ctx.Painter();
    const ChromeState state = CurrentChromeState();
    const auto border = ChromeBorderBrush(state);
    const QRectF box(0, 0, m_renderSize.Width, m_renderSize.Height);
    paint::FillBox(p, box, CornerRadius(), ChromeBackground(state).get(), border.get(), ChromeBorderThickness());
    if (border == BuiltInFocusedBorder()) {
        p.save();
        p.setClipPath(paint::RoundedRect(paint::SnapToDevicePixels(p, box), CornerRadius()), Qt::IntersectClip);
        p.fillRect(QRectF(box.left(), box.bottom() - 2, box.width(), 2), paint::ToQColor(kAccent));
        p.restore();
    }
}

ChildClip TextInputBase::ClipForChildren() const
{
    // Text scrolled in the box is cut where its room ends, inside the padding.
    if (m_overflows) {
        const Thickness inset = Sum(ChromeBorderThickness(), ChromePadding());
        return {true, Deflate(Rect{0, 0, m_renderSize.Width, m_renderSize.Height}, inset),
                paint::InnerRadii(CornerRadius(), inset)};
    }
    return RoundedChildClip(m_renderSize, CornerRadius(), ChromeBorderThickness());
}

void TextInputBase::BringCaretIntoView(int caret)
{
    m_followCaret = true;
    InvalidateArrange();
    const std::u16string* value = PartlyShown();
    const int n = value ? static_cast<int>(value->size()) : 0;
    if (n <= kShownUnits) return;
    // A part shown is kept while the caret is well inside it (or at its end
    // that is the text's); else the caret comes to its middle, the part
    // starting on a line of its own where one starts near there.
    const int margin = kShownUnits / 8, to = std::min(n, m_shownFrom + kShownUnits);
    if (caret >= m_shownFrom + (m_shownFrom > 0 ? margin : 0) && caret <= to - (to < n ? margin : 0)) return;
    int from = std::clamp(caret - kShownUnits / 2, 0, n - kShownUnits);
    if (from > 0) {
        const auto line = value->rfind(u'\n', static_cast<std::size_t>(from + kShownUnits / 4));
        if (line != std::u16string::npos && static_cast<int>(line) + 1 >= from - kShownUnits / 4)
            from = static_cast<int>(line) + 1;
        else
            from = edit::PrevBoundary(*value, edit::NextBoundary(*value, from, false), false);
    }
    if (from == m_shownFrom) return;
    m_shownFrom = from;
    Refresh();
}

void TextInputBase::Refresh()
{
    std::u16string shown;
    const std::u16string* value = PartlyShown();
    if (!value || value->size() <= static_cast<std::size_t>(kShownUnits)) {
        m_shownFrom = 0;
        m_shownLength = -1;
        shown = Shown();
    } else {
        // Never starting or ending inside a surrogate pair.
        const auto low = [&](std::size_t i) { return (*value)[i] >= 0xDC00 && (*value)[i] < 0xE000; };
        m_shownFrom = std::clamp(m_shownFrom, 0, static_cast<int>(value->size()) - kShownUnits);
        if (m_shownFrom > 0 && low(static_cast<std::size_t>(m_shownFrom))) --m_shownFrom;
        std::size_t end = static_cast<std::size_t>(m_shownFrom + kShownUnits);
        if (end < value->size() && low(end)) --end;
        m_shownLength = static_cast<int>(end) - m_shownFrom;
        shown = value->substr(static_cast<std::size_t>(m_shownFrom), static_cast<std::size_t>(m_shownLength));
    }
    // The placeholder is a hint of one line, however long: it never takes
    // the height of a wrapping box from what it shows.
    const bool hint = shown.empty() && !m_placeholder.empty();
    if (hint != m_hint) InvalidateMeasure();
    m_hint = hint;
    if (hint) m_scroll = {};
    m_display->MaxLines(hint ? 1 : 0);
    m_display->TextTrimming(hint ? ui::TextTrimming::CharacterEllipsis : ui::TextTrimming::None);
    if (hint) {
        m_display->Text(HintShown(m_placeholder));
        m_display->Foreground(make<SolidColorBrush>(kMuted));
    } else {
        m_display->Text(std::move(shown));
        m_display->Foreground(nullptr);
    }
}

void TextBox::Text(std::u16string v)
{
    // The cut never leaves half of a surrogate pair behind.
    if (MaxLength() > 0) v = edit::FitWithin(std::move(v), MaxLength());
    if (v == m_text) return;
    // The old text's buffer is let go here: assigning a short text keeps it,
    // and a sent text of megabytes stayed held by the cleared box.
    m_text.swap(v);
    std::u16string().swap(v);
    SelectionStart(SelectionStart());
    Refresh();
    BringCaretIntoView(SelectionStart() + SelectionLength());
    m_textChanged.Raise(shared_from_this(), TextChangedEventArgs{});
}

ui::TextWrapping TextBox::TextWrapping() const
{
    return m_display->TextWrapping();
}
void TextBox::TextWrapping(ui::TextWrapping v)
{
    m_display->TextWrapping(v);
}

void PasswordBox::Password(std::u16string v)
{
    if (v == m_password) return;
    m_password = std::move(v);
    Refresh();
    m_changed.Raise(shared_from_this(), RoutedEventArgs{});
}

std::u16string PasswordBox::Shown() const
{
    if (m_reveal == ui::PasswordRevealMode::Visible) return m_password;
    std::u16string out;
    for (std::size_t i = 0; i < m_password.size(); ++i)
        if (!(m_password[i] >= 0xDC00 && m_password[i] < 0xE000)) out += m_char;  // one mark per character
    return out;
}

}  // namespace plat::ui
