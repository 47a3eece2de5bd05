#pragma once
// Internal to platform/ (includes QtGui): what every picture passes before its
// pixels are decoded. Pictures come from other people, so the format is named
// by the first bytes (PNG, JPEG, GIF, WebP or BMP, never a guess through every
// installed plugin), both sides must be positive, every size is computed in 64
// bits with a checked result, and the memory the decoder will hold at its
// peak is counted from the declared size and format before it starts. Qt's
// own allocation limit stays as Qt sets it: it is process-wide.
#include <time.h>

#include <QByteArray>
#include <QColorSpace>
#include <QIODevice>
#include <QImage>
#include <QImageReader>
#include <QSize>
#include <QTransform>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <zlib.h>

#include "platform/async/FreedMemory.h"
#include "platform/async/PictureBudget.h"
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

// A progressive JPEG has about ten scans, each a pass of the decoder over
// the blocks of the components it names; a megabyte holds a hundred thousand
// empty ones, minutes of work. The decoder library's own tools stop at a
// number of scans for that reason; a picture with more is refused, and so is
// one whose scans pass over its blocks many more times than the five or so
// of an ordinary progression.
constexpr int kMaxJpegScans = 500;
constexpr std::uint64_t kMaxJpegPasses = 20;

// One component of a JPEG's frame: its 8 x 8 blocks, at its sampling
// relative to the largest, rounded up to whole units as the decoder does.
struct JpegComponent {
    uchar id = 0;
    std::uint64_t blocks = 0;
};

// The components of a JPEG of that size whose specifications (id, sampling,
// table: three bytes each) are given.
inline std::vector<JpegComponent> JpegComponents(QSize size, const uchar* componentHeaders, qsizetype count)
{
    std::vector<JpegComponent> components;
    if (size.width() <= 0 || size.height() <= 0 || count <= 0) return components;
    const auto sampling = [](uchar v) { return std::clamp<int>(v, 1, 4); };
    int maxH = 1, maxV = 1;
    for (qsizetype i = 0; i < count; ++i) {
        maxH = std::max(maxH, sampling(componentHeaders[3 * i + 1] >> 4));
        maxV = std::max(maxV, sampling(componentHeaders[3 * i + 1] & 0x0F));
    }
    const auto blocks = [](std::uint64_t side, int factor, int most) {
        const std::uint64_t b = (side * static_cast<std::uint64_t>(factor) + 8 * most - 1) / (8 * most);
        return (b + factor - 1) / factor * factor;
    };
    for (qsizetype i = 0; i < count; ++i) {  // sides are at most 65535: no overflow
        const int h = sampling(componentHeaders[3 * i + 1] >> 4), v = sampling(componentHeaders[3 * i + 1] & 0x0F);
        components.push_back({componentHeaders[3 * i], blocks(size.width(), h, maxH) * blocks(size.height(), v, maxV)});
    }
    return components;
}

// What a JPEG declares before its first scan, and what its scans ask.
struct JpegLayout {
    QSize size;
    int components = 0;
    // Progressive, or scans of some components each: the decoder keeps the
    // coefficients of the whole picture until the last scan.
    bool wholeImageCoefficients = false;
    // Those coefficients: 64 of two bytes a block.
    std::uint64_t coefficientBytes = 0;
    std::vector<JpegComponent> frame;
    // The scans (counted up to one more than kMaxJpegScans) and the blocks
    // they pass over together: the decoder's work.
    int scans = 0;
    std::uint64_t scanBlocks = 0;

    std::uint64_t Blocks() const
    {
        std::uint64_t total = 0;
        for (const JpegComponent& c : frame) total += c.blocks;
        return total;
    }
};

