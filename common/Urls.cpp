/*
 * Turns the addresses found in service records into absolute URLs, and URLs or local paths into
 * URI objects. An avatar goes from PickAvatarUrl through ResolveAvatarUrl to ResolveMediaUrl,
 * which joins service paths to ApiBaseUrl and answers empty text when there is nothing to load.
 * MakeUri stands apart from that chain and refuses no scheme itself.
 */
#include "common/Urls.h"

#include "common/Config.h"
#include "common/Format.h"
#include "common/JsonHelpers.h"
#include "platform/core/Text.h"

namespace veltra {

namespace {

// A text shorter than the prefix simply compares unequal, since substr stops at its end. The
// comparison minds case.
bool StartsWith(std::u16string_view text, std::u16string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

// Whether the text names a scheme of its own (letters, digits, "+", "-" or
// "." after a first letter, then ":") other than http or https in any case:
// "javascript:", "file:", "ms-appx:". Such an address is no path on the
// service, and nothing the client loads or opens.
bool HasOtherScheme(std::u16string_view text)
{
    const auto letter = [](char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
    if (text.empty() || !letter(text[0])) return false;
    std::size_t end = 1;
    while (end < text.size() && (letter(text[end]) || (text[end] >= u'0' && text[end] <= u'9') || text[end] == u'+' ||
                                 text[end] == u'-' || text[end] == u'.'))
        ++end;
    // The scan stops at the first character no scheme may hold, so "img/a:1.png" ends at the slash
    // and counts as a path, while "file:x" ends at the colon and counts as a scheme.
    if (end == text.size() || text[end] != u':') return false;
    const std::u16string scheme = plat::AsciiLower(text.substr(0, end));
    return scheme != u"http" && scheme != u"https";
}

std::u16string JoinToBase(std::u16string_view path)
{
    // Slashes at the end of the base are dropped and one is put back only if the path brings none,
    // so "a.png" and "/a.png" give the same address.
    std::u16string base = ApiBaseUrl();
    while (!base.empty() && base.back() == u'/') base.pop_back();
    if (!StartsWith(path, u"/")) base.push_back(u'/');
    return base.append(path);
}

}  // namespace

std::u16string ResolveMediaUrl(std::u16string_view text)
{
    const std::u16string trimmed = Trim(text);
    if (trimmed.empty()) return trimmed;
    if (StartsWith(trimmed, u"http://") || StartsWith(trimmed, u"https://")) return trimmed;
    // Refused, never made into an address on the service.
    if (HasOtherScheme(trimmed)) return u"";
    return JoinToBase(trimmed);
}

std::u16string ResolveAvatarUrl(std::u16string_view text)
{
    // Matches anywhere in the text, so a full URL that contains the placeholder's name also counts
    // as no picture.
    if (text.find(u"default_avatar") != std::u16string_view::npos) return u"";
    return ResolveMediaUrl(text);
}

std::u16string PickAvatarUrl(const plat::JsonObject& item, const plat::JsonObject& target,
                             const plat::JsonObject& friendObj, const plat::JsonObject& user,
                             const plat::JsonObject& group)
{
    // A KeyList only points at its elements; as these lists are static, the arrays behind them
    // last as long as they do.
    static const KeyList kItemKeys = {u"targetAvatar",  u"target_avatar", u"avatar",       u"avatarUrl",
                                      u"avatar_url",    u"groupAvatar",   u"group_avatar", u"friendAvatar",
                                      u"friend_avatar", u"peerAvatar",    u"peer_avatar",  u"userAvatar",
                                      u"user_avatar",   u"headImg",       u"head_img",     u"headImgUrl",
                                      u"head_img_url",  u"portrait",      u"pic"};
    static const KeyList kPersonKeys = {u"avatar", u"avatarUrl", u"avatar_url", u"headImg", u"head_img"};
    static const KeyList kGroupKeys = {u"avatar", u"avatarUrl", u"avatar_url", u"groupAvatar", u"group_avatar"};

    std::u16string text = JsonGetStringAny(item, kItemKeys);
    // The item's own keys come first, then target, friend and user; the first text found ends the
    // search, and the group is asked last.
    for (const auto* person : {&target, &friendObj, &user}) {
        if (!text.empty()) break;
        if (*person) text = JsonGetStringAny(*person, kPersonKeys);
    }
    if (text.empty() && group) text = JsonGetStringAny(group, kGroupKeys);
    // The placeholder is recognised only after the choice, so one found on the item gives no
    // picture even when a later object names a real one.
    return ResolveAvatarUrl(text);
}

plat::Uri MakeUri(std::u16string_view text)
{
    if (StartsWith(text, u"http") || StartsWith(text, u"ms-") || StartsWith(text, u"file:"))
        return plat::Uri(std::u16string(text));
    if (text.size() > 2 && text[1] == u':') {
        std::u16string path(text);
        for (auto& c : path) {
            if (c == u'\\') c = u'/';
        }
        return plat::Uri(u"file:///" + path);
    }
    // Linux paths: an absolute POSIX path is a local file too.
    if (StartsWith(text, u"/")) return plat::Uri(u"file://" + std::u16string(text));
    return plat::Uri(std::u16string(text));
}

}  // namespace veltra
