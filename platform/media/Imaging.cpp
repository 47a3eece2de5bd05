// Still pictures through QtGui's image readers and writers.
#include "platform/media/Imaging.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <QBuffer>
#include <QByteArray>
#include <QColorSpace>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/core/Text.h"
#include "platform/qt/PictureGuard.h"
#include "platform/qt/QtText.h"

namespace plat::media {

// Both formats hold one 32-bit QRgb per pixel, which the row loops of FillRect and Flattened
// depend on. An image in another format must pass through Normalised first.
struct Bitmap::Impl {
    QImage image;  // RGB32 when opaque, else ARGB32_Premultiplied
};

namespace {

constexpr std::uint64_t kOneDecodeLimit = 256ull << 20;

// Gives the EXIF number that asks for Qt's transformation; none, or an unknown mix of flags, gives
// 1.
int OrientationOf(QImageIOHandler::Transformations t)
{
    switch (static_cast<int>(t)) {
    case QImageIOHandler::TransformationMirror: return 2;
    case QImageIOHandler::TransformationRotate180: return 3;
    case QImageIOHandler::TransformationFlip: return 4;
    case QImageIOHandler::TransformationFlipAndRotate90: return 5;
    case QImageIOHandler::TransformationRotate90: return 6;
    case QImageIOHandler::TransformationMirrorAndRotate90: return 7;
    case QImageIOHandler::TransformationRotate270: return 8;
    default: return 1;
    }
}

// Orientations 5 to 8 contain a quarter turn: 4000 × 3000 stored with orientation 6 is shown as
// 3000 × 4000.
bool SwapsSides(int orientation)
{
    return orientation >= 5 && orientation <= 8;
}

// A JPEG whose entropy-coded data stops before its end marker: the decoder
// would only warn and fill the missing part with grey. The marker segments
// before the first scan are skipped by their lengths (an embedded thumbnail
// has an end marker of its own); inside scan data 0xFF is always followed by
// 0x00 or a restart marker, so the first FF D9 there is the real end.
bool IsCutJpeg(const uchar* data, qsizetype size)
{
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return false;  // not a JPEG
    qsizetype pos = 2;
    // Each step needs four bytes, a marker and its length; running out of them before a scan means
    // the file is cut.
    while (pos + 4 <= size) {
        if (data[pos] != 0xFF) return true;
        const uchar marker = data[pos + 1];
        if (marker == 0xFF) {
            ++pos;  // fill byte
            continue;
        }
        // These markers stand alone with no length field, so only their two bytes are skipped.
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            pos += 2;
            continue;
        }
        if (marker == 0xD9) return false;
        // Big-endian, counting its own two bytes but not the marker: 00 10 is 16, so the next
        // marker lies 18 bytes on.
        const qsizetype length = (qsizetype(data[pos + 2]) << 8) | data[pos + 3];
        if (marker == 0xDA) {
            for (qsizetype i = pos + 2 + length; i + 1 < size; ++i)
                if (data[i] == 0xFF && data[i + 1] == 0xD9) return false;
            return true;
        }
        pos += 2 + length;
    }
    return true;
}

// The file's bytes, mapped when the system allows (no copy of a large photo).
class FileBytes {
public:
    explicit FileBytes(std::u16string_view path) : m_file(qt::ToQString(path))
    {
        // For an empty path, a file that does not open or an empty file, the buffer stays closed,
        // and IsOpen tells callers so.
        if (path.empty() || !m_file.open(QIODevice::ReadOnly)) return;
        const qint64 size = m_file.size();
        if (size <= 0) return;
        if (uchar* mapped = m_file.map(0, size)) {
            // The array only points into the mapping and owns nothing, so no copy of it may be
            // used after m_file is gone.
            m_bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), static_cast<qsizetype>(size));
        } else {
            m_bytes = m_file.readAll();
        }
        m_buffer.setData(m_bytes);
        m_buffer.open(QIODevice::ReadOnly);
    }
    bool IsOpen() const { return m_buffer.isOpen(); }
    QBuffer* Device() { return &m_buffer; }
    const QByteArray& Bytes() const { return m_bytes; }

private:
    // Declared first to be destroyed last: the buffer and the bytes must go before the file takes
    // its mapping away.
    QFile m_file;
    QByteArray m_bytes;
    QBuffer m_buffer;
};

std::optional<ImageHeader> HeaderOf(QImageReader& reader)
{
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) return std::nullopt;
    ImageHeader header;
    header.stored = {size.width(), size.height()};
    header.orientation = OrientationOf(reader.transformation());
    return header;
}

