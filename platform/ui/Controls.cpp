#include "platform/ui/Controls.h"

#include <QPen>
#include <cmath>

#include "platform/ui/Flyouts.h"
#include "platform/ui/Panel.h"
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
constexpr Color kAccent{255, 0, 95, 184};
constexpr Color kMuted{255, 96, 96, 96};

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
    if (v == m_checked) return;
    m_checked = v;
    InvalidateVisual();
    if (v == true) m_checkedEvent.Raise(shared_from_this(), RoutedEventArgs{});
    else if (v == false) m_uncheckedEvent.Raise(shared_from_this(), RoutedEventArgs{});
}

Size CheckBox::MeasureOverride(Size available)
{
    const double box = 28;  // the 20 px square and its gap
    Size content{};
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
        Presenter()->Arrange({28, (finalSize.Height - d.Height) / 2, std::max(0.0, finalSize.Width - 28), d.Height});
    }
    return finalSize;
}

void CheckBox::OnRender(RenderContext& ctx)
{
    QPainter& p = ctx.Painter();
    const QRectF box(0, (m_renderSize.Height - 20) / 2, 20, 20);
    const bool on = m_checked.value_or(false);
    p.setPen(on ? Qt::NoPen : QPen(paint::ToQColor(kMuted), 1));
    p.setBrush(on ? paint::ToQColor(kAccent) : QColor(0, 0, 0, 8));
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    if (on) {
        p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({box.topLeft() + QPointF(5, 10), box.topLeft() + QPointF(8.5, 13.5), box.topLeft() + QPointF(15, 6.5)}));
    } else if (!m_checked) {
        p.fillRect(QRectF(box.x() + 5, box.center().y() - 1, 10, 2), paint::ToQColor(kMuted));
    }
}

// ---------------------------------------------------------------- toggle switch

void ToggleSwitch::IsOn(bool v)
{
    if (v == m_on) return;
    m_on = v;
    InvalidateVisual();
    m_toggled.Raise(shared_from_this(), RoutedEventArgs{});
}

Size ToggleSwitch::MeasureOverride(Size) { return {40, 32}; }

void ToggleSwitch::OnRender(RenderContext& ctx)
{
    QPainter& p = ctx.Painter();
    const QRectF track(0, (m_renderSize.Height - 20) / 2, 40, 20);
    p.setPen(m_on ? Qt::NoPen : QPen(paint::ToQColor(kMuted), 1));
    p.setBrush(m_on ? paint::ToQColor(kAccent) : QColor(0, 0, 0, 0));
    p.drawRoundedRect(track.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    p.setPen(Qt::NoPen);
    p.setBrush(m_on ? QColor(Qt::white) : paint::ToQColor(kMuted));
    const double d = 12;
    p.drawEllipse(QRectF(m_on ? track.right() - d - 4 : track.x() + 4, track.center().y() - d / 2, d, d));
}

// ---------------------------------------------------------------- text inputs

TextInputBase::TextInputBase()
{
    SetDefaultChrome(Color{179, 255, 255, 255}, kControlStroke, 1, 4, Thickness{10, 5, 6, 6});
    MinHeight(32);
    VerticalContentAlignment(ui::VerticalAlignment::Center);
    m_display = make<TextBlock>();
    SetPresenter(m_display);
}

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

void TextBox::Text(std::u16string v)
{
    // The cut never leaves half of a surrogate pair behind.
    if (MaxLength() > 0) v = edit::FitWithin(std::move(v), MaxLength());
    if (v == m_text) return;
    m_text = std::move(v);
    SelectionStart(SelectionStart());
    Refresh();
    m_textChanged.Raise(shared_from_this(), TextChangedEventArgs{});
}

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
    if (m_reveal == ui::PasswordRevealMode::Visible) return m_password;
    std::u16string out;
    for (std::size_t i = 0; i < m_password.size(); ++i)
        if (!(m_password[i] >= 0xDC00 && m_password[i] < 0xE000)) out += m_char;  // one mark per character
    return out;
}

