#include "platform/ui/Image.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/detail/Pixels.h"
#include "platform/ui/detail/RenderContext.h"

namespace plat::ui {

void Image::Source(std::shared_ptr<ImageSource> v)
{
    m_source = std::move(v);
    UseShared(m_source);
    InvalidateMeasure();
}

Size Image::Natural() const
{
    auto* bitmap = dynamic_cast<const BitmapImage*>(m_source.get());
    return bitmap ? Size{static_cast<double>(bitmap->PixelWidth()), static_cast<double>(bitmap->PixelHeight())}
                  : Size{};
}

// The size the picture takes in a box, as Stretch asks.
Size Image::Fit(Size box) const
{
    const Size n = Natural();
    if (n.Width <= 0 || n.Height <= 0) return {};
    const bool w = std::isfinite(box.Width), h = std::isfinite(box.Height);
    if (m_stretch == ui::Stretch::None || (!w && !h)) return n;
    double sx = w ? box.Width / n.Width : box.Height / n.Height;
    double sy = h ? box.Height / n.Height : sx;
    if (!w) sx = sy;
    switch (m_stretch) {
    case ui::Stretch::Uniform: sx = sy = std::min(sx, sy); break;
    case ui::Stretch::UniformToFill: sx = sy = std::max(sx, sy); break;
    default: break;
    }
    return {n.Width * sx, n.Height * sy};
}

// UniformToFill keeps to the box it is given: OnRender centres the overflowing
// picture in it. (Wanting the overflow would make the element that large and
// pin the picture's top-left corner to the slot.)
Size Image::Occupied(Size box) const
{
    const Size fit = Fit(box);
    if (m_stretch != ui::Stretch::UniformToFill) return fit;
    return {std::min(fit.Width, box.Width), std::min(fit.Height, box.Height)};
}

Size Image::MeasureOverride(Size available)
{
    return Occupied(available);
}

Size Image::ArrangeOverride(Size finalSize)
{
    // A picture still coming inks its slot: drawn in view, it is hurried (OnRender).
    auto* bitmap = dynamic_cast<const BitmapImage*>(m_source.get());
    if (bitmap && !bitmap->IsLoaded() && !bitmap->HasFailed() && !bitmap->UriSource().empty()) return finalSize;
    return Occupied(finalSize);
}

void Image::OnRender(RenderContext& ctx)
{
    auto* bitmap = dynamic_cast<BitmapImage*>(m_source.get());
    if (bitmap && bitmap->IsReleased()) bitmap->RequestDecode();
    if (bitmap && !bitmap->Data()) bitmap->Shown();
    if (!bitmap || !bitmap->Data()) return;
    QPainter& p = ctx.Painter();
    const QImage& image = bitmap->Data()->image;
    const Size fit = Fit(m_renderSize);
    if (m_stretch == ui::Stretch::UniformToFill) {
        // Centre the overflowing picture and keep what fits in the element.
        const double sx = fit.Width / image.width(), sy = fit.Height / image.height();
        const QRectF target(0, 0, m_renderSize.Width, m_renderSize.Height);
        const QRectF source((fit.Width - m_renderSize.Width) / 2 / sx, (fit.Height - m_renderSize.Height) / 2 / sy,
                            m_renderSize.Width / sx, m_renderSize.Height / sy);
        p.drawImage(target, image, source);
    } else {
        p.drawImage(QRectF(0, 0, fit.Width, fit.Height), image);
    }
}

bool Image::HitTestSelf(Point p) const
{
    return p.X >= 0 && p.Y >= 0 && p.X < m_renderSize.Width && p.Y < m_renderSize.Height;
}

}  // namespace plat::ui
