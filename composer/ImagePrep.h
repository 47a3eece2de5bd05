#pragma once
// Every picture sent as a chat message is first re-encoded as a JPEG.
#include <string>

namespace winrt::VeltraIM::implementation::composer {

// The longest side a prepared picture may have.
inline constexpr int kMaxImageSide = 2560;

// The picture at path decoded, turned upright by its orientation tag, scaled
// down so that its longest side is at most kMaxImageSide, composed over white
// where it is transparent and written as a new JPEG of quality 90, with the
// picture's own colour profile when it has one, in "up" of the client's
// private temporary folder; returns the new file's path. On any failure, no
// file is left and path itself is returned (it is then uploaded as it is,
// untouched). For pool threads: it blocks while it decodes and encodes.
std::u16string PrepareImageForUpload(const std::u16string& path);

}  // namespace winrt::VeltraIM::implementation::composer
