#include "contacts/ContactRecords.h"

#include "common/JsonHelpers.h"
#include "common/Urls.h"

namespace winrt::VeltraIM::implementation {

ContactItem ContactFromJson(const plat::JsonObject& o)
{
    ContactItem c;
    c.id = veltra::JsonGetInt64Any(o, {u"id", u"userId", u"friendId"});
    c.name = veltra::JsonGetStringAny(o, {u"remark", u"nickname", u"username", u"name"});
    c.nickname = veltra::JsonGetStringAny(o, {u"nickname", u"username"});
    c.accountNo = veltra::JsonGetStringAny(o, {u"veltraId", u"veltra_id"});
    c.avatar = veltra::ResolveAvatarUrl(veltra::JsonGetStringAny(o, {u"avatar", u"avatarUrl", u"avatar_url"}));
    c.signature = veltra::JsonGetStringAny(o, {u"signature"});
    c.online = veltra::JsonGetBoolAny(o, {u"isOnline", u"online"});
    return c;
}

FriendRequestItem FriendRequestFromJson(const plat::JsonObject& o, bool incoming)
{
    const plat::JsonObject user = veltra::JsonGetObject(o, u"user");
    FriendRequestItem r;
    r.id = veltra::JsonGetInt64Any(o, {u"id", u"requestId"});
    r.userId = veltra::JsonGetInt64Any(user, {u"id", u"userId"});
    if (r.userId == 0) r.userId = veltra::JsonGetInt64Any(o, {incoming ? u"fromUserId" : u"toUserId"});
    r.name = veltra::JsonGetStringAny(user, {u"nickname", u"username", u"name"});
    r.avatar = veltra::ResolveAvatarUrl(veltra::JsonGetStringAny(user, {u"avatar", u"avatarUrl", u"avatar_url"}));
    r.message = veltra::JsonGetStringAny(o, {u"message"});
    r.status = veltra::JsonGetStringAny(o, {u"status"});
    r.incoming = incoming;
    return r;
}

}  // namespace winrt::VeltraIM::implementation
