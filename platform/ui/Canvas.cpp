/*
 * Measures the children without limits, then arranges each one at its attached Left and Top in the
 * size it asked for.
 */
#include "platform/ui/Canvas.h"

namespace plat::ui {

void Canvas::SetZIndex(const std::shared_ptr<UIElement>& e, int v)
{
    e->MutableAttached().ZIndex = v;
    // The paint order is kept by the parent panel, so without one the value is just stored.
    if (auto* panel = dynamic_cast<Panel*>(e->Parent())) panel->InvalidateZOrder();
}

Size Canvas::MeasureOverride(Size)
{
    for (auto& child : Children()) child->Measure({Infinity, Infinity});
    return {};
}

Size Canvas::ArrangeOverride(Size finalSize)
{
    for (auto& child : Children()) {
        const auto& a = child->Attached();
        child->Arrange({a.Left, a.Top, child->DesiredSize().Width, child->DesiredSize().Height});
    }
    return finalSize;
}

}  // namespace plat::ui
