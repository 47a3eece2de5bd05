/*
 * Turns service replies into the records the group pages work with, and those records into the
 * texts they show. List replies are walked object by object, each object going through its own
 * reader, while a detail reply is merged into a group that already exists. The functions keep no
 * state between calls, so results depend on their arguments alone, save for local dates, which
 * also follow the time zone. Missing names get fallbacks here, so that drawing code need not test
 * for them.
 */
#include "groups/GroupRecords.h"

#include <algorithm>

#include "common/ContactItem.h"
#include "common/Format.h"
#include "common/JsonHelpers.h"
#include "common/Urls.h"
#include "platform/core/LocalTime.h"
#include "platform/core/Text.h"

namespace winrt::VeltraIM::implementation {

namespace {

// The name sits in a nested owner object, not beside ownerId. MergeGroupDetail reads an empty
// result as "not told" and keeps the name it has.
std::u16string OwnerName(const plat::JsonObject& o)
{
    return veltra::KeptName(veltra::JsonGetStringAny(veltra::JsonGetObject(o, u"owner"), {u"nickname", u"username"}));
}

// Gives the text as the service sent it, before any URL is resolved, because the placeholder test
// looks at this raw form.
std::u16string MemberAvatarText(const plat::JsonObject& o)
{
    return veltra::JsonGetStringAny(o, {u"avatar", u"avatarUrl", u"avatar_url", u"headImg"});
}

bool IsPlaceholderAvatar(std::u16string_view text)
{
    return text.find(u"default_avatar") != std::u16string_view::npos;
}

// Empty text counts as no number, and so does a sign, a dot or a digit outside ASCII.
bool AllDigits(std::u16string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

// "2024/3/5" of the creation time, or empty when it reads as no date. A time
// of digits only is Unix time (milliseconds beyond 11 digits) shown as the
// local date; any other text goes through the shared ISO formatter.
std::u16string CreatedDate(std::u16string_view createdAt)
{
    if (AllDigits(createdAt)) {
        const std::int64_t seconds = veltra::ParseTimestamp(createdAt);
        // Zero or a negative time is treated as unknown, so no date around 1970 is shown for it.
        const auto t = seconds > 0 ? plat::ToLocalCivil(seconds) : std::nullopt;
        if (!t) return {};
        return plat::Int64ToText(t->year) + u"/" + plat::Int64ToText(t->month) + u"/" + plat::Int64ToText(t->day);
    }
    const std::u16string formatted = veltra::FormatIsoDateTime(createdAt);
    if (formatted.size() < 10) return {};
    // Cuts off the time of day. Without a space, find returns npos and substr keeps the whole
    // text.
    return formatted.substr(0, formatted.find(u' '));
}

}  // namespace

GroupItem GroupFromJson(const plat::JsonObject& o)
{
    GroupItem g;
    g.id = veltra::JsonGetInt64Any(o, {u"id", u"groupId"});
    g.name = veltra::KeptName(veltra::JsonGetStringAny(o, {u"name", u"groupName"}));
    // Only a list object gets this fallback; MergeGroupDetail never touches the name, so a detail
    // reply cannot blank it.
    if (g.name.empty()) g.name = u"群聊";
    g.memberCount =
        static_cast<std::int32_t>(veltra::JsonGetInt64Any(o, {u"memberCount", u"member_count", u"membersCount"}));
    g.myRole = veltra::JsonGetStringAny(o, {u"myRole", u"role"});
    g.announcement = veltra::JsonGetStringAny(o, {u"announcement"});
    g.description = veltra::JsonGetStringAny(o, {u"description", u"intro"});
    g.ownerId = veltra::JsonGetInt64Any(o, {u"ownerId", u"owner_id"});
    g.createdAt = veltra::JsonGetStringAny(o, {u"createdAt", u"created_at"});
    g.maxMembers = static_cast<std::int32_t>(veltra::JsonGetInt64Any(o, {u"maxMembers", u"max_members"}));
    g.isPublic = veltra::JsonGetBoolAny(o, {u"isPublic", u"is_public"});
    g.joinNeedApproval = veltra::JsonGetBoolAny(o, {u"joinNeedApproval", u"join_need_approval"});
    g.muteAll = veltra::JsonGetBoolAny(o, {u"muteAll", u"mute_all"});
    g.ownerName = OwnerName(o);
    // Only an uploaded picture is the group's own; anything else (another
    // site, a placeholder) gives way to the member collage.
    const std::u16string avatar =
        veltra::ResolveAvatarUrl(veltra::JsonGetStringAny(o, {u"avatar", u"avatarUrl", u"avatar_url"}));
    // An avatar left empty here is what makes LoadGroups ask for the member pictures of the group.
    if (avatar.find(u"/uploads/") != std::u16string::npos) g.avatar = avatar;
    return g;
}

std::vector<GroupItem> GroupsFromReply(const plat::JsonObject& reply)
{
    std::vector<GroupItem> groups;
    for (const plat::JsonObject& o : veltra::ListObjects(reply)) {
        GroupItem g = GroupFromJson(o);
        // Ids start at 1: the loaders refuse anything lower, and 0 in m_selectedGroupId means that
        // no group is selected.
        if (g.id >= 1) groups.push_back(std::move(g));
    }
    return groups;
}

// Accepts both shapes of a detail reply: the group wrapped in "data", or its fields at the top
// level.
plat::JsonObject GroupDetailObject(const plat::JsonObject& reply)
{
    const plat::JsonObject data = veltra::JsonGetObject(reply, u"data");
    return data ? data : reply;
}

// Two rules apply. Count, role, owner and creation time change only when the reply brings a value,
// while the announcement, description, limit and flags are always overwritten, so that a text
// cleared on the service also disappears here. Id, name and pictures stay untouched.
void MergeGroupDetail(GroupItem& g, const plat::JsonObject& d)
{
    g.announcement = veltra::JsonGetStringAny(d, {u"announcement"});
    g.description = veltra::JsonGetStringAny(d, {u"description", u"intro"});
    const auto count = static_cast<std::int32_t>(veltra::JsonGetInt64Any(d, {u"memberCount", u"member_count"}));
    // A count of 0 means it was not given: a group listed with 12 members keeps 12.
    if (count > 0) g.memberCount = count;
    std::u16string role = veltra::JsonGetStringAny(d, {u"myRole", u"role"});
    if (!role.empty()) g.myRole = std::move(role);
    const std::int64_t ownerId = veltra::JsonGetInt64Any(d, {u"ownerId", u"owner_id"});
    if (ownerId > 0) g.ownerId = ownerId;
    std::u16string createdAt = veltra::JsonGetStringAny(d, {u"createdAt", u"created_at"});
    if (!createdAt.empty()) g.createdAt = std::move(createdAt);
    g.maxMembers = static_cast<std::int32_t>(veltra::JsonGetInt64Any(d, {u"maxMembers", u"max_members"}));
    g.isPublic = veltra::JsonGetBoolAny(d, {u"isPublic", u"is_public"});
    g.joinNeedApproval = veltra::JsonGetBoolAny(d, {u"joinNeedApproval", u"join_need_approval"});
    g.muteAll = veltra::JsonGetBoolAny(d, {u"muteAll", u"mute_all"});
    std::u16string owner = OwnerName(d);
    if (!owner.empty()) g.ownerName = std::move(owner);
}

GroupMemberItem GroupMemberFromJson(const plat::JsonObject& o)
{
    GroupMemberItem m;
    m.userId = veltra::JsonGetInt64Any(o, {u"id", u"userId", u"user_id"});
    m.name = veltra::KeptName(veltra::JsonGetStringAny(o, {u"nickname", u"username", u"displayName"}));
    // A member without a name stays recognisable by id: user 42 is shown as "用户#42".
    if (m.name.empty()) m.name = u"用户#" + plat::Int64ToText(m.userId);
    m.avatar = veltra::ResolveMediaUrl(MemberAvatarText(o));
    m.role = veltra::JsonGetStringAny(o, {u"role"});
    m.online = veltra::JsonGetBoolAny(o, {u"isOnline", u"online"});
    m.vip = veltra::JsonGetBoolAny(o, {u"isVip", u"vip"});
    m.muted = veltra::JsonGetBoolAny(o, {u"isMuted", u"muted"});
    return m;
}

// One pass fills both results, so that LoadGroupDetail needs no second request for the collage.
// Each object of the list becomes a member, in reply order; only the collage is filtered and
// capped.
GroupMembersParse GroupMembersFromReply(const plat::JsonObject& reply)
{
    GroupMembersParse out;
    for (const plat::JsonObject& o : veltra::ListObjects(reply)) {
        GroupMemberItem m = GroupMemberFromJson(o);
        if (out.collage.size() < kMaxGroupCollage && !m.avatar.empty() && !IsPlaceholderAvatar(MemberAvatarText(o)))
            out.collage.push_back(m.avatar);
        // Must come after the collage has copied the avatar, since the move empties the record.
        out.members.push_back(std::move(m));
    }
    return out;
}

// Picks by the same tests as GroupMembersFromReply, so both loaders arrive at the same collage for
// the same reply. With no members to gather, it can stop once the limit is reached.
std::vector<std::u16string> GroupCollageFromReply(const plat::JsonObject& reply)
{
    std::vector<std::u16string> urls;
    for (const plat::JsonObject& o : veltra::ListObjects(reply)) {
        if (urls.size() == kMaxGroupCollage) break;
        const std::u16string avatar = MemberAvatarText(o);
        if (IsPlaceholderAvatar(avatar)) continue;
        std::u16string url = veltra::ResolveMediaUrl(avatar);
        if (!url.empty()) urls.push_back(std::move(url));
    }
    return urls;
}

// Any role other than these two, an empty one included, reads as a plain member.
std::u16string GroupRoleLabel(std::u16string_view role)
{
    if (role == u"owner") return u"群主";
    if (role == u"admin") return u"管理员";
    return u"成员";
}

// Parts without a value are left out together with their separator. A full line reads "12 位成员 ·
// 创建于 2024/3/5 · 群主 X".
std::u16string GroupInfoLine(const GroupItem& g)
{
    std::u16string line = plat::Int64ToText(g.memberCount) + u" 位成员";
    if (!g.createdAt.empty()) {
        const std::u16string date = CreatedDate(g.createdAt);
        if (!date.empty()) line += u" · 创建于 " + date;
    }
    if (!g.ownerName.empty()) line += u" · 群主 " + veltra::BoundedLine(g.ownerName);
    return line;
}

bool GroupNameMatches(std::u16string_view name, std::u16string_view loweredQuery)
{
    return plat::AsciiLowerContains(name, loweredQuery);
}

std::vector<NgCandidate> NgCandidatesFromReply(const plat::JsonObject& reply)
{
    std::vector<NgCandidate> out;
    for (ContactItem& c : ParseContacts(reply)) {
        if (c.serviceOfficial) continue;
        // Filled by position: name, avatar and account number are neighbouring strings, so a
        // changed field order in NgCandidate would swap them without a compile error.
        out.push_back({c.id, std::move(c.name), std::move(c.avatar), std::move(c.accountNo), c.online});
    }
    return out;
}

// Unlike GroupNameMatches this respects case. An empty query matches everyone.
bool NgCandidateMatches(const NgCandidate& c, std::u16string_view trimmedQuery)
{
    return trimmedQuery.empty() || c.name.find(trimmedQuery) != std::u16string::npos ||
           c.accountNo.find(trimmedQuery) != std::u16string::npos;
}

// Names follow the order of selection. Five known picks A to E give "A、B、C 等(6)", exactly three
// give "A、B、C(4)", and none gives "(1)".
std::u16string ProposedGroupName(const std::vector<std::int64_t>& selected, const std::vector<NgCandidate>& candidates)
{
    std::u16string name;
    int taken = 0;
    for (std::int64_t id : selected) {
        const auto it =
            std::find_if(candidates.begin(), candidates.end(), [id](const NgCandidate& c) { return c.id == id; });
        // An id without a candidate takes none of the three places, yet still counts in the total
        // below.
        if (it != candidates.end()) {
            if (taken > 0) name += u"、";
            name += veltra::WithoutDirectionControls(it->name);
            ++taken;
        }
        if (taken >= 3) break;
    }
    if (selected.size() > 3) name += u" 等";
    return name + u"(" + plat::Int64ToText(static_cast<std::int64_t>(selected.size()) + 1) + u")";
}

}  // namespace winrt::VeltraIM::implementation
