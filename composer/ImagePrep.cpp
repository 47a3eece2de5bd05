// Preparing a picture for upload: upright, at most 2560 pixels on its longest
// side, white under any transparency, JPEG of quality 90.
#include "composer/ImagePrep.h"

#include <algorithm>
#include <cmath>

#include "common/AppFolder.h"
#include "platform/core/File.h"
#include "platform/core/Guid.h"
#include "platform/media/Imaging.h"

namespace winrt::VeltraIM::implementation::composer {

namespace {

using plat::media::PixelSize;

constexpr int kJpegQuality = 90;
constexpr plat::media::Rgba kWhite{255, 255, 255, 255};

// The upright size kept within the cap, each side rounded half away from
// zero and at least 1.
PixelSize CappedSize(PixelSize upright)
{
    const int longest = std::max(upright.width, upright.height);
    if (longest <= kMaxImageSide) return upright;
    const double f = static_cast<double>(kMaxImageSide) / longest;
    const auto side = [f](int n) { return std::max(1, static_cast<int>(std::lround(n * f))); };
    return {side(upright.width), side(upright.height)};
}

}  // namespace

std::u16string PrepareImageForUpload(const std::u16string& path)
{
    if (path.empty()) return path;
    try {
        // The cap applies to the picture as it is shown, so the orientation
        // is applied while decoding, before the size is chosen.
        std::optional<plat::media::Bitmap> picture = plat::media::Bitmap::Decode(path, CappedSize);
        if (!picture) return path;
        const std::string jpeg = picture->Flattened(kWhite).EncodeJpeg(kJpegQuality);
        if (jpeg.empty()) return path;

        const std::u16string folder = plat::JoinPath(veltra::PrivateTempFolder(), u"up");
        plat::CreateDirectories(folder);
        const std::u16string out = plat::JoinPath(folder, plat::Guid::NewGuid().ToBracedString() + u".jpg");
        return plat::media::WriteNewFile(out, jpeg) ? out : path;
    } catch (...) {
        // No private folder, or it could not be made: the picture goes as it is.
        return path;
    }
}

}  // namespace winrt::VeltraIM::implementation::composer
