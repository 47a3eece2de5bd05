/*
 * Keeps a panel's children, their paint order and the box drawn behind them, and holds the size
 * arithmetic shared by layout code. Changes to the collection attach or detach the elements
 * through the owning panel and end in OnChildrenChanged, which marks the paint order stale and
 * asks for a new measure. The order is worked out again only when VisualChild is next called.
 * Brushes, thicknesses and radii live in a box that is allocated when one of them is first set.
 */
#include "platform/ui/Panel.h"

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/ui/detail/RenderContext.h"

namespace plat::ui {

Size Deflate(Size s, const Thickness& t)
{
    // Held at zero: a width of 10 less 8 on both sides gives 0, not -6.
    return {std::max(0.0, s.Width - t.Left - t.Right), std::max(0.0, s.Height - t.Top - t.Bottom)};
}

Rect Deflate(Rect r, const Thickness& t)
{
    // The origin moves by the full left and top even when the size is cut to zero.
    return {r.X + t.Left, r.Y + t.Top, std::max(0.0, r.Width - t.Left - t.Right),
            std::max(0.0, r.Height - t.Top - t.Bottom)};
}

Size Inflate(Size s, const Thickness& t)
{
    return {s.Width + t.Left + t.Right, s.Height + t.Top + t.Bottom};
}

Thickness Sum(const Thickness& a, const Thickness& b)
{
    return {a.Left + b.Left, a.Top + b.Top, a.Right + b.Right, a.Bottom + b.Bottom};
}

Size MeasureInside(UIElement* child, Size available, const Thickness& chrome)
{
    if (!child) return Inflate({}, chrome);
    // With 100 available and 12 of chrome on both sides the child is offered 76; if it wants 50,
    // the result is 74.
    child->Measure(Deflate(available, chrome));
    return Inflate(child->DesiredSize(), chrome);
}

ChildClip RoundedChildClip(Size renderSize, const CornerRadius& radii, const Thickness& border)
{
    if (radii.IsZero()) return {};
    return {true, Deflate(Rect{0, 0, renderSize.Width, renderSize.Height}, border), paint::InnerRadii(radii, border)};
}

// ---------------------------------------------------------------- collection

void UIElementCollection::Append(std::shared_ptr<UIElement> child)
{
    InsertAt(m_items.size(), std::move(child));
}

void UIElementCollection::InsertAt(std::size_t index, std::shared_ptr<UIElement> child)
{
    // Both checks come before AttachChild, so a refused call leaves the panel and the child as
    // they were. An index equal to the size is allowed and appends.
    if (!child) throw std::invalid_argument("a null element cannot be a child");
    if (index > m_items.size()) throw std::out_of_range("child index out of range");
    m_owner.AttachChild(*child);
    m_items.insert(m_items.begin() + static_cast<std::ptrdiff_t>(index), std::move(child));
    m_owner.OnChildrenChanged();
}

void UIElementCollection::SetAt(std::size_t index, std::shared_ptr<UIElement> child)
{
    if (!child) throw std::invalid_argument("a null element cannot be a child");
    auto& slot = m_items.at(index);
    // Putting the same element back is no change, and attaching it a second time is avoided.
    if (slot == child) return;
    // The collection is whole again before the old child is let go: letting
    // go may run a focus-loss handler, which may change the collection.
    m_owner.AttachChild(*child);
    std::shared_ptr<UIElement> old = std::exchange(slot, std::move(child));
    m_owner.DetachChild(*old);
    m_owner.OnChildrenChanged();
}

void UIElementCollection::RemoveAt(std::size_t index)
{
    // The local pointer keeps the element alive through DetachChild, and the emptied slot is
    // erased first, so code run by the detaching finds no null child.
    std::shared_ptr<UIElement> old = std::move(m_items.at(index));
    m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(index));
    m_owner.DetachChild(*old);
    m_owner.OnChildrenChanged();
}

void UIElementCollection::RemoveAtEnd()
{
    if (!m_items.empty()) RemoveAt(m_items.size() - 1);
}

void UIElementCollection::Clear()
{
    std::vector<std::shared_ptr<UIElement>> old;
    // The swap empties the collection before the first child is let go. The loop then walks a
    // private list that no handler can change.
    old.swap(m_items);
    for (auto& c : old) m_owner.DetachChild(*c);
    m_owner.OnChildrenChanged();
}

