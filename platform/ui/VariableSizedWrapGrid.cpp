/*
 * Both layout passes run the same Flow, which hands a rectangle for each child that isn't
 * collapsed to a callback. Measuring ignores the rectangles and keeps the returned extent;
 * arranging places the children by them. Children must be measured before Flow runs, because an
 * automatic cell size comes from a child's desired size.
 */
#include "platform/ui/VariableSizedWrapGrid.h"

#include <cmath>

#include "platform/ui/detail/Axis.h"

namespace plat::ui {

Size VariableSizedWrapGrid::CellSize() const
{
    Size cell{m_itemWidth, m_itemHeight};
    for (auto& c : Children())
        if (c->Visibility() != Visibility::Collapsed) {
            if (std::isnan(cell.Width)) cell.Width = c->DesiredSize().Width;
            if (std::isnan(cell.Height)) cell.Height = c->DesiredSize().Height;
            break;
        }
    if (std::isnan(cell.Width)) cell.Width = 0;
    if (std::isnan(cell.Height)) cell.Height = 0;
    return cell;
}

template <class Place>
Size VariableSizedWrapGrid::Flow(Size room, Place&& place) const
{
    const auto o = m_orientation;
    const Size cell = CellSize();
    const double cellP = axis::Primary(cell, o), cellS = axis::Secondary(cell, o);
    // Cells per line: the limit given, else what fits along the orientation.
    int perLine = m_max > 0 ? m_max : 0;
    const double roomP = axis::Primary(room, o);
    // A room of 250 with cells of 100 gives 2 per line, and a room of 60 still gives 1. Unlimited
    // room or a zero cell gives 1 << 20, in effect a single line.
    if (perLine == 0)
        perLine = (std::isfinite(roomP) && cellP > 0) ? std::max(1, static_cast<int>(roomP / cellP)) : 1 << 20;
    int pos = 0, line = 0, lineSpan = 1, maxPos = 0;
    for (auto& c : Children()) {
        if (c->Visibility() == Visibility::Collapsed) continue;
        const auto& a = c->Attached();
        const int spanP = std::min(perLine, o == Orientation::Horizontal ? a.WrapColumnSpan : a.WrapRowSpan);
        const int spanS = o == Orientation::Horizontal ? a.WrapRowSpan : a.WrapColumnSpan;
        // Gaps are not filled later: with 3 per line, spans of 2 and 2 leave one cell empty. The
        // next line starts past the deepest span of this one.
        if (pos + spanP > perLine) {
            pos = 0;
            line += lineSpan;
            lineSpan = 1;
        }
        place(*c, axis::MakeRect(pos * cellP, line * cellS, spanP * cellP, spanS * cellS, o));
        pos += spanP;
        lineSpan = std::max(lineSpan, spanS);
        maxPos = std::max(maxPos, pos);
    }
    if (maxPos == 0) return {};
    return axis::MakeSize(maxPos * cellP, (line + lineSpan) * cellS, o);
}

Size VariableSizedWrapGrid::MeasureOverride(Size available)
{
    const Size inner = Deflate(available, Chrome());
    for (auto& c : Children())
        c->Measure({std::isnan(m_itemWidth) ? inner.Width : m_itemWidth,
                    std::isnan(m_itemHeight) ? inner.Height : m_itemHeight});
    return Inflate(Flow(inner, [](UIElement&, Rect) {}), Chrome());
}

Size VariableSizedWrapGrid::ArrangeOverride(Size finalSize)
{
    const Thickness chrome = Chrome();
    // Wrapping is decided again from the final size, so lines can break elsewhere than they did in
    // measure.
    Flow(Deflate(finalSize, chrome), [&](UIElement& c, Rect r) {
        c.Arrange({r.X + chrome.Left, r.Y + chrome.Top, r.Width, r.Height});
    });
    return finalSize;
}

}  // namespace plat::ui
