#include <QLinearGradient>
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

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

namespace {

// The radii as drawn: radii that do not fit are scaled down together, keeping the shape.
CornerRadius FittedRadii(const QRectF& r, const CornerRadius& radii)
{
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
    return {tl * f, tr * f, br * f, bl * f};
}

}  // namespace

QPainterPath RoundedRect(const QRectF& r, const CornerRadius& radii)
{
    QPainterPath path;
    if (radii.IsZero()) {
        path.addRect(r);
        return path;
    }
    const CornerRadius fitted = FittedRadii(r, radii);
    const double tl = fitted.TopLeft, tr = fitted.TopRight, br = fitted.BottomRight, bl = fitted.BottomLeft;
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

namespace {

// A path with each curve replaced by chords between points on it, as many
// as the curve's size calls for (3 to 64). Qt's path boolean operations
// flatten curves this way, with these very constants (its 3.14 included), so
// a ring made of flattened boxes covers the same pixels as the outer box with
// the inner one cut out of it.
QPainterPath Flattened(const QPainterPath& path)
{
    QPainterPath flat;
    QPointF last;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo()) {
            flat.moveTo(e);
        } else if (e.isLineTo()) {
            flat.lineTo(e);
        } else if (e.isCurveTo() && i + 2 < path.elementCount()) {
            const QPointF c1 = e, c2 = path.elementAt(i + 1), end = path.elementAt(i + 2);
            const QRectF bounds = QPolygonF({last, c1, c2, end}).boundingRect();
            const int points = std::clamp(static_cast<int>(std::max(bounds.width(), bounds.height()) * (2 * 3.14 / 6)),
                                          3, 64);
            for (int k = 1; k < points - 1; ++k) {
                // de Casteljau's steps, each a mix at t
                const double t = static_cast<double>(k) / (points - 1), m = 1 - t;
                QPointF a = last * m + c1 * t, b = c1 * m + c2 * t;
                const QPointF c = c2 * m + end * t;
                a = a * m + b * t;
                b = b * m + c * t;
                flat.lineTo(a * m + b * t);
            }
            flat.lineTo(end);
            last = end;
            i += 2;
            continue;
        }
        last = e;
    }
    return flat;
}

}  // namespace

QPainterPath RoundedRing(const QRectF& outer, const CornerRadius& outerRadii, const QRectF& inner,
                         const CornerRadius& innerRadii)
{
    // The inner box wound the other way: its inside counts zero. A path
    // boolean operation would give the same area at many times the cost, in
    // every frame that paints a bordered box.
    QPainterPath ring = Flattened(RoundedRect(outer, outerRadii));
    if (!outer.contains(inner)) return ring.subtracted(Flattened(RoundedRect(inner, innerRadii)));
    ring.addPath(Flattened(RoundedRect(inner, innerRadii)).toReversed());
    ring.setFillRule(Qt::WindingFill);
    return ring;
}

CornerRadius InnerRadii(const CornerRadius& o, const Thickness& b)
{
    return {std::max(0.0, o.TopLeft - std::max(b.Left, b.Top) / 2),
            std::max(0.0, o.TopRight - std::max(b.Right, b.Top) / 2),
            std::max(0.0, o.BottomRight - std::max(b.Right, b.Bottom) / 2),
            std::max(0.0, o.BottomLeft - std::max(b.Left, b.Bottom) / 2)};
}

