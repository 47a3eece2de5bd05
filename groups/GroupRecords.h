#pragma once
// Joined groups and group members as the service describes them, and the
// texts the groups page makes of them; apart from the window, so that tests
// read them without one.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/JsonObject.h"

namespace winrt::VeltraIM::implementation {

struct GroupItem {
    std::int64_t id = 0;
    std::u16string name;
    // An uploaded picture only; otherwise the collage of memberAvatars.
    std::u16string avatar;
    std::u16string myRole;
    std::int32_t memberCount = 0;
    std::vector<std::u16string> memberAvatars;
    std::u16string announcement;
    std::u16string description;
    std::u16string ownerName;
    std::int64_t ownerId = 0;
    // As received: a number arrives as its decimal text.
    std::u16string createdAt;
    std::int32_t maxMembers = 0;
    bool isPublic = false;
    bool joinNeedApproval = false;
    bool muteAll = false;

    bool operator==(const GroupItem&) const = default;
};

struct GroupMemberItem {
    std::int64_t userId = 0;
    std::u16string name{};
    std::u16string avatar{};
    std::u16string role{};
    bool online = false;
    bool vip = false;
    bool muted = false;
};

// A friend offered by the new-group flow.
struct NgCandidate {
    std::int64_t id = 0;  // always 1 or more
    std::u16string name;  // never empty
    std::u16string avatar;
    std::u16string accountNo;
    bool online = false;
};

// The collage draws at most nine member pictures.
inline constexpr std::size_t kMaxGroupCollage = 9;

// An entry of the group list; its id is below 1 when the entry is to be
// dropped. memberAvatars is left to the caller (the avatar cache).
GroupItem GroupFromJson(const plat::JsonObject& o);
// The group list of a reply, in reply order, without entries whose id is below 1.
std::vector<GroupItem> GroupsFromReply(const plat::JsonObject& reply);
// Merges the detail of one group into its list entry: id, name, avatar and
// collage stay; the texts are taken as sent, the numbers only when they are
// meaningful.
void MergeGroupDetail(GroupItem& g, const plat::JsonObject& detail);
// The group object of a detail reply: its "data" object, else the reply itself.
plat::JsonObject GroupDetailObject(const plat::JsonObject& reply);

// A member of the service's member list, its avatar resolved (placeholder
// pictures stay); a member without a name is "用户#<id>".
GroupMemberItem GroupMemberFromJson(const plat::JsonObject& o);
// The members of a reply and their collage: at most nine resolved avatars,
// placeholders left out.
struct GroupMembersParse {
    std::vector<GroupMemberItem> members;
    std::vector<std::u16string> collage;
};
GroupMembersParse GroupMembersFromReply(const plat::JsonObject& reply);
// The collage alone, as the avatar loader reads it from a member reply.
std::vector<std::u16string> GroupCollageFromReply(const plat::JsonObject& reply);

// "群主", "管理员" or "成员".
std::u16string GroupRoleLabel(std::u16string_view role);
// The detail header's second line: the count, the creation date and the owner.
std::u16string GroupInfoLine(const GroupItem& g);
// The list search: A to Z lower-cased on both sides, the query untrimmed.
bool GroupNameMatches(std::u16string_view name, std::u16string_view loweredQuery);

// The friends of a friend-list reply that a new group can be made with, in
// reply order: read as the contact list reads them, leaving out the accounts
// the service marks official (a remark can never make a friend unchoosable).
std::vector<NgCandidate> NgCandidatesFromReply(const plat::JsonObject& reply);
// The new-group filter: the query, already trimmed, within the name or the
// account number, case and all; an empty query lets everyone through.
bool NgCandidateMatches(const NgCandidate& c, std::u16string_view trimmedQuery);
// "A、B、C 等(6)": up to three chosen names in selection order (ids without a
// candidate skipped), " 等" beyond three chosen, and the count with oneself.
std::u16string ProposedGroupName(const std::vector<std::int64_t>& selected, const std::vector<NgCandidate>& candidates);

}  // namespace winrt::VeltraIM::implementation
