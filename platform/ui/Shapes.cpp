/*
 * Turns path text into drawing commands and paints rectangles, ellipses and paths through Qt.
 * Parsing resolves relative coordinates, shorthand curves and arcs up front, so the stored
 * commands are absolute and can be replayed straight into a QPainterPath, both for bounds and for
 * painting. Each shape builds an outline in its own coordinates and hands it to one shared
 * routine, which fills first and strokes on top. A path also goes through a fitting step that
 * measuring and painting share, so the size it asks for and the size it draws follow the same
 * scale.
 */
#include "platform/ui/Shapes.h"

#include <QPen>
#include <QPolygonF>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "platform/ui/detail/RenderContext.h"

namespace plat::ui {

// ---------------------------------------------------------------- geometry parsing

namespace {

// Reads the text once from left to right. m_pos is the only reading state; the current point, the
// figure's start and the last control point live in Run. Errors leave by exception, so commands
// already pushed stay in the output vector.
class PathParser {
public:
    explicit PathParser(std::u16string_view s) : m_s(s) {}

    // Each pass of the loop handles one command with one set of arguments. When no letter comes
    // next, the previous op is used again, so "L 1,1 2,2" gives two lines.
    void Run(std::vector<Geometry::Command>& out, bool& nonZero)
    {
        char op = 0;
        Point cur{}, start{}, lastCtrl{};
        char lastOp = 0;
        for (;;) {
            SkipSeparators();
            if (m_pos >= m_s.size()) break;
            const char16_t c = m_s[m_pos];
            // Characters outside ASCII are mapped to 0, because isalpha is defined only for
            // unsigned char values and EOF. They then count as the start of an argument, and
            // Number rejects them.
            if (std::isalpha(static_cast<unsigned char>(c < 128 ? c : 0))) {
                ++m_pos;
                op = static_cast<char>(c);
                if (op == 'F' || op == 'f') {
                    nonZero = Number() != 0;
                    continue;
                }
                if (op == 'Z' || op == 'z') {
                    out.push_back({'Z', {}});
                    // Closing moves the current point back to the figure's start, so a relative
                    // command after Z counts from there. Z takes no arguments: a number right
                    // after it fails, as does a number before the first command.
                    cur = start;
                    lastOp = 'Z';
                    continue;
                }
            } else if (!op || op == 'Z' || op == 'z') {
                Fail();
            }
            const bool rel = std::islower(static_cast<unsigned char>(op));
            // The braces matter: a braced list is evaluated left to right, so X is read before Y.
            // All points of one relative command are offsets from the same cur, which the cases
            // change only after reading them.
            auto pt = [&] {
                Point p{Number(), Number()};
                return rel ? Point{cur.X + p.X, cur.Y + p.Y} : p;
            };
            switch (std::toupper(static_cast<unsigned char>(op))) {
            case 'M':
                cur = start = pt();
                out.push_back({'M', {cur}});
                op = rel ? 'l' : 'L';  // further pairs are lines
                break;
            case 'L':
                cur = pt();
                out.push_back({'L', {cur}});
                break;
            case 'H': {
                double x = Number();
                // One coordinate changes and the other is kept: from (10,5), "h 20" gives a line
                // to (30,5).
                cur.X = rel ? cur.X + x : x;
                out.push_back({'L', {cur}});
                break;
            }
            case 'V': {
                double y = Number();
                cur.Y = rel ? cur.Y + y : y;
                out.push_back({'L', {cur}});
                break;
            }
            case 'C': {
                Point a = pt(), b = pt(), e = pt();
                out.push_back({'C', {a, b, e}});
                lastCtrl = b;
                cur = e;
                break;
            }
            case 'S': {
                // The first control point mirrors the previous curve's last one about the current
                // point, which keeps the join smooth: with cur (10,0) and lastCtrl (8,3) it is
                // (12,-3). After a command other than C or S, lastCtrl is stale or of another
                // kind, so cur is used.
                Point a =
                    (lastOp == 'C' || lastOp == 'S') ? Point{2 * cur.X - lastCtrl.X, 2 * cur.Y - lastCtrl.Y} : cur;
                Point b = pt(), e = pt();
                out.push_back({'C', {a, b, e}});
                lastCtrl = b;
                cur = e;
                break;
            }
            case 'Q': {
                Point a = pt(), e = pt();
                out.push_back({'Q', {a, e}});
                lastCtrl = a;
                cur = e;
                break;
            }
            case 'T': {
                Point a =
                    (lastOp == 'Q' || lastOp == 'T') ? Point{2 * cur.X - lastCtrl.X, 2 * cur.Y - lastCtrl.Y} : cur;
                Point e = pt();
                out.push_back({'Q', {a, e}});
                // The mirrored point is stored too, so that a chain of T commands keeps reflecting
                // from one to the next.
                lastCtrl = a;
                cur = e;
                break;
            }
            case 'A': {
                const double rx = Number(), ry = Number(), angle = Number();
                const bool large = Number() != 0, sweep = Number() != 0;
                const Point e = pt();
                Arc(out, cur, e, rx, ry, angle, large, sweep);
                cur = e;
                break;
            }
            default: Fail();
            }
            // Stored in upper case so that S and T need to test one spelling. After M it holds
            // 'L', since op has been changed by then.
            lastOp = static_cast<char>(std::toupper(static_cast<unsigned char>(op)));
        }
    }

private:
    void SkipSeparators()
    {
        while (m_pos < m_s.size() && (m_s[m_pos] == u' ' || m_s[m_pos] == u',' || m_s[m_pos] == u'\t' ||
                                      m_s[m_pos] == u'\n' || m_s[m_pos] == u'\r'))
            ++m_pos;
    }
    [[noreturn]] void Fail() const
    {
        throw std::invalid_argument("bad path data at character " + std::to_string(m_pos));
    }
    // Takes the longest run that looks like a number and stops at the first character that does
    // not fit, so separators are optional: "10-5" reads as 10 and -5, and "1.5.5" as 1.5 and .5.
    // m_pos moves past the digits only on success, so Fail reports where the number began.
    double Number()
    {
        SkipSeparators();
        std::string digits;
        std::size_t p = m_pos;
        auto accept = [&](auto pred) {
            while (p < m_s.size() && m_s[p] < 128 && pred(static_cast<char>(m_s[p])))
                digits += static_cast<char>(m_s[p++]);
        };
        if (p < m_s.size() && (m_s[p] == u'-' || m_s[p] == u'+')) digits += static_cast<char>(m_s[p++]);
        accept([](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
        if (p < m_s.size() && m_s[p] == u'.') {
            digits += '.';
            ++p;
            accept([](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
        }
        if (p < m_s.size() && (m_s[p] == u'e' || m_s[p] == u'E')) {
            digits += 'e';
            ++p;
            if (p < m_s.size() && (m_s[p] == u'-' || m_s[p] == u'+')) digits += static_cast<char>(m_s[p++]);
            accept([](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
        }
        if (digits.empty() || digits == "-" || digits == "+" || digits == ".") Fail();
        m_pos = p;
        return std::stod(digits);
    }
    // The endpoint arc parametrisation of SVG, as cubic curves of at most 90 degrees.
    static void Arc(std::vector<Geometry::Command>& out, Point p0, Point p1, double rx, double ry, double angleDeg,
                    bool large, bool sweep)
    {
        rx = std::fabs(rx);
        ry = std::fabs(ry);
        // With a zero radius there is no ellipse, and with equal end points the divisor below
        // would be zero; both become a plain line.
        if (rx == 0 || ry == 0 || (p0 == p1)) {
            out.push_back({'L', {p1}});
            return;
        }
        const double phi = angleDeg * std::numbers::pi / 180, cs = std::cos(phi), sn = std::sin(phi);
        const double dx = (p0.X - p1.X) / 2, dy = (p0.Y - p1.Y) / 2;
        // Half the chord, turned into the ellipse's own axes, where the rotation drops out of the
        // equations.
        const double x1 = cs * dx + sn * dy, y1 = -sn * dx + cs * dy;
        // Above 1, the radii are too short to span the two points, and both grow by the same
        // factor until they just reach. For end points 20 apart and radii of 5, lambda is 100/25 =
        // 4, so the radii become 10.
        double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
        if (lambda > 1) {
            rx *= std::sqrt(lambda);
            ry *= std::sqrt(lambda);
        }
        const double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
        const double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
        // After the radii have been enlarged num should be exactly zero, but rounding can leave it
        // slightly negative; the clamp keeps the square root from giving NaN.
        double coef = std::sqrt(std::max(0.0, num / den));
        // Two ellipses of this size pass through both points, with centres on opposite sides of
        // the chord; the two flags pick one. From (0,0) to (10,10) with radii 10, large off and
        // sweep on, coef is 1 and the centre is (0,10).
        if (large == sweep) coef = -coef;
        const double cx1 = coef * rx * y1 / ry, cy1 = -coef * ry * x1 / rx;
        const double cx = cs * cx1 - sn * cy1 + (p0.X + p1.X) / 2, cy = sn * cx1 + cs * cy1 + (p0.Y + p1.Y) / 2;
        auto angle = [](double ux, double uy, double vx, double vy) {
            return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
        };
        const double t1 = angle(1, 0, (x1 - cx1) / rx, (y1 - cy1) / ry);
        double dt = angle((x1 - cx1) / rx, (y1 - cy1) / ry, (-x1 - cx1) / rx, (-y1 - cy1) / ry);
        // atan2 gives the turn between -180 and 180 degrees, so a whole turn is added or taken off
        // when its sign disagrees with sweep: -90 becomes 270. In the example above t1 is -90
        // degrees and dt is already 90.
        if (!sweep && dt > 0) dt -= 2 * std::numbers::pi;
        if (sweep && dt < 0) dt += 2 * std::numbers::pi;
        // The small allowance keeps a quarter turn that rounding pushed just over 90 degrees from
        // being split in two.
        const int segments = static_cast<int>(std::ceil(std::fabs(dt) / (std::numbers::pi / 2) - 1e-9));
        const double step = dt / std::max(1, segments);
        // The usual handle length for a cubic that follows a circular arc: about 0.5523 of the
        // radius for 90 degrees. It carries the sign of step, so arcs in either direction use the
        // same formulas.
        const double k = 4.0 / 3.0 * std::tan(step / 4);
        auto at = [&](double t, double ox, double oy) {
            const double ex = rx * std::cos(t) + ox, ey = ry * std::sin(t) + oy;
            return Point{cs * ex - sn * ey + cx, sn * ex + cs * ey + cy};
        };
        double t = t1;
        for (int i = 0; i < std::max(1, segments); ++i) {
            const double t2 = t + step;
            // Control points: the tangents at both ends scaled by k.
            auto ctrl = [&](double tt, double sign) {
                const double ex = rx * std::cos(tt) - sign * k * rx * std::sin(tt);
                const double ey = ry * std::sin(tt) + sign * k * ry * std::cos(tt);
                return Point{cs * ex - sn * ey + cx, sn * ex + cs * ey + cy};
            };
            out.push_back({'C', {ctrl(t, 1), ctrl(t2, -1), at(t2, 0, 0)}});
            t = t2;
        }
        // The computed end may be off by a rounding error. Writing the requested point makes the
        // curve end exactly where the parser's current point continues.
        out.back().p[2] = p1;
    }

    std::u16string_view m_s;
    std::size_t m_pos = 0;
};

// Handles only the five ops the parser emits; H, V, S, T and A have already become lines and
// curves.
QPainterPath ToQPath(const Geometry& g)
{
    QPainterPath path;
    path.setFillRule(g.NonZeroFill() ? Qt::WindingFill : Qt::OddEvenFill);
    for (const auto& c : g.Commands()) {
        switch (c.op) {
        case 'M': path.moveTo(c.p[0].X, c.p[0].Y); break;
        case 'L': path.lineTo(c.p[0].X, c.p[0].Y); break;
        case 'C': path.cubicTo(c.p[0].X, c.p[0].Y, c.p[1].X, c.p[1].Y, c.p[2].X, c.p[2].Y); break;
        case 'Q': path.quadTo(c.p[0].X, c.p[0].Y, c.p[1].X, c.p[1].Y); break;
        case 'Z': path.closeSubpath(); break;
        }
    }
    return path;
}

// Stroke settings for one paint call. The brush is borrowed from the shape and not owned; null
// means no stroke.
struct Pen {
    const Brush* brush;
    double thickness;
    PenLineCap startCap, endCap;
    PenLineJoin join;
};

// Triangle also falls into the default, but PaintShape asks for a Qt cap only when both ends match
// and are not triangles.
Qt::PenCapStyle ToQCap(PenLineCap cap)
{
    switch (cap) {
    case PenLineCap::Square: return Qt::SquareCap;
    case PenLineCap::Round: return Qt::RoundCap;
    default: return Qt::FlatCap;
    }
}

Qt::PenJoinStyle ToQJoin(PenLineJoin join)
{
    switch (join) {
    case PenLineJoin::Bevel: return Qt::BevelJoin;
    case PenLineJoin::Round: return Qt::RoundJoin;
    default: return Qt::MiterJoin;
    }
}

// The cap of one end of an open figure, for a pen whose two ends differ: the
// figure is stroked with flat ends and each cap is added as a shape of its own,
// laid along the direction the figure leaves the end point in.
void AddCap(QPainterPath& caps, PenLineCap cap, QPointF end, QPointF inward, double thickness)
{
    if (cap == PenLineCap::Flat) return;
    const double half = thickness / 2;
    if (cap == PenLineCap::Round) {
        caps.addEllipse(end, half, half);
        return;
    }
    // d becomes the unit vector pointing out of the figure and n the one across it. For an end at
    // (10,0) reached from (0,0) with thickness 4, the square cap spans (10,2), (12,2), (12,-2),
    // (10,-2), and the triangle's tip is (12,0). Without a distinct inner point there is no
    // direction, so neither is added.
    QPointF d = end - inward;
    const double length = std::hypot(d.x(), d.y());
    if (length <= 0) return;
    d /= length;
    const QPointF n(-d.y(), d.x());
    QPolygonF shape;
    if (cap == PenLineCap::Square)
        shape << end + n * half << end + n * half + d * half << end - n * half + d * half << end - n * half;
    else  // Triangle: a point half the thickness beyond the end.
        shape << end + n * half << end + d * half << end - n * half;
    caps.addPolygon(shape);
    caps.closeSubpath();
}

// Stroking comes after filling so that the inner half of the stroke stays visible over the fill.
// Both brushes are built for the same box, whatever the outline's own bounds.
void PaintShape(QPainter& p, const QPainterPath& path, const Brush* fill, const Pen& pen, const QRectF& box)
{
    if (fill) paint::FillPath(p, path, paint::ToQBrush(*fill, box));
    if (!pen.brush || pen.thickness <= 0) return;
    const QBrush brush = paint::ToQBrush(*pen.brush, box);
    QPen qpen(brush, pen.thickness);
    qpen.setJoinStyle(ToQJoin(pen.join));
    // Qt has no triangle cap: such ends are added as shapes, like unequal ends.
    const bool sameEnds = pen.startCap == pen.endCap && pen.startCap != PenLineCap::Triangle;
    qpen.setCapStyle(sameEnds ? ToQCap(pen.startCap) : Qt::FlatCap);
    p.strokePath(path, qpen);
    if (sameEnds) return;
    QPainterPath caps;
    // Two round caps that overlap stay solid under the winding rule; the odd-even default would
    // leave a hole where they cross.
    caps.setFillRule(Qt::WindingFill);
    for (const QPolygonF& figure : path.toSubpathPolygons()) {
        // Closed figures have no ends to cap. Curves arrive here flattened into short lines, so
        // the point next to an end gives nearly the curve's direction there.
        if (figure.size() < 2 || figure.isClosed()) continue;
        // The nearest point that differs from the end gives the direction.
        int first = 1, last = figure.size() - 2;
        while (first < figure.size() - 1 && figure[first] == figure[0]) ++first;
        while (last > 0 && figure[last] == figure.back()) --last;
        AddCap(caps, pen.startCap, figure[0], figure[first], pen.thickness);
        AddCap(caps, pen.endCap, figure.back(), figure[last], pen.thickness);
    }
    p.fillPath(caps, brush);
}

}  // namespace

// The parser fills the new object directly. If it throws, that object is dropped and the caller
// gets only the exception.
std::shared_ptr<Geometry> Geometry::Parse(std::u16string_view data)
{
    auto g = make<Geometry>();
    PathParser(data).Run(g->m_commands, g->m_nonZero);
    return g;
}

// The box of the drawn curve itself, not of its control points, and without any stroke. It is
// worked out anew on each call.
Rect Geometry::Bounds() const
{
    const QRectF r = ToQPath(*this).boundingRect();
    return {r.x(), r.y(), r.width(), r.height()};
}

// Tests the layout box rather than the outline, so an ellipse's corners count as hits. A shape
// with neither brush is never hit, and the right and bottom edges lie outside.
bool Shape::HitTestSelf(Point p) const
{
    return (m_fill || m_stroke) && p.X >= 0 && p.Y >= 0 && p.X < m_renderSize.Width && p.Y < m_renderSize.Height;
}

void Rectangle::OnRender(RenderContext& ctx)
{
    // A stroke is centred on its outline, so the outline moves in by half the thickness to stay in
    // the box: at width 100 and thickness 4 it runs from 2 to 98.
    const double half = m_stroke ? m_strokeThickness / 2 : 0;
    const QRectF box = paint::SnapToDevicePixels(ctx.Painter(), QRectF(0, 0, m_renderSize.Width, m_renderSize.Height));
    QPainterPath path;
    path.addRoundedRect(box.adjusted(half, half, -half, -half), m_rx, m_ry);
    PaintShape(ctx.Painter(), path, m_fill.get(), {m_stroke.get(), m_strokeThickness, m_startCap, m_endCap, m_join},
               box);
}

void Ellipse::OnRender(RenderContext& ctx)
{
    const double half = m_stroke ? m_strokeThickness / 2 : 0;
    const QRectF box(0, 0, m_renderSize.Width, m_renderSize.Height);
    QPainterPath path;
    path.addEllipse(box.adjusted(half, half, -half, -half));
    PaintShape(ctx.Painter(), path, m_fill.get(), {m_stroke.get(), m_strokeThickness, m_startCap, m_endCap, m_join},
               box);
}

// Gives the mapping x * sx + dx, y * sy + dy. The stroke's thickness is set aside before scaling:
// bounds from 10 to 30 in a box 104 wide with thickness 4 give sx = 100 / 20 = 5 and dx = 2 - 50 =
// -48, so the outline runs from 2 to 102.
void Path::ComputeFit(Size box, double& sx, double& sy, double& dx, double& dy) const
{
    sx = sy = 1;
    dx = dy = 0;
    if (!m_data || m_stretch == ui::Stretch::None) return;
    const Rect b = m_data->Bounds();
    const double st = m_stroke ? m_strokeThickness : 0;
    const double w = std::max(0.0, box.Width - st), h = std::max(0.0, box.Height - st);
    // A straight horizontal or vertical line has no extent on one axis; scale 1 avoids dividing by
    // zero.
    sx = b.Width > 0 ? w / b.Width : 1;
    sy = b.Height > 0 ? h / b.Height : 1;
    if (m_stretch == ui::Stretch::Uniform) sx = sy = std::min(sx, sy);
    if (m_stretch == ui::Stretch::UniformToFill) sx = sy = std::max(sx, sy);
    dx = st / 2 - b.X * sx;
    dy = st / 2 - b.Y * sy;
}

Size Path::MeasureOverride(Size available)
{
    if (!m_data) return {};
    const Rect b = m_data->Bounds();
    const double st = m_stroke ? m_strokeThickness : 0;
    // Unstretched geometry keeps its place relative to the origin, so the size reaches from 0 to
    // the far edge, not just across the bounds.
    if (m_stretch == ui::Stretch::None) return {std::max(0.0, b.Right()) + st / 2, std::max(0.0, b.Bottom()) + st / 2};
    // An unlimited axis falls back to the natural size, which makes its scale exactly 1.
    Size box{std::isfinite(available.Width) ? available.Width : b.Width + st,
             std::isfinite(available.Height) ? available.Height : b.Height + st};
    double sx, sy, dx, dy;
    ComputeFit(box, sx, sy, dx, dy);
    return {b.Width * sx + st, b.Height * sy + st};
}

// Takes the whole box offered, not the fitted size that was measured; painting computes the fit
// again.
Size Path::ArrangeOverride(Size finalSize)
{
    return finalSize;
}

void Path::OnRender(RenderContext& ctx)
{
    if (!m_data) return;
    double sx, sy, dx, dy;
    ComputeFit(m_renderSize, sx, sy, dx, dy);
    // The geometry is scaled before it is stroked, so the pen keeps its thickness whatever the
    // stretch.
    const QPainterPath path = QTransform(sx, 0, 0, sy, dx, dy).map(ToQPath(*m_data));
    PaintShape(ctx.Painter(), path, m_fill.get(), {m_stroke.get(), m_strokeThickness, m_startCap, m_endCap, m_join},
               path.boundingRect());
}

}  // namespace plat::ui
