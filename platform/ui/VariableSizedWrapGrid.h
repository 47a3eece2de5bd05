#pragma once
// VariableSizedWrapGrid: equal cells (ItemWidth x ItemHeight, or the first
// child's size) filled along the orientation, wrapping at MaximumRowsOrColumns
// or at the available room; children may span cells.
#include "platform/ui/Panel.h"

namespace plat::ui {

class VariableSizedWrapGrid : public Panel {
public:
    std::u16string_view TypeName() const override { return u"VariableSizedWrapGrid"; }
    ui::Orientation Orientation() const { return m_orientation; }
    void Orientation(ui::Orientation v)
    {
        m_orientation = v;
        InvalidateMeasure();
    }
    double ItemWidth() const { return m_itemWidth; }
    void ItemWidth(double v)
    {
        m_itemWidth = v;
        InvalidateMeasure();
    }
    double ItemHeight() const { return m_itemHeight; }
    void ItemHeight(double v)
    {
        m_itemHeight = v;
        InvalidateMeasure();
    }
    int MaximumRowsOrColumns() const { return m_max; }
    void MaximumRowsOrColumns(int v)
    {
        m_max = v;
        InvalidateMeasure();
    }

    static void SetRowSpan(const std::shared_ptr<UIElement>& e, int v)
    {
        e->MutableAttached().WrapRowSpan = std::max(1, v);
    }
    static int GetRowSpan(const std::shared_ptr<UIElement>& e) { return e->Attached().WrapRowSpan; }
    static void SetColumnSpan(const std::shared_ptr<UIElement>& e, int v)
    {
        e->MutableAttached().WrapColumnSpan = std::max(1, v);
    }
    static int GetColumnSpan(const std::shared_ptr<UIElement>& e) { return e->Attached().WrapColumnSpan; }

protected:
    Size MeasureOverride(Size available) override;
    Size ArrangeOverride(Size finalSize) override;

private:
    Size CellSize() const;
    // Places every child; calls place(child, rect) and returns the extent.
    template <class Place>
    Size Flow(Size room, Place&& place) const;

    ui::Orientation m_orientation = ui::Orientation::Vertical;
    double m_itemWidth = FrameworkElement::Auto, m_itemHeight = FrameworkElement::Auto;
    int m_max = -1;
};

}  // namespace plat::ui
