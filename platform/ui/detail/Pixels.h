#pragma once
// Private to platform/ui: the decoded image behind a BitmapImage.
#include <QByteArray>
#include <QImage>
#include <string>

#include "platform/ui/BitmapImage.h"

namespace plat::ui {
struct BitmapImage::Pixels {
    QImage image;
};

// A picture decoded for the window, or a null image and why it was refused.
struct DecodedPicture {
    QImage image;
    std::string why;
    bool heavy = false;  // not decoded: asked for a light decode, and it is not one
};

// Whose picture it is: a peer's shares the decode budget with every other
// peer's; the program's own (small, shipped beside it) never waits for them.
enum class PictureOwner { Peer, Program };

// The picture in the bytes at the width or height asked (0: not asked), as
// BitmapImage decodes every source; safe on any thread. With lightOnly, a
// picture whose decode is not light (qt::PictureReader::IsLight) is left
// undecoded and marked heavy.
DecodedPicture DecodePicture(const QByteArray& bytes, int askedWidth, int askedHeight,
                             PictureOwner owner = PictureOwner::Peer, bool lightOnly = false);
}  // namespace plat::ui
