/*
 * Sets the default look of the buttons and implements the state, layout and drawing of the check
 * box and the toggle switch. Both setters follow one order: ignore an equal value, store the new
 * one, ask for a repaint, then raise the event. Drawing reads only the stored state and the
 * arranged size, and centres a 20 px high figure vertically at the left edge.
 */
#include "platform/ui/Buttons.h"

#include <QPen>
#include <algorithm>
#include <optional>

#include "platform/ui/detail/ControlLook.h"
#include "platform/ui/detail/RenderContext.h"

namespace plat::ui {

Button::Button()
{
    SetDefaultChrome(kControlFill, kControlStroke, 1, 4, Thickness{11, 5, 11, 6}, kControlFillDark, kControlStrokeDark);
    HorizontalAlignment(ui::HorizontalAlignment::Left);
    VerticalAlignment(ui::VerticalAlignment::Center);
    HorizontalContentAlignment(ui::HorizontalAlignment::Center);
    VerticalContentAlignment(ui::VerticalAlignment::Center);
}

HyperlinkButton::HyperlinkButton()
{
    Padding(Thickness{11, 5, 11, 6});
    // Each link gets a brush of its own, so recolouring one link's brush leaves the other links
    // alone.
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
    // Ends the recursion when a handler sets the value that was just stored. Comparing optionals
    // also tells empty from false, so going from unchecked to indeterminate counts as a change.
    if (v == m_checked) return;
    m_checked = v;
    InvalidateVisual();
    // The state is stored before this, so handlers already read the new value. An empty value
    // equals neither true nor false and raises no event. shared_from_this needs the box to be
    // owned by a shared_ptr by the time its state changes.
    if (v == true) m_checkedEvent.Raise(shared_from_this(), RoutedEventArgs{});
    else if (v == false) m_uncheckedEvent.Raise(shared_from_this(), RoutedEventArgs{});
}

Size CheckBox::MeasureOverride(Size available)
{
    const double box = 28;  // the 20 px square and its gap
    Size content{};
    if (Presenter()) {
        // Clamped so that a slot narrower than the square, say 20 px, offers the content 0 and not
        // -8.
        Presenter()->Measure({std::max(0.0, available.Width - box), available.Height});
        content = Presenter()->DesiredSize();
    }
    // Content of 60 by 18 makes the box 88 by 32; content taller than 32 sets the height itself.
    return {box + content.Width, std::max(32.0, content.Height)};
}

Size CheckBox::ArrangeOverride(Size finalSize)
{
    if (Presenter()) {
        const Size d = Presenter()->DesiredSize();
        // The 28 matches the width reserved while measuring and must change with it. Content 18
        // high in a height of 32 starts at y = 7.
        Presenter()->Arrange({28, (finalSize.Height - d.Height) / 2, std::max(0.0, finalSize.Width - 28), d.Height});
    }
    return finalSize;
}

void CheckBox::OnRender(RenderContext& ctx)
{
    QPainter& p = ctx.Painter();
    const QRectF box(0, (m_renderSize.Height - 20) / 2, 20, 20);
    // Indeterminate counts as not on here, so it gets the unchecked outline; the last branch below
    // tells it apart by the empty optional.
    const bool on = m_checked.value_or(false);
    p.setPen(on ? Qt::NoPen : QPen(paint::ToQColor(kMuted), 1));
    p.setBrush(on ? paint::ToQColor(kAccent) : QColor(0, 0, 0, 8));
    // The half-pixel inset keeps the 1 px outline, which is centred on its path, inside the 20 px
    // square.
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    if (on) {
        p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF(
            {box.topLeft() + QPointF(5, 10), box.topLeft() + QPointF(8.5, 13.5), box.topLeft() + QPointF(15, 6.5)}));
    } else if (!m_checked) {
        // The indeterminate mark is a bar 10 px wide, with 5 px left free on both sides of the
        // square.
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

Size ToggleSwitch::MeasureOverride(Size)
{
    // The 20 px track leaves 6 px above and below it in this height.
    return {40, 32};
}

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
    // The knob keeps 4 px from the end it rests at: its left edge is at x = 4 when off and at 40 -
    // 12 - 4 = 24 when on.
    p.drawEllipse(QRectF(m_on ? track.right() - d - 4 : track.x() + 4, track.center().y() - d / 2, d, d));
}

}  // namespace plat::ui