// ---------------------------------------------------------------- items

Object ItemCollection::Normalise(Object o)
{
    if (auto* p = std::any_cast<std::shared_ptr<UIElement>>(&o)) return box_value(*p);
    if (auto* s = std::any_cast<const char16_t*>(&o)) return Object(std::u16string(*s));
    return o;
}

ItemsControl::ItemsControl() : m_items([this] { RebuildItems(); }) {}

void ItemsControl::SelectedIndex(int v)
{
    v = (v >= 0 && static_cast<std::size_t>(v) < m_items.Size()) ? v : -1;
    if (v == m_selectedIndex) return;
    m_selectedIndex = v;
    RebuildItems();
    m_selectionChanged.Raise(shared_from_this(), SelectionChangedEventArgs{});
}

Object ItemsControl::SelectedItem() const
{
    return m_selectedIndex >= 0 ? m_items.GetAt(static_cast<std::size_t>(m_selectedIndex)) : Object{};
}

std::shared_ptr<UIElement> ItemsControl::ElementFor(const Object& item) const
{
    if (auto e = as<UIElement>(item)) return e;
    auto t = make<TextBlock>();
    if (auto* s = std::any_cast<std::u16string>(&item)) t->Text(*s);
    return t;
}

ComboBox::ComboBox()
{
    SetDefaultChrome(kControlFill, kControlStroke, 1, 4, Thickness{12, 5, 32, 7});
    MinHeight(32);
    MinWidth(64);
    HorizontalAlignment(ui::HorizontalAlignment::Left);
    VerticalAlignment(ui::VerticalAlignment::Top);
    VerticalContentAlignment(ui::VerticalAlignment::Center);
    RebuildItems();
}

void ComboBox::RebuildItems()
{
    // The closed box shows the selected item's text, or the placeholder.
    auto text = make<TextBlock>();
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
        if (auto* old = dynamic_cast<Panel*>(element->Parent())) {
            std::uint32_t i = 0;
            if (old->Children().IndexOf(element, i)) old->Children().RemoveAt(i);
        }
        panel->Children().Append(element);
    }
    SetPresenter(panel);
}

// ---------------------------------------------------------------- progress

void ProgressBar::OnRender(RenderContext& ctx)
{
    QPainter& p = ctx.Painter();
    const double h = std::max(1.0, std::min(4.0, m_renderSize.Height));
    const QRectF track(0, (m_renderSize.Height - h) / 2, m_renderSize.Width, h);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 40));
    p.drawRoundedRect(track, h / 2, h / 2);
    p.setBrush(Solid(Foreground(), kAccent));
    const double f = m_indeterminate ? 0.3 : Fraction();
    p.drawRoundedRect(QRectF(track.x(), track.y(), track.width() * f, h), h / 2, h / 2);
}

void ProgressRing::OnRender(RenderContext& ctx)
{
    if (!m_active) return;
    QPainter& p = ctx.Painter();
    const double d = std::min(m_renderSize.Width, m_renderSize.Height);
    const double w = std::max(1.5, d / 10);
    const QRectF box((m_renderSize.Width - d) / 2 + w / 2, (m_renderSize.Height - d) / 2 + w / 2, d - w, d - w);
    p.setPen(QPen(Solid(Foreground(), kAccent), w, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    const double span = m_indeterminate ? 100 : 360 * Fraction();
    // An indeterminate ring turns on the frame clock while a window shows it.
    const double start = m_indeterminate ? 90 - SpinAngle(*this) : 90;
    p.drawArc(box, static_cast<int>(start * 16), static_cast<int>(-span * 16));
}

ToolTip::ToolTip() { SetDefaultChrome(Color{255, 249, 249, 249}, kControlStroke, 1, 4, Thickness{8, 5, 8, 7}); }

ContentDialog::ContentDialog() { SetDefaultChrome(Colors::White, kControlStroke, 1, 8, Thickness{24}); }

}  // namespace plat::ui
