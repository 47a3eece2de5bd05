/*
 * Lays children out in a line, measuring them first and then placing them by their desired sizes.
 * Measuring offers unlimited room along the line, then goes back over a horizontal row that came
 * out too wide and narrows the children whose text can trim. Arranging relies on the sizes that
 * this last pass left behind.
 */
#include "platform/ui/StackPanel.h"

#include <algorithm>

#include "platform/ui/TextBlock.h"
#include "platform/ui/detail/Axis.h"

namespace plat::ui {

namespace {

// A text that ends in an ellipsis when cut, itself or a few levels down.
bool TrimsText(const UIElement& e, int depth)
{
    // A text block answers for itself; anything else is searched down to the given depth, which
    // also bounds the cost.
    if (auto* t = dynamic_cast<const TextBlock*>(&e))
        return t->TextTrimming() == TextTrimming::CharacterEllipsis || t->TextTrimming() == TextTrimming::WordEllipsis;
    if (depth == 0) return false;
    for (std::size_t i = 0, n = e.VisualChildCount(); i < n; ++i)
        if (const UIElement* c = e.VisualChild(i); c && TrimsText(*c, depth - 1)) return true;
    return false;
}

}  // namespace

Size StackPanel::MeasureOverride(Size available)
{
    const auto o = m_orientation;
    const Size inner = Deflate(available, Chrome());
    const Size childAvailable = axis::MakeSize(Infinity, axis::Secondary(inner, o), o);
    double primary = 0, secondary = 0;
    int visible = 0;
    for (auto& child : Children()) {
        child->Measure(childAvailable);
        // Collapsed children are measured but add neither length nor spacing.
        if (child->Visibility() == Visibility::Collapsed) continue;
        ++visible;
        primary += axis::Primary(child->DesiredSize(), o);
        secondary = std::max(secondary, axis::Secondary(child->DesiredSize(), o));
    }
    if (visible > 1) primary += m_spacing * (visible - 1);
    // A row wider than its room: the children whose text trims take the room
    // the others leave, so that their ellipsis shows before the row is cut.
    const double room = axis::Primary(inner, o);
    // With room 100 and children of 60 and 80, the second one trimming, others is 60 and that
    // child is measured again at 40. Children are narrowed in order until the row fits; the half
    // unit absorbs rounding.
    if (o == Orientation::Horizontal && std::isfinite(room) && primary > room + 0.5) {
        for (auto& child : Children()) {
            if (child->Visibility() == Visibility::Collapsed || !TrimsText(*child, 3)) continue;
            const double others = primary - axis::Primary(child->DesiredSize(), o);
            child->Measure(axis::MakeSize(std::max(0.0, room - others), axis::Secondary(inner, o), o));
            primary = others + axis::Primary(child->DesiredSize(), o);
            if (primary <= room + 0.5) break;
        }
    }
    return Inflate(axis::MakeSize(primary, secondary, o), Chrome());
}

Size StackPanel::ArrangeOverride(Size finalSize)
{
    const auto o = m_orientation;
    const Thickness chrome = Chrome();
    const Size inner = Deflate(finalSize, chrome);
    const double originPrimary = o == Orientation::Horizontal ? chrome.Left : chrome.Top;
    const double originSecondary = o == Orientation::Horizontal ? chrome.Top : chrome.Left;
    double pos = originPrimary;
    bool first = true;
    for (auto& child : Children()) {
        if (child->Visibility() == Visibility::Collapsed) continue;
        if (!first) pos += m_spacing;
        first = false;
        const double len = axis::Primary(child->DesiredSize(), o);
        // Each child gets the panel's full inner room across the line, not just its desired size.
        child->Arrange(axis::MakeRect(pos, originSecondary, len, axis::Secondary(inner, o), o));
        pos += len;
    }
    return finalSize;
}

}  // namespace plat::ui