namespace {

// Qt's raster engine hands a fill of 96 spans or more (a span is a run of
// pixels of one coverage on one row) to the global thread pool in slices and
// sleeps until they are done. Waking a pool thread from idle costs more than
// filling a box takes, most of all at start, when the threads are still to be
// made, so a fill that would make that many spans goes out in bands of device
// rows that each make fewer. Each band is the same fill clipped to whole
// device rows, which leaves every pixel as one fill would.
constexpr double kSpansPerBand = 64;

// About the spans each device row from `top` to `bottom` makes in a fill of
// `shape` (in device pixels). An edge crossing a row ends a run inside (half
// a span, a run having two ends) and, off the pixel grid, adds its edge
// pixels: one, and as many more as it runs across within the row.
std::vector<double> RowSpans(const QPainterPath& shape, int top, int bottom)
{
    std::vector<double> rows(static_cast<std::size_t>(std::max(0, bottom - top)), 0.0);
    const auto onGrid = [](double v) { return std::abs(v - std::round(v)) < 1e-6; };
    for (const QPolygonF& figure : shape.toSubpathPolygons()) {
        for (qsizetype i = 0; i < figure.size(); ++i) {
            const QPointF a = figure[i], b = figure[(i + 1) % figure.size()];
            const double y0 = std::min(a.y(), b.y()), y1 = std::max(a.y(), b.y());
            if (y1 - y0 < 1e-9) continue;
            const double dx = std::abs(b.x() - a.x());
            const double perRow = (dx < 1e-9 && onGrid(a.x()) ? 0.0 : 1.0 + dx / (y1 - y0)) + 0.5;
            const int from = std::max(top, static_cast<int>(std::floor(y0)));
            const int to = std::min(bottom, static_cast<int>(std::ceil(y1)));
            for (int y = from; y < to; ++y)
                rows[static_cast<std::size_t>(y - top)] += perRow * (std::min(y1, y + 1.0) - std::max(y0, double(y)));
        }
    }
    return rows;
}

// Fills device rows [top, bottom) in bands of about kSpansPerBand spans by
// `rowSpans` (one a row when empty), each band the same fill clipped to its
// rows. A fill that reaches no further than those rows goes whole when one
// band does.
enum class Reach { WithinRows, BeyondRows };

template <class Fill>
void FillRowsInBands(QPainter& p, int top, int bottom, const std::vector<double>& rowSpans, Reach reach,
                     const Fill& fill)
{
    if (top >= bottom) return;
    std::vector<int> cuts{top};  // where each band begins
    double spans = 0;
    for (int y = top; y < bottom; ++y) {
        const double row = rowSpans.empty() ? 1.0 : rowSpans[static_cast<std::size_t>(y - top)];
        if (y > cuts.back() && spans + row > kSpansPerBand) {
            cuts.push_back(y);
            spans = 0;
        }
        spans += row;
    }
    if (reach == Reach::WithinRows && (cuts.size() == 1 || p.deviceTransform().type() > QTransform::TxScale))
        return fill();
    cuts.push_back(bottom);
    const QTransform back = p.deviceTransform().inverted();
    const double width = p.device() ? p.device()->width() : 0;
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
        p.save();
        p.setClipRect(back.mapRect(QRectF(-1.0, cuts[i], width + 2.0, cuts[i + 1] - cuts[i])), Qt::IntersectClip);
        fill();
        p.restore();
    }
}

// The device rows a rectangle in device pixels covers, as far as the device
// has rows: nothing is painted beyond them, and a box may be far taller.
std::pair<int, int> DeviceRows(const QPainter& p, const QRectF& device)
{
    const double rows = p.device() ? p.device()->height() : 0;
    return {static_cast<int>(std::clamp(std::floor(device.top()), 0.0, rows)),
            static_cast<int>(std::clamp(std::ceil(device.bottom()), 0.0, rows))};
}

}  // namespace

void FillRect(QPainter& p, const QRectF& r, const QBrush& brush)
{
    // An opaque colour is written straight into the rows, with no pool.
    if (brush.style() == Qt::SolidPattern && brush.color().alpha() == 255 && p.opacity() >= 1.0)
        return p.fillRect(r, brush);
    const auto [top, bottom] = DeviceRows(p, p.deviceTransform().mapRect(r));
    FillRowsInBands(p, top, bottom, {}, Reach::WithinRows, [&] { p.fillRect(r, brush); });
}

void FillPath(QPainter& p, const QPainterPath& path, const QBrush& brush)
{
    // No row holds more spans than pixels, and one more at each end: a small
    // shape goes whole without weighing its rows.
    const QRectF bounds = p.deviceTransform().mapRect(path.controlPointRect());
    if (std::ceil(bounds.height() + 1) * std::ceil(bounds.width() + 2) <= kSpansPerBand) return p.fillPath(path, brush);
    const QPainterPath device = p.deviceTransform().map(path);
    const auto [top, bottom] = DeviceRows(p, device.boundingRect());
    FillRowsInBands(p, top, bottom, RowSpans(device, top, bottom), Reach::WithinRows, [&] { p.fillPath(path, brush); });
}

