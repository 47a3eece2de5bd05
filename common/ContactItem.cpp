/*
 * Turns a friend-list reply into ContactItem values. ParseContacts hands the reply's entries to
 * ContactFromEntry, which looks for a field on the entry itself and in its nested friend, user and
 * target objects, mostly through FirstText. An id of 0 or below marks an entry as unusable, and
 * ParseContacts then drops it.
 */
#include "common/ContactItem.h"

#include "common/JsonHelpers.h"
#include "common/Urls.h"
#include "platform/core/Text.h"

namespace winrt::VeltraIM::implementation {

namespace {

using veltra::KeyList;

// The first non-empty text among the sources, each read through its own keys.
std::u16string FirstText(std::initializer_list<std::pair<const plat::JsonObject*, KeyList>> sources)
{
    for (const auto& [obj, keys] : sources) {
        std::u16string text = veltra::JsonGetStringAny(*obj, keys);
        if (!text.empty()) return text;
    }
    return {};
}

ContactItem ContactFromEntry(const plat::JsonObject& item)
{
    const plat::JsonObject fr = veltra::JsonGetObject(item, u"friend");
    const plat::JsonObject user = veltra::JsonGetObject(item, u"user");
    const plat::JsonObject target = veltra::JsonGetObject(item, u"target");
    ContactItem c;
    c.id = veltra::JsonGetInt64Any(item, {u"friendId", u"friend_id", u"userId", u"user_id", u"targetId", u"id"});
    // Nested ids count only while none above 0 is found: with friend.id 0 and user.id 42 the id is
    // 42, and target is not asked.
    for (const plat::JsonObject* o : {&fr, &user, &target})
        if (c.id <= 0) c.id = veltra::JsonGetInt64Any(*o, {u"id"});
    if (c.id <= 0) return c;

    // The order is the priority: a remark on the entry beats the friend's own names, and the
    // entry's plain nickname comes last.
    c.name = FirstText({{&item, {u"remark", u"displayName", u"friendName"}},
                        {&fr, {u"remark", u"nickname", u"username", u"displayName"}},
                        {&user, {u"nickname", u"username", u"displayName"}},
                        {&item, {u"nickname", u"username"}}});
    // Keeps the name non-empty: id 42 without any name becomes "用户#42".
    if (c.name.empty()) c.name = u"用户#" + plat::Int64ToText(c.id);
    static constexpr KeyList kAvatar = {u"avatar", u"avatarUrl", u"avatar_url"};
    c.avatar = veltra::ResolveAvatarUrl(FirstText({{&item, kAvatar}, {&fr, kAvatar}, {&user, kAvatar}}));
    static constexpr KeyList kAccount = {u"veltraId", u"veltra_id"};
    c.accountNo = FirstText({{&item, kAccount}, {&fr, kAccount}, {&user, kAccount}});
    c.signature = FirstText(
        {{&item, {u"signature", u"bio", u"motto"}}, {&fr, {u"signature", u"bio"}}, {&user, {u"signature", u"bio"}}});
    c.region = FirstText({{&item, {u"ipCity", u"ip_city", u"city", u"location"}},
                          {&fr, {u"ipCity", u"ip_city", u"city"}},
                          {&user, {u"ipCity", u"ip_city", u"city"}}});
    // One true is enough; a false on the entry does not stop the nested objects from being asked.
    for (const plat::JsonObject* o : {&item, &fr, &user})
        if (!c.online) c.online = veltra::JsonGetBoolAny(*o, {u"isOnline", u"online"});
    // Judges the final name, so it must follow the fallback above.
    c.official = veltra::IsOfficialAccount(item, c.name);
    c.serviceOfficial = veltra::IsServiceOfficial(item);
    return c;
}

}  // namespace

std::vector<ContactItem> ParseContacts(const plat::JsonObject& reply)
{
    std::vector<ContactItem> out;
    // The caller cannot tell a refused reply from an empty list.
    if (!veltra::IsSuccess(reply)) return out;
    const std::vector<plat::JsonObject> items = veltra::ListObjects(reply);
    out.reserve(items.size());
    for (const plat::JsonObject& item : items) {
        ContactItem c = ContactFromEntry(item);
        if (c.id > 0) out.push_back(std::move(c));
    }
    return out;
}

}  // namespace winrt::VeltraIM::implementation
