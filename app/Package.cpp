/*
 * Maps a package URI to a path by cutting its scheme prefix, matched case-sensitively.
 */
#include "app/Package.h"

#include "platform/core/Environment.h"
#include "platform/core/File.h"

namespace winrt::VeltraIM::implementation {

std::u16string AppxPath(std::u16string_view uri)
{
    constexpr std::u16string_view scheme = u"ms-appx:///";
    // substr clamps to the text's length, so a uri shorter than the scheme just compares unequal.
    if (uri.substr(0, scheme.size()) == scheme) uri.remove_prefix(scheme.size());
    return plat::JoinPath(plat::ExecutableFolder(), uri);
}

}  // namespace winrt::VeltraIM::implementation
