// Reading groups, group details and members from the service's replies, and
// the texts the groups page makes of them.
#include <gtest/gtest.h>

#include "common/Config.h"
#include "common/Format.h"
#include "groups/GroupRecords.h"
#include "platform/core/Text.h"
#include "tests/support/ScopedTimeZone.h"

using namespace winrt::VeltraIM::implementation;

namespace {

// Takes null-terminated text so that the tables can hold plain literals. The string_view measures
// its length up to the first null character, so a document with an embedded null would be cut
// there.
plat::JsonObject Parse(const char* json)
{
    return plat::JsonObject::Parse(std::string_view(json));
}

// Expected picture addresses are built from the configured base at run time, so the tables hold
// just the path and stay valid when the configured address changes.
std::u16string Base()
{
    return veltra::ApiBaseUrl();
}

}  // namespace

TEST(GroupRecordsTest, GroupEntries)
{
    struct Case {
        const char* name;
        const char* json;
        std::int64_t id;
        std::u16string groupName;
        std::u16string avatar;  // after the base URL when it starts with "/"
        std::int32_t memberCount;
        std::u16string myRole;
    };
    // Where an entry carries two keys for one field, their values differ so the result tells which
    // key wins: id 1 beats groupId 2, and memberCount 9 beats member_count 4 although it comes
    // later in the text. Ids and counts sent as strings, such as "11" and "3", must be read as
    // numbers. A missing or empty name becomes 群聊.
    const Case cases[] = {
        {"camel case, an uploaded picture",
         R"({"id":10,"name":"产品组","avatar":"/uploads/g.png","memberCount":12,"myRole":"owner"})", 10, u"产品组",
         u"/uploads/g.png", 12, u"owner"},
        {"other keys",
         R"({"groupId":"11","groupName":"设计组","avatar_url":"/uploads/h.png","membersCount":"3","role":"admin"})", 11,
         u"设计组", u"/uploads/h.png", 3, u"admin"},
        {"id before groupId, name before groupName", R"({"id":1,"groupId":2,"name":"a","groupName":"b"})", 1, u"a", u"",
         0, u""},
        {"no name", R"({"id":5,"name":""})", 5, u"群聊", u"", 0, u""},
        {"a picture elsewhere is no group picture", R"({"id":6,"avatar":"https://cdn.example/g.png"})", 6, u"群聊", u"",
         0, u""},
        {"a placeholder is no group picture", R"({"id":7,"avatar":"/uploads/default_avatar.png"})", 7, u"群聊", u"", 0,
         u""},
        {"member_count after memberCount", R"({"id":8,"member_count":4,"memberCount":9})", 8, u"群聊", u"", 9, u""},
    };
    for (const Case& c : cases) {
        const GroupItem got = GroupFromJson(Parse(c.json));
        EXPECT_EQ(got.id, c.id) << c.name;
        EXPECT_EQ(got.name, c.groupName) << c.name;
        // An empty expectation means no address whatsoever. The base URL on its own would be a
        // failure, so it is prefixed only when a path is expected.
        EXPECT_EQ(got.avatar, c.avatar.empty() ? u"" : Base() + c.avatar) << c.name;
        EXPECT_EQ(got.memberCount, c.memberCount) << c.name;
        EXPECT_EQ(got.myRole, c.myRole) << c.name;
    }
}

TEST(GroupRecordsTest, EveryFieldOfAnEntry)
{
    // The value types are mixed on purpose of coverage: owner_id comes as a string but is read as
    // a number, created_at comes as a number but is kept as text, and is_public is 1 where a flag
    // is read.
    const GroupItem g = GroupFromJson(Parse(R"({"id":3,"name":"g","announcement":"公告","intro":"简介",
        "owner_id":"10001","created_at":1709625600000,"max_members":500,"is_public":1,"join_need_approval":true,
        "mute_all":false,"owner":{"username":"demo"}})"));
    EXPECT_EQ(g.announcement, u"公告");
    EXPECT_EQ(g.description, u"简介");
    EXPECT_EQ(g.ownerId, 10001);
    // The number must turn into its plain digits, with no exponent or fraction, because
    // GroupInfoLine later recognises a digits-only text as a timestamp.
    EXPECT_EQ(g.createdAt, u"1709625600000");
    EXPECT_EQ(g.maxMembers, 500);
    EXPECT_TRUE(g.isPublic);
    EXPECT_TRUE(g.joinNeedApproval);
    EXPECT_FALSE(g.muteAll);
    EXPECT_EQ(g.ownerName, u"demo");
    EXPECT_TRUE(g.memberAvatars.empty());
}

