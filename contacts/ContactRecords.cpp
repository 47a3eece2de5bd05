#include "contacts/ContactRecords.h"

#include "common/JsonHelpers.h"
#include "common/Urls.h"

namespace winrt::VeltraIM::implementation {

ContactItem ContactFromJson(const plat::JsonObject& o)
{
    ContactItem c;
    c.id = veltra::JsonGetInt64Any(o, {u"id", u"userId", u"friendId"});
    c.name = veltra::JsonGetStringAny(o, {u"remark", u"nickname", u"username", u"name"});
    c.avatar = veltra::ResolveAvatarUrl(veltra::JsonGetStringAny(o, {u"avatar", u"avatarUrl", u"avatar_url"}));
    c.signature = veltra::JsonGetStringAny(o, {u"signature"});
    c.online = veltra::JsonGetBoolAny(o, {u"isOnline", u"online"});
    return c;
}

}  // namespace winrt::VeltraIM::implementation
