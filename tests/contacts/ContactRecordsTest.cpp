#include <gtest/gtest.h>

#include "contacts/ContactRecords.h"

using namespace winrt::VeltraIM::implementation;

TEST(ContactFromJsonTest, Aliases)
{
    struct Case {
        const char* name;
        const char* json;
        std::int64_t id;
        std::u16string displayName;
        std::u16string avatar;
        std::u16string signature;
        bool online;
    };
    const Case cases[] = {
        {"all fields",
         R"({"id":3,"nickname":"李娜","avatar":"https://cdn.example/a.png","signature":"在路上","isOnline":true})", 3,
         u"李娜", u"https://cdn.example/a.png", u"在路上", true},
        {"the remark comes first", R"({"userId":4,"remark":"老李","nickname":"李娜","username":"lina"})", 4, u"老李",
         u"", u"", false},
        {"username, then name", R"({"friendId":"5","username":"lina","name":"N"})", 5, u"lina", u"", u"", false},
        {"name alone", R"({"name":"N","online":1})", 0, u"N", u"", u"", true},
        {"avatar aliases", R"({"avatarUrl":"https://cdn.example/b.png"})", 0, u"", u"https://cdn.example/b.png", u"",
         false},
        {"snake avatar", R"({"avatar_url":"https://cdn.example/c.png"})", 0, u"", u"https://cdn.example/c.png", u"",
         false},
        {"id before userId", R"({"id":6,"userId":7})", 6, u"", u"", u"", false},
    };
    for (const Case& c : cases) {
        const ContactItem got = ContactFromJson(plat::JsonObject::Parse(std::string_view(c.json)));
        EXPECT_EQ(got.id, c.id) << c.name;
        EXPECT_EQ(got.name, c.displayName) << c.name;
        EXPECT_EQ(got.avatar, c.avatar) << c.name;
        EXPECT_EQ(got.signature, c.signature) << c.name;
        EXPECT_EQ(got.online, c.online) << c.name;
    }
}
