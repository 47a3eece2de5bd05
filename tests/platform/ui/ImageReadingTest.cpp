// Picture decoding of the platform's own: libpng's decode of an 8-bit PNG
// gives what Qt's reader gives; anything else goes to Qt.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QColorSpace>
#include <QImage>
#include <QImageReader>

#include "platform/qt/ImageReading.h"
#include "platform/qt/StoredPng.h"
#include "platform/ui/Render.h"

namespace {

using plat::qt::DecodeImage;
using plat::qt::DecodePng;

// Encodes in memory with Qt's own writer. A failed save marks the test as failed but does not stop
// it, so the bytes may then be empty.
QByteArray QtEncoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format));
    return bytes;
}

// The reference the tests compare with. Everything is brought to ARGB32 so pixels compare like for
// like; a failed read stays a null image, which the caller checks for.
QImage QtDecoded(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    return reader.read().convertToFormat(QImage::Format_ARGB32);
}

// A small picture with every channel and the alpha varying.
QImage Sample(QImage::Format format)
{
    QImage image(9, 7, QImage::Format_ARGB32);
    // With x up to 8 and y up to 6, red reaches 224, green 216 and blue 240, while alpha falls
    // from 255 to 45, so no pixel is fully transparent.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgba(x * 28, y * 36, (x * y * 5) % 256, 255 - (x + y) * 15));
    // A format without alpha or colour loses it here, before encoding, so both decoders start from
    // the same reduced picture.
    return image.convertToFormat(format);
}

// Attaches a colour space with gamma 1.8 to its own copy; the pixel values stay as they were.
QImage Tagged(QImage image)
{
    image.setColorSpace(QColorSpace(QColorSpace::Primaries::SRgb, 1.8f));
    return image;
}

TEST(ImageReading, APngDecodedByLibpngIsWhatQtsReaderGives)
{
    plat::ui::EnsureGuiApplication();
    struct Case {
        const char* name;
        QByteArray png;
        bool libpng = true;  // false: left to Qt
    };
    const Case cases[] = {
        {"RGBA, written without compression", QByteArray::fromStdString([] {
             const std::vector<std::uint8_t> bytes = plat::qt::StoredPngBytes(Sample(QImage::Format_ARGB32));
             return std::string(bytes.begin(), bytes.end());
         }())},
        {"RGBA", QtEncoded(Sample(QImage::Format_ARGB32), "PNG")},
        {"RGB", QtEncoded(Sample(QImage::Format_RGB32), "PNG")},
        {"grey", QtEncoded(Sample(QImage::Format_Grayscale8), "PNG")},
        {"16 bits a channel", QtEncoded(Sample(QImage::Format_RGBA64), "PNG"), false},
        {"palette", QtEncoded(Sample(QImage::Format_ARGB32).convertToFormat(QImage::Format_Indexed8), "PNG")},
        {"another colour space", QtEncoded(Tagged(Sample(QImage::Format_ARGB32)), "PNG"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage expected = QtDecoded(c.png);
        ASSERT_FALSE(expected.isNull());
        // Only Qt's result is converted: DecodePng has to give ARGB32 by itself, which the format
        // check below relies on.
        const QImage decoded = c.libpng ? DecodePng(c.png) : DecodeImage(c.png).convertToFormat(QImage::Format_ARGB32);
        // A null image is how DecodePng declines a picture.
        EXPECT_EQ(DecodePng(c.png).isNull(), !c.libpng);
        // Stops here on a mismatch, since the loop below reads both images at the same
        // coordinates.
        ASSERT_EQ(decoded.size(), expected.size());
        EXPECT_EQ(decoded.format(), QImage::Format_ARGB32);
        for (int y = 0; y < expected.height(); ++y)
            for (int x = 0; x < expected.width(); ++x)
                ASSERT_EQ(decoded.pixel(x, y), expected.pixel(x, y)) << "at " << x << "," << y;
        if (c.libpng) {
            EXPECT_EQ(DecodeImage(c.png), decoded);
        }
    }
}

TEST(ImageReading, WhatLibpngDoesNotTakeGoesToQt)
{
    plat::ui::EnsureGuiApplication();
    // Not a PNG.
    const QImage bmp = DecodeImage(QtEncoded(Sample(QImage::Format_RGB32), "BMP"));
    EXPECT_EQ(bmp.size(), QSize(9, 7));
    // Larger than the program's own pictures ever are: Qt decodes it.
    const QByteArray wide = QtEncoded(QImage(5000, 1, QImage::Format_RGB32), "PNG");
    // The picture's pixels were never filled in, so only its size is compared.
    EXPECT_TRUE(DecodePng(wide).isNull());
    EXPECT_EQ(DecodeImage(wide).size(), QSize(5000, 1));
    // Broken bytes after the signature: nothing, from either.
    QByteArray cut = QtEncoded(Sample(QImage::Format_ARGB32), "PNG");
    // The signature and header chunk take 33 bytes, so 30 ends inside the header's checksum.
    cut.truncate(30);
    EXPECT_TRUE(DecodeImage(cut).isNull());
    EXPECT_TRUE(DecodeImage(QByteArray()).isNull());
}

}  // namespace
