/*
 * Turns JSON text into conversation records and checks what comes out, then checks the defaults,
 * chat keys and copies of the plain record types. Most tests send a literal through Parse and
 * ConvFromJson and look at the resulting ConvItem; the big table reads its fields as text through
 * Field, so numbers, switches and names can share one row type. Tests whose result depends on the
 * current time or the local zone run on the ConvTime fixture, which pins both. The remaining tests
 * look at no time and run without it. The list test first lets ListObjects find the records in a
 * whole reply, then converts each one.
 */
#include <gtest/gtest.h>

#include "common/ChatRecords.h"
#include "common/Format.h"
#include "common/JsonHelpers.h"
#include "platform/core/Clock.h"
#include "tests/chats/RecordFields.h"
#include "tests/support/ScopedTimeZone.h"

using namespace winrt::VeltraIM::implementation;
using veltra::test::Field;

namespace {

// Takes one record, not a whole reply: the text must be a single JSON object. It is measured up to
// its terminating NUL, so an embedded NUL would cut it short.
ConvItem Parse(const char* json)
{
    return ConvFromJson(plat::JsonObject::Parse(std::string_view(json)));
}

// Pins the zone and the clock for tests that read lastTimeMs or timeText. Without it, the expected
// "15:00" and "09:05" would change with the machine and the moment of the run.
class ConvTime : public ::testing::Test {
protected:
    // A POSIX zone string counts hours west of Greenwich, so the minus sign here means eight hours
    // ahead of UTC: 01:05 UTC reads as 09:05. As a member it is constructed before SetUp and
    // destroyed after TearDown, so it covers the whole test.
    veltra::test::ScopedTimeZone m_zone{"CST-8"};
    // The odd 123 milliseconds are deliberate input: they show whether a time taken from the clock
    // is cut to whole seconds.
    void SetUp() override { plat::VirtualTime::Install(1710226800123); }  // 2024-03-12 15:00:00.123 local
    // googletest calls TearDown even when an assertion ends the test early, so the fixed clock
    // does not carry over into later tests of the same process.
    void TearDown() override { plat::VirtualTime::Uninstall(); }
};

}  // namespace

TEST_F(ConvTime, UnreadableTimeMeansNowAndNoTimeKeepsNone)
{
    // Three ways to be unreadable: a word, a zero, and a date whose year has far too many digits.
    // Each must fall back to the clock instead of giving 1970 or an overflowed number.
    for (const char* json : {R"({"lastMessageTime":"soon"})", R"({"lastMessageTime":"0"})",
                             R"({"lastMessageTime":"99999999999999-03-12T01:05:04Z"})"}) {
        const ConvItem conv = Parse(json);
        // The clock stands at 1710226800123, and the fallback drops its last 123 milliseconds,
        // just as a time read from a record loses its fraction.
        EXPECT_EQ(conv.lastTimeMs, 1710226800000) << json;
        EXPECT_EQ(conv.timeText, u"15:00") << json;
    }
    // A key that carries no time differs from one that carries a bad time: the clock is not used,
    // lastTimeMs stays 0 and no label is made. Mixing up the two would make chats without messages
    // look as if they had just been active.
    const ConvItem none = Parse(R"({"lastMessageTime":""})");
    EXPECT_EQ(none.lastTimeMs, 0);
    EXPECT_EQ(none.timeText, u"");
}

TEST_F(ConvTime, MillisecondsAndSecondsOfOneInstantAgree)
{
    // Thirteen digits are read as milliseconds and ten as seconds. 1710205500999 loses its 999 and
    // 1710205500 is multiplied by 1000, so both end as 1710205500000. The two records also use
    // different keys, which must not matter.
    const ConvItem a = Parse(R"({"lastMessageTime":"1710205500999"})");
    const ConvItem b = Parse(R"({"last_time":"1710205500"})");
    EXPECT_EQ(a.lastTimeMs, 1710205500000);
    EXPECT_EQ(a.lastTimeMs, b.lastTimeMs);
    EXPECT_EQ(a.timeText, u"09:05");
}

