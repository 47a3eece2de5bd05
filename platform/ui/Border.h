/*
 * Declares an element that holds one optional child and the look of the box around it. Setters
 * store the value and invalidate the stage it affects: thickness and padding change the space left
 * for the child, so they restart at measuring, while the corner radius takes no part in the
 * measured size and only arranges and repaints. The child and the brushes go through out-of-line
 * setters, because replacing them involves more than storing a pointer.
 */
#pragma once
// Border: one child inside a box with background, border and per-corner radii;
// the rounded corners clip the child.
#include "platform/ui/Brush.h"
#include "platform/ui/FrameworkElement.h"

namespace plat::ui {

class Border : public FrameworkElement {
public:
    ~Border() override;
    std::u16string_view TypeName() const override { return u"Border"; }

    std::shared_ptr<UIElement> Child() const { return m_child; }
    void Child(std::shared_ptr<UIElement> value);
    std::shared_ptr<Brush> Background() const { return m_background; }
    void Background(std::shared_ptr<Brush> value);
    std::shared_ptr<Brush> BorderBrush() const { return m_borderBrush; }
    void BorderBrush(std::shared_ptr<Brush> value);
    Thickness BorderThickness() const { return m_borderThickness; }
    void BorderThickness(Thickness value)
    {
        m_borderThickness = value;
        InvalidateMeasure();
    }
    ui::CornerRadius CornerRadius() const { return m_cornerRadius; }
    void CornerRadius(ui::CornerRadius value)
    {
        m_cornerRadius = value;
        InvalidateArrange();
        InvalidateVisual();
    }
    Thickness Padding() const { return m_padding; }
    void Padding(Thickness value)
    {
        m_padding = value;
        InvalidateMeasure();
    }

    // The count and VisualChild must agree, as both read m_child. An index other than 0 yields
    // null instead of failing, and so does index 0 while the border is empty.
    std::size_t VisualChildCount() const override { return m_child ? 1 : 0; }
    UIElement* VisualChild(std::size_t i) const override { return i == 0 ? m_child.get() : nullptr; }

protected:
    Size MeasureOverride(Size available) override;
    Size ArrangeOverride(Size finalSize) override;
    void OnRender(RenderContext& context) override;
    ChildClip ClipForChildren() const override;
    bool HitTestSelf(Point p) const override;

private:
    // Null while the border is empty; the destructor detaches it, since other owners may keep the
    // child alive longer than the border.
    std::shared_ptr<UIElement> m_child;
    // Null when unset. Other elements may hold the same brushes, so painting borrows them as raw
    // pointers and never owns them.
    std::shared_ptr<Brush> m_background, m_borderBrush;
    Thickness m_borderThickness{}, m_padding{};
    ui::CornerRadius m_cornerRadius{};
};

}  // namespace plat::ui
