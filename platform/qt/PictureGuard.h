#pragma once
// Internal to platform/ (includes QtGui): what every picture passes before its
// pixels are decoded. Pictures come from other people, so the format is named
// by the first bytes (PNG, JPEG, GIF, WebP or BMP, never a guess through every
// installed plugin), both sides must be positive, every size is computed in 64
// bits with a checked result, and the memory the decoder will hold at its
// peak is counted from the declared size and format before it starts. Qt's
// own allocation limit stays as Qt sets it: it is process-wide.
#include <malloc.h>
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QSize>
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>

#include "platform/qt/ImageReading.h"

namespace plat::qt {

enum class PictureFormat { Unknown, Png, Jpeg, Gif, Webp, Bmp };

inline PictureFormat SniffPicture(const QByteArray& head)
{
    const auto at = [&](qsizetype i) { return i < head.size() ? static_cast<uchar>(head[i]) : 0; };
    if (head.startsWith(PngSignature())) return PictureFormat::Png;
    if (at(0) == 0xFF && at(1) == 0xD8 && at(2) == 0xFF) return PictureFormat::Jpeg;
    if (head.startsWith("GIF87a") || head.startsWith("GIF89a")) return PictureFormat::Gif;
    if (head.size() >= 16 && head.startsWith("RIFF") && head.mid(8, 4) == "WEBP") return PictureFormat::Webp;
    if (head.size() >= 26 && head.startsWith("BM")) return PictureFormat::Bmp;
    return PictureFormat::Unknown;
}

inline const char* QtFormatName(PictureFormat format)
{
    switch (format) {
    case PictureFormat::Png: return "png";
    case PictureFormat::Jpeg: return "jpeg";
    case PictureFormat::Gif: return "gif";
    case PictureFormat::Webp: return "webp";
    case PictureFormat::Bmp: return "bmp";
    default: return "";
    }
}

// a × b, or nothing when it does not fit in 64 bits.
inline std::optional<std::uint64_t> CheckedMul(std::uint64_t a, std::uint64_t b)
{
    std::uint64_t product = 0;
    if (__builtin_mul_overflow(a, b, &product)) return std::nullopt;
    return product;
}
inline std::optional<std::uint64_t> CheckedMul(std::optional<std::uint64_t> a, std::uint64_t b)
{
    return a ? CheckedMul(*a, b) : std::nullopt;
}
inline std::optional<std::uint64_t> CheckedAdd(std::optional<std::uint64_t> a, std::optional<std::uint64_t> b)
{
    std::uint64_t sum = 0;
    if (!a || !b || __builtin_add_overflow(*a, *b, &sum)) return std::nullopt;
    return sum;
}
inline std::optional<std::uint64_t> PixelBytes(QSize size)
{
    if (size.width() <= 0 || size.height() <= 0) return std::nullopt;
    return CheckedMul(CheckedMul(std::uint64_t(size.width()), std::uint64_t(size.height())), 4);
}

// What a JPEG declares before its first scan.
struct JpegLayout {
    QSize size;
    int components = 0;
    // Progressive, or scans of some components each: the decoder keeps the
    // coefficients of the whole picture (two bytes a sample) until the last scan.
    bool wholeImageCoefficients = false;
};

inline std::optional<JpegLayout> ReadJpegLayout(const QByteArray& bytes)
{
    const auto* d = reinterpret_cast<const uchar*>(bytes.constData());
    const qsizetype size = bytes.size();
    if (size < 4 || d[0] != 0xFF || d[1] != 0xD8) return std::nullopt;
    std::optional<JpegLayout> frame;
    qsizetype pos = 2;
    while (pos + 4 <= size) {
        if (d[pos] != 0xFF) return std::nullopt;
        const uchar marker = d[pos + 1];
        if (marker == 0xFF) {
            ++pos;  // fill byte
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            pos += 2;
            continue;
        }
        if (marker == 0xD9) return std::nullopt;
        const qsizetype length = (qsizetype(d[pos + 2]) << 8) | d[pos + 3];
        if (length < 2 || pos + 2 + length > size) return std::nullopt;
        const uchar* segment = d + pos + 4;
        const bool isFrame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (isFrame) {
            if (length < 8) return std::nullopt;
            JpegLayout layout;
            layout.size = QSize((segment[3] << 8) | segment[4], (segment[1] << 8) | segment[2]);
            layout.components = segment[5];
            layout.wholeImageCoefficients = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
            frame = layout;
        } else if (marker == 0xDA) {
            if (!frame || length < 3) return std::nullopt;
            if (segment[0] < frame->components) frame->wholeImageCoefficients = true;
            return frame;
        }
        pos += 2 + length;
    }
    return std::nullopt;
}

// The size a picture of natural size is decoded at when asked for a width or
// a height (0: not asked): never larger than the picture on either side, the
// proportions kept when one side is asked, and at most maxPixels (shrunk
// evenly to fit). Nothing for a picture with a side of zero or less.
inline std::optional<QSize> DecodeSize(QSize natural, int askedWidth, int askedHeight, std::uint64_t maxPixels)
{
    if (natural.width() <= 0 || natural.height() <= 0 || maxPixels == 0) return std::nullopt;
    const std::int64_t nw = natural.width(), nh = natural.height();
    std::int64_t w = nw, h = nh;
    if (askedWidth > 0 && askedHeight > 0) {
        w = std::min<std::int64_t>(askedWidth, nw);
        h = std::min<std::int64_t>(askedHeight, nh);
    } else if (askedWidth > 0) {
        w = std::min<std::int64_t>(askedWidth, nw);
        h = std::max<std::int64_t>(1, nh * w / nw);
    } else if (askedHeight > 0) {
        h = std::min<std::int64_t>(askedHeight, nh);
        w = std::max<std::int64_t>(1, nw * h / nh);
    }
    const auto pixels = static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h);  // both < 2^31
    if (pixels > maxPixels) {
        const double f = std::sqrt(static_cast<double>(maxPixels) / static_cast<double>(pixels));
        w = std::max<std::int64_t>(1, static_cast<std::int64_t>(static_cast<double>(w) * f));
        h = std::max<std::int64_t>(1, static_cast<std::int64_t>(static_cast<double>(h) * f));
        if (static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) > maxPixels) return std::nullopt;
    }
    return QSize(static_cast<int>(w), static_cast<int>(h));
}

