#include <gtest/gtest.h>

#include "calls/CallRecords.h"

using namespace winrt::VeltraIM::implementation;

namespace {

CallItem Parse(const char* json)
{
    return CallFromJson(plat::JsonObject::Parse(std::string_view(json)));
}

}  // namespace

TEST(CallFromJsonTest, AliasesAndThePeerObject)
{
    struct Case {
        const char* name;
        const char* json;
        CallItem expected;
    };
    const Case cases[] = {
        {"camel case",
         R"({"id":1,"peerId":7,"peerName":"李娜","peerAvatar":"https://cdn.example/a.png","callType":"video","direction":"out","status":"answered","duration":65})",
         {1, 7, u"李娜", u"https://cdn.example/a.png", u"video", u"out", u"answered", 65}},
        {"snake case and text numbers",
         R"({"id":"2","peer_id":"8","peer_name":"王强","peer_avatar":"https://cdn.example/b.png","call_type":"voice","durationSec":"9"})",
         {2, 8, u"王强", u"https://cdn.example/b.png", u"voice", u"", u"", 9}},
        {"type alias", R"({"type":"video"})", {0, 0, u"", u"", u"video", u"", u"", 0}},
        {"name and avatar from the peer",
         R"({"peer":{"nickname":"小周","avatar":"https://cdn.example/c.png"}})",
         {0, 0, u"小周", u"https://cdn.example/c.png", u"", u"", u"", 0}},
        {"own fields before the peer's",
         R"({"peerName":"甲","peer":{"nickname":"乙","username":"c"}})",
         {0, 0, u"甲", u"", u"", u"", u"", 0}},
        {"peer username when no nickname", R"({"peer":{"username":"zhou"}})", {0, 0, u"zhou", u"", u"", u"", u"", 0}},
        {"a placeholder avatar is no picture", R"({"peerAvatar":"/uploads/default_avatar.png"})", {}},
    };
    for (const Case& c : cases) {
        const CallItem got = Parse(c.json);
        EXPECT_EQ(got.id, c.expected.id) << c.name;
        EXPECT_EQ(got.peerId, c.expected.peerId) << c.name;
        EXPECT_EQ(got.peerName, c.expected.peerName) << c.name;
        EXPECT_EQ(got.peerAvatar, c.expected.peerAvatar) << c.name;
        EXPECT_EQ(got.callType, c.expected.callType) << c.name;
        EXPECT_EQ(got.direction, c.expected.direction) << c.name;
        EXPECT_EQ(got.status, c.expected.status) << c.name;
        EXPECT_EQ(got.durationSec, c.expected.durationSec) << c.name;
    }
}
