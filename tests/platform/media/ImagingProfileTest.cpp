// The user's own picture keeps its colour profile from the file it was
// picked from to the bytes it is encoded to, through scaling and flattening,
// its pixels as they are; a profile larger than any real one is left out.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QBuffer>
#include <QByteArray>
#include <QColorSpace>
#include <QImage>
#include <QImageWriter>
#include <QtEndian>
#include <filesystem>
#include <string>

#include "platform/core/File.h"
#include "platform/core/Text.h"
#include "platform/media/Imaging.h"

namespace {

namespace fs = std::filesystem;
using plat::media::Bitmap;
using plat::media::PixelSize;
using plat::media::Rgba;

// A colour that Display P3 and sRGB tell apart by more than an encoder moves it.
constexpr QRgb kWarm = qRgb(200, 100, 60);

// Display P3, its profile grown to about that many bytes (0: as Qt makes it)
// by room after its tags that its header counts.
QColorSpace DisplayP3(qsizetype bytes)
{
    QByteArray icc = QColorSpace(QColorSpace::DisplayP3).iccProfile();
    if (bytes > icc.size()) {
        icc.append(QByteArray(bytes - icc.size(), '\0'));
        qToBigEndian<quint32>(quint32(icc.size()), icc.data());
    }
    return QColorSpace::fromIccProfile(icc);
}

// A picture in kWarm tagged with that profile; with alpha, its left half clear.
QByteArray Tagged(const QColorSpace& profile, const char* format, bool alpha)
{
    QImage image(48, 32, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    image.fill(kWarm);
    if (alpha)
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width() / 2; ++x) image.setPixel(x, y, qRgba(0, 0, 0, 0));
    image.setColorSpace(profile);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(100);
    EXPECT_TRUE(writer.write(image)) << format;
    return bytes;
}

bool Near(Rgba a, QRgb b)
{
    return std::abs(a.r - qRed(b)) <= 4 && std::abs(a.g - qGreen(b)) <= 4 && std::abs(a.b - qBlue(b)) <= 4;
}

TEST(ImagingProfile, TheUsersPictureKeepsItsColourProfileIntoWhatItEncodes)
{
    const fs::path file = fs::temp_directory_path() / ("imaging-profile-" + std::to_string(::getpid()));
    const auto half = [](PixelSize s) { return PixelSize{s.width / 2, s.height / 2}; };
    struct Case {
        const char* what;
        const char* format;
        qsizetype profileBytes;  // 0: Qt's own Display P3
        bool alpha, scaled, kept;
    };
    const Case cases[] = {
        {"JPEG", "jpeg", 0, false, false, true},
        {"JPEG scaled to half", "jpeg", 0, false, true, true},
        {"PNG with transparency", "png", 0, true, false, true},
        {"WebP", "webp", 0, false, true, true},
        {"JPEG whose profile takes several segments", "jpeg", 300 << 10, false, false, true},
        {"PNG whose profile inflates to 400 KB", "png", 400 << 10, false, false, true},
        // Larger than the largest real profiles: left out, the picture still sent.
        {"JPEG of a 600 KB profile", "jpeg", 600 << 10, false, false, false},
        {"PNG whose profile inflates to 600 KB", "png", 600 << 10, false, true, false},
        {"WebP of a 600 KB profile", "webp", 600 << 10, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QColorSpace profile = DisplayP3(c.profileBytes);
        ASSERT_TRUE(profile.isValid());
        const QByteArray source = Tagged(profile, c.format, c.alpha);
        plat::WriteFileAtomic(plat::Utf8ToUtf16(file.string()), source.toStdString());

        testing::internal::CaptureStderr();
        const std::optional<Bitmap> picture =
            Bitmap::Decode(plat::Utf8ToUtf16(file.string()), c.scaled ? Bitmap::SizeChooser(half) : nullptr);
        const std::string log = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(picture.has_value());
        EXPECT_EQ(log.find("colour profile left out") != std::string::npos, !c.kept) << log;

        const Bitmap flat = picture->Flattened({255, 255, 255, 255});
        for (const std::string& encoded : {flat.EncodeJpeg(95), flat.EncodePng()}) {
            const QImage back = QImage::fromData(QByteArray::fromStdString(encoded));
            ASSERT_FALSE(back.isNull());
            if (c.kept) {
                EXPECT_EQ(back.colorSpace(), QColorSpace(QColorSpace::DisplayP3));
            } else {
                EXPECT_FALSE(back.colorSpace().isValid());
            }
        }
        // The pixels stay as they were stored: the profile says how they read.
        EXPECT_TRUE(Near(flat.PixelAt(flat.Size().width - 2, 1), kWarm));
        if (c.alpha) {
            EXPECT_TRUE(Near(flat.PixelAt(1, 1), qRgb(255, 255, 255)));
        }
    }
    fs::remove(file);
}

}  // namespace