// Counts the scans from the first one, at `at`, as the decoder finds them: a
// marker's segment is skipped by its length; past it, whatever is not a
// marker (a scan's data, and garbage, which the decoder skips as well) is
// passed over up to the next 0xFF with a code other than 0x00, fill bytes
// and restart markers included. It stops at the end marker.
inline void CountJpegScans(const uchar* d, qsizetype size, qsizetype at, JpegLayout& layout)
{
    for (qsizetype pos = at; layout.scans <= kMaxJpegScans;) {
        const auto* ff = static_cast<const uchar*>(std::memchr(d + pos, 0xFF, static_cast<std::size_t>(size - pos)));
        if (!ff) return;
        qsizetype i = ff - d;
        while (i + 1 < size && d[i + 1] == 0xFF) ++i;
        if (i + 3 >= size) return;
        const uchar marker = d[i + 1];
        pos = i + 2;
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;
        if (marker == 0xD9) return;
        const qsizetype length = (qsizetype(d[pos]) << 8) | d[pos + 1];
        if (marker == 0xDA && pos + 2 < size) {
            ++layout.scans;
            const qsizetype named = std::min<qsizetype>(d[pos + 2], (std::min(length, size - pos) - 3) / 2);
            for (qsizetype k = 0; k < named; ++k)
                for (const JpegComponent& c : layout.frame)
                    if (c.id == d[pos + 3 + 2 * k]) layout.scanBlocks += c.blocks;
        }
        pos += std::max<qsizetype>(length, 2);
        if (pos >= size) return;
    }
}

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
            layout.frame =
                JpegComponents(layout.size, segment + 6, std::min<qsizetype>(layout.components, (length - 8) / 3));
            layout.coefficientBytes = layout.Blocks() * 64 * 2;
            frame = layout;
        } else if (marker == 0xDA) {
            if (!frame || length < 3) return std::nullopt;
            if (segment[0] < frame->components) frame->wholeImageCoefficients = true;
            CountJpegScans(d, size, pos, *frame);
            return frame;
        }
        pos += 2 + length;
    }
    return std::nullopt;
}
// A picture's bytes with some ranges left out, copied only once the first
// is: a picture that carries nothing to leave out costs no copy.
class OmittedRanges {
public:
    explicit OmittedRanges(const QByteArray& bytes) : m_bytes(bytes) {}

    void Omit(qsizetype from, qsizetype to)
    {
        if (m_omitted == 0) m_out.reserve(m_bytes.size());  // pages not written stay unused
        m_out.append(m_bytes.constData() + m_kept, from - m_kept);
        m_kept = to;
        m_omitted += to - from;
    }
    // The bytes without what was left out; nothing when nothing was.
    std::optional<QByteArray> Result()
    {
        if (m_omitted == 0) return std::nullopt;
        m_out.append(m_bytes.constData() + m_kept, m_bytes.size() - m_kept);
        return std::move(m_out);
    }
    qsizetype Omitted() const { return m_omitted; }

private:
    const QByteArray& m_bytes;
    QByteArray m_out;
    qsizetype m_kept = 0, m_omitted = 0;
};

// What a picture's reader keeps besides the pixels: nothing, or the colour
// profile as well (one of a real profile's size), which says what colours the
// pixels are: the user's own picture is sent on with it, and a picture shown
// is converted by it to the screen's colours.
enum class Carried { PixelsOnly, ColourProfile };

// The largest colour profile kept: real ones, a printer's tables included,
// stay within a few hundred KB. A larger one is left out like the rest.
constexpr qsizetype kMaxColourProfileBytes = 512 << 10;

inline void LogProfileLeftOut(qsizetype bytes)
{
    std::fprintf(stderr, "VeltraIM: colour profile left out: %lld bytes or more, more than %lld\n",
                 static_cast<long long>(bytes), static_cast<long long>(kMaxColourProfileBytes));
}

// Of a PNG's ancillary chunks, the small ones of a fixed size that say how
// its pixels read (transparency, gamma, primaries, significant bits, the
// background, the pixels' proportions): libpng refuses them any larger. The
// others are text (compressed text inflates a thousandfold, up to 8 MB a
// chunk, and Qt keeps it with the picture), profiles and metadata.
inline bool PngChunkKept(const char* type)
{
    if (!(type[0] & 0x20)) return true;  // critical: the decoder reads or refuses it
    for (const char* kept : {"tRNS", "gAMA", "cHRM", "sRGB", "sBIT", "bKGD", "pHYs"})
        if (std::memcmp(type, kept, 4) == 0) return true;
    return false;
}

// Whether the data of a PNG's profile chunk (a name, a method, then the
// profile compressed) inflates to a profile of at most kMaxColourProfileBytes,
// as both its stream and the length it declares say (the decoder allocates
// the latter). It is inflated only as far as the bound.
inline bool PngProfileKept(const uchar* data, qsizetype size)
{
    const auto* name =
        static_cast<const uchar*>(std::memchr(data, 0, static_cast<std::size_t>(std::min<qsizetype>(size, 80))));
    if (!name || name + 2 > data + size) return false;
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    z.next_in = const_cast<uchar*>(name + 2);
    z.avail_in = static_cast<uInt>(data + size - (name + 2));
    uchar piece[8192];
    uchar declared[4] = {};
    qsizetype total = 0;
    int status = Z_OK;
    while (status == Z_OK && total <= kMaxColourProfileBytes) {
        z.next_out = piece;
        z.avail_out = sizeof piece;
        status = inflate(&z, Z_NO_FLUSH);
        const qsizetype got = qsizetype(sizeof piece) - z.avail_out;
        for (qsizetype i = total; i < 4 && i - total < got; ++i) declared[i] = piece[i - total];
        total += got;
    }
    inflateEnd(&z);
    const qsizetype profile = std::max<qsizetype>(total, qFromBigEndian<quint32>(declared));
    if (status == Z_STREAM_END && profile <= kMaxColourProfileBytes) return true;
    if (status == Z_STREAM_END || total > kMaxColourProfileBytes) LogProfileLeftOut(profile);
    return false;
}