QImage Normalised(QImage image)
{
    // Goes by the format, not the pixels: an ARGB picture whose pixels are all opaque keeps its
    // alpha channel.
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
}

std::string Encode(const QImage& image, const char* format, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (quality >= 0) writer.setQuality(quality);
    if (!writer.write(image)) return {};
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace

PixelSize ImageHeader::Upright() const
{
    return SwapsSides(orientation) ? PixelSize{stored.height, stored.width} : stored;
}

std::optional<ImageHeader> ReadImageHeader(std::u16string_view path)
{
    FileBytes file(path);
    if (!file.IsOpen()) return std::nullopt;
    qt::PictureReader picture(file.Bytes());
    std::string why;
    if (!picture.Stored(&why)) return std::nullopt;
    return HeaderOf(picture.Reader());
}

std::uint64_t DecodeLimitBytes()
{
    return kOneDecodeLimit;
}

Bitmap::Bitmap(std::unique_ptr<Impl> impl) : m_impl(std::move(impl))
{}
Bitmap::~Bitmap() = default;
// A copy gets an Impl of its own, but QImage shares the pixels until one side writes, so copying
// is cheap and a later FillRect does not show in the other.
Bitmap::Bitmap(const Bitmap& other) : m_impl(std::make_unique<Impl>(*other.m_impl))
{}
Bitmap& Bitmap::operator=(const Bitmap& other)
{
    if (this != &other) m_impl = std::make_unique<Impl>(*other.m_impl);
    return *this;
}
// A moved-from Bitmap has no Impl: it may only be assigned to or destroyed.
Bitmap::Bitmap(Bitmap&&) noexcept = default;
Bitmap& Bitmap::operator=(Bitmap&&) noexcept = default;

Bitmap Bitmap::Filled(PixelSize size, Rgba fill)
{
    QImage image(std::max(1, size.width), std::max(1, size.height),
                 fill.a == 255 ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(fill.r, fill.g, fill.b, fill.a));
    return Bitmap(std::make_unique<Impl>(Impl{std::move(image)}));
}

// Works from cheap to costly: the header and the cut check come before chooseSize is asked, and
// pixels are decoded only once the target size is known.
std::optional<Bitmap> Bitmap::Decode(std::u16string_view path, const SizeChooser& chooseSize)
{
    FileBytes file(path);
    if (!file.IsOpen()) return std::nullopt;
    // The user's own picture: its colours go on with it.
    qt::PictureReader picture(file.Bytes(), qt::Carried::ColourProfile);
    std::string why;
    const std::optional<QSize> stored = picture.Stored(&why);
    if (!stored) {
        qt::LogRefusedPicture(Utf16ToUtf8(path), why);
        return std::nullopt;
    }
    const std::optional<ImageHeader> header = HeaderOf(picture.Reader());
    if (!header) return std::nullopt;
    if (picture.Format() == qt::PictureFormat::Jpeg &&
        IsCutJpeg(reinterpret_cast<const uchar*>(file.Bytes().constData()), file.Bytes().size()))
        return std::nullopt;

    const PixelSize upright = header->Upright();
    const PixelSize chosen = chooseSize ? chooseSize(upright) : upright;
    if (chosen.width < 1 || chosen.height < 1) return std::nullopt;
    // The reader scales before it turns the picture upright.
    const bool swap = SwapsSides(header->orientation);
    // For 4000 × 3000 stored with orientation 6, the chooser sees 3000 × 4000; if it picks 300 ×
    // 400, the reader is asked for 400 × 300 and the turn makes that 300 × 400.
    const QSize target = swap ? QSize(chosen.height, chosen.width) : QSize(chosen.width, chosen.height);

    QImage image = picture.Read(*stored, target, kOneDecodeLimit, &why);
    if (image.isNull()) {
        qt::LogRefusedPicture(Utf16ToUtf8(path), why);
        return std::nullopt;
    }
    if (image.size() != QSize(chosen.width, chosen.height))
        image = image.scaled(chosen.width, chosen.height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return Bitmap(std::make_unique<Impl>(Impl{Normalised(std::move(image))}));
}

PixelSize Bitmap::Size() const
{
    return {m_impl->image.width(), m_impl->image.height()};
}

bool Bitmap::HasAlpha() const
{
    return m_impl->image.hasAlphaChannel();
}

Rgba Bitmap::PixelAt(int x, int y) const
{
    if (!m_impl->image.valid(x, y)) return {};
    // The stored value is premultiplied: half-transparent red is held as red 128 with alpha 128,
    // and comes out as red 255.
    const QRgb p = qUnpremultiply(m_impl->image.pixel(x, y));
    return {static_cast<std::uint8_t>(qRed(p)), static_cast<std::uint8_t>(qGreen(p)),
            static_cast<std::uint8_t>(qBlue(p)), static_cast<std::uint8_t>(qAlpha(p))};
}

void Bitmap::FillRect(int x, int y, int width, int height, Rgba colour)
{
    QImage& image = m_impl->image;
    // RGB32 cannot hold a translucent colour, so the picture gains alpha first. The fill replaces
    // pixels; it does not blend.
    if (colour.a != 255 && !image.hasAlphaChannel()) image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QRgb value = qPremultiply(qRgba(colour.r, colour.g, colour.b, colour.a));
    const QRect area = QRect(x, y, width, height).intersected(image.rect());
    for (int row = area.top(); row <= area.bottom(); ++row) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(row));
        // right() is the last column inside, hence the + 1: x = -2 with width 5 is clipped to
        // columns 0 to 2.
        std::fill(line + area.left(), line + area.right() + 1, value);
    }
}

