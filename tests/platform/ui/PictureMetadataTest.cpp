// What a peer's picture carries besides its pixels (text, colour profiles,
// metadata) never reaches the decoder: the decoded picture keeps its pixels
// alone, and a picture near the download limit made of little else decodes
// in little memory, in every format a peer may send. For the window, a
// profile of a real one's size reads the pixels' colours, converted to the
// screen's.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QColorSpace>
#include <QColorTransform>
#include <QImage>
#include <QImageWriter>
#include <QtEndian>
#include <fstream>
#include <string>
#include <vector>

#include "platform/qt/PictureGuard.h"
#include "platform/ui/BitmapImage.h"
#include "platform/ui/Render.h"
#include "platform/ui/detail/Pixels.h"
#include "tests/support/Sanitizers.h"
#include "tests/support/PeakMemory.h"

namespace {

using plat::qt::Carried;
using plat::qt::PictureFormat;

// What the client downloads of a picture at most.
constexpr qsizetype kDownloadLimit = 20 << 20;

QByteArray Encoded(QSize size, QColor colour, const char* format, int quality = -1, const QColorSpace& profile = {})
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    image.setColorSpace(profile);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    EXPECT_TRUE(writer.write(image)) << format;
    return bytes;
}

QByteArray Be(quint32 v, int bytes)
{
    QByteArray out;
    for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    return out;
}
QByteArray Le(quint32 v, int bytes)
{
    QByteArray out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    return out;
}

// A colour profile Qt reads as valid: one a decoder would keep.
QByteArray Profile()
{
    return QColorSpace(QColorSpace::DisplayP3).iccProfile();
}

// A zlib stream that inflates to that many bytes.
QByteArray Deflated(qsizetype inflated)
{
    return qCompress(QByteArray(inflated, 'a'), 9).mid(4);
}

