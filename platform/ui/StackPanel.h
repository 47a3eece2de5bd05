#pragma once
// StackPanel: children one after another along the orientation, each given
// unlimited room along it and the panel's room across it.
#include "platform/ui/Panel.h"

namespace plat::ui {

class StackPanel : public Panel {
public:
    std::u16string_view TypeName() const override { return u"StackPanel"; }

    ui::Orientation Orientation() const { return m_orientation; }
    void Orientation(ui::Orientation v)
    {
        m_orientation = v;
        InvalidateMeasure();
    }
    double Spacing() const { return m_spacing; }
    void Spacing(double v)
    {
        m_spacing = v;
        InvalidateMeasure();
    }

protected:
    Size MeasureOverride(Size available) override;
    Size ArrangeOverride(Size finalSize) override;

private:
    ui::Orientation m_orientation = ui::Orientation::Vertical;
    double m_spacing = 0;
};

}  // namespace plat::ui