namespace {

// A shape on whole device pixels whose rows from `upper` to `lower` are
// covered exactly by `body` (rectangles in device pixels): those rows go as
// rectangles, and only the rows above and below as the shape.
void FillShapeWithBody(QPainter& p, const QPainterPath& shape, const QBrush& brush, int top, int upper, int lower,
                       int bottom, std::initializer_list<QRectF> body)
{
    const QPainterPath device = p.deviceTransform().map(shape);
    const auto whole = [&] { p.fillPath(shape, brush); };
    const auto corners = [&](int from, int to) {
        const auto [shown, end] = DeviceRows(p, QRectF(0, from, 1, to - from));
        FillRowsInBands(p, shown, end, RowSpans(device, shown, end), Reach::BeyondRows, whole);
    };
    corners(top, upper);
    const QTransform back = p.deviceTransform().inverted();
    for (const QRectF& r : body)
        if (r.width() > 0) FillRect(p, back.mapRect(QRectF(r.left(), upper, r.width(), lower - upper)), brush);
    corners(lower, bottom);
}

// The device rectangle of a box, when the painter maps it onto whole pixels.
std::optional<QRectF> WholePixels(const QPainter& p, const QRectF& box)
{
    const QTransform& t = p.deviceTransform();
    if (t.type() > QTransform::TxScale) return std::nullopt;
    const QRectF d = t.mapRect(box);
    // Within the reach of whole numbers of rows, far beyond any device.
    const auto whole = [](double v) { return std::abs(v) < 1e7 && std::abs(v - std::round(v)) < 1e-6; };
    if (!whole(d.left()) || !whole(d.top()) || !whole(d.right()) || !whole(d.bottom())) return std::nullopt;
    return QRectF(QPointF(std::round(d.left()), std::round(d.top())),
                  QPointF(std::round(d.right()), std::round(d.bottom())));
}

// How far a box's corners reach into it, in device rows, at its top and at its bottom.
std::pair<int, int> CornerRows(const QPainter& p, const QRectF& box, const CornerRadius& radii)
{
    const CornerRadius r = FittedRadii(box, radii);
    const double scale = std::abs(p.deviceTransform().m22());
    const auto rows = [scale](double a, double b) {
        return static_cast<int>(std::ceil(std::max(a, b) * scale - 1e-6));
    };
    return {rows(r.TopLeft, r.TopRight), rows(r.BottomLeft, r.BottomRight)};
}

}  // namespace

// A rounded box: between its corners, its rows run whole from edge to edge.
void FillRoundedRect(QPainter& p, const QRectF& box, const CornerRadius& radii, const QBrush& brush)
{
    const QPainterPath shape = RoundedRect(box, radii);
    const std::optional<QRectF> d = WholePixels(p, box);
    if (!d) return FillPath(p, shape, brush);
    const auto [topRows, bottomRows] = CornerRows(p, box, radii);
    const int top = static_cast<int>(d->top()), bottom = static_cast<int>(d->bottom());
    // Short enough for one fill on this thread, or all corners.
    if (bottom - top <= kSpansPerBand / 4 || top + topRows >= bottom - bottomRows) return FillPath(p, shape, brush);
    FillShapeWithBody(p, shape, brush, top, top + topRows, bottom - bottomRows, bottom, {*d});
}

namespace {

// A rounded ring between two boxes: between the corners of both, its rows
// are the two sides.
void FillRoundedRing(QPainter& p, const QRectF& outer, const CornerRadius& outerRadii, const QRectF& inner,
                     const CornerRadius& innerRadii, const QBrush& brush)
{
    const QPainterPath shape = RoundedRing(outer, outerRadii, inner, innerRadii);
    const std::optional<QRectF> o = WholePixels(p, outer), i = WholePixels(p, inner);
    if (!o || !i) return FillPath(p, shape, brush);
    const auto [outerTop, outerBottom] = CornerRows(p, outer, outerRadii);
    const auto [innerTop, innerBottom] = CornerRows(p, inner, innerRadii);
    const int top = static_cast<int>(o->top()), bottom = static_cast<int>(o->bottom());
    const int upper = std::max(top + outerTop, static_cast<int>(i->top()) + innerTop);
    const int lower = std::min(bottom - outerBottom, static_cast<int>(i->bottom()) - innerBottom);
    if (bottom - top <= kSpansPerBand / 4 || upper >= lower) return FillPath(p, shape, brush);
    FillShapeWithBody(
        p, shape, brush, top, upper, lower, bottom,
        {QRectF(QPointF(o->left(), 0), QPointF(i->left(), 1)), QRectF(QPointF(i->right(), 0), QPointF(o->right(), 1))});
}

// Qt's raster engine fills a gradient span by span, working out each pixel's
// colour: a 48-pixel gradient avatar costs far more than a solid one, and a
// copy of the finished box only a blit. Clients repeat a few gradients (the avatar palette), so a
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
        FillPath(
            ip,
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
            if (square) FillRect(p, snapped, ToQBrush(*background, snapped));
            else FillRoundedRect(p, snapped, radii, ToQBrush(*background, snapped));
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
                if (band.width() > 0 && band.height() > 0) FillRect(p, band, brush);
        } else if (square) {
            FillRect(p, snapped, brush);
        } else {
            if (hollow) FillRoundedRing(p, snapped, radii, innerRect, InnerRadii(radii, t), brush);
            else FillRoundedRect(p, snapped, radii, brush);
        }
    }
}

}  // namespace plat::ui::paint
