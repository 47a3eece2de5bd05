/*
 * The child sits in an inner host that is measured without limits and arranged at its natural
 * size; only the host's render transform makes it fill the box. Measure and arrange each compute
 * the factors from the host's desired size, so the child is not laid out again to fit.
 */
#include "platform/ui/Viewbox.h"

#include <cmath>

#include "platform/ui/Border.h"

namespace plat::ui {

Viewbox::Viewbox() : m_host(make<Border>()), m_scale(make<ScaleTransform>())
{
    m_host->RenderTransform(m_scale);
    AttachChild(*m_host);
}

Viewbox::~Viewbox()
{
    DetachChild(*m_host);
}

std::shared_ptr<UIElement> Viewbox::Child() const
{
    return m_host->Child();
}
void Viewbox::Child(std::shared_ptr<UIElement> value)
{
    m_host->Child(std::move(value));
}
UIElement* Viewbox::VisualChild(std::size_t i) const
{
    return i == 0 ? m_host.get() : nullptr;
}

// Scale factors of content in a box.
Size Viewbox::Scale(Size box, Size c) const
{
    // Empty content would divide by zero below, so it keeps a factor of 1.
    if (c.Width <= 0 || c.Height <= 0 || m_stretch == ui::Stretch::None) return {1, 1};
    const bool w = std::isfinite(box.Width), h = std::isfinite(box.Height);
    double sx = w ? box.Width / c.Width : 1, sy = h ? box.Height / c.Height : 1;
    // An unlimited side borrows the other's factor: content 100 x 50 in a box 200 wide gets 2 and
    // 2.
    if (!w) sx = sy;
    if (!h) sy = sx;
    if (m_stretch == ui::Stretch::Uniform) sx = sy = std::min(sx, sy);
    else if (m_stretch == ui::Stretch::UniformToFill) sx = sy = std::max(sx, sy);
    return {sx, sy};
}

Size Viewbox::MeasureOverride(Size available)
{
    m_host->Measure({Infinity, Infinity});
    const Size c = m_host->DesiredSize();
    const Size s = Scale(available, c);
    return {c.Width * s.Width, c.Height * s.Height};
}

Size Viewbox::ArrangeOverride(Size finalSize)
{
    const Size c = m_host->DesiredSize();
    const Size s = Scale(finalSize, c);
    m_scale->ScaleX(s.Width);
    m_scale->ScaleY(s.Height);
    m_host->Arrange({0, 0, c.Width, c.Height});
    return {c.Width * s.Width, c.Height * s.Height};
}

}  // namespace plat::ui