TEST(GroupRecordsTest, ListRepliesDropEntriesWithoutAnId)
{
    struct Case {
        const char* name;
        const char* json;
        std::vector<std::int64_t> ids;
    };
    // The expected ids stand in reply order: 4, 2, 4 would fail if the reader sorted the entries
    // or merged the two with id 4. Elements that are a number or a string are passed over without
    // ending the read.
    const Case cases[] = {
        {"ids below 1 and non-objects skipped, duplicates kept",
         R"({"success":true,"data":{"list":[{"id":0},{"id":-3},{"name":"x"},7,"s",{"id":4},{"id":2},{"id":4}]}})",
         {4, 2, 4}},
        {"data as the array", R"({"success":true,"data":[{"id":9}]})", {9}},
        {"no list", R"({"success":true,"data":{}})", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::int64_t> got;
        for (const GroupItem& g : GroupsFromReply(Parse(c.json))) got.push_back(g.id);
        EXPECT_EQ(got, c.ids) << c.name;
    }
}

TEST(GroupRecordsTest, DetailMerge)
{
    // The listed group starts with values unlike the defaults, so that a field the merge keeps can
    // be told from one it overwrites or clears.
    GroupItem listed;
    listed.id = 1;
    listed.name = u"名";
    listed.memberCount = 7;
    listed.myRole = u"admin";
    listed.announcement = u"旧公告";
    listed.description = u"旧简介";
    listed.ownerId = 10001;
    listed.ownerName = u"林晓";
    listed.createdAt = u"2024-01-01T00:00:00Z";
    // Set to true so that the replies without a muteAll key show the flag being cleared. It is not
    // kept from the list, as the member count, role and owner name are.
    listed.muteAll = true;
    listed.memberAvatars = {u"a"};

    struct Case {
        const char* name;
        const char* reply;
        std::u16string announcement;
        std::int32_t memberCount;
        std::u16string myRole;
        std::u16string ownerName;
        bool muteAll;
    };
    // Missing values follow two rules. Announcement and muteAll are replaced even when the reply
    // lacks them, while a count of 0 or a missing count, role or owner leaves the listed value.
    // The last row sends membersCount 40 and still expects 7, although GroupFromJson does accept
    // that key in a list entry.
    const Case cases[] = {
        {"no announcement empties it; memberCount 0 keeps the list's",
         R"({"success":true,"data":{"memberCount":0,"muteAll":true}})", u"", 7, u"admin", u"林晓", true},
        {"values taken", R"({"success":true,"data":{"announcement":"新","member_count":3,"myRole":"member",
            "owner":{"nickname":"张伟"}}})",
         u"新", 3, u"member", u"张伟", false},
        {"no data object: the reply itself", R"({"success":true,"announcement":"顶层","memberCount":2})", u"顶层", 2,
         u"admin", u"林晓", false},
        {"membersCount is not read here", R"({"success":true,"data":{"membersCount":40}})", u"", 7, u"admin", u"林晓",
         false},
    };
    for (const Case& c : cases) {
        // The merge changes its argument in place, so every case needs a fresh copy. Otherwise the
        // count 3 and role member from the second case would show up in the third, which expects
        // the listed role admin.
        GroupItem g = listed;
        MergeGroupDetail(g, GroupDetailObject(Parse(c.reply)));
        EXPECT_EQ(g.announcement, c.announcement) << c.name;
        EXPECT_EQ(g.memberCount, c.memberCount) << c.name;
        EXPECT_EQ(g.myRole, c.myRole) << c.name;
        EXPECT_EQ(g.ownerName, c.ownerName) << c.name;
        EXPECT_EQ(g.muteAll, c.muteAll) << c.name;
        // What the detail never touches.
        EXPECT_EQ(g.name, u"名") << c.name;
        EXPECT_EQ(g.memberAvatars, std::vector<std::u16string>{u"a"}) << c.name;
        EXPECT_EQ(g.ownerId, 10001) << c.name;
        EXPECT_EQ(g.createdAt, u"2024-01-01T00:00:00Z") << c.name;
    }
}

TEST(GroupRecordsTest, Members)
{
    struct Case {
        const char* name;
        const char* json;
        std::int64_t userId;
        std::u16string memberName;
        std::u16string avatar;
        bool online, vip, muted;
    };
    // A member without a name is called after its id, so 42 gives 用户#42. Unlike a group, a member
    // keeps the placeholder picture, and its address is completed with the base URL. Flags that
    // are absent read as false, and vip 1 reads as true.
    const Case cases[] = {
        {"no name", R"({"id":42})", 42, u"用户#42", u"", false, false, false},
        {"id before userId; nickname first", R"({"id":1,"userId":2,"nickname":"甲","username":"a","isOnline":true})", 1,
         u"甲", u"", true, false, false},
        {"other keys", R"({"user_id":"3","displayName":"乙","headImg":"/m/3.png","vip":1,"muted":true})", 3, u"乙",
         Base() + u"/m/3.png", false, true, true},
        {"a placeholder picture stays", R"({"userId":4,"username":"b","avatar":"/uploads/default_avatar.png"})", 4,
         u"b", Base() + u"/uploads/default_avatar.png", false, false, false},
    };
    for (const Case& c : cases) {
        const GroupMemberItem m = GroupMemberFromJson(Parse(c.json));
        EXPECT_EQ(m.userId, c.userId) << c.name;
        EXPECT_EQ(m.name, c.memberName) << c.name;
        EXPECT_EQ(m.avatar, c.avatar) << c.name;
        EXPECT_EQ(m.online, c.online) << c.name;
        EXPECT_EQ(m.vip, c.vip) << c.name;
        EXPECT_EQ(m.muted, c.muted) << c.name;
    }
}

