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

}  // namespace winrt::VeltraIM::implementation
