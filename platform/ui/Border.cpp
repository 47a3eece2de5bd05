/*
 * Lays out, paints and hit-tests a box around one optional child. Measuring and arranging both
 * inset by the sum of border thickness and padding, so the child is placed in the same space it
 * was measured for. Painting, clipping and hit testing then work from the arranged render size, so
 * they need layout to have run.
 */
#include "platform/ui/Border.h"

#include "platform/ui/Panel.h"
#include "platform/ui/detail/RenderContext.h"

namespace plat::ui {

Border::~Border()
{
    if (m_child) DetachChild(*m_child);
}

void Border::Child(std::shared_ptr<UIElement> value)
{
    ReplaceChild(m_child, std::move(value));
}

void Border::Background(std::shared_ptr<Brush> value)
{
    m_background = std::move(value);
    UseShared(m_background);
}

void Border::BorderBrush(std::shared_ptr<Brush> value)
{
    m_borderBrush = std::move(value);
    UseShared(m_borderBrush);
}

Size Border::MeasureOverride(Size available)
{
    return MeasureInside(m_child.get(), available, Sum(m_borderThickness, m_padding));
}

Size Border::ArrangeOverride(Size finalSize)
{
    // With a border of 1 and a padding of 10 on each side, a final size of 100 by 50 gives the
    // child the slot (11, 11, 78, 28).
    if (m_child)
        m_child->Arrange(Deflate(Rect{0, 0, finalSize.Width, finalSize.Height}, Sum(m_borderThickness, m_padding)));
    return finalSize;
}

void Border::OnRender(RenderContext& ctx)
{
    paint::FillBox(ctx.Painter(), QRectF(0, 0, m_renderSize.Width, m_renderSize.Height), m_cornerRadius,
                   m_background.get(), m_borderBrush.get(), m_borderThickness);
}

ChildClip Border::ClipForChildren() const
{
    return RoundedChildClip(m_renderSize, m_cornerRadius, m_borderThickness);
}

bool Border::HitTestSelf(Point p) const
{
    // With neither brush set the box itself is not hit. Right and bottom edges are excluded, so at
    // width 100 an X of 100 misses and two adjoining boxes never both claim the shared edge.
    return (m_background || m_borderBrush) && p.X >= 0 && p.Y >= 0 && p.X < m_renderSize.Width &&
           p.Y < m_renderSize.Height;
}

}  // namespace plat::ui
