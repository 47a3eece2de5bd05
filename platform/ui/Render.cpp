/*
 * Renders an element tree into an in-memory image and gives access to its pixels. RenderToImage
 * makes sure a GUI application exists, lays the root out if asked, fills the image with the
 * background and has PaintTree draw over it. The size is in layout units and the scale turns it
 * into device pixels.
 */
#include "platform/ui/Render.h"

#include <QGuiApplication>
#include <cmath>
#include <cstdlib>

#include "platform/ui/FrameworkElement.h"
#include "platform/ui/detail/AppEnd.h"
#include "platform/ui/detail/FontFiles.h"
#include "platform/ui/detail/RenderContext.h"
#include "platform/ui/detail/RenderedImageImpl.h"

namespace plat::ui {

void EnsureGuiApplication()
{
    if (QGuiApplication::instance()) return;
    // Must be set before the application is constructed, as Qt picks its platform plugin there.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Qt keeps references to argc and argv for the application's whole life, so they are static.
    static int argc = 1;
    static char name[] = "veltra-ui";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);  // deleted as the program ends
    detail::EndWithProgram();
    detail::PreferPlainFontFiles();
}

RenderedImage::RenderedImage() : m_impl(std::make_unique<Impl>())
{}
// Defaulted here, where Impl is complete, as unique_ptr needs that to delete it. A moved-from
// image has no Impl and may only be assigned to or destroyed.
RenderedImage::~RenderedImage() = default;
RenderedImage::RenderedImage(RenderedImage&&) noexcept = default;
RenderedImage& RenderedImage::operator=(RenderedImage&&) noexcept = default;

int RenderedImage::Width() const
{
    return m_impl->image.width();
}
int RenderedImage::Height() const
{
    return m_impl->image.height();
}
int RenderedImage::PaintedElements() const
{
    return m_impl->painted;
}

Color RenderedImage::Pixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= Width() || y >= Height()) return Colors::Transparent;
    // The image is premultiplied and pixel() hands back the stored value as it
    // is: a translucent pixel is divided out here, or its colour reads too dark.
    const QColor c = QColor::fromRgba(qUnpremultiply(m_impl->image.pixel(x, y)));
    return {static_cast<std::uint8_t>(c.alpha()), static_cast<std::uint8_t>(c.red()),
            static_cast<std::uint8_t>(c.green()), static_cast<std::uint8_t>(c.blue())};
}

bool RenderedImage::SavePng(const std::string& path) const
{
    return m_impl->image.save(QString::fromStdString(path), "PNG");
}

int PaintTree(UIElement& root, QImage& image, double scale)
{
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    painter.scale(scale, scale);
    RenderContext ctx(painter);
    // The clip is in device pixels, so the image size is passed without dividing by the scale.
    ctx.DeviceClip(QRectF(0, 0, image.width(), image.height()));
    root.Render(ctx);
    return ctx.PaintedElements();
}

RenderedImage RenderToImage(UIElement& root, Size size, const RenderOptions& options)
{
    EnsureGuiApplication();
    // Without layout the root is painted as last arranged, and size only sets the image's
    // dimensions.
    if (options.Layout) root.LayoutAsRoot(size);
    RenderedImage out;
    QImage& image = out.Internals().image;
    // Rounded up so that a partly covered last pixel is kept: 100.5 units at scale 1.5 make 151
    // pixels. An empty size still gives one pixel.
    image = QImage(std::max(1, static_cast<int>(std::ceil(size.Width * options.Scale))),
                   std::max(1, static_cast<int>(std::ceil(size.Height * options.Scale))),
                   QImage::Format_ARGB32_Premultiplied);
    // 3780 dots per metre is 96 dpi, which fixes how point sizes map to pixels.
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    image.fill(paint::ToQColor(options.Background));
    out.Internals().painted = PaintTree(root, image, options.Scale);
    return out;
}

}  // namespace plat::ui
