#pragma once
// Internal to platform/ (includes QtGui and libpng): picture decoding that
// does not go through every image format plugin for a PNG.
#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QImage>
#include <QImageReader>
#include <QString>
#include <QtEndian>

#include <png.h>

namespace plat::qt {

inline const QByteArray& PngSignature()
{
    static const QByteArray signature("\x89PNG\r\n\x1A\n", 8);
    return signature;
}

// Asked to guess a format, Qt's reader loads every image format plugin and
// the libraries behind them (tens of milliseconds on a first use) to ask each
// whether it reads the bytes. A PNG, which Qt reads itself, is named as one so
// that none is loaded; anything else is still guessed.
inline void NamePngFormat(QImageReader& reader)
{
    QIODevice* device = reader.device();
    if (!device || (!device->isOpen() && !device->open(QIODevice::ReadOnly))) return;
    if (device->peek(PngSignature().size()) != PngSignature()) return;
    reader.setFormat("png");
    reader.setAutoDetectImageFormat(false);
}

// Whether the PNG says anything of its colours (a gamma, primaries or an ICC
// profile) before its pixels: Qt's reader keeps that with the picture.
inline bool PngTagsColours(const QByteArray& bytes)
{
    qsizetype at = PngSignature().size();
    while (at + 8 <= bytes.size()) {
        const auto length = qFromBigEndian<quint32>(bytes.constData() + at);
        const QByteArray type = bytes.mid(at + 4, 4);
        if (type == "IDAT" || type == "IEND") return false;
        if (type == "gAMA" || type == "cHRM" || type == "iCCP") return true;
        if (length > static_cast<quint32>(bytes.size())) return false;  // broken: libpng refuses it
        at += 12 + static_cast<qsizetype>(length);
    }
    return false;
}

// The PNG decoded by libpng into straight ARGB32, or a null image. Qt's
// reader, even told the format, first reads the metadata of every image
// format plugin, which for the few small PNGs of a start costs more than
// decoding them.
inline QImage DecodePng(const QByteArray& bytes)
{
    if (PngTagsColours(bytes)) return {};
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.constData(), static_cast<png_size_t>(bytes.size()))) return {};
    // Pictures of the program's own: 8-bit, untagged, never large. Anything
    // else is Qt's to decode, which keeps 16-bit and colour spaces as they are
    // where libpng would convert them.
    constexpr png_uint_32 kLargest = 4096;
    if (png.width == 0 || png.height == 0 || png.width > kLargest || png.height > kLargest ||
        (png.format & PNG_FORMAT_FLAG_LINEAR) || (png.flags & PNG_IMAGE_FLAG_COLORSPACE_NOT_sRGB)) {
        png_image_free(&png);
        return {};
    }
    // QImage keeps ARGB32 as native 32-bit words.
    png.format = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;
    QImage image(static_cast<int>(png.width), static_cast<int>(png.height), QImage::Format_ARGB32);
    if (image.isNull() ||
        !png_image_finish_read(&png, nullptr, image.bits(), static_cast<png_int_32>(image.bytesPerLine()), nullptr)) {
        png_image_free(&png);
        return {};
    }
    return image;
}

// The picture in the bytes: a PNG through libpng, anything else (and a PNG
// libpng refused) through Qt's reader.
inline QImage DecodeImage(const QByteArray& bytes)
{
    if (bytes.startsWith(PngSignature()))
        if (QImage image = DecodePng(bytes); !image.isNull()) return image;
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    NamePngFormat(reader);
    return reader.read();
}

// The picture in the file, as DecodeImage reads it; null when unreadable.
inline QImage ReadImageFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return DecodeImage(file.readAll());
}

}  // namespace plat::qt