// What a GIF decodes to: each side of its logical screen, or where that side
// is 0, the side Qt reports. The screen may be far larger than any frame (a
// 35-byte file can declare 5000 x 5000), and Qt then reports the frame.
inline QSize GifCanvasSize(const QByteArray& bytes, QSize reported)
{
    if (bytes.size() < 10) return reported;
    const auto side = [&](int at) { return static_cast<uchar>(bytes[at]) | static_cast<uchar>(bytes[at + 1]) << 8; };
    const int width = side(6), height = side(8);
    return QSize(width > 0 ? width : reported.width(), height > 0 ? height : reported.height());
}

// The most the decoder holds at once to give a picture stored at `stored` at
// the size `scaled`: a JPEG decodes reduced by 1/2, 1/4 or 1/8 while the
// result stays at least the asked size (plus its whole coefficients when it
// has several scans); the others decode the whole picture first. Qt's scaling
// to the exact size comes on top. Nothing when it does not fit in 64 bits.
inline std::optional<std::uint64_t> DecodePeakBytes(PictureFormat format, QSize stored, QSize scaled,
                                                    const std::optional<JpegLayout>& jpeg)
{
    if (stored.width() <= 0 || stored.height() <= 0 || scaled.width() <= 0 || scaled.height() <= 0) return std::nullopt;
    int reduce = 1;
    if (format == PictureFormat::Jpeg) {
        const int ratio = std::min(stored.width() / scaled.width(), stored.height() / scaled.height());
        while (reduce < 8 && reduce * 2 <= ratio) reduce *= 2;
    }
    const std::uint64_t w = (static_cast<std::uint64_t>(stored.width()) + reduce - 1) / reduce;
    const std::uint64_t h = (static_cast<std::uint64_t>(stored.height()) + reduce - 1) / reduce;
    std::optional<std::uint64_t> peak = CheckedMul(CheckedMul(w, h), 4);
    if (QSize(static_cast<int>(w), static_cast<int>(h)) != scaled) peak = CheckedAdd(peak, PixelBytes(scaled));
    if (format == PictureFormat::Jpeg && jpeg && jpeg->wholeImageCoefficients) {
        const auto coefficients =
            CheckedMul(CheckedMul(CheckedMul(std::uint64_t(stored.width()), std::uint64_t(stored.height())),
                                  std::uint64_t(std::max(1, jpeg->components))),
                       2);
        peak = CheckedAdd(peak, coefficients);
    }
    return peak;
}

