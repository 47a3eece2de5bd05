#pragma once
// Absolute URLs for avatars and media the service names by relative path.
#include <string>
#include <string_view>

#include "platform/core/Uri.h"
#include "platform/json/JsonObject.h"

namespace veltra {

// The empty text for no picture (blank, or the service's "default_avatar"
// placeholder), and for an address of another scheme than http or https
// ("file:", "javascript:"), which is neither a web address nor a path on the
// service.
std::u16string ResolveAvatarUrl(std::u16string_view text);
// What a media message whose address was refused says where it would open.
inline constexpr std::u16string_view kRefusedAddress = u"无法打开这个地址";
// As ResolveAvatarUrl, but a placeholder picture is kept as a picture.
std::u16string ResolveMediaUrl(std::u16string_view text);
// The avatar of a list item among its key aliases, then its sub-objects.
std::u16string PickAvatarUrl(const plat::JsonObject& item, const plat::JsonObject& target,
                             const plat::JsonObject& friendObj, const plat::JsonObject& user,
                             const plat::JsonObject& group);
// A URL or a local path as a URI; throws plat::PlatformError for text that is not one.
plat::Uri MakeUri(std::u16string_view text);

}  // namespace veltra
