#include <gtest/gtest.h>

#include "chats/ChatRecords.h"
#include "platform/core/Clock.h"
#include "tests/support/ScopedTimeZone.h"

using namespace winrt::VeltraIM::implementation;

namespace {

ConvItem Parse(const char* json)
{
    return ConvFromJson(plat::JsonObject::Parse(std::string_view(json)));
}

class ConvTime : public ::testing::Test {
protected:
    veltra::test::ScopedTimeZone m_zone{"CST-8"};
    void SetUp() override { plat::VirtualTime::Install(1710226800123); }  // 2024-03-12 15:00:00.123 local
    void TearDown() override { plat::VirtualTime::Uninstall(); }
};

}  // namespace

TEST_F(ConvTime, UnreadableTimeMeansNowAndNoTimeKeepsNone)
{
    for (const char* json : {R"({"lastMessageTime":"soon"})", R"({"lastMessageTime":"0"})"}) {
        const ConvItem conv = Parse(json);
        EXPECT_EQ(conv.lastTimeMs, 1710226800000) << json;
        EXPECT_EQ(conv.timeText, u"15:00") << json;
    }
    const ConvItem none = Parse(R"({"lastMessageTime":""})");
    EXPECT_EQ(none.lastTimeMs, 0);
    EXPECT_EQ(none.timeText, u"");
}

TEST_F(ConvTime, MillisecondsAndSecondsOfOneInstantAgree)
{
    const ConvItem a = Parse(R"({"lastMessageTime":"1710205500999"})");
    const ConvItem b = Parse(R"({"last_time":"1710205500"})");
    EXPECT_EQ(a.lastTimeMs, 1710205500000);
    EXPECT_EQ(a.lastTimeMs, b.lastTimeMs);
    EXPECT_EQ(a.timeText, u"09:05");
}

TEST(ConvFromJsonTest, Aliases)
{
    struct Case {
        const char* name;
        const char* json;
        std::int64_t targetId;
        bool isGroup;
        std::u16string title;
        std::u16string preview;
    };
    const Case cases[] = {
        {"flat private", R"({"id":1,"chatType":"private","targetId":7,"targetName":"李娜","lastMessage":"你好"})", 7,
         false, u"李娜", u"你好"},
        {"group by chat type", R"({"chat_type":"groupchat","target_id":"8","name":"产品组"})", 8, true, u"产品组", u""},
        {"group by its object", R"({"group":{"id":9,"name":"设计组"}})", 9, true, u"设计组", u""},
        {"target object", R"({"target":{"id":10,"nickname":"王强"}})", 10, false, u"王强", u""},
        {"friend remark", R"({"friend":{"id":11,"remark":"老周","nickname":"周"}})", 11, false, u"老周", u""},
        {"no name", R"({"targetId":12})", 12, false, u"用户", u""},
        {"no group name", R"({"chatType":"group","targetId":13})", 13, true, u"群聊", u""},
        {"last message object", R"({"targetId":14,"lastMsg":{"content":"在吗","messageType":"text"}})", 14, false,
         u"用户", u"在吗"},
        {"image preview", R"({"targetId":15,"lastMessage":{"type":"image","content":"x.png"}})", 15, false, u"用户",
         u"[图片]"},
    };
    for (const Case& c : cases) {
        const ConvItem got = Parse(c.json);
        EXPECT_EQ(got.targetId, c.targetId) << c.name;
        EXPECT_EQ(got.isGroup, c.isGroup) << c.name;
        EXPECT_EQ(got.title, c.title) << c.name;
        EXPECT_EQ(got.preview, c.preview) << c.name;
    }
    const ConvItem flags =
        Parse(R"({"isPinned":true,"is_muted":1,"unreadCount":"3","conversationId":5,"veltraId":"v1","signature":"s"})");
    EXPECT_TRUE(flags.pinned);
    EXPECT_TRUE(flags.muted);
    EXPECT_EQ(flags.unread, 3);
    EXPECT_EQ(flags.conversationId, 5);
    EXPECT_EQ(flags.accountNo, u"v1");
    EXPECT_EQ(flags.signature, u"s");
}

TEST(ChatRecordsTest, DefaultsCopiesAndKeys)
{
    const UiMsg msg;
    EXPECT_EQ(msg.setIndex, -1);
    EXPECT_EQ(msg.setTotal, 0);
    EXPECT_EQ(msg.rowKey, 0);

    ConvItem conv;
    EXPECT_FALSE(conv.isGroup || conv.pinned || conv.muted || conv.blocked || conv.historyLoaded ||
                 conv.historyLoading || conv.official || conv.online);
    conv.targetId = 42;
    EXPECT_EQ(ChatKey(conv), u"p:42");
    conv.isGroup = true;
    EXPECT_EQ(ChatKey(conv), u"g:42");

    UiMsg set;
    set.rowKey = 7;
    set.setItems.push_back({u"https://x/a.png", u"", 3});
    conv.messages.push_back(set);
    const ConvItem copy = conv;
    ASSERT_EQ(copy.messages.size(), 1u);
    EXPECT_EQ(copy.messages[0].rowKey, 7);
    EXPECT_EQ(copy.messages[0].setItems[0].serverId, 3);
}
