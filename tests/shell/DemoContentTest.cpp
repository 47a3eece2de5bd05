#include <gtest/gtest.h>

#include "shell/DemoContent.h"

using namespace winrt::VeltraIM::implementation;

TEST(DemoContentTest, FiveSampleConversationsThatNeverReachTheService)
{
    const auto convs = MakeDemoConversations();
    ASSERT_EQ(convs.size(), 5u);
    EXPECT_EQ(convs[0].messages.size(), 8u);
    EXPECT_TRUE(convs[0].messages[0].isSystem);
    EXPECT_EQ(convs[0].messages[6].meta, u"4/29 · 已送达");
    EXPECT_EQ(convs[1].unread, 2);
    EXPECT_EQ(convs[1].messages[3].meta, u"昨天 · 已读");
    EXPECT_FALSE(convs[3].isGroup);  // the sample group is an ordinary conversation
    int withMeta = 0;
    for (const auto& c : convs) {
        EXPECT_EQ(c.targetId, 0);  // so no media button and no server action works on it
        EXPECT_EQ(c.conversationId, 0);
        EXPECT_EQ(c.lastTimeMs, 0);
        for (const auto& m : c.messages) {
            EXPECT_TRUE(m.type.empty());
            EXPECT_EQ(m.setIndex, -1);
            withMeta += !m.meta.empty();
        }
    }
    EXPECT_EQ(withMeta, 2);
}
