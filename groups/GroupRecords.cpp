#include "groups/GroupRecords.h"

#include "common/JsonHelpers.h"
#include "common/Urls.h"

namespace winrt::VeltraIM::implementation {

GroupItem GroupFromJson(const plat::JsonObject& o)
{
    GroupItem g;
    g.id = veltra::JsonGetInt64Any(o, {u"id", u"groupId"});
    g.name = veltra::JsonGetStringAny(o, {u"name", u"groupName"});
    g.avatar = veltra::ResolveAvatarUrl(veltra::JsonGetStringAny(o, {u"avatar", u"avatarUrl"}));
    g.memberCount = static_cast<std::int32_t>(veltra::JsonGetInt64Any(o, {u"memberCount", u"member_count"}));
    return g;
}

GroupMemberItem GroupMemberFromJson(const plat::JsonObject& o)
{
    GroupMemberItem m;
    m.id = veltra::JsonGetInt64Any(o, {u"userId", u"user_id", u"id"});
    m.name = veltra::JsonGetStringAny(o, {u"remark", u"nickname", u"name", u"username"});
    m.avatar = veltra::JsonGetStringAny(o, {u"avatar", u"avatarUrl", u"avatar_url", u"headImg"});
    m.role = veltra::JsonGetStringAny(o, {u"role"});
    m.online = veltra::JsonGetBoolAny(o, {u"isOnline", u"online"});
    m.vip = veltra::JsonGetBoolAny(o, {u"isVip", u"vip"});
    m.muted = veltra::JsonGetBoolAny(o, {u"isMuted", u"muted"});
    return m;
}

}  // namespace winrt::VeltraIM::implementation
