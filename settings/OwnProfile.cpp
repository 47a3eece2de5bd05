/*
 * Turns the signed-in user's JSON object into an OwnProfile of plain texts for display.
 * ReadOwnProfile looks each value up under the key names it may be stored by, resolves the avatar
 * address and narrows the gender through GenderText.
 */
#include "settings/OwnProfile.h"

#include "common/JsonHelpers.h"
#include "common/Urls.h"

namespace winrt::VeltraIM::implementation {

OwnProfile ReadOwnProfile(const plat::JsonObject& user, const std::u16string& myName)
{
    using veltra::JsonGetStringAny;
    OwnProfile p;
    p.name = JsonGetStringAny(user, {u"nickname", u"username", u"name"});
    if (p.name.empty()) p.name = myName.empty() ? u"我" : myName;
    p.avatar = veltra::ResolveAvatarUrl(JsonGetStringAny(
        user, {u"avatar", u"avatarUrl", u"avatar_url", u"headImg", u"head_img", u"headImgUrl", u"head_img_url"}));
    p.accountNo = JsonGetStringAny(user, {u"veltraId", u"veltra_id", u"veltraNo", u"zelId"});
    // The same key is also the second choice for the name above, so a user without a nickname can
    // show one text both as name and as user name.
    p.userName = JsonGetStringAny(user, {u"username"});
    p.phone = JsonGetStringAny(user, {u"phone", u"mobile"});
    p.gender = GenderText(JsonGetStringAny(user, {u"gender", u"sex"}));
    p.region = JsonGetStringAny(user, {u"region", u"location", u"city", u"area", u"province"});
    p.signature = JsonGetStringAny(user, {u"signature", u"sign", u"bio", u"motto"});
    return p;
}

std::u16string GenderText(const std::u16string& raw)
{
    if (raw == u"male" || raw == u"M" || raw == u"男") return u"男";
    if (raw == u"female" || raw == u"F" || raw == u"女") return u"女";
    return {};
}

}  // namespace winrt::VeltraIM::implementation