bool UIElementCollection::IndexOf(const std::shared_ptr<UIElement>& child, std::uint32_t& index) const
{
    // Compares pointers, not contents. The index is written only on success.
    auto it = std::find(m_items.begin(), m_items.end(), child);
    if (it == m_items.end()) return false;
    index = static_cast<std::uint32_t>(it - m_items.begin());
    return true;
}

// ---------------------------------------------------------------- panel

Panel::Panel() : m_children(*this)
{}

Panel::~Panel()
{
    // Others may hold a child longer than the panel lives, so it must not keep this panel as its
    // parent.
    for (auto& c : m_children.m_items) DetachChild(*c);
}

void Panel::OnChildrenChanged()
{
    m_zOrderDirty = true;
    InvalidateMeasure();
    // The panel itself looks the same: the children that came or went
    // reported their own areas (UIElement::AttachChild, DetachChild).
}

// The index counts in paint order, not in child order; past the end the result is null. The raw
// pointers in m_zOrder stay usable because a change of the collection marks the list stale.
UIElement* Panel::VisualChild(std::size_t index) const
{
    if (m_zOrderDirty) {
        m_zOrderDirty = false;
        m_zOrder.clear();
        const bool anyZ = std::any_of(m_children.m_items.begin(), m_children.m_items.end(),
                                      [](const auto& c) { return c->Attached().ZIndex != 0; });
        // If no child has a ZIndex the list stays empty and child order serves. Otherwise children
        // A, B, C with ZIndex 0, 5, 0 come out as A, C, B: the stable sort keeps equal ones in
        // child order.
        if (anyZ) {
            for (auto& c : m_children.m_items) m_zOrder.push_back(c.get());
            std::stable_sort(m_zOrder.begin(), m_zOrder.end(),
                             [](UIElement* a, UIElement* b) { return a->Attached().ZIndex < b->Attached().ZIndex; });
        }
    }
    if (!m_zOrder.empty()) return index < m_zOrder.size() ? m_zOrder[index] : nullptr;
    return index < m_children.m_items.size() ? m_children.m_items[index].get() : nullptr;
}

Panel::Box& Panel::MutableBox()
{
    if (!m_box) m_box = std::make_unique<Box>();
    return *m_box;
}

void Panel::Background(std::shared_ptr<Brush> value)
{
    // Clearing a brush on a panel without a box must not allocate one.
    if (!value && !m_box) return;
    MutableBox().background = std::move(value);
    UseShared(m_box->background);
}

void Panel::BorderBrush(std::shared_ptr<Brush> value)
{
    if (!value && !m_box) return;
    MutableBox().borderBrush = std::move(value);
    UseShared(m_box->borderBrush);
}

void Panel::BorderThickness(Thickness value)
{
    MutableBox().borderThickness = value;
    InvalidateMeasure();
}

void Panel::CornerRadius(ui::CornerRadius value)
{
    MutableBox().cornerRadius = value;
    // The radius takes no space, so nothing needs measuring again; the clip and the painting
    // depend on it.
    InvalidateArrange();
    InvalidateVisual();
}

void Panel::Padding(Thickness value)
{
    MutableBox().padding = value;
    InvalidateMeasure();
}

Thickness Panel::Chrome() const
{
    return m_box ? Sum(m_box->borderThickness, m_box->padding) : Thickness{};
}

void Panel::OnRender(RenderContext& ctx)
{
    if (!m_box || (!m_box->background && !m_box->borderBrush)) return;
    paint::FillBox(ctx.Painter(), QRectF(0, 0, m_renderSize.Width, m_renderSize.Height), m_box->cornerRadius,
                   m_box->background.get(), m_box->borderBrush.get(), m_box->borderThickness);
}

ChildClip Panel::ClipForChildren() const
{
    if (!m_box) return {};
    // Only the border is passed, so children may still paint over the padding.
    return RoundedChildClip(m_renderSize, m_box->cornerRadius, m_box->borderThickness);
}

bool Panel::HitTestSelf(Point p) const
{
    // Without a background brush the panel itself is not hit, even if it has a border. The right
    // and bottom edges are outside: at width 100, 99.9 hits and 100 does not.
    return m_box && m_box->background && p.X >= 0 && p.Y >= 0 && p.X < m_renderSize.Width &&
           p.Y < m_renderSize.Height;
}

}  // namespace plat::ui
