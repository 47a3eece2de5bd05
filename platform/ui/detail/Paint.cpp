#include <QLinearGradient>
#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/ui/detail/RenderContext.h"

namespace plat::ui::paint {

QColor ToQColor(Color c, double opacity)
{
    return QColor(c.R, c.G, c.B, static_cast<int>(std::clamp(c.A * opacity, 0.0, 255.0) + 0.5));
}

QBrush ToQBrush(const Brush& brush, const QRectF& box)
{
    if (auto* solid = dynamic_cast<const SolidColorBrush*>(&brush))
        return QBrush(ToQColor(solid->Color(), brush.Opacity()));
    if (auto* linear = dynamic_cast<const LinearGradientBrush*>(&brush)) {
        const Point s = linear->StartPoint(), e = linear->EndPoint();
        QLinearGradient g(box.x() + s.X * box.width(), box.y() + s.Y * box.height(), box.x() + e.X * box.width(),
                          box.y() + e.Y * box.height());
        for (const auto& stop : linear->GradientStops())
            g.setColorAt(std::clamp(stop->Offset(), 0.0, 1.0), ToQColor(stop->Color(), brush.Opacity()));
        return QBrush(g);
    }
    return QBrush();
}

QRectF SnapToDevicePixels(const QPainter& p, const QRectF& r)
{
    const QTransform& t = p.deviceTransform();
    if (t.type() > QTransform::TxScale || r.isEmpty()) return r;
    const QRectF d = t.mapRect(r);
    const QRectF snapped(QPointF(std::round(d.left()), std::round(d.top())),
                         QPointF(std::round(d.right()), std::round(d.bottom())));
    if (snapped.isEmpty()) return r;  // a box thinner than a pixel keeps its own coverage
    return t.inverted().mapRect(snapped);
}

QPainterPath RoundedRect(const QRectF& r, const CornerRadius& radii)
{
    QPainterPath path;
    if (radii.IsZero()) {
        path.addRect(r);
        return path;
    }
    // Radii that do not fit are scaled down together, keeping the shape.
    double tl = std::max(0.0, radii.TopLeft), tr = std::max(0.0, radii.TopRight);
    double br = std::max(0.0, radii.BottomRight), bl = std::max(0.0, radii.BottomLeft);
    double f = 1;
    auto fit = [&](double a, double b, double len) {
        if (a + b > len && a + b > 0) f = std::min(f, len / (a + b));
    };
    fit(tl, tr, r.width());
    fit(bl, br, r.width());
    fit(tl, bl, r.height());
    fit(tr, br, r.height());
    tl *= f;
    tr *= f;
    br *= f;
    bl *= f;
    const double x = r.x(), y = r.y(), w = r.width(), h = r.height();
    path.moveTo(x + tl, y);
    path.lineTo(x + w - tr, y);
    if (tr > 0) path.arcTo(x + w - 2 * tr, y, 2 * tr, 2 * tr, 90, -90);
    path.lineTo(x + w, y + h - br);
    if (br > 0) path.arcTo(x + w - 2 * br, y + h - 2 * br, 2 * br, 2 * br, 0, -90);
    path.lineTo(x + bl, y + h);
    if (bl > 0) path.arcTo(x, y + h - 2 * bl, 2 * bl, 2 * bl, 270, -90);
    path.lineTo(x, y + tl);
    if (tl > 0) path.arcTo(x, y, 2 * tl, 2 * tl, 180, -90);
    path.closeSubpath();
    return path;
}

CornerRadius InnerRadii(const CornerRadius& o, const Thickness& b)
{
    return {std::max(0.0, o.TopLeft - std::max(b.Left, b.Top) / 2),
            std::max(0.0, o.TopRight - std::max(b.Right, b.Top) / 2),
            std::max(0.0, o.BottomRight - std::max(b.Right, b.Bottom) / 2),
            std::max(0.0, o.BottomLeft - std::max(b.Left, b.Bottom) / 2)};
}

namespace {

// Qt's raster engine fills a gradient span by span and hands the spans to
// worker threads: a 48-pixel gradient avatar costs some 0.2 ms, a solid one a
// few microseconds. Clients repeat a few gradients (the avatar palette), so a
// small gradient box is drawn once into an image and copied afterwards. The key
// holds everything drawn, so a recoloured brush simply misses.
constexpr int kMaxCachedSide = 160;
constexpr std::size_t kMaxCachedBoxes = 48;

std::string GradientBoxKey(int w, int h, const CornerRadius& radii, double scale, const LinearGradientBrush& brush)
{
    std::string key;
    const auto put = [&key](double v) { key.append(reinterpret_cast<const char*>(&v), sizeof v); };
    put(w), put(h), put(scale), put(brush.Opacity());
    put(radii.TopLeft), put(radii.TopRight), put(radii.BottomRight), put(radii.BottomLeft);
    put(brush.StartPoint().X), put(brush.StartPoint().Y), put(brush.EndPoint().X), put(brush.EndPoint().Y);
    for (const auto& stop : brush.GradientStops()) {
        const Color c = stop->Color();
        put(stop->Offset()), put(static_cast<double>((std::uint32_t{c.A} << 24) | (std::uint32_t{c.R} << 16) |
                                                     (std::uint32_t{c.G} << 8) | c.B));
    }
    return key;
}

// Draws the gradient background of a box through the cache; false when the box
// is not a small, pixel-aligned, axis-aligned one (the caller fills it directly).
bool FillGradientBoxCached(QPainter& p, const QRectF& box, const CornerRadius& radii, const LinearGradientBrush& brush)
{
    const QTransform t = p.deviceTransform();
    if (t.type() > QTransform::TxScale || t.m11() <= 0 || t.m22() <= 0 || t.m11() != t.m22()) return false;
    const QRectF d = t.mapRect(box);
    const QPoint origin(static_cast<int>(std::lround(d.left())), static_cast<int>(std::lround(d.top())));
    const int w = static_cast<int>(std::lround(d.width())), h = static_cast<int>(std::lround(d.height()));
    if (w <= 0 || h <= 0 || w > kMaxCachedSide || h > kMaxCachedSide || std::abs(d.left() - origin.x()) > 1e-6 ||
        std::abs(d.top() - origin.y()) > 1e-6)
        return false;

    static std::mutex mutex;  // painting may happen off the UI thread in tests and tools
    static std::unordered_map<std::string, QImage> cache;
    const std::string key = GradientBoxKey(w, h, radii, t.m11(), brush);
    QImage image;
    {
        std::lock_guard lock(mutex);
        if (auto it = cache.find(key); it != cache.end()) image = it->second;
    }
    if (image.isNull()) {
        image = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter ip(&image);
        ip.setRenderHints(QPainter::Antialiasing);
        const QRectF local(0, 0, w, h);
        const double s = t.m11();
        ip.fillPath(
            RoundedRect(local, {radii.TopLeft * s, radii.TopRight * s, radii.BottomRight * s, radii.BottomLeft * s}),
            ToQBrush(brush, local));
        ip.end();
        std::lock_guard lock(mutex);
        if (cache.size() >= kMaxCachedBoxes) cache.clear();
        cache.emplace(key, image);
    }
    p.save();
    p.setWorldTransform(QTransform());
    p.drawImage(origin, image);
    p.restore();
    return true;
}

}  // namespace

void FillBox(QPainter& p, const QRectF& box, const CornerRadius& radii, const Brush* background, const Brush* border,
             const Thickness& t)
{
    if (box.isEmpty()) return;
    const bool hasBorder = border && (t.Left > 0 || t.Top > 0 || t.Right > 0 || t.Bottom > 0);
    const QRectF snapped = SnapToDevicePixels(p, box);
    QRectF innerRect = snapped.adjusted(t.Left, t.Top, -t.Right, -t.Bottom);
    if (hasBorder) {
        // Border edges snap too, but a thin side never rounds away.
        const QRectF inner = SnapToDevicePixels(p, innerRect);
        const auto keep = [](double snappedEdge, double outerEdge, double thickness, double exact) {
            return thickness > 0 && snappedEdge == outerEdge ? exact : snappedEdge;
        };
        innerRect = QRectF(QPointF(keep(inner.left(), snapped.left(), t.Left, innerRect.left()),
                                   keep(inner.top(), snapped.top(), t.Top, innerRect.top())),
                           QPointF(keep(inner.right(), snapped.right(), t.Right, innerRect.right()),
                                   keep(inner.bottom(), snapped.bottom(), t.Bottom, innerRect.bottom())));
    }
    // Square corners are filled as rectangles: the painter fills a rectangle
    // on whole pixels directly, where the same rectangle as a path goes
    // through the rasteriser, row by row, and is handed out to worker
    // threads when tall.
    const bool square = radii.TopLeft <= 0 && radii.TopRight <= 0 && radii.BottomRight <= 0 && radii.BottomLeft <= 0;
    if (background) {
        // The background fills the box under the border, as the platform draws it.
        auto* gradient = dynamic_cast<const LinearGradientBrush*>(background);
        if (!gradient || !FillGradientBoxCached(p, snapped, radii, *gradient)) {
            if (square) p.fillRect(snapped, ToQBrush(*background, snapped));
            else p.fillPath(RoundedRect(snapped, radii), ToQBrush(*background, snapped));
        }
    }
    if (hasBorder) {
        const QBrush brush = ToQBrush(*border, snapped);
        const bool hollow = innerRect.width() > 0 && innerRect.height() > 0;
        if (square && hollow) {
            // The ring as four bands that do not overlap: the top and bottom
            // ones across the whole width, the sides between them.
            const QRectF bands[] = {
                QRectF(QPointF(snapped.left(), snapped.top()), QPointF(snapped.right(), innerRect.top())),
                QRectF(QPointF(snapped.left(), innerRect.bottom()), QPointF(snapped.right(), snapped.bottom())),
                QRectF(QPointF(snapped.left(), innerRect.top()), QPointF(innerRect.left(), innerRect.bottom())),
                QRectF(QPointF(innerRect.right(), innerRect.top()), QPointF(snapped.right(), innerRect.bottom())),
            };
            for (const QRectF& band : bands)
                if (band.width() > 0 && band.height() > 0) p.fillRect(band, brush);
        } else if (square) {
            p.fillRect(snapped, brush);
        } else {
            const QPainterPath outer = RoundedRect(snapped, radii);
            p.fillPath(hollow ? outer.subtracted(RoundedRect(innerRect, InnerRadii(radii, t))) : outer, brush);
        }
    }
}

}  // namespace plat::ui::paint
