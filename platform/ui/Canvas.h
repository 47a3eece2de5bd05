#pragma once
// Canvas: children at absolute positions (attached Left/Top), at their wanted
// size; the canvas itself wants no room. ZIndex orders painting in any panel.
#include "platform/ui/Panel.h"

namespace plat::ui {

class Canvas : public Panel {
public:
    std::u16string_view TypeName() const override { return u"Canvas"; }

    static void SetLeft(const std::shared_ptr<UIElement>& e, double v) { e->MutableAttached().Left = v; }
    static double GetLeft(const std::shared_ptr<UIElement>& e) { return e->Attached().Left; }
    static void SetTop(const std::shared_ptr<UIElement>& e, double v) { e->MutableAttached().Top = v; }
    static double GetTop(const std::shared_ptr<UIElement>& e) { return e->Attached().Top; }
    static void SetZIndex(const std::shared_ptr<UIElement>& e, int v);
    static int GetZIndex(const std::shared_ptr<UIElement>& e) { return e->Attached().ZIndex; }

protected:
    Size MeasureOverride(Size available) override;
    Size ArrangeOverride(Size finalSize) override;
};

}  // namespace plat::ui