quint32 Crc32(const QByteArray& data)
{
    quint32 crc = 0xFFFFFFFF;
    for (const char c : data) {
        crc ^= static_cast<uchar>(c);
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

QByteArray PngChunk(const char* type, const QByteArray& data)
{
    const QByteArray typed = QByteArray(type, 4) + data;
    return Be(quint32(data.size()), 4) + typed + Be(Crc32(typed), 4);
}
QByteArray ZText(qsizetype inflated)
{
    return PngChunk("zTXt", QByteArray("Comment\0\0", 9) + Deflated(inflated));
}

// The PNG with those chunks after its header and before its end.
QByteArray PngWith(const QByteArray& png, const QByteArray& before, const QByteArray& after = {})
{
    return png.left(33) + before + png.mid(33, png.size() - 45) + after + png.right(12);
}

// Every kind of text, a profile and Exif, some after the pixels.
QByteArray PngMetadata(qsizetype inflated)
{
    return PngChunk("iCCP", QByteArray("P3\0\0", 4) + qCompress(Profile(), 9).mid(4)) +
           PngChunk("tEXt", QByteArray("Title\0", 6) + QByteArray(inflated, 't')) + ZText(inflated) +
           PngChunk("iTXt", QByteArray("XML:com.adobe.xmp\0\1\0\0\0", 22) + Deflated(inflated)) +
           PngChunk("eXIf", QByteArray("MM\0*\0\0\0\x08\0\0", 10) + QByteArray(inflated, 'e'));
}

QByteArray JpegSegment(uchar marker, const QByteArray& data)
{
    return QByteArray("\xff", 1) + static_cast<char>(marker) + Be(quint32(data.size() + 2), 2) + data;
}
// Exif that turns the picture a quarter clockwise.
QByteArray ExifTurned()
{
    return JpegSegment(0xE1, QByteArray("Exif\0\0MM\0*\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0\x06\0\0\0\0\0\0", 32));
}
// A comment, XMP, a colour profile and a photo editor's block.
QByteArray JpegMetadata(qsizetype each)
{
    return JpegSegment(0xFE, QByteArray(each, 'c')) +
           JpegSegment(0xE1, "http://ns.adobe.com/xap/1.0/" + QByteArray(1, '\0') + QByteArray(each, 'x')) +
           JpegSegment(0xE2, QByteArray("ICC_PROFILE\0\1\1", 14) + Profile()) +
           JpegSegment(0xED, "Photoshop 3.0" + QByteArray(1, '\0') + QByteArray(each, 'p'));
}
// The progressive JPEG with segments after its start and more before its second scan.
QByteArray JpegWith(const QByteArray& jpeg, const QByteArray& first, const QByteArray& betweenScans)
{
    const qsizetype second = jpeg.indexOf("\xff\xda", jpeg.indexOf("\xff\xda") + 2);
    return jpeg.left(2) + first + jpeg.mid(2, second - 2) + betweenScans + jpeg.mid(second);
}

QByteArray WebpChunk(const char* type, const QByteArray& data)
{
    return QByteArray(type, 4) + Le(quint32(data.size()), 4) + data + (data.size() % 2 ? QByteArray(1, '\0') : "");
}
// The simple WebP in an extended one, with a profile before its pixels and
// Exif and XMP after them, as the flags of its header say.
QByteArray WebpWith(const QByteArray& simple, QSize size, const QByteArray& profile, qsizetype each)
{
    const QByteArray header = QByteArray(1, char(0x20 | 0x08 | 0x04)) + QByteArray(3, '\0') + Le(size.width() - 1, 3) +
                              Le(size.height() - 1, 3);
    const QByteArray body = "WEBP" + WebpChunk("VP8X", header) + WebpChunk("ICCP", profile) + simple.mid(12) +
                            WebpChunk("EXIF", "MM" + QByteArray(each, 'e')) + WebpChunk("XMP ", QByteArray(each, 'x'));
    return "RIFF" + Le(quint32(body.size()), 4) + body;
}

// One red pixel after those extension blocks.
QByteArray GifWith(const QByteArray& blocks)
{
    return QByteArray("GIF89a\x01\0\x01\0\x80\0\0\0\0\0\xe6\x14\x14", 19) + blocks +
           QByteArray(",\0\0\0\0\x01\0\x01\0\0\x02\x02D\x01\0;", 16);
}
QByteArray GifExtension(uchar label, const QByteArray& head, qsizetype bytes, char fill)
{
    QByteArray out = QByteArray("\x21", 1) + static_cast<char>(label) + head;
    out.reserve(bytes + bytes / 255 + 32);
    for (qsizetype left = bytes; left > 0; left -= 255) {
        const int n = static_cast<int>(std::min<qsizetype>(left, 255));
        out += static_cast<char>(n) + QByteArray(n, fill);
    }
    return out + QByteArray(1, '\0');
}
QByteArray GifMetadata(qsizetype each)
{
    return GifExtension(0xFE, {}, each, 'c') + GifExtension(0xFF, "\x0bXMP DataXMP", each, 'x');
}

QByteArray WellFormed(const char* name)
{
    const char* root = std::getenv("VELTRA_SOURCE_DIR");
    std::ifstream in(std::string(root ? root : ".") + "/tests/hostile/pictures-well-formed/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    return QByteArray::fromStdString(std::string(std::istreambuf_iterator<char>(in), {}));
}

bool Near(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) < 24 && std::abs(qGreen(a) - qGreen(b)) < 24 &&
           std::abs(qBlue(a) - qBlue(b)) < 24 && std::abs(qAlpha(a) - qAlpha(b)) < 8;
}

class PictureMetadata : public testing::Test {
protected:
    void SetUp() override { plat::ui::EnsureGuiApplication(); }
};

// Text, profiles and metadata, before the pixels and after them (between a
// progressive JPEG's scans too), are left out of what the decoder reads;
// what says how the pixels read (a palette's transparency, the orientation
// in Exif) stays. The decoded picture has its pixels and no text or profile.
TEST_F(PictureMetadata, TheDecoderReadsThePixelsAloneAndThePictureKeepsNothingElse)
{
    const QRgb red = qRgb(230, 20, 20);
    const QByteArray png = Encoded({2, 2}, red, "png");
    const QByteArray jpeg = [&] {
        QImage image(40, 20, QImage::Format_RGB32);
        image.fill(red);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setProgressiveScanWrite(true);
        EXPECT_TRUE(writer.write(image));
        return bytes;
    }();
    struct Case {
        const char* what;
        QByteArray bytes;
        QSize size;
        QPoint at;
        QRgb colour;
        std::vector<QByteArray> gone, kept;
        const char* profile;  // of what is gone, what the user's own picture keeps
    };
    const Case cases[] = {
        {"PNG",
         PngWith(png, PngMetadata(64 << 10), ZText(1 << 20)),
         {2, 2},
         {1, 1},
         red,
         {"iCCP", "tEXt", "zTXt", "iTXt", "eXIf"},
         {"IDAT"},
         "iCCP"},
        // Its second colour is half transparent; its profile comes after the pixels, too late.
        {"palette PNG",
         PngWith(WellFormed("indexed-interlaced.png"), {}, PngMetadata(4096)),
         {8, 4},
         {3, 0},
         qRgba(0, 255, 0, 0x80),
         {"iCCP", "zTXt"},
         {"PLTE", "tRNS"},
         nullptr},
        {"progressive JPEG",
         JpegWith(jpeg, ExifTurned() + JpegMetadata(60000), JpegMetadata(60000)),
         {20, 40},
         {10, 20},
         red,
         {"\xff\xfe", "http://ns.adobe.com", "ICC_PROFILE", "Photoshop"},
         {"Exif"},
         "ICC_PROFILE"},
        {"WebP",
         WebpWith(Encoded({2, 2}, red, "webp", 100), {2, 2}, Profile(), 1 << 20),
         {2, 2},
         {1, 1},
         red,
         {"ICCP", "EXIF", "XMP "},
         {"VP8L"},
         "ICCP"},
        // Qt's reader skips these as it goes: nothing to leave out.
        {"GIF", GifWith(GifMetadata(1 << 20)), {1, 1}, {0, 0}, red, {}, {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PictureFormat format = plat::qt::SniffPicture(c.bytes);
        const std::optional<QByteArray> bare = plat::qt::WithoutMetadata(format, c.bytes);
        ASSERT_EQ(bare.has_value(), !c.gone.empty());
        for (const QByteArray& gone : c.gone) EXPECT_FALSE(bare->contains(gone)) << gone.toStdString();
        for (const QByteArray& kept : c.kept) EXPECT_EQ(bare->count(kept), 1) << kept.toStdString();
        if (format == PictureFormat::Webp) {
            EXPECT_EQ(bare->at(20) & 0x2C, 0) << "the header still announces them";
        }

        plat::qt::PictureReader reader(c.bytes);
        std::string why;
        const std::optional<QSize> stored = reader.Stored(&why);
        ASSERT_TRUE(stored) << why;
        const QImage image = reader.Read(*stored, *stored, 16 << 20, &why, nullptr);
        ASSERT_FALSE(image.isNull()) << why;
        EXPECT_EQ(image.size(), c.size);
        EXPECT_TRUE(Near(image.pixel(c.at), c.colour)) << std::hex << image.pixel(c.at);
        EXPECT_TRUE(image.textKeys().isEmpty()) << image.textKeys().join(u',').toStdString();
        EXPECT_FALSE(image.colorSpace().isValid());

        // Asked to keep the profile, the reader keeps the one before the
        // pixels (a JPEG's between its scans goes) and nothing else.
        const std::optional<QByteArray> own = plat::qt::WithoutMetadata(format, c.bytes, Carried::ColourProfile);
        ASSERT_EQ(own.has_value(), !c.gone.empty());
        for (const QByteArray& gone : c.gone)
            EXPECT_EQ(own->count(gone), c.profile && gone == c.profile ? 1 : 0) << gone.toStdString();
        if (format == PictureFormat::Webp) {
            EXPECT_EQ(own->at(20) & 0x2C, 0x20) << "the header announces the profile alone";
        }
        plat::qt::PictureReader ownReader(c.bytes, Carried::ColourProfile);
        const QImage ownImage = ownReader.Read(*ownReader.Stored(&why), *stored, 16 << 20, &why, nullptr);
        EXPECT_TRUE(ownImage.textKeys().isEmpty());
        EXPECT_EQ(ownImage.colorSpace(), c.profile ? QColorSpace(QColorSpace::DisplayP3) : QColorSpace());
    }
}

// Qt's painter takes a picture's pixels as the screen's colours whatever its
// profile says: a picture with a profile (of a size real ones have) is
// converted to them as it is decoded for the window, and one with a profile
// larger than any real one shows its pixels as they are.
TEST_F(PictureMetadata, APictureWithAColourProfileShowsInTheScreensColours)
{
    const QRgb stored = qRgb(200, 100, 60);  // in Display P3, about (215, 93, 47) in sRGB
    const QColorSpace p3(QColorSpace::DisplayP3);
    const QRgb converted = p3.transformationToColorSpace(QColorSpace::SRgb).map(stored);
    QByteArray large = Profile() + QByteArray(600 << 10, '\0');
    qToBigEndian<quint32>(quint32(large.size()), large.data());
    struct Case {
        const char* format;
        QColorSpace profile;
        QRgb shown;
    };
    const Case cases[] = {
        {"jpeg", p3, converted},
        {"png", p3, converted},
        {"webp", p3, converted},
        {"jpeg", QColorSpace::fromIccProfile(large), stored},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " with a profile of " + std::to_string(c.profile.iccProfile().size()));
        ASSERT_TRUE(c.profile.isValid());
        const plat::ui::DecodedPicture decoded =
            plat::ui::DecodePicture(Encoded({16, 16}, stored, c.format, 100, c.profile), 0, 0);
        ASSERT_FALSE(decoded.image.isNull()) << decoded.why;
        const QRgb pixel = decoded.image.pixel(8, 8);
        EXPECT_LE(std::abs(qRed(pixel) - qRed(c.shown)) + std::abs(qGreen(pixel) - qGreen(c.shown)) +
                      std::abs(qBlue(pixel) - qBlue(c.shown)),
                  6)
            << std::hex << pixel;
    }
}

using veltra::test::PeakResidentKbSinceReset;

// The peak while the bubble's decoder reads the picture, which keeps nothing
// but its pixels.
long PeakKbDecoding(const QByteArray& bytes, QSize expected)
{
    const long before = PeakResidentKbSinceReset(true);
    const plat::ui::DecodedPicture decoded = plat::ui::DecodePicture(bytes, 480, 0);
    const long peak = PeakResidentKbSinceReset(false) - before;
    EXPECT_EQ(decoded.image.size(), expected) << decoded.why;
    EXPECT_TRUE(decoded.image.textKeys().isEmpty());
    return peak;
}

// A 2 x 2 PNG whose compressed texts inflate to 8 MB each took 470 MB for
// twelve of them, and the download limit holds thousands; a JPEG of
// hundreds of 64 KB comments and profiles, a WebP and a GIF of 20 MB of
// metadata: each decodes in a few MB.
TEST_F(PictureMetadata, APictureNearTheDownloadLimitDecodesInLittleMemory)
{
    if (veltra::test::kSanitized) GTEST_SKIP() << veltra::test::kResidentMemoryUnderSanitizer;
    constexpr long kMostKb = 4 * 1024;
    const QRgb red = qRgb(230, 20, 20);
    const QByteArray png = Encoded({2, 2}, red, "png");
    const QByteArray bomb = ZText(7'900'000);
    const auto many = [](const QByteArray& piece, qsizetype bytes) { return piece.repeated(bytes / piece.size()); };

    // Twelve first: without the bound they take hundreds of MB, not the machine.
    const QByteArray twelve = PngWith(png, bomb.repeated(6), bomb.repeated(6));
    ASSERT_LT(PeakKbDecoding(twelve, {2, 2}), kMostKb) << "kB at the peak for twelve 8 MB texts";

    const qsizetype half = (kDownloadLimit - 4096) / 2;
    const QByteArray jpeg = Encoded({2, 2}, red, "jpeg");
    const QByteArray segments = many(JpegMetadata(65000), half);
    struct Case {
        const char* what;
        QByteArray bytes;
        QSize size;
    };
    const Case cases[] = {
        {"PNG of compressed texts", PngWith(png, many(bomb, half), many(bomb, half)), {2, 2}},
        {"JPEG of segments", jpeg.left(2) + segments + jpeg.mid(2, jpeg.size() - 4) + segments + jpeg.right(2),
         {2, 2}},
        {"WebP", WebpWith(Encoded({2, 2}, red, "webp", 100), {2, 2}, QByteArray(half / 2, 'i'), half * 3 / 4), {2, 2}},
        {"GIF", GifWith(GifMetadata(half / 256 * 254)), {1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_LE(c.bytes.size(), kDownloadLimit);
        ASSERT_GT(c.bytes.size(), kDownloadLimit * 9 / 10);
        EXPECT_LT(PeakKbDecoding(c.bytes, c.size), kMostKb) << "kB at the peak";
    }
}

}  // namespace