TEST(GroupRecordsTest, CollageOfTwelveIsTheFirstNineThatAreNotPlaceholders)
{
    std::string list;
    std::vector<std::u16string> expected;
    // Members 2 and 5 have the placeholder and 3 has no picture, which leaves 1, 4 and 6 to 12:
    // nine pictures. Cutting to nine members before filtering would give just six (1, 4, 6, 7, 8,
    // 9), so the order of the two steps matters.
    for (int k = 1; k <= 12; ++k) {
        const bool placeholder = k == 2 || k == 5;
        const bool none = k == 3;
        if (!list.empty()) list += ",";
        const std::string avatar = placeholder ? "/uploads/default_avatar.png" : none ? "" : "/m/" + std::to_string(k);
        list += R"({"id":)" + std::to_string(k) + R"(,"avatar":")" + avatar + R"("})";
        if (!placeholder && !none && expected.size() < 9) expected.push_back(Base() + plat::Utf8ToUtf16(avatar));
    }
    const plat::JsonObject reply = plat::JsonObject::Parse(R"({"success":true,"data":{"list":[)" + list + "]}}");
    const GroupMembersParse parsed = GroupMembersFromReply(reply);
    // Filtering applies to the collage alone; the three members without a usable picture stay in
    // the member list.
    EXPECT_EQ(parsed.members.size(), 12u);
    EXPECT_EQ(parsed.collage, expected);
    // The collage can be had with or without the members, and both ways must give the same
    // pictures in the same order.
    EXPECT_EQ(GroupCollageFromReply(reply), expected);
    EXPECT_TRUE(GroupCollageFromReply(Parse(R"({"success":true,"data":[{"id":1}]})")).empty());
}

