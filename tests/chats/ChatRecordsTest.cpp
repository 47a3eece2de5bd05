#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "chats/ChatRecords.h"
#include "platform/core/Clock.h"

using namespace winrt::VeltraIM::implementation;

namespace {

class ConvTime : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("TZ", "CST-8", 1);
        ::tzset();
        plat::VirtualTime::Install(1710226800123);  // 2024-03-12 15:00:00.123 local
    }
    void TearDown() override { plat::VirtualTime::Uninstall(); }
};

}  // namespace

TEST_F(ConvTime, UnreadableTimeMeansNow)
{
    for (const char16_t* text : {u"", u"soon", u"0"}) {
        ConvItem conv;
        SetConvTime(conv, text);
        EXPECT_EQ(conv.lastTimeMs, 1710226800000);
        EXPECT_EQ(conv.timeText, u"15:00");
    }
}

TEST_F(ConvTime, MillisecondsAndSecondsOfOneInstantAgree)
{
    ConvItem a, b;
    SetConvTime(a, u"1710205500999");
    SetConvTime(b, u"1710205500");
    EXPECT_EQ(a.lastTimeMs, 1710205500000);
    EXPECT_EQ(a.lastTimeMs, b.lastTimeMs);
    EXPECT_EQ(a.timeText, u"09:05");
}

TEST(ChatRecordsTest, DefaultsCopiesAndKeys)
{
    const UiMsg msg;
    EXPECT_EQ(msg.setIndex, -1);
    EXPECT_EQ(msg.setTotal, 0);
    EXPECT_EQ(msg.rowKey, 0);

    ConvItem conv;
    EXPECT_FALSE(conv.isGroup || conv.pinned || conv.muted || conv.blocked || conv.historyLoaded || conv.historyLoading ||
                 conv.official || conv.online);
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