inline void OmitPngMetadata(const QByteArray& bytes, OmittedRanges& out, Carried keep)
{
    const auto* d = reinterpret_cast<const uchar*>(bytes.constData());
    const qsizetype size = bytes.size();
    // The decoder reads the first profile before the pixels, and no other.
    bool profileRead = keep != Carried::ColourProfile;
    for (qsizetype at = PngSignature().size(); at + 12 <= size;) {
        const auto length = qFromBigEndian<quint32>(d + at);
        if (length > quint32(size - at - 12)) return;  // cut short: the decoder stops there too
        const char* type = bytes.constData() + at + 4;
        const qsizetype end = at + 12 + static_cast<qsizetype>(length);
        bool kept = PngChunkKept(type);
        if (std::memcmp(type, "iCCP", 4) == 0 && !profileRead) kept = PngProfileKept(d + at + 8, length);
        profileRead = profileRead || std::memcmp(type, "iCCP", 4) == 0 || std::memcmp(type, "IDAT", 4) == 0;
        if (!kept) out.Omit(at, end);
        if (std::memcmp(type, "IEND", 4) == 0) return;
        at = end;
    }
}

// Calls visit(start, marker, pos, end) for each of a JPEG's marker segments
// (from its 0xFF to its end; its length at pos), found as the decoder finds
// them, from anywhere: past a segment's length, bytes up to the next 0xFF
// with a code other than 0x00 are skipped (a scan's data, or garbage). It
// stops at the end marker, or when visit returns false.
template <typename Visit>
inline void ForEachJpegSegment(const QByteArray& bytes, Visit visit)
{
    const auto* d = reinterpret_cast<const uchar*>(bytes.constData());
    const qsizetype size = bytes.size();
    for (qsizetype pos = 2; pos < size;) {
        const auto* ff = static_cast<const uchar*>(std::memchr(d + pos, 0xFF, static_cast<std::size_t>(size - pos)));
        if (!ff) return;
        const qsizetype start = ff - d;
        qsizetype i = start;
        while (i + 1 < size && d[i + 1] == 0xFF) ++i;
        if (i + 1 >= size) return;
        const uchar marker = d[i + 1];
        pos = i + 2;
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;
        if (marker == 0xD9 || pos + 2 > size) return;
        const qsizetype length = std::max<qsizetype>((qsizetype(d[pos]) << 8) | d[pos + 1], 2);
        const qsizetype end = std::min(size, pos + length);
        if (!visit(start, marker, pos, end)) return;
        pos = end;
    }
}

// A segment of a JPEG's colour profile: the decoder joins those it finds
// before the first scan, after their name and their number of two bytes.
constexpr qsizetype kJpegProfileHead = 2 + 12 + 2;
inline bool IsJpegProfileSegment(const QByteArray& bytes, uchar marker, qsizetype pos, qsizetype end)
{
    return marker == 0xE2 && end - pos >= kJpegProfileHead &&
           std::memcmp(bytes.constData() + pos + 2, "ICC_PROFILE\0", 12) == 0;
}

// A JPEG's comments and application segments but two: the first Exif
// segment (its orientation turns the picture upright) and what libjpeg reads
// the first bytes of itself (JFIF, and Adobe's, which names the colour
// transform); and, when kept, the colour profile if it is at most
// kMaxColourProfileBytes. Qt keeps every comment as the picture's text and
// reads every colour profile; a segment is at most 64 KB, but a 20 MiB
// download holds hundreds. Comments between scans go too.
inline void OmitJpegMetadata(const QByteArray& bytes, OmittedRanges& out, Carried keep)
{
    const auto* d = reinterpret_cast<const uchar*>(bytes.constData());
    qsizetype profile = 0;
    if (keep == Carried::ColourProfile) {
        ForEachJpegSegment(bytes, [&](qsizetype, uchar marker, qsizetype pos, qsizetype end) {
            if (IsJpegProfileSegment(bytes, marker, pos, end)) profile += end - pos - kJpegProfileHead;
            return marker != 0xDA && profile <= kMaxColourProfileBytes;
        });
        if (profile > kMaxColourProfileBytes) LogProfileLeftOut(profile);
    }
    const bool profileKept = profile > 0 && profile <= kMaxColourProfileBytes;
    bool exifKept = false, scanned = false;
    ForEachJpegSegment(bytes, [&](qsizetype start, uchar marker, qsizetype pos, qsizetype end) {
        const bool comment = marker == 0xFE;
        const bool application = marker >= 0xE0 && marker <= 0xEF && marker != 0xE0 && marker != 0xEE;
        const bool exif = marker == 0xE1 && end - pos >= 8 && std::memcmp(d + pos + 2, "Exif\0\0", 6) == 0;
        const bool kept = exif ? !exifKept : profileKept && !scanned && IsJpegProfileSegment(bytes, marker, pos, end);
        if (comment || (application && !kept)) out.Omit(start, end);
        exifKept = exifKept || exif;
        scanned = scanned || marker == 0xDA;
        return true;
    });
}

