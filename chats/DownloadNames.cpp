#include "chats/DownloadNames.h"

#include <string_view>

#include "platform/core/Text.h"

namespace winrt::VeltraIM::implementation {

namespace {

// What a Linux file system allows for one name, in UTF-8 bytes.
constexpr std::size_t kMaxNameBytes = 255;
// Longer than this after the last dot, it is no extension worth keeping whole.
constexpr std::size_t kMaxExtensionBytes = 32;

// Embedding, override and isolate controls: they make "report.pdf\u202Ehs.exe"
// read as another name than the one the file has.
bool IsDirectionControl(char16_t c)
{
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

std::size_t Utf8Bytes(std::u16string_view text)
{
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c < 0x80) bytes += 1;
        else if (c < 0x800) bytes += 2;
        else if (plat::IsHighSurrogate(c) && i + 1 < text.size() && plat::IsLowSurrogate(text[i + 1])) {
            bytes += 4;
            ++i;
        } else bytes += 3;
    }
    return bytes;
}

// The longest front of text within maxBytes, never half a surrogate pair.
std::u16string_view FrontWithin(std::u16string_view text, std::size_t maxBytes)
{
    std::size_t end = 0, bytes = 0;
    while (end < text.size()) {
        const bool pair =
            plat::IsHighSurrogate(text[end]) && end + 1 < text.size() && plat::IsLowSurrogate(text[end + 1]);
        const std::size_t units = pair ? 2 : 1;
        const std::size_t more = Utf8Bytes(text.substr(end, units));
        if (bytes + more > maxBytes) break;
        bytes += more;
        end += units;
    }
    return text.substr(0, end);
}

// stem + suffix + extension, the stem cut so that the whole fits a file
// name. An extension too long to keep whole is cut with the stem.
std::u16string FitName(std::u16string_view name, std::u16string_view suffix)
{
    const std::size_t dot = name.rfind(u'.');
    std::u16string_view stem = name, ext;
    if (dot != std::u16string_view::npos && dot > 0) {
        stem = name.substr(0, dot);
        ext = name.substr(dot);
    }
    const std::size_t suffixBytes = Utf8Bytes(suffix);
    if (Utf8Bytes(stem) + suffixBytes + Utf8Bytes(ext) > kMaxNameBytes && Utf8Bytes(ext) > kMaxExtensionBytes) {
        stem = name;
        ext = {};
    }
    std::u16string out(FrontWithin(stem, kMaxNameBytes - suffixBytes - Utf8Bytes(ext)));
    out += suffix;
    out += ext;
    return out;
}

}  // namespace

std::u16string SafeDownloadName(const std::u16string& peerName)
{
    // Only the last piece of a path: the peer does not choose the folder.
    const std::size_t slash = peerName.find_last_of(u"/\\");
    std::u16string name = slash == std::u16string::npos ? peerName : peerName.substr(slash + 1);
    std::u16string out;
    for (char16_t c : name) {
        if (c < 0x20 || c == 0x7f || IsDirectionControl(c)) continue;
        if (std::u16string_view(u":*?\"<>|").find(c) != std::u16string_view::npos) c = u'_';
        out.push_back(c);
    }
    // No hidden file, and no "." or "..".
    const std::size_t first = out.find_first_not_of(u". ");
    out = first == std::u16string::npos ? u"" : out.substr(first);
    while (!out.empty() && out.back() == u' ') out.pop_back();
    return out.empty() ? u"download" : FitName(out, u"");
}

std::u16string NumberedName(const std::u16string& name, int n)
{
    return FitName(name, n == 1 ? u"" : u" (" + plat::Int64ToText(n) + u")");
}

}  // namespace winrt::VeltraIM::implementation