Bitmap Bitmap::Scaled(PixelSize size) const
{
    QImage scaled = m_impl->image.scaled(std::max(1, size.width), std::max(1, size.height), Qt::IgnoreAspectRatio,
                                         Qt::SmoothTransformation);
    return Bitmap(std::make_unique<Impl>(Impl{Normalised(std::move(scaled))}));
}

Bitmap Bitmap::Flattened(Rgba background) const
{
    const QImage& source = m_impl->image;
    if (!source.hasAlphaChannel()) return *this;
    QImage out(source.size(), QImage::Format_RGB32);
    // The values stay in the source's colour space, so the copy must carry it to show the same
    // colours.
    out.setColorSpace(source.colorSpace());
    // Premultiplied source over an opaque background: src + bg × (1 − alpha).
    for (int row = 0; row < source.height(); ++row) {
        const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(row));
        auto* to = reinterpret_cast<QRgb*>(out.scanLine(row));
        for (int x = 0; x < source.width(); ++x) {
            const QRgb p = in[x];
            const int rest = 255 - qAlpha(p);
            // Adding 127 rounds to nearest. Alpha 128 and red 128 over 255: rest is 127, (255 ×
            // 127 + 127) / 255 gives 127, and the sum is 255. It cannot pass 255, as a
            // premultiplied channel is at most its alpha.
            const auto over = [rest](int s, int bg) { return s + (bg * rest + 127) / 255; };
            to[x] = qRgb(over(qRed(p), background.r), over(qGreen(p), background.g), over(qBlue(p), background.b));
        }
    }
    return Bitmap(std::make_unique<Impl>(Impl{std::move(out)}));
}

std::string Bitmap::EncodeJpeg(int quality) const
{
    // Clamped because Encode takes a negative value to mean the default quality.
    return Encode(m_impl->image, "jpeg", std::clamp(quality, 0, 100));
}

std::string Bitmap::EncodePng() const
{
    return Encode(m_impl->image, "png", -1);
}

bool WriteNewFile(std::u16string_view path, std::string_view bytes) noexcept
{
    try {
        const std::string target = Utf16ToUtf8(path);
        std::vector<char> temp(target.begin(), target.end());
        const char suffix[] = ".part-XXXXXX";
        // sizeof counts the closing NUL, which mkostemp and rename need; the six X must come last,
        // as they are replaced. Staying in the target's directory lets rename swap the file in.
        temp.insert(temp.end(), suffix, suffix + sizeof suffix);
        const int fd = ::mkostemp(temp.data(), O_CLOEXEC);  // owner-only
        if (fd < 0) return false;
        bool ok = true;
        for (std::size_t done = 0; ok && done < bytes.size();) {
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            // write may take only part, so done moves on by what it took; 0 counts as a failure,
            // or the loop might never end.
            ok = n > 0;
            if (ok) done += static_cast<std::size_t>(n);
        }
        // close stands first in the expression so that it runs even after a failed write; its own
        // error fails the file too.
        ok = ::close(fd) == 0 && ok;
        ok = ok && ::rename(temp.data(), target.c_str()) == 0;
        if (!ok) ::unlink(temp.data());
        return ok;
    } catch (...) {
        // What can throw comes before mkostemp, so no temporary file is left behind here.
        return false;
    }
}

}  // namespace plat::media