// A WebP's profile, Exif and XMP chunks, and whether its profile (the first,
// at most kMaxColourProfileBytes, when kept) stays. Qt reads the profile into
// the picture.
inline bool OmitWebpMetadata(const QByteArray& bytes, OmittedRanges& out, Carried keep)
{
    const auto* d = reinterpret_cast<const uchar*>(bytes.constData());
    const qsizetype riffEnd = std::min<qsizetype>(bytes.size(), 8 + qsizetype(qFromLittleEndian<quint32>(d + 4)));
    bool profileRead = keep != Carried::ColourProfile, profileKept = false;
    for (qsizetype at = 12; at + 8 <= riffEnd;) {
        const qsizetype length = qFromLittleEndian<quint32>(d + at + 4);
        if (length > riffEnd - at - 8) break;
        const qsizetype end = std::min(riffEnd, at + 8 + length + (length & 1));
        const char* type = bytes.constData() + at;
        const bool profile = std::memcmp(type, "ICCP", 4) == 0;
        const bool kept = profile && !profileRead && length <= kMaxColourProfileBytes;
        if (profile && !profileRead && !kept) LogProfileLeftOut(length);
        if ((profile && !kept) || std::memcmp(type, "EXIF", 4) == 0 || std::memcmp(type, "XMP ", 4) == 0)
            out.Omit(at, end);
        profileKept = profileKept || kept;
        profileRead = profileRead || profile;
        at = end;
    }
    return profileKept;
}

