/*
 * Gives the controls their default look, size and painting, with QPainter doing the drawing.
 * Property setters share one pattern: ignore an unchanged value, store the new one, refresh what
 * is shown, then raise the event, so handlers see the finished state. Text inputs work out their
 * chrome at each measure, arrange and paint from the visual state, values set by the client, theme
 * resources and built-in defaults. Items controls instead build a new presenter whenever their
 * items or selection change.
 */
#include "platform/ui/Controls.h"

#include <QPen>
#include <array>
#include <cmath>
#include <optional>

#include "platform/ui/Application.h"
#include "platform/ui/Flyouts.h"
#include "platform/ui/Panel.h"
#include "platform/ui/ResourceDictionary.h"
#include "platform/ui/StackPanel.h"
#include "platform/ui/TextBlock.h"
#include "platform/ui/VariableSizedWrapGrid.h"
#include "platform/ui/detail/RenderContext.h"
#include "platform/ui/detail/Spin.h"
#include "platform/ui/detail/TextEditor.h"

namespace plat::ui {

namespace {
// The default look's colours (the platform's light theme, roughly).
constexpr Color kControlFill{255, 251, 251, 251};
constexpr Color kControlStroke{255, 229, 229, 229};
// Components run alpha, red, green, blue, so the leading 255 means opaque.
constexpr Color kAccent{255, 0, 95, 184};
constexpr Color kMuted{255, 96, 96, 96};

// A null brush, or one that is not a solid colour, gives the fallback, because dynamic_cast on
// either yields null. The brush's opacity is applied only on the solid path.
QColor Solid(const std::shared_ptr<Brush>& b, Color fallback)
{
    if (auto* s = dynamic_cast<const SolidColorBrush*>(b.get())) return paint::ToQColor(s->Color(), s->Opacity());
    return paint::ToQColor(fallback);
}
}  // namespace

Button::Button()
{
    SetDefaultChrome(kControlFill, kControlStroke, 1, 4, Thickness{11, 5, 11, 6});
    HorizontalAlignment(ui::HorizontalAlignment::Left);
    VerticalAlignment(ui::VerticalAlignment::Center);
    HorizontalContentAlignment(ui::HorizontalAlignment::Center);
    VerticalContentAlignment(ui::VerticalAlignment::Center);
}

HyperlinkButton::HyperlinkButton()
{
    // No default chrome is set here, unlike Button: the link gets padding and an accent
    // foreground, but no fill or stroke.
    Padding(Thickness{11, 5, 11, 6});
    Foreground(make<SolidColorBrush>(kAccent));
    HorizontalAlignment(ui::HorizontalAlignment::Left);
    VerticalAlignment(ui::VerticalAlignment::Center);
    HorizontalContentAlignment(ui::HorizontalAlignment::Center);
    VerticalContentAlignment(ui::VerticalAlignment::Center);
}

// ---------------------------------------------------------------- check box

CheckBox::CheckBox()
{
    HorizontalAlignment(ui::HorizontalAlignment::Left);
    VerticalAlignment(ui::VerticalAlignment::Center);
    VerticalContentAlignment(ui::VerticalAlignment::Center);
}

void CheckBox::IsChecked(std::optional<bool> v)
{
    // Raising needs shared_from_this, so a change of value requires that a shared_ptr already owns
    // the box; otherwise it throws bad_weak_ptr. Setting the current value again returns before
    // that point.
    if (v == m_checked) return;
    m_checked = v;
    InvalidateVisual();
    // An empty optional equals neither true nor false, so moving to the indeterminate state
    // repaints but raises neither event.
    if (v == true) m_checkedEvent.Raise(shared_from_this(), RoutedEventArgs{});
    else if (v == false) m_uncheckedEvent.Raise(shared_from_this(), RoutedEventArgs{});
}

Size CheckBox::MeasureOverride(Size available)
{
    const double box = 28;  // the 20 px square and its gap
    Size content{};
    // With 100 px available the content is offered 72; if it then wants 50 x 18, the result is 78
    // x 32. Without content the box asks for 28 x 32, and less than 28 px of width offers the
    // content 0 rather than a negative size.
    if (Presenter()) {
        Presenter()->Measure({std::max(0.0, available.Width - box), available.Height});
        content = Presenter()->DesiredSize();
    }
    return {box + content.Width, std::max(32.0, content.Height)};
}

Size CheckBox::ArrangeOverride(Size finalSize)
{
    if (Presenter()) {
        const Size d = Presenter()->DesiredSize();
        // The 28 must match the offset used in MeasureOverride, or the content would get a
        // different width from the one it was measured for. In a 100 x 40 box, content 18 high
        // lands at x 28, y 11, with width 72.
        Presenter()->Arrange({28, (finalSize.Height - d.Height) / 2, std::max(0.0, finalSize.Width - 28), d.Height});
    }
    return finalSize;
}

void CheckBox::OnRender(RenderContext& ctx)
{
    QPainter& p = ctx.Painter();
    const QRectF box(0, (m_renderSize.Height - 20) / 2, 20, 20);
    // Indeterminate counts as off here, so it gets the outlined empty square first and the dash is
    // added on top further down.
    const bool on = m_checked.value_or(false);
    p.setPen(on ? Qt::NoPen : QPen(paint::ToQColor(kMuted), 1));
    p.setBrush(on ? paint::ToQColor(kAccent) : QColor(0, 0, 0, 8));
    // Half a pixel of inset on each side keeps the 1 px outline inside the 20 px square instead of
    // straddling its edge.
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    if (on) {
        p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The tick's points are offsets from the square's corner. In a control 32 high the square
        // starts at y 6, so the tick runs (5, 16), (8.5, 19.5), (15, 12.5).
        p.drawPolyline(QPolygonF({box.topLeft() + QPointF(5, 10), box.topLeft() + QPointF(8.5, 13.5), box.topLeft() + QPointF(15, 6.5)}));
    } else if (!m_checked) {
        p.fillRect(QRectF(box.x() + 5, box.center().y() - 1, 10, 2), paint::ToQColor(kMuted));
    }
}

// ---------------------------------------------------------------- toggle switch

void ToggleSwitch::IsOn(bool v)
{
    // One event serves both directions, and setting the same value again raises nothing. As with
    // the check box, a change needs the switch to be owned by a shared_ptr.
    if (v == m_on) return;
    m_on = v;
    InvalidateVisual();
    m_toggled.Raise(shared_from_this(), RoutedEventArgs{});
}

// The size is fixed whatever space is offered; 40 is the same width OnRender uses for the track.
Size ToggleSwitch::MeasureOverride(Size) { return {40, 32}; }

void ToggleSwitch::OnRender(RenderContext& ctx)
{
    QPainter& p = ctx.Painter();
    const QRectF track(0, (m_renderSize.Height - 20) / 2, 40, 20);
    p.setPen(m_on ? Qt::NoPen : QPen(paint::ToQColor(kMuted), 1));
    p.setBrush(m_on ? paint::ToQColor(kAccent) : QColor(0, 0, 0, 0));
    // A radius of 10 is half the track's height, which makes the ends round.
    p.drawRoundedRect(track.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    p.setPen(Qt::NoPen);
    p.setBrush(m_on ? QColor(Qt::white) : paint::ToQColor(kMuted));
    const double d = 12;
    // The knob keeps 4 px from the end it rests at: it covers x 4 to 16 when off and x 24 to 36
    // when on.
    p.drawEllipse(QRectF(m_on ? track.right() - d - 4 : track.x() + 4, track.center().y() - d / 2, d, d));
}

// ---------------------------------------------------------------- text inputs

namespace {

// The text-box template's keys, one per visual state (Normal, PointerOver,
// Focused, Disabled).
using StateKeys = std::array<const char16_t*, 4>;
// The order of entries has to follow the numeric values of ChromeState, since Index turns a state
// straight into a position. StateBrush also recognises this table by its address, so pass the
// table itself and not a copy.
constexpr StateKeys kBackgroundKeys{u"TextControlBackground", u"TextControlBackgroundPointerOver",
                                    u"TextControlBackgroundFocused", u"TextControlBackgroundDisabled"};
constexpr StateKeys kBorderKeys{u"TextControlBorderBrush", u"TextControlBorderBrushPointerOver",
                                u"TextControlBorderBrushFocused", u"TextControlBorderBrushDisabled"};
constexpr double kBuiltInMinHeight = 32;

// The built-in fill of the states other than Normal (the platform's light theme, roughly).
const std::shared_ptr<Brush>& BuiltInBackground(TextInputBase::ChromeState s)
{
    // Made on the first call and shared by all text inputs afterwards. Normal must not be asked
    // for here, as it would fall through to the disabled fill; StateBrush returns its own default
    // for Normal before calling.
    static const std::shared_ptr<Brush> pointerOver = make<SolidColorBrush>(Color{128, 249, 249, 249});
    static const std::shared_ptr<Brush> focused = make<SolidColorBrush>(Colors::White);
    static const std::shared_ptr<Brush> disabled = make<SolidColorBrush>(Color{77, 249, 249, 249});
    if (s == TextInputBase::ChromeState::PointerOver) return pointerOver;
    return s == TextInputBase::ChromeState::Focused ? focused : disabled;
}
// The focused border is the plain stroke plus an accent line along the bottom;
// a brush of its own, so that painting can tell it from a resource's.
const std::shared_ptr<Brush>& BuiltInFocusedBorder()
{
    // Being static keeps the pointer the same on each call. OnRender compares pointers, so a fresh
    // brush per call would lose the accent line.
    static const std::shared_ptr<Brush> brush = make<SolidColorBrush>(kControlStroke);
    return brush;
}

std::size_t Index(TextInputBase::ChromeState s) { return static_cast<std::size_t>(s); }

std::optional<Thickness> AsThickness(const Object& o)
{
    // any_cast matches the exact stored type, so an int or a string gives nullopt, and
    // ThemeThickness then keeps the built-in value.
    if (auto* t = std::any_cast<Thickness>(&o)) return *t;
    if (auto* d = std::any_cast<double>(&o)) return Thickness{*d};
    return std::nullopt;
}

std::optional<double> AsNumber(const Object& o)
{
    if (auto* d = std::any_cast<double>(&o)) return *d;
    // Whole numbers stored as int are accepted too, so 40 and 40.0 give the same height; a float
    // is not.
    if (auto* i = std::any_cast<int>(&o)) return *i;
    return std::nullopt;
}

}  // namespace

TextInputBase::TextInputBase()
{
    SetDefaultChrome(Color{179, 255, 255, 255}, kControlStroke, 1, 4, Thickness{10, 5, 6, 6});
    // These copies are how later code tells a client's value from the default, so they must be
    // taken straight after SetDefaultChrome, before a client can set anything.
    m_builtInBackground = Background();
    m_builtInBorder = BorderBrush();
    m_builtInBorderThickness = BorderThickness();
    m_builtInPadding = Padding();
    MinHeight(kBuiltInMinHeight);
    // Refresh writes into this block and TextBox keeps its wrapping in it, so it has to exist
    // before those are used.
    m_display = make<TextBlock>();
    SetPresenter(m_display);
    // The chrome follows the pointer and the focus.
    PointerEntered([this](const auto&, const auto&) { m_pointerOver = true; InvalidateVisual(); });
    PointerExited([this](const auto&, const auto&) { m_pointerOver = false; InvalidateVisual(); });
    // Focus needs no flag of its own: CurrentChromeState asks FocusState() when painting, so a
    // repaint is enough.
    GotFocus([this](const auto&, const auto&) { InvalidateVisual(); });
    LostFocus([this](const auto&, const auto&) { InvalidateVisual(); });
}

// The order of the tests is the priority: disabled beats focused, and focused beats hovered. A
// focused box under the pointer is therefore painted as Focused.
TextInputBase::ChromeState TextInputBase::CurrentChromeState() const
{
    if (!IsEnabled()) return ChromeState::Disabled;
    if (FocusState() != ui::FocusState::Unfocused) return ChromeState::Focused;
    return m_pointerOver ? ChromeState::PointerOver : ChromeState::Normal;
}

// Looks in the box's own dictionary and then in the application's, both for the box's actual
// theme. Dictionaries of elements in between are not consulted.
bool TextInputBase::FindResource(const std::u16string& key, Object& out) const
{
    const ElementTheme theme = ActualTheme();
    // Resources() only creates the dictionary; the box has one when HasResources().
    if (HasResources() && const_cast<TextInputBase*>(this)->Resources().TryLookup(key, out, theme)) return true;
    return Application::Current().Resources().TryLookup(key, out, theme);
}

std::shared_ptr<Brush> TextInputBase::StateBrush(ChromeState state, const StateKeys& keys, const std::shared_ptr<Brush>& local,
                                                 const std::shared_ptr<Brush>& builtInNormal) const
{
    // At rest a brush the client set wins, as a local value beats the style's;
    // the other states' brushes come from the template whatever the client set.
    if (state == ChromeState::Normal && local != builtInNormal) return local;
    // A resource of the wrong type counts as missing, because the cast gives null and control
    // falls through to the built-in brushes.
    Object found;
    if (FindResource(keys[Index(state)], found))
        if (auto brush = as<Brush>(found)) return brush;
    if (state == ChromeState::Normal) return builtInNormal;
    if (&keys == &kBackgroundKeys) return BuiltInBackground(state);
    // Hovered and disabled borders reuse the default stroke, not the client's. A box given a red
    // border therefore shows grey while hovered, unless a resource says otherwise.
    return state == ChromeState::Focused ? BuiltInFocusedBorder() : builtInNormal;
}

std::shared_ptr<Brush> TextInputBase::ChromeBackground(ChromeState state) const
{
    return StateBrush(state, kBackgroundKeys, Background(), m_builtInBackground);
}

std::shared_ptr<Brush> TextInputBase::ChromeBorderBrush(ChromeState state) const
{
    return StateBrush(state, kBorderKeys, BorderBrush(), m_builtInBorder);
}

// The comparison is by value, so a client that sets exactly the built-in thickness counts as
// having set nothing, and a theme resource can still replace it.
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

Thickness TextInputBase::ChromePadding() const { return ThemeThickness(Padding(), m_builtInPadding, u"TextControlThemePadding"); }

double TextInputBase::ChromeMinHeight() const
{
    // A numeric resource replaces the built-in 32 outright, even when it is smaller.
    Object found;
    if (FindResource(u"TextControlThemeMinHeight", found))
        if (auto d = AsNumber(found)) return *d;
    return kBuiltInMinHeight;
}

Size TextInputBase::MeasureOverride(Size available)
{
    // ArrangeOverride deflates by this same sum; the two must stay alike, or the text would be
    // laid out in a different space from the one it was measured in.
    Size want = MeasureInside(Presenter().get(), available, Sum(ChromeBorderThickness(), ChromePadding()));
    // The template's own minimum, apart from the box's MinHeight.
    want.Height = std::max(want.Height, ChromeMinHeight());
    return want;
}

Size TextInputBase::ArrangeOverride(Size finalSize)
{
    if (!Presenter()) return finalSize;
    const Rect inner = Deflate(Rect{0, 0, finalSize.Width, finalSize.Height}, Sum(ChromeBorderThickness(), ChromePadding()));
    const Size want = Presenter()->DesiredSize();
    Rect slot = inner;
    const ui::HorizontalAlignment h = HorizontalContentAlignment();
    // With 100 px inside and text wanting 40, Center moves the slot by 30 and Right by 60. Taking
    // the smaller width first keeps the offset from going negative when the text is too wide.
    if (h != ui::HorizontalAlignment::Stretch) {
        slot.Width = std::min(want.Width, inner.Width);
        if (h == ui::HorizontalAlignment::Center) slot.X += (inner.Width - slot.Width) / 2;
        if (h == ui::HorizontalAlignment::Right) slot.X += inner.Width - slot.Width;
    }
    // Left unset, a single line sits in the middle and several lines start at the top.
    ui::VerticalAlignment v = VerticalContentAlignment();
    // Only the local copy changes, so the property still reads Stretch.
    if (v == ui::VerticalAlignment::Stretch && !IsMultiline()) v = ui::VerticalAlignment::Center;
    if (v != ui::VerticalAlignment::Stretch) {
        slot.Height = std::min(want.Height, inner.Height);
        if (v == ui::VerticalAlignment::Center) slot.Y += (inner.Height - slot.Height) / 2;
        if (v == ui::VerticalAlignment::Bottom) slot.Y += inner.Height - slot.Height;
    }
    Presenter()->Arrange(slot);
    return finalSize;
}

void TextInputBase::OnRender(RenderContext& ctx)
{
    QPainter& p = ctx.Painter();
    // The state is read once, so that fill and border belong to the same state.
    const ChromeState state = CurrentChromeState();
    const auto border = ChromeBorderBrush(state);
    const QRectF box(0, 0, m_renderSize.Width, m_renderSize.Height);
    paint::FillBox(p, box, CornerRadius(), ChromeBackground(state).get(), border.get(), ChromeBorderThickness());
    if (border == BuiltInFocusedBorder()) {
        // The accent line is clipped to the rounded outline so it does not stick out at the
        // corners. Intersecting keeps a clip already in force, and save and restore stop this one
        // from affecting later painting.
        p.save();
        p.setClipPath(paint::RoundedRect(paint::SnapToDevicePixels(p, box), CornerRadius()), Qt::IntersectClip);
        p.fillRect(QRectF(box.left(), box.bottom() - 2, box.width(), 2), paint::ToQColor(kAccent));
        p.restore();
    }
}

ChildClip TextInputBase::ClipForChildren() const { return RoundedChildClip(m_renderSize, CornerRadius(), ChromeBorderThickness()); }

// Has to run after each change to what Shown() returns. It tests the shown text rather than the
// stored one, and the null foreground removes the muted brush a placeholder may have left.
void TextInputBase::Refresh()
{
    const std::u16string shown = Shown();
    if (shown.empty() && !m_placeholder.empty()) {
        m_display->Text(m_placeholder);
        m_display->Foreground(make<SolidColorBrush>(kMuted));
    } else {
        m_display->Text(shown);
        m_display->Foreground(nullptr);
    }
}

// The cut comes before the comparison: with a maximum of 3 and "abc" in the box, setting "abcd" is
// cut to "abc" and raises nothing. A maximum of 0 means no limit.
void TextBox::Text(std::u16string v)
{
    // The cut never leaves half of a surrogate pair behind.
    if (MaxLength() > 0) v = edit::FitWithin(std::move(v), MaxLength());
    if (v == m_text) return;
    m_text = std::move(v);
    // Not a plain self-assignment: the start goes through its setter again now that the text has
    // changed. Keep it after the move and before the event.
    SelectionStart(SelectionStart());
    Refresh();
    m_textChanged.Raise(shared_from_this(), TextChangedEventArgs{});
}

// The box holds no copy of this setting; the display block is the single place it is stored.
ui::TextWrapping TextBox::TextWrapping() const { return m_display->TextWrapping(); }
void TextBox::TextWrapping(ui::TextWrapping v) { m_display->TextWrapping(v); }

void PasswordBox::Password(std::u16string v)
{
    if (v == m_password) return;
    m_password = std::move(v);
    Refresh();
    m_changed.Raise(shared_from_this(), RoutedEventArgs{});
}

std::u16string PasswordBox::Shown() const
{
    // Only Visible shows the real text; the other reveal modes get marks.
    if (m_reveal == ui::PasswordRevealMode::Visible) return m_password;
    // Low surrogates are skipped, so "a", an emoji and "b" take four UTF-16 units but give three
    // marks.
    std::u16string out;
    for (std::size_t i = 0; i < m_password.size(); ++i)
        if (!(m_password[i] >= 0xDC00 && m_password[i] < 0xE000)) out += m_char;  // one mark per character
    return out;
}

// ---------------------------------------------------------------- items

Object ItemCollection::Normalise(Object o)
{
    // Brings items to a few stored forms, so that readers need not test for each pointer type. A
    // literal is copied into an owned string, which means the pointer must be non-null and
    // zero-terminated.
    if (auto* p = std::any_cast<std::shared_ptr<UIElement>>(&o)) return box_value(*p);
    if (auto* s = std::any_cast<const char16_t*>(&o)) return Object(std::u16string(*s));
    return o;
}

ItemsControl::ItemsControl() : m_items([this] { RebuildItems(); }) {}

void ItemsControl::SelectedIndex(int v)
{
    // An index out of range clears the selection instead of failing: with three items, 3 becomes
    // -1. If nothing was selected, that is no change and no event follows.
    v = (v >= 0 && static_cast<std::size_t>(v) < m_items.Size()) ? v : -1;
    if (v == m_selectedIndex) return;
    m_selectedIndex = v;
    RebuildItems();
    m_selectionChanged.Raise(shared_from_this(), SelectionChangedEventArgs{});
}

Object ItemsControl::SelectedItem() const
{
    // An empty Object means no selection; ComboBox depends on this to decide on the placeholder.
    return m_selectedIndex >= 0 ? m_items.GetAt(static_cast<std::size_t>(m_selectedIndex)) : Object{};
}

std::shared_ptr<UIElement> ItemsControl::ElementFor(const Object& item) const
{
    // An item that is an element is returned as it is, not copied, so it may already have a
    // parent. Other items get a new text block on each call, left blank unless the item is a
    // string.
    if (auto e = as<UIElement>(item)) return e;
    auto t = make<TextBlock>();
    if (auto* s = std::any_cast<std::u16string>(&item)) t->Text(*s);
    return t;
}

ComboBox::ComboBox()
{
    // The 32 px of padding leaves room for the arrow, which OnRenderOverlay draws 14 to 22 px from
    // the right edge.
    SetDefaultChrome(kControlFill, kControlStroke, 1, 4, Thickness{12, 5, 32, 7});
    MinHeight(32);
    MinWidth(64);
    HorizontalAlignment(ui::HorizontalAlignment::Left);
    VerticalAlignment(ui::VerticalAlignment::Top);
    VerticalContentAlignment(ui::VerticalAlignment::Center);
    // Shows the empty state before any item arrives. Called from this constructor, it runs
    // ComboBox's own version, not one of a class derived from it.
    RebuildItems();
}

void ComboBox::RebuildItems()
{
    // The closed box shows the selected item's text, or the placeholder.
    auto text = make<TextBlock>();
    // A text block item lends only its text, so the element itself stays free to sit elsewhere. A
    // selected item of another kind leaves the box blank, without the placeholder.
    const Object selected = SelectedItem();
    if (auto* s = std::any_cast<std::u16string>(&selected)) text->Text(*s);
    else if (auto tb = as<TextBlock>(selected)) text->Text(tb->Text());
    else if (!selected.has_value()) {
        text->Text(m_placeholder);
        text->Foreground(make<SolidColorBrush>(kMuted));
    }
    SetPresenter(text);
}

void ComboBox::OnRenderOverlay(RenderContext& ctx)
{
    QPainter& p = ctx.Painter();
    const double cx = m_renderSize.Width - 18, cy = m_renderSize.Height / 2;
    p.setPen(QPen(paint::ToQColor(kMuted), 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // In a box of 100 x 32 the arrow runs (78, 14), (82, 18), (86, 14).
    p.drawPolyline(QPolygonF({QPointF(cx - 4, cy - 2), QPointF(cx, cy + 2), QPointF(cx + 4, cy - 2)}));
}

void ListViewBase::RebuildItems()
{
    std::shared_ptr<Panel> panel;
    if (Wraps()) {
        auto wrap = make<VariableSizedWrapGrid>();
        wrap->Orientation(Orientation::Horizontal);
        panel = wrap;
    } else {
        panel = make<StackPanel>();
    }
    for (const auto& item : Items()) {
        auto element = ElementFor(item);
        // An element already shown elsewhere cannot be adopted twice.
        if (element->Parent() && element->Parent() != Presenter().get()) continue;
        // The element must leave the previous panel before it joins the new one.
        if (auto* old = dynamic_cast<Panel*>(element->Parent())) {
            std::uint32_t i = 0;
            if (old->Children().IndexOf(element, i)) old->Children().RemoveAt(i);
        }
        panel->Children().Append(element);
    }
    // Must come after the loop. The loop accepts elements whose parent is the current presenter,
    // so replacing it earlier would make those in the old panel look as if they were shown
    // elsewhere, and they would be skipped.
    SetPresenter(panel);
}

// ---------------------------------------------------------------- progress

void ProgressBar::OnRender(RenderContext& ctx)
{
    QPainter& p = ctx.Painter();
    // The bar is between 1 and 4 px thick and centred: a control 10 high gets a 4 px track at y 3.
    const double h = std::max(1.0, std::min(4.0, m_renderSize.Height));
    const QRectF track(0, (m_renderSize.Height - h) / 2, m_renderSize.Width, h);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 40));
    p.drawRoundedRect(track, h / 2, h / 2);
    p.setBrush(Solid(Foreground(), kAccent));
    // Indeterminate paints a fixed 30 percent from the left edge; it does not move.
    const double f = m_indeterminate ? 0.3 : Fraction();
    p.drawRoundedRect(QRectF(track.x(), track.y(), track.width() * f, h), h / 2, h / 2);
}

void ProgressRing::OnRender(RenderContext& ctx)
{
    if (!m_active) return;
    QPainter& p = ctx.Painter();
    const double d = std::min(m_renderSize.Width, m_renderSize.Height);
    const double w = std::max(1.5, d / 10);
    // The pen is centred on the arc, so the box shrinks by half its width on each side to keep the
    // stroke inside. For 32 px the pen is 3.2 and the box 28.8 wide, inset by 1.6.
    const QRectF box((m_renderSize.Width - d) / 2 + w / 2, (m_renderSize.Height - d) / 2 + w / 2, d - w, d - w);
    p.setPen(QPen(Solid(Foreground(), kAccent), w, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    const double span = m_indeterminate ? 100 : 360 * Fraction();
    // An indeterminate ring turns on the frame clock while a window shows it.
    const double start = m_indeterminate ? 90 - SpinAngle(*this) : 90;
    // Qt counts in sixteenths of a degree, anticlockwise from three o'clock. Starting at 90 with a
    // negative span therefore fills clockwise from the top: a quarter done gives 1440 and -1440.
    p.drawArc(box, static_cast<int>(start * 16), static_cast<int>(-span * 16));
}

ToolTip::ToolTip() { SetDefaultChrome(Color{255, 249, 249, 249}, kControlStroke, 1, 4, Thickness{8, 5, 8, 7}); }

ContentDialog::ContentDialog() { SetDefaultChrome(Colors::White, kControlStroke, 1, 8, Thickness{24}); }

}  // namespace plat::ui
