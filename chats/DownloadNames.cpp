#include "chats/DownloadNames.h"

#include <string_view>

#include "platform/core/Text.h"

namespace winrt::VeltraIM::implementation {

std::u16string SafeDownloadName(const std::u16string& peerName)
{
    // Only the last piece of a path: the peer does not choose the folder.
    const std::size_t slash = peerName.find_last_of(u"/\\");
    std::u16string name = slash == std::u16string::npos ? peerName : peerName.substr(slash + 1);
    std::u16string out;
    for (char16_t c : name) {
        if (c < 0x20 || c == 0x7f) continue;
        if (std::u16string_view(u":*?\"<>|").find(c) != std::u16string_view::npos) c = u'_';
        out.push_back(c);
    }
    // No hidden file, and no "." or "..".
    const std::size_t first = out.find_first_not_of(u". ");
    out = first == std::u16string::npos ? u"" : out.substr(first);
    while (!out.empty() && out.back() == u' ') out.pop_back();
    return out.empty() ? u"download" : out;
}

std::u16string NumberedName(const std::u16string& name, int n)
{
    if (n == 1) return name;
    const std::size_t dot = name.rfind(u'.');
    const bool hasExt = dot != std::u16string::npos && dot > 0;
    const std::u16string stem = hasExt ? name.substr(0, dot) : name;
    const std::u16string ext = hasExt ? name.substr(dot) : u"";
    return stem + u" (" + plat::Int64ToText(n) + u")" + ext;
}

}  // namespace winrt::VeltraIM::implementation