// One row per key and fallback of the conversation reading: each names the
// field it is about and what the record gives for it.
TEST_F(ConvTime, EveryKeyAndFallback)
{
    // The expected value is text whatever the field's type: a switch is written "true" or "false"
    // and a number in decimal, because Field returns each of them in that form.
    struct Case {
        const char* json;
        const char* field;
        std::u16string expected;
    };
    // Rows often add a later key with a different value, so a wrong precedence shows up as that
    // value: targetId 1 beside target_id 2 must give 1. What counts as missing varies by field. An
    // unreadable id "x" passes on to peerId, and a memberCount of 0 passes on to target, but
    // isPinned false is an answer and stops the search, while "yes" is not and lets is_pinned
    // decide. An isOnline of false in the record still yields to target's. When adding a key, add
    // a row against both its neighbours.
    const Case cases[] = {
        // Group or private: the chat type word exactly, else a "group" object.
        {R"({"chatType":"group"})", "isGroup", u"true"},
        {R"({"chat_type":"groupchat"})", "isGroup", u"true"},
        {R"({"chatType":"","chat_type":"group"})", "isGroup", u"true"},
        {R"({"chatType":"Group"})", "isGroup", u"false"},
        {R"({"chatType":"private","group":{}})", "isGroup", u"true"},
        {R"({"group":"产品组"})", "isGroup", u"false"},
        // The peer or group: the record's keys in order, else the id of the
        // first sub-object present, and of that one alone.
        {R"({"targetId":1,"target_id":2})", "targetId", u"1"},
        {R"({"target_id":"2","peerId":3})", "targetId", u"2"},
        {R"({"target_id":"x","peerId":3})", "targetId", u"3"},
        {R"({"friendId":4})", "targetId", u"4"},
        {R"({"userId":5})", "targetId", u"5"},
        {R"({"groupId":6})", "targetId", u"6"},
        {R"({"targetId":7,"target":{"id":70}})", "targetId", u"7"},
        {R"({"target":{"id":42},"friend":{"id":43}})", "targetId", u"42"},
        {R"({"target":{},"friend":{"id":43}})", "targetId", u"0"},
        {R"({"friend":{"id":43},"user":{"id":44}})", "targetId", u"43"},
        {R"({"user":{"id":44},"group":{"id":45}})", "targetId", u"44"},
        {R"({"group":{"id":45}})", "targetId", u"45"},
        // The title: the record's keys, then target, friend and group, then a word.
        {R"({"targetName":"甲","name":"乙"})", "title", u"甲"},
        {R"({"name":"乙","title":"丙"})", "title", u"乙"},
        {R"({"name":"","title":"丙"})", "title", u"丙"},
        {R"({"nickname":"丁","username":"ding"})", "title", u"丁"},
        {R"({"username":"ding","remark":"戊"})", "title", u"ding"},
        {R"({"remark":"戊","groupName":"己"})", "title", u"戊"},
        {R"({"groupName":"己","target":{"nickname":"庚"}})", "title", u"己"},
        {R"({"target":{"nickname":"庚","username":"geng","name":"G"},"friend":{"remark":"辛"}})", "title", u"庚"},
        {R"({"target":{"username":"geng","name":"G"}})", "title", u"geng"},
        {R"({"target":{"name":"G"}})", "title", u"G"},
        {R"({"target":{},"friend":{"remark":"辛","nickname":"壬"}})", "title", u"辛"},
        {R"({"friend":{"nickname":"壬","username":"ren"}})", "title", u"壬"},
        {R"({"friend":{"username":"ren"},"group":{"name":"设计组"}})", "title", u"ren"},
        {R"({"group":{"name":"设计组"}})", "title", u"设计组"},
        {R"({"user":{"nickname":"癸"}})", "title", u"用户"},
        {R"({"chat_type":"groupchat","target":{},"group":{"id":1}})", "title", u"群聊"},
        // The time: the record's keys, then the last-message object (lastMessage
        // when it is an object, else lastMsg); none leaves the time unknown.
        {R"({"lastMessageTime":"1710205500","lastTime":"1"})", "lastTimeMs", u"1710205500000"},
        {R"({"last_message_time":"1710205501"})", "lastTimeMs", u"1710205501000"},
        {R"({"lastTime":"1710205502"})", "lastTimeMs", u"1710205502000"},
        {R"({"last_time":1710205503})", "lastTimeMs", u"1710205503000"},
        {R"({"updatedAt":"2024-03-12T01:05:04Z"})", "lastTimeMs", u"1710205504000"},
        {R"({"updated_at":"1710205505000","lastMessage":{"createdAt":"1"}})", "lastTimeMs", u"1710205505000"},
        {R"({"lastMessage":{"createdAt":"1710205506","time":"1"}})", "lastTimeMs", u"1710205506000"},
        {R"({"lastMessage":{"created_at":"1710205507"}})", "lastTimeMs", u"1710205507000"},
        {R"({"lastMsg":{"time":"1710205508"}})", "lastTimeMs", u"1710205508000"},
        {R"({"lastMessage":"在吗","lastMsg":{"updatedAt":"1710205509"}})", "lastTimeMs", u"1710205509000"},
        {R"({"lastMessage":{},"lastMsg":{"time":"1710205508"}})", "lastTimeMs", u"0"},
        {R"({"lastMessage":{"createdAt":"1710205506"}})", "timeText", u"09:05"},
        {R"({"lastMessageTime":"0"})", "lastTimeMs", u"1710226800000"},
        {R"({"targetId":1})", "lastTimeMs", u"0"},
        {R"({"targetId":1})", "timeText", u""},
        // The last text and type give the preview.
        {R"({"lastMessage":"你好","content":"x"})", "preview", u"你好"},
        {R"({"last_message":"一","content":"x"})", "preview", u"一"},
        {R"({"content":"二","text":"x"})", "preview", u"二"},
        {R"({"text":"三","message":"x"})", "preview", u"三"},
        {R"({"message":"四","preview":"x"})", "preview", u"四"},
        {R"({"preview":"五","lastMessage":{"content":"x"}})", "preview", u"五"},
        {R"({"lastMessage":{"content":"六","text":"x"}})", "preview", u"六"},
        {R"({"lastMessage":{"text":"七","message":"x"}})", "preview", u"七"},
        {R"({"lastMsg":{"message":"八"}})", "preview", u"八"},
        {R"({"lastMessageType":"image","last_message_type":"file","lastMessage":"a.png"})", "preview", u"[图片]"},
        {R"({"last_message_type":"file","lastMessage":"a.pdf"})", "preview", u"[文件] a.pdf"},
        {R"({"lastMessageType":"voice","lastMessage":{"type":"text","content":"x"}})", "preview", u"[语音]"},
        {R"({"lastMessage":{"messageType":"video","type":"text"}})", "preview", u"[视频]"},
        {R"({"lastMessage":{"message_type":"image","type":"text"}})", "preview", u"[图片]"},
        {R"({"lastMsg":{"type":"file"}})", "preview", u"[文件]"},
        // Counts, ids and switches.
        {R"({"unreadCount":"3","unread":9})", "unread", u"3"},
        {R"({"unread_count":4,"unread":9})", "unread", u"4"},
        {R"({"unread":5})", "unread", u"5"},
        {R"({"id":11,"conversationId":12})", "conversationId", u"11"},
        {R"({"conversationId":"12","conversation_id":13})", "conversationId", u"12"},
        {R"({"conversation_id":13})", "conversationId", u"13"},
        {R"({"isOnline":true})", "online", u"true"},
        {R"({"isOnline":false,"target":{"isOnline":1}})", "online", u"true"},
        {R"({"is_online":true})", "online", u"false"},
        {R"({"isPinned":false,"is_pinned":true})", "pinned", u"false"},
        {R"({"isPinned":"yes","is_pinned":true})", "pinned", u"true"},
        {R"({"is_muted":1})", "muted", u"true"},
        {R"({"isMuted":true})", "muted", u"true"},
        // The peer's details: the record, then target (and friend for the nickname).
        {R"({"nickname":"晓","target":{"nickname":"x"}})", "nickname", u"晓"},
        {R"({"target":{"nickname":"晓","username":"x"},"friend":{"nickname":"y"}})", "nickname", u"晓"},
        {R"({"target":{"username":"xiao"},"friend":{"nickname":"y"}})", "nickname", u"xiao"},
        {R"({"target":{},"friend":{"nickname":"友","username":"x"}})", "nickname", u"友"},
        {R"({"friend":{"username":"you"}})", "nickname", u"you"},
        {R"({"user":{"nickname":"x"}})", "nickname", u""},
        {R"({"ipCity":"上海","ip_city":"x"})", "region", u"上海"},
        {R"({"ip_city":"杭州","target":{"ipCity":"x"}})", "region", u"杭州"},
        {R"({"target":{"ipCity":"北京","ip_city":"x"}})", "region", u"北京"},
        {R"({"target":{"ip_city":"成都"}})", "region", u"成都"},
        {R"({"memberCount":5,"member_count":9})", "memberCount", u"5"},
        {R"({"member_count":"6","target":{"memberCount":9}})", "memberCount", u"6"},
        {R"({"memberCount":0,"target":{"member_count":7},"group":{"memberCount":9}})", "memberCount", u"7"},
        {R"({"target":{},"group":{"member_count":8}})", "memberCount", u"8"},
        {R"({"veltraId":"vl_1","veltra_id":"x"})", "accountNo", u"vl_1"},
        {R"({"veltra_id":"vl_2","target":{"veltraId":"x"}})", "accountNo", u"vl_2"},
        {R"({"target":{"veltraId":"vl_3","veltra_id":"x"}})", "accountNo", u"vl_3"},
        {R"({"target":{"veltra_id":"vl_4"}})", "accountNo", u"vl_4"},
        {R"({"signature":"s","target":{"signature":"x"}})", "signature", u"s"},
        {R"({"target":{"signature":"t"}})", "signature", u"t"},
        // Avatars: a private chat keeps any; a group only an uploaded picture.
        {R"({"targetAvatar":"https://cdn.example/a.png","avatar":"https://cdn.example/x.png"})", "avatar",
         u"https://cdn.example/a.png"},
        {R"({"target":{"avatar":"https://cdn.example/t.png"}})", "avatar", u"https://cdn.example/t.png"},
        {R"({"chatType":"group","avatar":"https://cdn.example/g.png"})", "avatar", u""},
        {R"({"group":{"avatar":"https://cdn.example/uploads/g.png"}})", "avatar", u"https://cdn.example/uploads/g.png"},
        // The badge: the service's flag or the name; never a group's. The
        // service's own mark: the flag alone.
        {R"({"isOfficial":true})", "official", u"true"},
        {R"({"isOfficial":true})", "serviceOfficial", u"true"},
        {R"({"targetName":"翎澜官方客服"})", "official", u"true"},
        {R"({"targetName":"翎澜官方客服"})", "serviceOfficial", u"false"},
        {R"({"friend":{"remark":"Official Help"}})", "official", u"true"},
        {R"({"friend":{"remark":"Official Help"}})", "serviceOfficial", u"false"},
        {R"({"target":{"userType":"official"}})", "serviceOfficial", u"true"},
        {R"({"friend":{"is_official":1}})", "serviceOfficial", u"true"},
        {R"({"user":{"verified":true}})", "serviceOfficial", u"true"},
        {R"({"lastMessage":{"isOfficial":true}})", "serviceOfficial", u"false"},
        {R"({"chatType":"group","isOfficial":true,"name":"官方群"})", "official", u"false"},
        {R"({"chatType":"group","isOfficial":true})", "serviceOfficial", u"false"},
    };
    // Each row is parsed afresh, so rows do not influence one another, and a mismatch is reported
    // with its field and record while the loop goes on. The timeText rows rely on the fixture's
    // zone, and the row with lastMessageTime "0" on its clock.
    for (const Case& c : cases) EXPECT_EQ(Field(Parse(c.json), c.field), c.expected) << c.field << " of " << c.json;
}

// Where the list sits in the reply, and what of it is a conversation.
TEST(ConvListTest, ListWrappers)
{
    // The ids are listed in the order the reply gives them. A 0 stands for an object that was
    // accepted as a conversation but has no id.
    struct Case {
        const char* reply;
        std::vector<std::int64_t> targetIds;
    };
    // The order of the wrapper names decides, not their order in the text: with records first and
    // list second, list wins and gives 10. A wrapper that is not an array is passed over, so an
    // object under list leaves items to give 12. Inside the array, numbers, strings, nulls and
    // nested arrays are dropped, while an empty object stays. An array encoded as a string, a list
    // outside data, and one nested a level deeper all give nothing.
    const Case cases[] = {
        {R"({"data":[{"targetId":1},{"targetId":2}]})", {1, 2}},
        {R"({"data":{"list":[{"targetId":3}]}})", {3}},
        {R"({"data":{"items":[{"targetId":4}]}})", {4}},
        {R"({"data":{"records":[{"targetId":5}]}})", {5}},
        {R"({"data":{"data":[{"targetId":6}]}})", {6}},
        {R"({"data":{"conversations":[{"targetId":7}]}})", {7}},
        {R"({"data":{"messages":[{"targetId":8}]}})", {8}},
        {R"({"data":{"records":[{"targetId":9}],"list":[{"targetId":10}]}})", {10}},
        {R"({"data":{"list":{"targetId":11},"items":[{"targetId":12}]}})", {12}},
        {R"({"data":{"friends":[{"targetId":13}],"conversations":[{"targetId":14}]}})", {14}},
        {R"({"data":[1,"x",null,[],{"targetId":15},{}]})", {15, 0}},
        {R"({"data":"[{\"targetId\":16}]"})", {}},
        {R"({"list":[{"targetId":17}]})", {}},
        {R"({"data":{"page":{"list":[{"targetId":18}]}}})", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::int64_t> got;
        // Whole vectors are compared afterwards, so a lost, extra or reordered record fails as
        // surely as a wrong id.
        for (const auto& o : veltra::ListObjects(plat::JsonObject::Parse(std::string_view(c.reply))))
            got.push_back(ConvFromJson(o).targetId);
        EXPECT_EQ(got, c.targetIds) << c.reply;
    }
}

// A peer named with half a million letters: the chat keeps a title and a
// nickname no longer than any surface shows; the "官方" badge still reads the
// name as it came.
TEST(ChatRecordsTest, AHugeTitleIsKeptShortAndStillReadForTheBadge)
{
    // The telling word comes after 500,000 letters, far behind the place where the title is cut.
    const std::string huge = std::string(500'000, 'x') + " official";
    const ConvItem conv = Parse((R"({"targetId":7,"name":")" + huge + R"(","nickname":")" + huge + R"("})").c_str());
    // The ellipsis is one UTF-16 unit and counts towards the limit: kNameUnits - 1 letters plus
    // the mark make exactly kNameUnits.
    const std::u16string kept = std::u16string(veltra::kNameUnits - 1, u'x') + u"…";
    // Comparing inside EXPECT_TRUE keeps a failure from printing the strings, which could be half
    // a million letters long.
    EXPECT_TRUE(conv.title == kept);
    EXPECT_TRUE(conv.nickname == kept);
    // The record has no official flag, so this can only come from the name, and only if it is
    // examined before it is shortened.
    EXPECT_TRUE(conv.official);
}

TEST(ChatRecordsTest, DefaultsCopiesAndKeys)
{
    // The index starts at -1, not 0, so an untouched message cannot be taken for the first item of
    // a set.
    const UiMsg msg;
    EXPECT_EQ(msg.setIndex, -1);
    EXPECT_EQ(msg.setTotal, 0);
    EXPECT_EQ(msg.rowKey, 0);

    ConvItem conv;
    // All eight switches share one check, so a failure says that one of them starts out true but
    // not which.
    EXPECT_FALSE(conv.isGroup || conv.pinned || conv.muted || conv.blocked || conv.historyLoaded ||
                 conv.historyLoading || conv.official || conv.online);
    conv.targetId = 42;
    // The prefix keeps private chats and groups apart when their ids coincide: 42 gives "p:42"
    // here and "g:42" once isGroup is set. The overload taking an id and a flag follows the same
    // form and keeps a minus sign.
    EXPECT_EQ(ChatKey(conv), u"p:42");
    conv.isGroup = true;
    EXPECT_EQ(ChatKey(conv), u"g:42");
    EXPECT_EQ(ChatKey(-7, false), u"p:-7");

    UiMsg set;
    set.rowKey = 7;
    set.setItems.push_back({u"https://x/a.png", u"", 3});
    conv.messages.push_back(set);
    // Copying a conversation must bring along its messages and, inside them, the set items. The
    // row key 7 and the server id 3 are read back from the deepest levels to show it.
    const ConvItem copy = conv;
    // Stops the test here if the messages were lost, since the next lines index element 0.
    ASSERT_EQ(copy.messages.size(), 1u);
    EXPECT_EQ(copy.messages[0].rowKey, 7);
    EXPECT_EQ(copy.messages[0].setItems[0].serverId, 3);
}
