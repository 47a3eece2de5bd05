/*
 * Paints the two progress controls in their own render size, a bar as a filled track and a ring as
 * an arc. Both take their colour from the foreground brush and their filled share from Fraction().
 */
#include "platform/ui/Progress.h"

#include <QPen>
#include <algorithm>

#include "platform/ui/detail/ControlLook.h"
#include "platform/ui/detail/RenderContext.h"
#include "platform/ui/detail/Spin.h"

namespace plat::ui {

namespace {

// Only a solid brush yields its own colour; a null brush or another kind gives the fallback.
QColor Solid(const std::shared_ptr<Brush>& b, Color fallback)
{
    if (auto* s = dynamic_cast<const SolidColorBrush*>(b.get())) return paint::ToQColor(s->Color(), s->Opacity());
    return paint::ToQColor(fallback);
}

}  // namespace

void ProgressBar::OnRender(RenderContext& ctx)
{
    QPainter& p = ctx.Painter();
    // At a height of 20 the track is 4 thick and starts at 8.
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
    // The box is inset by half the pen width, so the stroke stays inside the square.
    const QRectF box((m_renderSize.Width - d) / 2 + w / 2, (m_renderSize.Height - d) / 2 + w / 2, d - w, d - w);
    p.setPen(QPen(Solid(Foreground(), kAccent), w, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    const double span = m_indeterminate ? 100 : 360 * Fraction();
    // An indeterminate ring turns on the frame clock while a window shows it.
    const double start = m_indeterminate ? 90 - SpinAngle(*this) : 90;
    // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock: 90 is the top
    // and a negative span runs clockwise.
    p.drawArc(box, static_cast<int>(start * 16), static_cast<int>(-span * 16));
}

}  // namespace plat::ui
