#pragma once
// Panels own an ordered list of children and share the box chrome
// (Background, BorderBrush, BorderThickness, CornerRadius, Padding).
#include <memory>
#include <vector>

#include "platform/ui/Brush.h"
#include "platform/ui/FrameworkElement.h"

namespace plat::ui {

class Panel;

// The children of a panel, in order. Child indices are stable until the
// collection changes: the client finds rows by index.
class UIElementCollection {
public:
    explicit UIElementCollection(Panel& owner) : m_owner(owner) {}
    UIElementCollection(const UIElementCollection&) = delete;
    UIElementCollection& operator=(const UIElementCollection&) = delete;

    void Append(std::shared_ptr<UIElement> child);
    void InsertAt(std::size_t index, std::shared_ptr<UIElement> child);
    void SetAt(std::size_t index, std::shared_ptr<UIElement> child);
    void RemoveAt(std::size_t index);
    void RemoveAtEnd();
    void Clear();
    std::size_t Size() const { return m_items.size(); }
    std::shared_ptr<UIElement> GetAt(std::size_t index) const { return m_items.at(index); }
    // True with the index when found (the platform's IndexOf form).
    bool IndexOf(const std::shared_ptr<UIElement>& child, std::uint32_t& index) const;
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

private:
    Panel& m_owner;
    std::vector<std::shared_ptr<UIElement>> m_items;
    friend class Panel;
};

class Panel : public FrameworkElement {
public:
    Panel();
    ~Panel() override;

    UIElementCollection& Children() { return m_children; }
    const UIElementCollection& Children() const { return m_children; }

    std::shared_ptr<Brush> Background() const { return m_box ? m_box->background : nullptr; }
    void Background(std::shared_ptr<Brush> value);
    std::shared_ptr<Brush> BorderBrush() const { return m_box ? m_box->borderBrush : nullptr; }
    void BorderBrush(std::shared_ptr<Brush> value);
    Thickness BorderThickness() const { return m_box ? m_box->borderThickness : Thickness{}; }
    void BorderThickness(Thickness value);
    ui::CornerRadius CornerRadius() const { return m_box ? m_box->cornerRadius : ui::CornerRadius{}; }
    void CornerRadius(ui::CornerRadius value);
    Thickness Padding() const { return m_box ? m_box->padding : Thickness{}; }
    void Padding(Thickness value);

    // Called when a child's ZIndex changes.
    void InvalidateZOrder()
    {
        m_zOrderDirty = true;
        InvalidateVisual();
    }

    std::size_t VisualChildCount() const override { return m_children.m_items.size(); }
    UIElement* VisualChild(std::size_t index) const override;

protected:
    void OnRender(RenderContext& context) override;
    ChildClip ClipForChildren() const override;
    bool HitTestSelf(Point p) const override;
    // Border plus padding: the space around the children.
    Thickness Chrome() const;

private:
    friend class UIElementCollection;
    void OnChildrenChanged();

    UIElementCollection m_children;
    // The box chrome, made when some of it is set: most panels only lay
    // their children out, and a chat keeps thousands of them.
    struct Box {
        std::shared_ptr<Brush> background, borderBrush;
        Thickness borderThickness{}, padding{};
        ui::CornerRadius cornerRadius{};
    };
    Box& MutableBox();
    std::unique_ptr<Box> m_box;
    // Paint order when some child has a ZIndex (stable by index otherwise).
    mutable std::vector<UIElement*> m_zOrder;
    mutable bool m_zOrderDirty = true;
};

// Shared helpers of the panels' layout code.
Size Deflate(Size size, const Thickness& t);
Rect Deflate(Rect rect, const Thickness& t);
Size Inflate(Size size, const Thickness& t);
// Border plus padding: the chrome around a box's content.
Thickness Sum(const Thickness& a, const Thickness& b);
// The size a box wants for one child (or none) inside its chrome.
Size MeasureInside(UIElement* child, Size available, const Thickness& chrome);
// The clip of a box with rounded corners: inside its border (none when square).
ChildClip RoundedChildClip(Size renderSize, const CornerRadius& radii, const Thickness& border);

}  // namespace plat::ui
