#include "platform/ui/StackPanel.h"

#include <algorithm>

#include "platform/ui/detail/Axis.h"

namespace plat::ui {

Size StackPanel::MeasureOverride(Size available)
{
    const auto o = m_orientation;
    const Size inner = Deflate(available, Chrome());
    const Size childAvailable = axis::MakeSize(Infinity, axis::Secondary(inner, o), o);
    double primary = 0, secondary = 0;
    int visible = 0;
    for (auto& child : Children()) {
        child->Measure(childAvailable);
        if (child->Visibility() == Visibility::Collapsed) continue;
        ++visible;
        primary += axis::Primary(child->DesiredSize(), o);
        secondary = std::max(secondary, axis::Secondary(child->DesiredSize(), o));
    }
    if (visible > 1) primary += m_spacing * (visible - 1);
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
        child->Arrange(axis::MakeRect(pos, originSecondary, len, axis::Secondary(inner, o), o));
        pos += len;
    }
    return finalSize;
}

}  // namespace plat::ui
