#pragma once
// Private to platform/ui: the painter state handed down the tree while painting.
#include <QBrush>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>

#include "platform/ui/Brush.h"
#include "platform/ui/Types.h"

namespace plat::ui {

class RenderContext {
public:
    explicit RenderContext(QPainter& painter) : m_painter(painter) {}

    QPainter& Painter() { return m_painter; }
    // What is visible of the target, in device coordinates; elements whose
    // bounds fall outside it are not painted.
    QRectF DeviceClip() const { return m_deviceClip; }
    void DeviceClip(const QRectF& clip) { m_deviceClip = clip; }
    int PaintedElements() const { return m_painted; }
    void CountPainted(int elements = 1) { m_painted += elements; }

    // Painting into the live window: each element keeps the window area it
    // covered (UIElement::PaintedBounds). Origin is where the target's
    // device origin lies in the window (a layer's corner); Visible is what
    // the clips above let show, in window pixels.
    bool RecordsPlaces() const { return m_records; }
    void RecordPlaces(QPointF origin, QRectF visible)
    {
        m_records = true;
        m_origin = origin;
        m_visible = visible;
    }
    QPointF Origin() const { return m_origin; }
    QRectF Visible() const { return m_visible; }
    void Visible(const QRectF& visible) { m_visible = visible; }

private:
    QPainter& m_painter;
    QRectF m_deviceClip;
    int m_painted = 0;
    bool m_records = false;
    QPointF m_origin;
    QRectF m_visible;
};

namespace paint {

QColor ToQColor(Color c, double opacity = 1);
// The brush as Qt paints it within box (gradients are relative to the box).
QBrush ToQBrush(const Brush& brush, const QRectF& box);
// The rectangle with its edges moved to whole device pixels, when the painter
// only scales and translates (as the platform's layout rounding places boxes):
// neighbouring boxes then meet without a light seam and thin edges stay sharp.
QRectF SnapToDevicePixels(const QPainter& p, const QRectF& rect);
// A rectangle with per-corner radii; radii are reduced to fit as the platform does.
QPainterPath RoundedRect(const QRectF& rect, const CornerRadius& radii);
// Background, then border, of a box with rounded corners; the border is drawn
// inside the box.
void FillBox(QPainter& p, const QRectF& box, const CornerRadius& radii, const Brush* background, const Brush* border,
             const Thickness& borderThickness);
// The area between a rounded box and a rounded box inside it (a border).
QPainterPath RoundedRing(const QRectF& outer, const CornerRadius& outerRadii, const QRectF& inner,
                         const CornerRadius& innerRadii);
// The corner radii of the area inside a border.
CornerRadius InnerRadii(const CornerRadius& outer, const Thickness& border);
// Fills as one QPainter fill would (the pen is not used), issued in bands of
// device rows so that Qt's raster engine fills them on this thread instead of
// waking its thread pool (see Paint.cpp).
void FillRect(QPainter& p, const QRectF& rect, const QBrush& brush);
void FillPath(QPainter& p, const QPainterPath& path, const QBrush& brush);
void FillRoundedRect(QPainter& p, const QRectF& rect, const CornerRadius& radii, const QBrush& brush);

}  // namespace paint
}  // namespace plat::ui
