/*
 * Draws small icons into a premultiplied ARGB image with QPainter. Each drawing call opens its own
 * short-lived painter on the canvas's image, so calls build up in the order they are made and pass
 * no pen, brush or font on to the next. Arc outlines are gathered first in a path, pictures are
 * loaded apart from the canvas, and drawing only reads both. The result is read back by pixel or
 * as PNG bytes.
 */
#include "platform/media/IconCanvas.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include "platform/qt/ImageReading.h"
#include "platform/qt/QtText.h"
#include "platform/qt/StoredPng.h"

namespace plat::media {

struct CanvasImage::Impl {
    QImage image;
};

struct CanvasPath::Impl {
    QPainterPath path;
    // True between a figure's first arc and CloseFigure; it tells AddArc whether to move or to
    // join.
    bool figureOpen = false;
};

struct IconCanvas::Impl {
    QImage image;
};

CanvasImage::CanvasImage(std::unique_ptr<Impl> impl) : m_impl(std::move(impl))
{}
// Defined here, where Impl is complete: unique_ptr cannot delete a type the header only declares.
CanvasImage::~CanvasImage() = default;

std::shared_ptr<const CanvasImage> CanvasImage::Load(std::u16string_view path)
{
    const QImage image = qt::ReadImageFile(qt::ToQString(path));
    if (image.isNull()) return nullptr;
    auto impl = std::make_unique<Impl>();
    // Converted once here, so that repeated draws need not convert from the file's own format.
    impl->image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return std::make_shared<const CanvasImage>(std::move(impl));
}

CanvasPath::CanvasPath() : m_impl(std::make_unique<Impl>())
{}
CanvasPath::~CanvasPath() = default;

void CanvasPath::AddArc(CanvasRect box, double startDegrees, double sweepDegrees)
{
    // Qt counts angles the other way round (counter-clockwise on the screen).
    const QRectF r(box.x, box.y, box.width, box.height);
    // A figure's first arc starts it where the arc starts; later ones join it with a line.
    if (!m_impl->figureOpen) m_impl->path.arcMoveTo(r, -startDegrees);
    m_impl->figureOpen = true;
    // Both signs flip: start 0 and sweep 90 become 0 and -90 in Qt, which runs from three o'clock
    // down to six o'clock.
    m_impl->path.arcTo(r, -startDegrees, -sweepDegrees);
}

void CanvasPath::CloseFigure()
{
    m_impl->path.closeSubpath();
    m_impl->figureOpen = false;
}

namespace {

QColor ToQColor(CanvasColor c)
{
    return QColor(c.r, c.g, c.b, c.a);
}

// An anti-aliased painter on the canvas, as GDI+ smoothing and text hints set.
class CanvasPainter : public QPainter {
public:
    // Only one painter may be active on a QImage, so each must be destroyed before the next
    // starts.
    explicit CanvasPainter(QImage& image) : QPainter(&image)
    {
        setRenderHint(QPainter::Antialiasing);
        setRenderHint(QPainter::TextAntialiasing);
        setRenderHint(QPainter::SmoothPixmapTransform);
    }
};

}  // namespace

IconCanvas::IconCanvas(int width, int height) : m_impl(std::make_unique<Impl>())
{
    m_impl->image = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels; this fill is what makes the canvas start
    // transparent.
    m_impl->image.fill(Qt::transparent);
}

IconCanvas::~IconCanvas() = default;

int IconCanvas::Width() const
{
    return m_impl->image.width();
}

int IconCanvas::Height() const
{
    return m_impl->image.height();
}

void IconCanvas::FillEllipse(CanvasRect box, CanvasColor color)
{
    CanvasPainter p(m_impl->image);
    p.setPen(Qt::NoPen);
    p.setBrush(ToQColor(color));
    p.drawEllipse(QRectF(box.x, box.y, box.width, box.height));
}

void IconCanvas::StrokePath(const CanvasPath& path, CanvasColor color, double penWidth)
{
    CanvasPainter p(m_impl->image);
    p.strokePath(path.Get().path, QPen(ToQColor(color), penWidth));
}

void IconCanvas::FillPath(const CanvasPath& path, CanvasColor color)
{
    CanvasPainter p(m_impl->image);
    p.fillPath(path.Get().path, ToQColor(color));
}

// A pixelSize of 9.5 at 96 dpi comes to 9.5 × 72 / 96 = 7.125 points; QFont::setPixelSize would
// take whole numbers only.
void IconCanvas::DrawTextCentered(std::u16string_view text, std::u16string_view family, bool bold, double pixelSize,
                                  CanvasRect box, CanvasColor color)
{
    QFont font(family == u"Segoe UI" ? QStringLiteral("Noto Sans") : qt::ToQString(family));
    // Sizes in pixels may be fractional (9.5): given as points at the canvas's resolution.
    font.setPointSizeF(pixelSize * 72.0 / m_impl->image.logicalDpiY());
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferNoHinting);
    CanvasPainter p(m_impl->image);
    p.setFont(font);
    p.setPen(ToQColor(color));
    p.drawText(QRectF(box.x, box.y, box.width, box.height), Qt::AlignCenter | Qt::TextDontClip, qt::ToQString(text));
}

void IconCanvas::DrawImage(const CanvasImage& image, CanvasRect destination)
{
    CanvasPainter p(m_impl->image);
    p.drawImage(QRectF(destination.x, destination.y, destination.width, destination.height), image.Get().image);
}

std::uint32_t IconCanvas::Pixel(int x, int y) const
{
    // Checked first, since QImage::pixel has no defined result for a position outside the image.
    if (x < 0 || y < 0 || x >= Width() || y >= Height()) return 0;
    return static_cast<std::uint32_t>(m_impl->image.pixel(x, y));
}

std::vector<std::uint8_t> IconCanvas::EncodePng() const
{
    try {
        return qt::StoredPngBytes(m_impl->image);
    } catch (const PlatformError&) {
        return {};
    }
}

}  // namespace plat::media
