#pragma once
// Picture files for the image tests, made in memory: PNG and JPEG through the
// client's imaging, an EXIF orientation spliced into a JPEG, the colours a
// PNG names, a two-frame GIF and a PNG that only announces its size; and the
// JPEG's own tables and colour profile read back.
#include <array>
#include <string>

#include "platform/media/Imaging.h"

namespace veltra::test {

using plat::media::Bitmap;
using plat::media::PixelSize;
using plat::media::Rgba;

inline constexpr Rgba kRed{220, 20, 30, 255};
inline constexpr Rgba kGrey{128, 128, 128, 255};
inline constexpr Rgba kBlue{20, 30, 220, 255};

// One colour with a 10 × 10 red square in the stored top-left corner.
Bitmap MarkedPicture(PixelSize size, Rgba fill = kGrey);
// Pixels that do not compress: a JPEG of it is mostly scan data.
Bitmap NoisyPicture(PixelSize size);
// The JPEG with an EXIF block that gives it this orientation (1 to 8).
std::string WithOrientation(const std::string& jpeg, int orientation);
// The PNG naming Display P3's primaries and a gamma of 2.2 as its colours:
// the client's imaging tags a JPEG made of it with a colour profile.
std::string WithWideGamut(const std::string& png);
// The colour profile the JPEG's segments carry before its first scan, joined; empty when none.
std::string ColourProfileOf(const std::string& jpeg);
// A looping GIF of two frames, each in one colour.
std::string TwoFrameGif(PixelSize size, Rgba first, Rgba second);
// A PNG that announces the size and starts its pixel data, and no more.
std::string PngHeaderOnly(PixelSize size);
// A progressive JPEG that announces the size (three components) and whose
// first scan stops at once: the decoder sets up every coefficient first.
std::string ProgressiveJpegHeaderOnly(PixelSize size);
// The 64 entries of the JPEG's luminance quantisation table, in zigzag order as stored.
std::array<int, 64> LuminanceTable(const std::string& jpeg);
// What libjpeg's quality scaling makes of the standard luminance table, in zigzag order.
std::array<int, 64> StandardLuminanceTable(int quality);
// Roughly that colour (JPEG moves colours a little).
bool Near(Rgba a, Rgba b, int slack = 40);

}  // namespace veltra::test
