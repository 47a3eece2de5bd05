#pragma once
// Internal to platform/ (includes QtGui): a picture reader that does not load
// every image format plugin for a PNG.
#include <QByteArray>
#include <QIODevice>
#include <QImageReader>

namespace plat::qt {

// Asked to guess a format, Qt loads every image format plugin and the
// libraries behind them (tens of milliseconds on a first use) to ask each
// whether it reads the bytes. A PNG, which Qt reads itself, is named as one so
// that none is loaded; anything else is still guessed.
inline void NamePngFormat(QImageReader& reader)
{
    static const QByteArray kPngSignature("\x89PNG\r\n\x1A\n", 8);
    QIODevice* device = reader.device();
    if (!device || (!device->isOpen() && !device->open(QIODevice::ReadOnly))) return;
    if (device->peek(kPngSignature.size()) != kPngSignature) return;
    reader.setFormat("png");
    reader.setAutoDetectImageFormat(false);
}

}  // namespace plat::qt