// A group named with half a million letters after an override: the group,
// its owner (from the list and from the detail) and its members keep a name no
// longer than any surface shows, and shown it is one line without the override.
TEST(GroupRecordsTest, AHugeNameIsKeptShort)
{
    // The override takes three bytes in UTF-8 but one UTF-16 unit, so the text is 500,001 units
    // long once read.
    const std::string huge = "\u202E" + std::string(500'000, 'x');
    // The override counts towards the limit: one unit for it, kNameUnits - 2 letters and one for
    // the ellipsis make exactly kNameUnits.
    const std::u16string kept = u"\u202E" + std::u16string(veltra::kNameUnits - 2, u'x') + u"…";
    // The joined string is a temporary that lives until the end of the whole statement, so the
    // pointer from c_str() stays valid while Parse reads it.
    const GroupItem g = GroupFromJson(Parse(
        (R"({"id":5,"name":")" + huge + R"(","owner":{"nickname":")" + huge + R"("},"announcement":")" + huge + R"("})")
            .c_str()));
    EXPECT_TRUE(g.name == kept);
    EXPECT_TRUE(g.ownerName == kept);
    EXPECT_EQ(g.announcement.size(), 500'001u);  // not a name: shown in parts, kept whole
    EXPECT_EQ(veltra::BoundedLine(g.name), std::u16string(veltra::kLineUnits - 1, u'x') + u"…");

    // The JSON here is already the detail object, so it goes to the merge directly, without
    // GroupDetailObject.
    GroupItem detailed;
    MergeGroupDetail(detailed, Parse((R"({"owner":{"nickname":")" + huge + R"("}})").c_str()));
    EXPECT_TRUE(detailed.ownerName == kept);
    EXPECT_TRUE(GroupMemberFromJson(Parse((R"({"id":1,"nickname":")" + huge + R"("})").c_str())).name == kept);
}

TEST(GroupRecordsTest, InfoLine)
{
    // Pins local time to UTC+8, since the expected dates would otherwise depend on the machine. It
    // has to outlive the loop below.
    const veltra::test::ScopedTimeZone zone("Asia/Shanghai");
    struct Case {
        const char* name;
        std::int32_t memberCount;
        std::u16string createdAt;
        std::u16string ownerName;
        std::u16string line;
    };
    // In this zone 20:00 UTC on 4 March is 04:00 on 5 March, so the date must move on a day.
    // 1709625600 seconds is 08:00 UTC on 5 March, and the value with three more digits is the same
    // moment in milliseconds. A part that is empty or unreadable takes its separator with it.
    const Case cases[] = {
        {"count only", 0, u"", u"", u"0 位成员"},
        {"a time without zone keeps its clock", 5, u"2024-03-05T08:09:10", u"", u"5 位成员 · 创建于 2024/3/5"},
        {"a UTC time in local time", 5, u"2024-03-04T20:00:00.000Z", u"林晓",
         u"5 位成员 · 创建于 2024/3/5 · 群主 林晓"},
        {"milliseconds of digits only: the local date", 3, u"1709625600000", u"", u"3 位成员 · 创建于 2024/3/5"},
        {"seconds of digits only", 3, u"1709625600", u"", u"3 位成员 · 创建于 2024/3/5"},
        {"an unreadable short text adds nothing", 2, u"昨天", u"", u"2 位成员"},
        {"an owner alone", 1, u"", u"张伟", u"1 位成员 · 群主 张伟"},
    };
    for (const Case& c : cases) {
        GroupItem g;
        g.memberCount = c.memberCount;
        g.createdAt = c.createdAt;
        g.ownerName = c.ownerName;
        EXPECT_EQ(GroupInfoLine(g), c.line) << c.name;
    }
}

TEST(GroupRecordsTest, RolesAndSearch)
{
    EXPECT_EQ(GroupRoleLabel(u"owner"), u"群主");
    EXPECT_EQ(GroupRoleLabel(u"admin"), u"管理员");
    // Roles are compared with case, so an unknown spelling falls back to the plain member label,
    // as an empty role does.
    EXPECT_EQ(GroupRoleLabel(u"Owner"), u"成员");
    EXPECT_EQ(GroupRoleLabel(u""), u"成员");

    struct Case {
        std::u16string name, query;
        bool matches;
    };
    // The query is lowered before the call, and case is ignored for ASCII letters only: DESIGN
    // finds design, but äbc does not find ÄBC. A trailing space is part of the query and prevents
    // the match.
    const Case cases[] = {
        {u"design team", u"", true},    {u"design team", u"DESIGN", true}, {u"Design", u"sign", true},
        {u"design", u"design ", false}, {u"项目讨论组", u"讨论", true},    {u"ÄBC", u"äbc", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GroupNameMatches(c.name, plat::AsciiLower(c.query)), c.matches)
            << plat::Utf16ToUtf8(c.name) << " / " << plat::Utf16ToUtf8(c.query);
}

TEST(GroupRecordsTest, ProposedGroupName)
{
    const std::vector<NgCandidate> candidates = {
        {1, u"A", u"", u"", false}, {2, u"B", u"", u"", false}, {3, u"C", u"", u"", false},
        {4, u"D", u"", u"", false}, {5, u"E", u"", u"", false},
    };
    struct Case {
        const char* name;
        std::vector<std::int64_t> selected;
        std::u16string proposed;
    };
    // The number in brackets is the count of selected ids plus one, and ids without a candidate
    // still count: 98 and 99 give (3) with no names before it. At most three names are shown, in
    // the order of selection and not of the candidate list.
    const Case cases[] = {
        {"one", {1}, u"A(2)"},
        {"three in the order chosen", {3, 1, 2}, u"C、A、B(4)"},
        {"four", {1, 2, 3, 4}, u"A、B、C 等(5)"},
        {"five", {5, 4, 3, 2, 1}, u"E、D、C 等(6)"},
        {"an id without a candidate gives its place to the next", {1, 99, 2, 3, 4}, u"A、B、C 等(6)"},
        {"only ids without a candidate", {98, 99}, u"(3)"},
    };
    for (const Case& c : cases) EXPECT_EQ(ProposedGroupName(c.selected, candidates), c.proposed) << c.name;
}

TEST(GroupRecordsTest, NewGroupFilter)
{
    const NgCandidate c{7, u"Alice 王", u"", u"vx_2024", false};
    struct Case {
        std::u16string query;  // trimmed, as the list passes it
        bool shown;
    };
    // Unlike the group search, this match respects case: Ali is found, ALI and ali are not. The
    // query may lie anywhere in the name or in vx_2024, and a space inside it must match too.
    const Case cases[] = {
        {u"", true},    {u"Ali", true}, {u"ALI", false}, {u"ali", false}, {u"王", true},
        {u"vx_", true}, {u"VX", false}, {u"2024", true}, {u"Bob", false}, {u"e 王", true},
    };
    for (const Case& k : cases) EXPECT_EQ(NgCandidateMatches(c, k.query), k.shown) << plat::Utf16ToUtf8(k.query);
}
