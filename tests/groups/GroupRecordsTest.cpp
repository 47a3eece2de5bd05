#include <gtest/gtest.h>

#include "groups/GroupRecords.h"

using namespace winrt::VeltraIM::implementation;

TEST(GroupFromJsonTest, Aliases)
{
    struct Case {
        const char* name;
        const char* json;
        std::int64_t id;
        std::u16string groupName;
        std::u16string avatar;
        std::int32_t memberCount;
    };
    const Case cases[] = {
        {"camel case", R"({"id":10,"name":"产品组","avatar":"https://cdn.example/g.png","memberCount":12})", 10,
         u"产品组", u"https://cdn.example/g.png", 12},
        {"other names",
         R"({"groupId":"11","groupName":"设计组","avatarUrl":"https://cdn.example/h.png","member_count":"3"})", 11,
         u"设计组", u"https://cdn.example/h.png", 3},
        {"id before groupId, name before groupName", R"({"id":1,"groupId":2,"name":"a","groupName":"b"})", 1, u"a", u"",
         0},
        {"nothing known", R"({"title":"x"})", 0, u"", u"", 0},
    };
    for (const Case& c : cases) {
        const GroupItem got = GroupFromJson(plat::JsonObject::Parse(std::string_view(c.json)));
        EXPECT_EQ(got.id, c.id) << c.name;
        EXPECT_EQ(got.name, c.groupName) << c.name;
        EXPECT_EQ(got.avatar, c.avatar) << c.name;
        EXPECT_EQ(got.memberCount, c.memberCount) << c.name;
    }
}