// Decodes running at one time share this much; one larger than what is left
// waits until the others are done (one alone always runs).
class DecodeBudget {
public:
    static constexpr std::uint64_t kAllDecodes = 512ull << 20;
    void Take(std::uint64_t bytes)
    {
        std::unique_lock lock(m_mutex);
        m_free.wait(lock, [&] { return m_inUse == 0 || m_inUse + bytes <= kAllDecodes; });
        m_inUse += bytes;
    }
    void Give(std::uint64_t bytes)
    {
        {
            std::lock_guard lock(m_mutex);
            m_inUse -= bytes;
        }
        m_free.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_free;
    std::uint64_t m_inUse = 0;
};

inline DecodeBudget& SharedDecodeBudget()
{
    static DecodeBudget budget;
    return budget;
}

// A reader of one picture in memory, bound to the format its bytes name; the
// reader turns the picture upright as it decodes.
class PictureReader {
public:
    static constexpr std::uint64_t kReturnFreedAfterBytes = 16ull << 20;

    explicit PictureReader(const QByteArray& bytes) : m_bytes(bytes), m_format(SniffPicture(bytes))
    {
        m_buffer.setData(m_bytes);
        m_buffer.open(QIODevice::ReadOnly);
        if (m_format == PictureFormat::Unknown) return;
        m_reader->setDevice(&m_buffer);
        m_reader->setFormat(QtFormatName(m_format));
        m_reader->setAutoDetectImageFormat(false);
        m_reader->setAutoTransform(true);
        if (m_format == PictureFormat::Jpeg) m_jpeg = ReadJpegLayout(m_bytes);
    }
    // The C library keeps a freed block of up to 32 MiB in the heap of the
    // thread that freed it once it has freed one as large, and each decode
    // thread has a heap of its own: a few large pictures from peers left the
    // process tens of MB larger for good. Once the decoder (which keeps its
    // last frame) is gone, what a large decode held goes back to the system;
    // small decodes, the usual case, cost nothing.
    ~PictureReader()
    {
        m_reader.reset();
        if (m_peak >= kReturnFreedAfterBytes) ::malloc_trim(0);
    }
    PictureReader(const PictureReader&) = delete;
    PictureReader& operator=(const PictureReader&) = delete;

    PictureFormat Format() const { return m_format; }
    QImageReader& Reader() { return *m_reader; }

    // The stored size, or why the picture is refused before decoding.
    std::optional<QSize> Stored(std::string* why)
    {
        if (m_format == PictureFormat::Unknown) {
            *why = "not a PNG, JPEG, GIF, WebP or BMP picture";
            return std::nullopt;
        }
        QSize size = m_reader->size();
        if (m_format == PictureFormat::Gif) size = GifCanvasSize(m_bytes, size);
        if (size.width() <= 0 || size.height() <= 0) {
            *why = "no positive size";
            return std::nullopt;
        }
        if (m_format == PictureFormat::Jpeg && (!m_jpeg || m_jpeg->size != size)) {
            *why = "a JPEG without a readable frame header";
            return std::nullopt;
        }
        return size;
    }

    // Decodes at `scaled` when the decoder's peak stays within maxPeakBytes;
    // a null image otherwise (why says what was refused).
    QImage Read(QSize stored, QSize scaled, std::uint64_t maxPeakBytes, std::string* why)
    {
        const std::optional<std::uint64_t> peak = DecodePeakBytes(m_format, stored, scaled, m_jpeg);
        if (!peak || *peak > maxPeakBytes) {
            *why = "declares " + std::to_string(stored.width()) + "x" + std::to_string(stored.height()) +
                   ", more than a decode may take";
            return {};
        }
        if (scaled != stored) m_reader->setScaledSize(scaled);
        SharedDecodeBudget().Take(*peak);
        QImage image = m_reader->read();
        SharedDecodeBudget().Give(*peak);
        m_peak = *peak;
        if (image.isNull()) *why = "undecodable";
        return image;
    }

private:
    QByteArray m_bytes;
    QBuffer m_buffer;
    PictureFormat m_format;
    std::optional<JpegLayout> m_jpeg;
    std::optional<QImageReader> m_reader{std::in_place};
    std::uint64_t m_peak = 0;  // of the decode done, if any
};

// One line in the log for a picture that was refused.
inline void LogRefusedPicture(const std::string& origin, const std::string& why)
{
    std::fprintf(stderr, "VeltraIM: picture refused (%s): %s\n", origin.c_str(), why.c_str());
}

}  // namespace plat::qt