// The picture's bytes without what it carries besides its pixels: text,
// colour profiles (but the one kept) and metadata, which decoders inflate and
// keep with the picture. Nothing when it carries none. A GIF's comments and application
// blocks are skipped by Qt's reader as it goes and kept nowhere; a BMP has none.
inline std::optional<QByteArray> WithoutMetadata(PictureFormat format, const QByteArray& bytes,
                                                 Carried keep = Carried::PixelsOnly)
{
    OmittedRanges out(bytes);
    bool profileKept = false;
    switch (format) {
    case PictureFormat::Png: OmitPngMetadata(bytes, out, keep); break;
    case PictureFormat::Jpeg: OmitJpegMetadata(bytes, out, keep); break;
    case PictureFormat::Webp: profileKept = OmitWebpMetadata(bytes, out, keep); break;
    default: break;
    }
    const qsizetype omitted = out.Omitted();
    std::optional<QByteArray> bare = out.Result();
    if (bare && format == PictureFormat::Webp) {
        // The chunks left out lay inside the RIFF's length, after the
        // extended header when there is one (it comes first).
        uchar* w = reinterpret_cast<uchar*>(bare->data());
        qToLittleEndian<quint32>(qFromLittleEndian<quint32>(w + 4) - quint32(omitted), w + 4);
        const uchar profileFlag = profileKept ? 0 : 0x20;
        if (bare->size() >= 21 && std::memcmp(w + 12, "VP8X", 4) == 0) w[20] &= ~uchar(profileFlag | 0x08 | 0x04);
    }
    return bare;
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

// What a GIF declares: its logical screen, the extent its frames reach from
// the screen's corner, and whether any frame has a transparent colour.
struct GifLayout {
    QSize screen;
    QSize extent;  // empty when no frame descriptor is whole
    bool transparent = false;
};

inline GifLayout ReadGifLayout(const QByteArray& bytes)
{
    GifLayout layout;
    const auto* d = reinterpret_cast<const uchar*>(bytes.constData());
    const qsizetype size = bytes.size();
    if (size < 13) return layout;
    const auto le16 = [&](qsizetype at) { return int(d[at]) | int(d[at + 1]) << 8; };
    layout.screen = QSize(le16(6), le16(8));
    const auto colourTable = [](uchar packed) { return (packed & 0x80) ? qsizetype(3) << ((packed & 7) + 1) : 0; };
    const auto skipSubBlocks = [&](qsizetype at) {
        while (at < size && d[at] != 0) at += 1 + d[at];
        return at + 1;
    };
    int right = 0, bottom = 0;
    for (qsizetype pos = 13 + colourTable(d[10]); pos < size;) {
        if (d[pos] == 0x21 && pos + 1 < size) {
            if (d[pos + 1] == 0xF9 && pos + 3 < size && d[pos + 2] >= 1 && (d[pos + 3] & 1)) layout.transparent = true;
            pos = skipSubBlocks(pos + 2);
        } else if (d[pos] == 0x2C && pos + 10 <= size) {
            right = std::max(right, le16(pos + 1) + le16(pos + 5));
            bottom = std::max(bottom, le16(pos + 3) + le16(pos + 7));
            pos = skipSubBlocks(pos + 10 + colourTable(d[pos + 9]) + 1);
        } else {
            break;  // the trailer, or what no decoder reads further
        }
    }
    layout.extent = QSize(right, bottom);
    return layout;
}

// A screen this many times larger than its frames' extent is cut to that
// extent: what lies beyond is only the background, and a 43-byte file can
// declare 5400 x 5400 around a single pixel. A screen a little larger keeps
// its background border as drawn.
constexpr std::uint64_t kGifScreenSlack = 2;

// What a GIF decodes to: its logical screen, which Qt decodes whole though it
// reports the frame (a side of 0: the side Qt reports), cut to the frames'
// extent where the screen is far larger.
inline QSize GifCanvasSize(const GifLayout& gif, QSize reported)
{
    QSize canvas(gif.screen.width() > 0 ? gif.screen.width() : reported.width(),
                 gif.screen.height() > 0 ? gif.screen.height() : reported.height());
    if (gif.extent.isEmpty() || canvas.width() <= 0 || canvas.height() <= 0) return canvas;
    const QSize cut = canvas.boundedTo(gif.extent);
    const auto pixels = [](QSize s) { return std::uint64_t(s.width()) * std::uint64_t(s.height()); };
    return pixels(canvas) > kGifScreenSlack * pixels(cut) ? cut : canvas;
}

// How the decoder holds a picture on its way to the asked size, read from
// its header before it starts.
struct DecodeTraits {
    int bytesPerPixel = 4;         // of the picture decoded whole: 8 for 16-bit PNG
    bool copiedToScale = true;     // Qt's smooth scaling first converts it whole (alpha, under 32 bits)
    bool convertedAfter = true;    // the result is converted to 32 bits by a copy, not in place
    bool scalesRows = false;       // 8-bit truecolour PNG, not interlaced: rows are scaled as read
    bool reducesByEighths = false;  // JPEG: decodes reduced by 1/2, 1/4 or 1/8
    std::uint64_t wholeBytes = 0;  // held while decoding besides the pixels (a progressive JPEG's coefficients)
};

// The PNG's header, and whether a transparency chunk comes before its pixels.
inline DecodeTraits PngTraits(const QByteArray& bytes)
{
    DecodeTraits traits{8, true, true};  // unreadable: the dearest case
    const auto* d = reinterpret_cast<const uchar*>(bytes.constData());
    if (bytes.size() < 33 || bytes.mid(12, 4) != "IHDR") return traits;
    const int depth = d[24], colour = d[25];
    const bool interlaced = d[28] != 0;
    bool tRns = false;
    for (qsizetype at = 33; at + 8 <= bytes.size();) {
        const auto length = qFromBigEndian<quint32>(d + at);
        const QByteArray type = bytes.mid(at + 4, 4);
        if (type == "IDAT" || type == "IEND" || length > quint32(bytes.size())) break;
        if (type == "tRNS") tRns = true;
        at += 12 + static_cast<qsizetype>(length);
    }
    const bool truecolour = colour == 2 || colour == 4 || colour == 6;
    const bool alpha = colour == 4 || colour == 6 || tRns;
    if (depth == 16 && (truecolour || colour == 0)) {
        // RGBA64 or Grayscale16, converted before scaling; RGBX64 as it is.
        return DecodeTraits{8, alpha || colour == 0, true};
    }
    if (depth == 8 && truecolour) {
        // ARGB32 or RGB32.
        return DecodeTraits{4, alpha, false, !interlaced};
    }
    // Grey, palette or fewer bits: a format under 32 bits, converted to scale and to show.
    return DecodeTraits{4, true, true};
}

inline DecodeTraits TraitsOf(PictureFormat format, const QByteArray& bytes, const std::optional<JpegLayout>& jpeg,
                             const GifLayout& gif)
{
    switch (format) {
    case PictureFormat::Png: return PngTraits(bytes);
    case PictureFormat::Jpeg: {
        DecodeTraits traits;
        const bool grey = jpeg && jpeg->components == 1;  // Grayscale8: converted to scale and to show
        traits.copiedToScale = grey;
        traits.convertedAfter = grey;
        traits.reducesByEighths = true;
        if (jpeg && jpeg->wholeImageCoefficients) traits.wholeBytes = jpeg->coefficientBytes;
        return traits;
    }
    case PictureFormat::Gif: return DecodeTraits{4, gif.transparent, false};  // ARGB32 or RGB32
    default: return DecodeTraits{};  // WebP and BMP: counted as the dearest 32-bit case
    }
}

// The most the decoder holds at once to give a picture stored at `stored` at
// the size `scaled`, converted to 32-bit premultiplied pixels: the larger of
// the decode (the picture whole, a JPEG reduced by a power of two while the
// result stays at least the asked size, with what the decoder keeps beside
// it), the scaling (the picture, the whole-size copy Qt's smooth scaling
// makes of one with alpha or under 32 bits, and the result), and the last
// conversion when it is not in place. An 8-bit truecolour PNG holds only the
// scaled rows. Nothing when it does not fit in 64 bits.
inline std::optional<std::uint64_t> DecodePeakBytes(QSize stored, QSize scaled, const DecodeTraits& traits)
{
    if (stored.width() <= 0 || stored.height() <= 0 || scaled.width() <= 0 || scaled.height() <= 0) return std::nullopt;
    const auto most = [](std::initializer_list<std::optional<std::uint64_t>> phases) -> std::optional<std::uint64_t> {
        std::uint64_t peak = 0;
        for (const auto& phase : phases) {
            if (!phase) return std::nullopt;
            peak = std::max(peak, *phase);
        }
        return peak;
    };
    const std::optional<std::uint64_t> scaledPixels =
        CheckedMul(std::uint64_t(scaled.width()), std::uint64_t(scaled.height()));
    const std::optional<std::uint64_t> converted =
        traits.convertedAfter ? CheckedMul(scaledPixels, 4) : std::optional<std::uint64_t>(0);
    if (traits.scalesRows && scaled != stored && scaled.width() <= stored.width() &&
        scaled.height() <= stored.height())
        return CheckedMul(scaledPixels, 4);

    int reduce = 1;
    if (traits.reducesByEighths) {
        const int ratio = std::min(stored.width() / scaled.width(), stored.height() / scaled.height());
        while (reduce < 8 && reduce * 2 <= ratio) reduce *= 2;
    }
    const std::uint64_t w = (static_cast<std::uint64_t>(stored.width()) + reduce - 1) / reduce;
    const std::uint64_t h = (static_cast<std::uint64_t>(stored.height()) + reduce - 1) / reduce;
    const std::optional<std::uint64_t> whole = CheckedMul(CheckedMul(w, h), traits.bytesPerPixel);
    const std::optional<std::uint64_t> decode = CheckedAdd(whole, traits.wholeBytes);
    if (QSize(static_cast<int>(w), static_cast<int>(h)) == scaled) return most({decode, CheckedAdd(whole, converted)});
    const std::optional<std::uint64_t> result = CheckedMul(scaledPixels, traits.bytesPerPixel);
    const std::optional<std::uint64_t> scaling =
        CheckedAdd(CheckedAdd(whole, traits.copiedToScale ? whole : std::optional<std::uint64_t>(0)), result);
    return most({decode, scaling, CheckedAdd(result, converted)});
}

// The decodes of peers' pictures share one budget with the downloads under
// way and the downloaded bytes waiting for their decode (PictureBudget); one
// larger than what is left waits until it fits or the other decodes are done
// (one alone always runs). Taken and given back by a Lease only, so that no
// way out of a decode keeps its share.
using DecodeBudget = plat::PictureBudget;

inline DecodeBudget& SharedDecodeBudget()
{
    return plat::SharedPictureBudget();
}

// A decode that takes at most this much at its peak, and about the work of
// a picture of this many pixels decoded once, is light: a picture in its
// bubble, a screenshot, an avatar. Light decodes share a budget of their own,
// so that they never wait for the room dear ones hold.
constexpr std::uint64_t kLightPeakBytes = 4ull << 20;
constexpr std::uint64_t kLightWork = 4ull << 20;

inline DecodeBudget& LightDecodeBudget()
{
    static DecodeBudget budget(kLightPeakBytes);
    return budget;
}

// The longest a decode may take, in the processor time of the thread that
// decodes (a loaded machine slows it, it does not cut it short). A 12-megapixel
// progressive photo takes a few hundred milliseconds.
constexpr std::int64_t kDecodeTimeLimitNs = 2'000'000'000;

inline std::int64_t ThreadCpuNs()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// A picture's bytes as its decoder reads them, from memory. Once limited, a
// read after the time is up fails, and the decoder ends as at the end of
// its data: its own loops cannot be stopped, but they ask for more bytes.
// A JPEG is handed out in small pieces so that its decoder asks often (a
// piece of it may hold dozens of scans); the other decoders get what they
// ask for, as some need.
class PictureDevice : public QIODevice {
public:
    using Clock = std::function<std::int64_t()>;
    static constexpr qint64 kJpegPiece = 512;

    void Open(const QByteArray& bytes, qint64 piece)
    {
        m_bytes = bytes;
        m_piece = piece;
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    // From now on, reads fail once clock() has moved on more than limitNs.
    void Limit(std::int64_t limitNs, Clock clock)
    {
        m_clock = std::move(clock);
        m_limitNs = limitNs;
        m_start = m_clock();
    }
    bool RanOutOfTime() const { return m_ranOut; }

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_bytes.size(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        if (m_clock && (m_ranOut || m_clock() - m_start > m_limitNs)) {
            m_ranOut = true;
            return -1;
        }
        const qint64 n = std::min({maxSize, m_piece, qint64(m_bytes.size()) - pos()});
        if (n <= 0) return 0;
        std::memcpy(data, m_bytes.constData() + pos(), static_cast<std::size_t>(n));
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qint64 m_piece = 0;
    Clock m_clock;
    std::int64_t m_limitNs = 0, m_start = 0;
    bool m_ranOut = false;
};

// The picture turned as its orientation says, its colour profile kept.
inline QImage TurnedUpright(QImage image, QImageIOHandler::Transformations turn)
{
    const QColorSpace profile = image.colorSpace();
    image = std::move(image).mirrored(turn & QImageIOHandler::TransformationMirror,
                                      turn & QImageIOHandler::TransformationFlip);
    if (turn & QImageIOHandler::TransformationRotate90) image = image.transformed(QTransform().rotate(90));
    image.setColorSpace(profile);
    return image;
}

// A reader of one picture in memory, bound to the format its bytes name; the
// reader turns the picture upright as it decodes, and keeps what `keep` says
// of what the picture carries besides its pixels.
class PictureReader {
public:
    static constexpr std::uint64_t kReturnFreedAfterBytes = 16ull << 20;

    explicit PictureReader(const QByteArray& bytes, Carried keep = Carried::PixelsOnly)
        : m_bytes(bytes), m_format(SniffPicture(bytes))
    {
        // Left out before the decoder reads even the header: reading a PNG's
        // size inflates every compressed text before its pixels.
        if (std::optional<QByteArray> bare = WithoutMetadata(m_format, m_bytes, keep)) m_bytes = std::move(*bare);
        if (m_format == PictureFormat::Gif) CutGifScreen();
        m_device.Open(m_bytes, m_format == PictureFormat::Jpeg ? PictureDevice::kJpegPiece
                                                               : std::numeric_limits<qint64>::max());
        if (m_format == PictureFormat::Unknown) return;
        m_reader->setDevice(&m_device);
        m_reader->setFormat(QtFormatName(m_format));
        m_reader->setAutoDetectImageFormat(false);
        m_reader->setAutoTransform(true);
        if (m_format == PictureFormat::Jpeg) m_jpeg = ReadJpegLayout(m_bytes);
        m_traits = TraitsOf(m_format, m_bytes, m_jpeg, m_gif);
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
        if (m_peak >= kReturnFreedAfterBytes) ReturnFreedMemory();
    }
    PictureReader(const PictureReader&) = delete;
    PictureReader& operator=(const PictureReader&) = delete;

    PictureFormat Format() const { return m_format; }
    // The decoder, until the picture is read.
    QImageReader& Reader() { return *m_reader; }

    // The stored size, or why the picture is refused before decoding.
    std::optional<QSize> Stored(std::string* why)
    {
        if (m_format == PictureFormat::Unknown) {
            *why = "not a PNG, JPEG, GIF, WebP or BMP picture";
            return std::nullopt;
        }
        QSize size = m_reader->size();
        if (m_format == PictureFormat::Gif) size = GifCanvasSize(m_gif, size);
        if (size.width() <= 0 || size.height() <= 0) {
            *why = "no positive size";
            return std::nullopt;
        }
        if (m_format == PictureFormat::Jpeg && (!m_jpeg || m_jpeg->size != size)) {
            *why = "a JPEG without a readable frame header";
            return std::nullopt;
        }
        if (m_format == PictureFormat::Jpeg && m_jpeg->scans > kMaxJpegScans) {
            *why = "a JPEG of more than " + std::to_string(kMaxJpegScans) + " scans";
            return std::nullopt;
        }
        if (m_format == PictureFormat::Jpeg && m_jpeg->scanBlocks > kMaxJpegPasses * m_jpeg->Blocks()) {
            *why = "a JPEG whose scans pass over it more than " + std::to_string(kMaxJpegPasses) + " times";
            return std::nullopt;
        }
        return size;
    }

    // The decoder's work, in samples: a JPEG's scans each pass over the
    // blocks of the components they name; other formats decode every pixel
    // stored once.
    std::uint64_t Work(QSize stored) const
    {
        if (m_jpeg) return m_jpeg->scanBlocks * 64;
        return std::uint64_t(std::max(0, stored.width())) * std::uint64_t(std::max(0, stored.height()));
    }

    // Light: the decode at `scaled` takes little memory and little work.
    bool IsLight(QSize stored, QSize scaled) const
    {
        const std::optional<std::uint64_t> peak = DecodePeakBytes(stored, scaled, m_traits);
        return peak && *peak <= kLightPeakBytes && Work(stored) <= kLightWork;
    }

    // The clock a decode's time is measured on: the decoding thread's
    // processor time, unless a test moves one of its own.
    void TimeWith(PictureDevice::Clock clock) { m_clock = std::move(clock); }

    // Decodes at `scaled` when the decoder's peak stays within maxPeakBytes;
    // a null image otherwise (why says what was refused). The peak is leased
    // from budget, waiting for its share there; none: the decode waits for nobody.
    QImage Read(QSize stored, QSize scaled, std::uint64_t maxPeakBytes, std::string* why,
                DecodeBudget* budget = &SharedDecodeBudget())
    {
        const std::optional<std::uint64_t> peak = DecodePeakBytes(stored, scaled, m_traits);
        if (!peak || *peak > maxPeakBytes) {
            *why = "declares " + std::to_string(stored.width()) + "x" + std::to_string(stored.height()) +
                   ", more than a decode may take";
            return {};
        }
        if (scaled != stored) m_reader->setScaledSize(scaled);
        m_peak = *peak;
        std::optional<DecodeBudget::Lease> lease;
        if (budget) lease.emplace(*budget, *peak);
        // Timed from here: waiting for room is not decoding.
        m_device.Limit(kDecodeTimeLimitNs, m_clock);
        // Qt turns a picture a quarter round into a new image without its
        // colour profile: such a picture is turned here, its profile kept.
        const QImageIOHandler::Transformations turn = m_reader->transformation();
        const bool quarter = turn & QImageIOHandler::TransformationRotate90;
        if (quarter) m_reader->setAutoTransform(false);
        QImage image = m_reader->read();
        if (quarter && !image.isNull()) image = TurnedUpright(std::move(image), turn);
        // The decoder keeps its last frame (a GIF its whole screen): let go
        // while the share is held, or the next decode starts beside it. A
        // reader reads once.
        m_reader.reset();
        if (m_device.RanOutOfTime()) {
            *why = "took longer than a decode may";
            return {};
        }
        if (image.isNull()) *why = "undecodable";
        return image;
    }

private:
    // Qt decodes a GIF's whole logical screen: one far larger than its
    // frames is declared as their extent instead, before Qt reads it.
    void CutGifScreen()
    {
        m_gif = ReadGifLayout(m_bytes);
        // A side of 0 is taken from the frames, as Qt does: a screen of
        // 32516 x 0 around a 4 x 4 frame still decoded 32516 pixels wide.
        const QSize canvas = GifCanvasSize(m_gif, m_gif.extent);
        if (canvas == m_gif.screen) return;
        for (const auto& [at, side] : {std::pair{6, canvas.width()}, std::pair{8, canvas.height()}}) {
            m_bytes[at] = static_cast<char>(side & 0xFF);
            m_bytes[at + 1] = static_cast<char>(side >> 8);
        }
        m_gif.screen = canvas;
    }

    QByteArray m_bytes;
    PictureDevice m_device;
    PictureDevice::Clock m_clock = ThreadCpuNs;
    PictureFormat m_format;
    std::optional<JpegLayout> m_jpeg;
    GifLayout m_gif;
    DecodeTraits m_traits;
    std::optional<QImageReader> m_reader{std::in_place};
    std::uint64_t m_peak = 0;  // of the decode done, if any
};

// One line in the log for a picture that was refused.
inline void LogRefusedPicture(const std::string& origin, const std::string& why)
{
    std::fprintf(stderr, "VeltraIM: picture refused (%s): %s\n", origin.c_str(), why.c_str());
}

}  // namespace plat::qt
