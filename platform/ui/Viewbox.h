#pragma once
// Viewbox: scales its child (measured without limits) to fill the box as Stretch asks.
#include "platform/ui/FrameworkElement.h"

namespace plat::ui {

class Border;
class ScaleTransform;

class Viewbox : public FrameworkElement {
public:
    Viewbox();
    ~Viewbox() override;
    std::u16string_view TypeName() const override { return u"Viewbox"; }
    std::shared_ptr<UIElement> Child() const;
    void Child(std::shared_ptr<UIElement> value);
    ui::Stretch Stretch() const { return m_stretch; }
    void Stretch(ui::Stretch v)
    {
        m_stretch = v;
        InvalidateMeasure();
    }

    std::size_t VisualChildCount() const override { return 1; }
    UIElement* VisualChild(std::size_t i) const override;

protected:
    Size MeasureOverride(Size available) override;
    Size ArrangeOverride(Size finalSize) override;

private:
    Size Scale(Size box, Size content) const;
    std::shared_ptr<Border> m_host;  // carries the scale, so the child's own transform stays the client's
    std::shared_ptr<ScaleTransform> m_scale;
    ui::Stretch m_stretch = ui::Stretch::Uniform;
};

}  // namespace plat::ui
