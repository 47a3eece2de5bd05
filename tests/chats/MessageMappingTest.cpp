// Reading the service's message records into messages, and merging the images
// of a set: every key, its order and its default, on literal records.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "chats/MessageMapping.h"
#include "common/Config.h"
#include "common/KeptText.h"
#include "platform/core/Clock.h"
#include "tests/chats/RecordFields.h"
#include "tests/support/ScopedTimeZone.h"

using namespace winrt::VeltraIM::implementation;
using veltra::test::Dump;
using veltra::test::Field;

namespace {

// Feeds literal JSON records through the parser and compares single fields of the resulting
// message as text, then runs hand-built messages through the image-set merge and compares the
// shape of the list. The parsing half depends on process-wide state, which its fixture pins and
// puts back around each test: the time zone, the virtual clock, set to this instant, and the base
// URL that relative media paths are joined to. The merge half needs none of that, because its
// messages are built directly. Most tests are tables, so a new rule usually means a new row.
constexpr std::int64_t kNowMs = 1710226800123;  // 2024-03-12 15:00:00.123 in UTC+8

// Own id 7 is the convention of the tables: a record with senderId 7 is the reader's own message
// and one with 8 is the peer's. Pass 0 for a reader whose id is not known.
UiMsg Map(const char* json, std::int64_t myId = 7)
{
    return ParseServerMessage(plat::JsonObject::Parse(std::string_view(json)), myId);
}

// The tests below that expect a clock text, a default time or a full media URL need all three
// settings made here. Without them the results would depend on the machine's zone, the day of the
// run and the configured server.
class MessageMapping : public ::testing::Test {
protected:
    // POSIX zone strings count hours west of Greenwich, so "CST-8" is eight hours ahead of UTC. As
    // a member it is set before SetUp runs and released only after TearDown.
    veltra::test::ScopedTimeZone m_zone{"CST-8"};
    std::u16string m_baseUrl;
    void SetUp() override
    {
        // The clock carries 123 ms on purpose: a record without a time is expected at
        // 1710226800000, which shows that the default is cut to whole seconds.
        plat::VirtualTime::Install(kNowMs);
        // Read before the override on the next line; the other way round, TearDown would restore
        // the test address and leave it set for later tests.
        m_baseUrl = veltra::ApiBaseUrl();
        veltra::SetApiBaseUrlForTesting(u"https://api.example.com");
    }
    void TearDown() override
    {
        // The base URL outlives the fixture, so it has to be put back for tests that run
        // afterwards in the same process.
        veltra::SetApiBaseUrlForTesting(m_baseUrl);
        plat::VirtualTime::Uninstall();
    }
};

// One row: a record, the name of the field to read, and that field's value as text. Numbers and
// booleans are therefore written as strings, such as u"7" or u"true".
struct Case {
    const char* json;
    const char* field;
    std::u16string expected;
    // Given only by rows about an unknown own id, which pass 0.
    std::int64_t myId = 7;
};

// Parses each record afresh, so a record that matters for two fields appears in two rows, once for
// each.
void RunCases(std::initializer_list<Case> cases)
{
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the streamed
    // text names the row, since all rows share this one source line.
    for (const Case& c : cases)
        EXPECT_EQ(Field(Map(c.json, c.myId), c.field), c.expected)
            << c.field << " of " << c.json << " (me " << c.myId << ")";
}

}  // namespace

// Rows that hold several spellings of a key give each a different value, so the result shows which
// one won. An unusable value passes the turn on: with "id":"x" the server id comes from messageId
// and is 6, and an empty content gives way to text. With no id at all the result is 0.
TEST_F(MessageMapping, RecordKeysInOrder)
{
    // A number in content is turned into text, while an object there yields an empty text. Types
    // are kept exactly as sent, in case and even when unfamiliar, as with "IMAGE" and "card". The
    // row with sender 0 and own id 0 guards against two unknown ids being taken for a match, which
    // would make the message the reader's own.
    RunCases({
        {R"({"senderId":7,"sender_id":8})", "senderId", u"7"},
        {R"({"sender_id":"8","fromId":9})", "senderId", u"8"},
        {R"({"fromId":9})", "senderId", u"9"},
        {R"({"id":5,"messageId":6})", "serverId", u"5"},
        {R"({"id":"x","messageId":6})", "serverId", u"6"},
        {R"({"text":"t"})", "serverId", u"0"},
        {R"({"content":"c","text":"t"})", "text", u"c"},
        {R"({"content":"","text":"t","message":"m"})", "text", u"t"},
        {R"({"content":3,"text":"t"})", "text", u"3"},
        {R"({"message":"m"})", "text", u"m"},
        {R"({"content":{"a":1}})", "text", u""},
        {R"({"messageType":"image","message_type":"x","type":"y"})", "type", u"image"},
        {R"({"message_type":"voice","type":"y"})", "type", u"voice"},
        {R"({"type":"IMAGE"})", "type", u"IMAGE"},
        {R"({"type":"card"})", "type", u"card"},
        // Own: a sender id equal to a known own id.
        {R"({"senderId":7})", "mine", u"true"},
        {R"({"senderId":8})", "mine", u"false"},
        {R"({"senderId":0})", "mine", u"false", 0},
        {R"({"content":"x"})", "mine", u"false"},
        {R"({"senderId":7})", "isSystem", u"false"},
    });
}

// The set's id, position and count travel inside the client id as "set|id|index|total|rest". A
// record that is not part of a set is expected to have an empty id, position -1 and count 0.
TEST_F(MessageMapping, ImageSetPositionFromTheClientId)
{
    struct SetCase {
        const char* json;
        std::u16string setId;
        std::int32_t setIndex;
        std::int32_t setTotal;
    };
    // The first client id that isn't empty decides, even if it names no set: "{5f0c}" hides the
    // valid set in the next key. The prefix is case-sensitive and something must follow the fourth
    // bar, so "set|k|1|3|" is no set while "set|k|1|3||" is. Numbers are read from their leading
    // part, so " +2" gives 2, "2px" gives 2 and "3.5" gives 3. Text without a number, or
    // 2147483648, one past the 32-bit maximum, gives -1 for the position. Negative counts pass
    // through unchanged, so range checks are left to the merge.
    const SetCase cases[] = {
        {R"({"clientMessageId":"set|k|1|3|{g}"})", u"k", 1, 3},
        {R"({"client_message_id":"set|k|0|2|g"})", u"k", 0, 2},
        {R"({"clientId":"set|k|0|2|g"})", u"k", 0, 2},
        {R"({"client_id":"set|k|0|2|g"})", u"k", 0, 2},
        {R"({"clientMsgId":"set|k|0|2|g"})", u"k", 0, 2},
        {R"({"clientMessageId":"","clientId":"set|k|0|2|g"})", u"k", 0, 2},
        {R"({"clientMessageId":"{5f0c}","clientId":"set|k|0|2|g"})", u"", -1, 0},
        {R"({"clientMessageId":"set|k|1|3"})", u"", -1, 0},
        {R"({"clientMessageId":"set|k|1|3|"})", u"", -1, 0},
        {R"({"clientMessageId":"set|k|1|3||"})", u"k", 1, 3},
        {R"({"clientMessageId":"SET|k|1|3|g"})", u"", -1, 0},
        {R"({"clientMessageId":"set|k|x|3|g"})", u"k", -1, 3},
        {R"({"clientMessageId":"set|k|1|y|g"})", u"k", 1, 0},
        {R"({"clientMessageId":"set|k| +2|-3|g"})", u"k", 2, -3},
        {R"({"clientMessageId":"set|k|2px|3.5|g"})", u"k", 2, 3},
        {R"({"clientMessageId":"set|k|2147483648|3|g"})", u"k", -1, 3},
        {R"({"clientMessageId":"set||1|3|g|h"})", u"", 1, 3},
        {R"({"clientMessageId":"set|"})", u"", -1, 0},
    };
    for (const SetCase& c : cases) {
        const UiMsg m = Map(c.json);
        EXPECT_EQ(m.setId, c.setId) << c.json;
        EXPECT_EQ(m.setIndex, c.setIndex) << c.json;
        EXPECT_EQ(m.setTotal, c.setTotal) << c.json;
    }
}

// Type names are matched exactly here: "IMAGE", "Voice" and "File" get no URL, duration or file
// name although their records carry them. A URL is trimmed, and one without a host is joined to
// the base URL, with or without a leading slash.
TEST_F(MessageMapping, MediaOfTheFourMediaTypesOnly)
{
    // Durations are narrowed to 32 bits: 4294967301 is 2^32 + 5 and comes out as 5. For a file,
    // the tail of the URL starts after the last slash or backslash, so a URL ending in a slash
    // gives no name. Its "text" key is not a source for the name, and the name replaces the
    // message text even when it is empty, which is why a file with only "说明" ends up with no text.
    RunCases({
        {R"({"type":"image","mediaUrl":"https://cdn.example/a.png","media_url":"x"})", "mediaUrl",
         u"https://cdn.example/a.png"},
        {R"({"type":"image","media_url":"/uploads/b.png","url":"x"})", "mediaUrl",
         u"https://api.example.com/uploads/b.png"},
        {R"({"type":"video","url":"uploads/c.mp4","thumbnailUrl":"x"})", "mediaUrl",
         u"https://api.example.com/uploads/c.mp4"},
        {R"({"type":"voice","mediaUrl":"","thumbnailUrl":" https://cdn.example/d.wav "})", "mediaUrl",
         u"https://cdn.example/d.wav"},
        // A picture named like the avatar placeholder is still the message's picture.
        {R"({"type":"image","mediaUrl":"/uploads/default_avatar.png"})", "mediaUrl",
         u"https://api.example.com/uploads/default_avatar.png"},
        {R"({"type":"IMAGE","mediaUrl":"https://cdn.example/a.png"})", "mediaUrl", u""},
        {R"({"type":"text","mediaUrl":"https://cdn.example/a.png"})", "mediaUrl", u""},
        {R"({"mediaUrl":"https://cdn.example/a.png"})", "mediaUrl", u""},
        {R"({"type":"voice","mediaDuration":3,"media_duration":9})", "durationSec", u"3"},
        {R"({"type":"video","media_duration":"8","duration":9})", "durationSec", u"8"},
        {R"({"type":"voice","duration":4294967301})", "durationSec", u"5"},
        {R"({"type":"Voice","duration":3})", "durationSec", u"0"},
        // A file: its name from the name keys, else the tail of its URL; the name is its text.
        {R"({"type":"file","fileName":"a.pdf","file_name":"x","content":"y"})", "fileName", u"a.pdf"},
        {R"({"type":"file","file_name":"b.pdf","filename":"x"})", "fileName", u"b.pdf"},
        {R"({"type":"file","filename":"c.pdf","content":"x"})", "fileName", u"c.pdf"},
        {R"({"type":"file","fileName":"","content":"d.pdf"})", "fileName", u"d.pdf"},
        {R"({"type":"file","content":"d.pdf"})", "text", u"d.pdf"},
        {R"({"type":"file","text":"说明","mediaUrl":"/uploads/2024/report.pdf"})", "fileName", u"report.pdf"},
        {R"({"type":"file","text":"说明","mediaUrl":"/uploads/2024/report.pdf"})", "text", u"report.pdf"},
        {R"({"type":"file","url":"https://cdn.example/docs\\q1.xlsx"})", "fileName", u"q1.xlsx"},
        {R"({"type":"file","url":"https://cdn.example/dir/"})", "fileName", u""},
        {R"({"type":"file","text":"说明"})", "text", u""},
        {R"({"type":"file","mediaUrl":"/uploads/default_avatar_notes.pdf"})", "fileName", u"default_avatar_notes.pdf"},
        {R"({"type":"File","content":"x.pdf","url":"/uploads/x.pdf"})", "fileName", u""},
        {R"({"type":"image","fileName":"a.png"})", "fileName", u""},
    });
}

// Two results are kept apart: createdMs, which falls back to the current second, and the time text
// in meta, which stays empty when the record has no usable time. A made-up time is thus used for
// ordering but never displayed.
TEST_F(MessageMapping, TimesAndTheMetaLine)
{
    // Both seconds and milliseconds are accepted, and milliseconds are cut to the second:
    // 1710205500999 becomes 1710205500000. That instant is 01:05 UTC, hence 09:05 in the fixture's
    // zone. A date alone counts as midnight UTC. For the read state the first key present decides,
    // so "isRead":false is not overruled by "read":true. The number 1 counts as true, but the
    // string "true" does not. The separator appears only when there is both a time and a state to
    // join.
    RunCases({
        {R"({"senderId":8,"createdAt":"2024-03-12T01:05:00Z","created_at":"1"})", "meta", u"09:05"},
        {R"({"senderId":8,"created_at":"1710205500"})", "createdMs", u"1710205500000"},
        {R"({"senderId":8,"timestamp":"1710205500999"})", "createdMs", u"1710205500000"},
        {R"({"senderId":8,"timestamp":1710205500999})", "meta", u"09:05"},
        {R"({"senderId":8,"sentAt":"1710205501"})", "createdMs", u"1710205501000"},
        {R"({"senderId":8,"time":"1710205502"})", "createdMs", u"1710205502000"},
        {R"({"senderId":8,"createdAt":"","time":"1710205502"})", "createdMs", u"1710205502000"},
        // The meta line takes the list's time text: yesterday is the word alone.
        {R"({"senderId":8,"createdAt":"2024-03-11T01:05:00Z"})", "meta", u"昨天"},
        {R"({"senderId":8,"createdAt":"2024-01-02T01:05:00Z"})", "meta", u"1/2"},
        // A date alone dates the message but gives no time text.
        {R"({"senderId":8,"createdAt":"2024-03-12"})", "createdMs", u"1710201600000"},
        {R"({"senderId":8,"createdAt":"2024-03-12"})", "meta", u""},
        {R"({"senderId":8})", "createdMs", u"1710226800000"},
        {R"({"senderId":8,"createdAt":"soon"})", "createdMs", u"1710226800000"},
        {R"({"senderId":8,"createdAt":"0"})", "createdMs", u"1710226800000"},
        // An absurd time is no time (its milliseconds would overflow).
        {R"({"senderId":8,"createdAt":"99999999999999-03-12T01:05:04Z"})", "createdMs", u"1710226800000"},
        {R"({"senderId":8,"createdAt":"99999999999999-03-12T01:05:04Z"})", "meta", u""},
        {R"({"senderId":8})", "meta", u""},
        // Own messages add their state: read by the peer, or delivered.
        {R"({"senderId":7,"createdAt":"1710205500"})", "meta", u"09:05 · 已送达"},
        {R"({"senderId":7,"createdAt":"1710205500","isRead":true})", "meta", u"09:05 · 已读"},
        {R"({"senderId":7,"is_read":1})", "meta", u"已读"},
        {R"({"senderId":7,"read":true})", "meta", u"已读"},
        {R"({"senderId":7,"isRead":false,"read":true})", "meta", u"已送达"},
        {R"({"senderId":7,"isRead":"true"})", "meta", u"已送达"},
        {R"({"senderId":7})", "meta", u"已送达"},
        {R"({"senderId":8,"isRead":true,"createdAt":"1710205500"})", "meta", u"09:05"},
        // With no own id nothing is own, so no state is shown.
        {R"({"senderId":0,"isRead":true})", "meta", u"", 0},
    });
}

// The first revoked flag present decides among the flags, so "isRevoked":false hides a later
// "is_revoked":true. The status is checked separately and can still revoke the message, but only
// in lower case.
TEST_F(MessageMapping, RevokedBecomesASystemLine)
{
    // The wording depends on whose message it was, so the sender must be known before the text is
    // replaced. As with the read state, 1 counts as true and the string "true" does not, which
    // leaves the original text "hi" in place.
    RunCases({
        {R"({"senderId":7,"isRevoked":true})", "text", u"你撤回了一条消息"},
        {R"({"senderId":8,"is_revoked":1})", "text", u"对方撤回了一条消息"},
        {R"({"senderId":8,"revoked":true})", "isSystem", u"true"},
        {R"({"senderId":8,"isRevoked":false,"status":"revoked"})", "isSystem", u"true"},
        {R"({"senderId":8,"isRevoked":false,"is_revoked":true})", "isSystem", u"false"},
        {R"({"senderId":8,"status":"Revoked"})", "isSystem", u"false"},
        {R"({"senderId":8,"status":"sent","content":"hi"})", "text", u"hi"},
        {R"({"senderId":8,"isRevoked":"true","content":"hi"})", "text", u"hi"},
    });

    // An own revoked image that quoted something: the line keeps its ids, time,
    // duration, set position and quoted sender; the rest is gone.
    const UiMsg m = Map(R"({"id":5,"senderId":7,"type":"image","mediaUrl":"/uploads/a.png","duration":2,
        "content":"x","createdAt":"1710205500","isRead":true,"status":"revoked",
        "clientMessageId":"set|k|1|3|g","replyToId":9,"replySnapshot":{"senderId":8,"content":"q"}})");
    // Starts from a default message and sets only what must survive, so that media, type, meta and
    // the quoted id and text, if left over from the revoked message, show up as a difference.
    UiMsg expected;
    expected.text = u"你撤回了一条消息";
    expected.mine = expected.isSystem = true;
    expected.serverId = 5;
    expected.senderId = 7;
    expected.createdMs = 1710205500000;
    expected.durationSec = 2;
    // The quoted sender's id stays although the quote itself is gone: replyToId, which was 9, is
    // back at its default.
    expected.replySenderId = 8;
    expected.setId = u"k";
    expected.setIndex = 1;
    expected.setTotal = 3;
    EXPECT_EQ(Dump(m), Dump(expected));
}

// Whether a message quotes anything rests on the id alone. A snapshot without one leaves every
// reply field blank, while an id without a snapshot still gets placeholder text, type and sender
// name, so that the card has something to show.
TEST_F(MessageMapping, ReplyIdAndSnapshotSources)
{
    // Zero and negative ids count as absent and send the search on to the quote object. There the
    // first value that is an object is taken: "replyTo":5 is passed over in favour of "reply", but
    // an empty "replyTo" is accepted and ends the search with 0. Snapshot text that doesn't parse
    // to an object, such as "{bad" or "[1]", falls back to that same quote object instead of
    // failing the message. In the last row own id and quoted sender are both 0, and the label must
    // not become "我".
    RunCases({
        // The quoted id: the six keys in order, then the quote object.
        {R"({"replyToId":1,"reply_to_id":2})", "replyToId", u"1"},
        {R"({"reply_to_id":"2","replyId":3})", "replyToId", u"2"},
        {R"({"replyId":3,"reply_id":4})", "replyToId", u"3"},
        {R"({"reply_id":4,"quoteId":5})", "replyToId", u"4"},
        {R"({"quoteId":5,"quoted_message_id":6})", "replyToId", u"5"},
        {R"({"quoted_message_id":6})", "replyToId", u"6"},
        {R"({"replyToId":0,"replyTo":{"id":9}})", "replyToId", u"9"},
        {R"({"replyToId":-1,"replyTo":{"messageId":10},"reply":{"id":11}})", "replyToId", u"10"},
        {R"({"replyTo":5,"reply":{"id":11}})", "replyToId", u"11"},
        {R"({"replyTo":{},"reply":{"id":11}})", "replyToId", u"0"},
        {R"({"replySnapshot":{"content":"x","senderId":8}})", "replyToId", u"0"},
        {R"({"replySnapshot":{"content":"x","senderId":8}})", "replySenderName", u""},
        {R"({"content":"hi"})", "replyText", u""},
        {R"({"content":"hi"})", "replyType", u""},
        // The snapshot: an object, else JSON text of one, else the quote object.
        {R"({"replyToId":1,"replySnapshot":{"content":"a"},"reply_snapshot":{"content":"x"}})", "replyText", u"a"},
        {R"({"replyToId":1,"reply_snapshot":{"content":"b"},"replyTo":{"content":"x"}})", "replyText", u"b"},
        {R"({"replyToId":1,"replySnapshot":"{\"content\":\"c\"}"})", "replyText", u"c"},
        {R"({"replyToId":1,"replySnapshot":"","reply_snapshot":"{\"text\":\"d\"}"})", "replyText", u"d"},
        {R"({"replyToId":1,"replySnapshot":"{bad","replyTo":{"content":"e"}})", "replyText", u"e"},
        {R"({"replyToId":1,"replySnapshot":"{","replyTo":{"content":"e"}})", "replyText", u"e"},
        {R"({"replyToId":1,"replySnapshot":"[1]","reply":{"content":"f"}})", "replyText", u"f"},
        {R"({"replyToId":0,"replyTo":{"id":9,"content":"g"}})", "replyText", u"g"},
        {R"({"replyToId":1,"reply":{"content":"h"}})", "replyText", u"h"},
        {R"({"replyToId":1})", "replyText", u"[消息]"},
        {R"({"replyToId":1})", "replyType", u"text"},
        {R"({"replyToId":1})", "replySenderName", u"原消息"},
        // Inside the snapshot.
        {R"({"replyToId":1,"replySnapshot":{"content":"","text":"t","preview":"x"}})", "replyText", u"t"},
        {R"({"replyToId":1,"replySnapshot":{"preview":"p","body":"x"}})", "replyText", u"p"},
        {R"({"replyToId":1,"replySnapshot":{"body":"b"}})", "replyText", u"b"},
        {R"({"replyToId":1,"replySnapshot":{"messageType":"image","type":"x"}})", "replyType", u"image"},
        {R"({"replyToId":1,"replySnapshot":{"message_type":"file","type":"x"}})", "replyType", u"file"},
        {R"({"replyToId":1,"replySnapshot":{"type":"voice"}})", "replyType", u"voice"},
        {R"({"replyToId":1,"replySnapshot":{"senderId":8,"sender_id":9}})", "replySenderId", u"8"},
        {R"({"replyToId":1,"replySnapshot":{"sender_id":"9","userId":10}})", "replySenderId", u"9"},
        {R"({"replyToId":1,"replySnapshot":{"userId":10}})", "replySenderId", u"10"},
        {R"({"replyToId":1,"replySnapshot":{"senderName":"甲","sender_name":"x"}})", "replySenderName", u"甲"},
        {R"({"replyToId":1,"replySnapshot":{"sender_name":"乙","nickname":"x"}})", "replySenderName", u"乙"},
        {R"({"replyToId":1,"replySnapshot":{"nickname":"丙","username":"x"}})", "replySenderName", u"丙"},
        {R"({"replyToId":1,"replySnapshot":{"username":"ding","name":"x"}})", "replySenderName", u"ding"},
        {R"({"replyToId":1,"replySnapshot":{"name":"戊","sender":{"nickname":"x"}}})", "replySenderName", u"戊"},
        {R"({"replyToId":1,"replySnapshot":{"sender":{"nickname":"己","username":"x"}}})", "replySenderName", u"己"},
        {R"({"replyToId":1,"replySnapshot":{"sender":{"username":"geng","name":"x"}}})", "replySenderName", u"geng"},
        {R"({"replyToId":1,"replySnapshot":{"sender":{"name":"辛"}}})", "replySenderName", u"辛"},
        // The quoted sender's label: "我" for the own id whatever the name.
        {R"({"replyToId":1,"replySnapshot":{"senderId":7,"senderName":"林晓"}})", "replySenderName", u"我"},
        {R"({"replyToId":1,"replySnapshot":{"senderId":8}})", "replySenderName", u"对方"},
        {R"({"replyToId":1,"replySnapshot":{"senderId":0,"senderName":""}})", "replySenderName", u"原消息"},
        {R"({"replyToId":1,"replySnapshot":{"senderId":0}})", "replySenderName", u"原消息", 0},
    });
}

// A pushed message is read by the same reply rules.
TEST_F(MessageMapping, ParseReplyInfoWritesNothingWithoutAQuote)
{
    UiMsg m;
    // A marker value: it shows whether the call left the field alone or cleared it.
    m.replyText = u"kept";
    ParseReplyInfo(plat::JsonObject::Parse(std::string_view(R"({"replySnapshot":{"content":"x"}})")), 7, m);
    EXPECT_EQ(m.replyText, u"kept");
    EXPECT_EQ(m.replyToId, 0);
    // The same message is used again, so this also shows that a real quote overwrites the marker.
    // The id arrives as a string and is still read as a number.
    ParseReplyInfo(plat::JsonObject::Parse(std::string_view(R"({"quoteId":"12"})")), 7, m);
    EXPECT_EQ(m.replyToId, 12);
    EXPECT_EQ(m.replyText, u"[消息]");
}

// A quote of a long text keeps only its start: its card shows two lines.
TEST_F(MessageMapping, AQuotedLongTextKeepsItsStart)
{
    // Built through the object API, since a text of 500,000 units would be unwieldy as a JSON
    // literal.
    plat::JsonObject snapshot;
    snapshot.SetNamedValue(u"content", plat::JsonValue::CreateStringValue(std::u16string(500'000, u'x')));
    plat::JsonObject record;
    record.SetNamedValue(u"replyToId", plat::JsonValue::CreateNumberValue(1));
    record.SetNamedValue(u"replySnapshot", snapshot);
    UiMsg m;
    ParseReplyInfo(record, 7, m);
    // The ellipsis counts towards the limit, so the shortened text is exactly kPreviewUnits long
    // and not one unit more.
    EXPECT_EQ(m.replyText, std::u16string(veltra::kPreviewUnits - 1, u'x') + u"…");
}

// A pushed text copied out of its event where the event was read is the
// text the message reads from it, and only a long one is copied so.
TEST_F(MessageMapping, APushedLongTextCopiedAheadIsTheTextTheMessageReads)
{
    const std::u16string longText(70'000, u'字');
    // The third row matters most: an empty content has to be skipped when copying ahead just as it
    // is when parsing, or the copy would be an empty text while the message reads the long one.
    const struct {
        const char* name;
        std::vector<std::pair<std::u16string, plat::JsonValue>> fields;
        // Whether a copy is expected at all. Short, numeric and missing texts yield none and are
        // left to the ordinary parse.
        bool copiedAhead;
    } cases[] = {
        {"long content", {{u"content", plat::JsonValue::CreateStringValue(longText)}}, true},
        {"short content", {{u"content", plat::JsonValue::CreateStringValue(u"你好")}}, false},
        {"empty content, long text",
         {{u"content", plat::JsonValue::CreateStringValue(u"")},
          {u"text", plat::JsonValue::CreateStringValue(longText)}},
         true},
        {"number content", {{u"content", plat::JsonValue::CreateNumberValue(12)}}, false},
        {"no text", {}, false},
    };
    for (const auto& c : cases) {
        plat::JsonObject data;
        // Gives every event a sender, so that the cases differ only in their text fields.
        data.SetNamedValue(u"senderId", plat::JsonValue::CreateNumberValue(3));
        for (const auto& [key, value] : c.fields) data.SetNamedValue(key, value);
        const std::optional<std::u16string> ahead = LongPushedText(data);
        EXPECT_EQ(ahead.has_value(), c.copiedAhead) << c.name;
        // Both parses read the same event, one with the copy and one without, and must agree. For
        // rows without a copy this also checks that passing an empty optional changes nothing.
        EXPECT_EQ(ParsePushedMessage(data, 7, ahead).text, ParsePushedMessage(data, 7).text) << c.name;
    }
}

namespace {

// Builds a message with just the fields the merge looks at. The sender id stays at its default, so
// all messages made here count as coming from one sender until a test sets another.
UiMsg Image(std::int64_t id, std::u16string setId, std::int32_t index, std::int32_t total,
            std::u16string type = u"image")
{
    UiMsg m;
    m.type = std::move(type);
    m.serverId = id;
    // Derived from the id, so a merged set shows which picture ended up in which place: id 2 gives
    // ".../2.png".
    m.mediaUrl = u"https://cdn.example/" + plat::Int64ToText(id) + u".png";
    m.setId = std::move(setId);
    m.setIndex = index;
    m.setTotal = total;
    return m;
}

// "image#id", "text#id", or "imageset#id[ids of its images]".
std::string Shape(const std::vector<UiMsg>& messages)
{
    std::string out;
    for (const UiMsg& m : messages) {
        out += plat::Utf16ToUtf8(m.type) + "#" + std::to_string(m.serverId);
        // An ordinary message has no items and gets no brackets. The check also ensures that there
        // is a trailing comma for the replacement below to hit.
        if (!m.setItems.empty()) {
            out += "[";
            for (const auto& item : m.setItems) out += std::to_string(item.serverId) + ",";
            // Turns the last comma into the closing bracket: "[1,2," becomes "[1,2]".
            out.back() = ']';
        }
        // Written after every message, the last one included, which is why the expected strings
        // end in a space.
        out += " ";
    }
    return out;
}

}  // namespace

// Only neighbours are merged, into one message that stands where the run was and takes the server
// id of the picture first in position, not first in the list. Anything in between ends the run,
// and the same set may then start a second one.
TEST(MergeImageSetsTest, RunsOfOneSet)
{
    const UiMsg text = Image(50, u"", -1, 0, u"text");
    struct MergeCase {
        const char* name;
        std::vector<UiMsg> page;
        std::string expected;
    };
    // The head of a run supplies the count, and positions run from 0 to one below it. With a count
    // of 2, a picture at position 2 therefore stays single, whereas a follower whose own count is
    // 0 still joins. In the interleaved row the text leaves picture 1 alone, and a run of one is
    // not turned into a set.
    const MergeCase cases[] = {
        {"one set, out of order", {Image(2, u"k", 1, 2), Image(1, u"k", 0, 2)}, "imageset#1[1,2] "},
        {"interleaved",
         {Image(1, u"k", 0, 3), text, Image(2, u"k", 1, 3), Image(3, u"k", 2, 3)},
         "image#1 text#50 imageset#2[2,3] "},
        {"a follower's count plays no part", {Image(1, u"k", 0, 2), Image(2, u"k", 1, 0)}, "imageset#1[1,2] "},
        {"a position beyond the count stays single",
         {Image(1, u"k", 0, 2), Image(2, u"k", 1, 2), Image(3, u"k", 2, 2)},
         "imageset#1[1,2] image#3 "},
        {"a set of one", {Image(1, u"k", 0, 1), Image(2, u"k", 1, 1)}, "image#1 image#2 "},
        {"no set id", {Image(1, u"", 0, 2), Image(2, u"", 1, 2)}, "image#1 image#2 "},
        {"two sets", {Image(1, u"k", 0, 2), Image(2, u"j", 0, 2)}, "image#1 image#2 "},
        {"a capital type ends the run", {Image(1, u"k", 0, 2), Image(2, u"k", 1, 2, u"IMAGE")}, "image#1 IMAGE#2 "},
        {"the head must be an image", {Image(1, u"k", 0, 2, u"file"), Image(2, u"k", 1, 2)}, "file#1 image#2 "},
        {"one message", {Image(1, u"k", 0, 2)}, "image#1 "},
        {"two runs of one set",
         {Image(1, u"k", 0, 4), Image(2, u"k", 1, 4), text, Image(3, u"k", 2, 4), Image(4, u"k", 3, 4)},
         "imageset#1[1,2] text#50 imageset#3[3,4] "},
    };
    for (const MergeCase& c : cases) {
        // The merge rewrites the list in place and the table is const, so each row works on a
        // copy.
        std::vector<UiMsg> page = c.page;
        MergeImageSets(page);
        EXPECT_EQ(Shape(page), c.expected) << c.name;
    }
}

// Another member's picture that names a set, or one at a position outside
// the count, is never taken into it.
TEST(MergeImageSetsTest, OnlyTheSendersOwnPicturesWithinTheCountJoin)
{
    // Takes the message by value and hands it back, so a sender can be added inside the table's
    // initialisers.
    const auto From = [](std::int64_t sender, UiMsg m) {
        m.senderId = sender;
        return m;
    };
    struct MergeCase {
        const char* name;
        std::vector<UiMsg> page;
        std::string expected;
    };
    // Set ids are chosen by clients, so equal ids alone do not prove that pictures belong
    // together. The second row shows this: picture 3 has the right id and the valid position 0,
    // but comes from sender 9 and stays apart. In the first row the foreign picture at -5 also
    // must not stop the real set behind it from merging. A head at position 2 of 2 starts no run,
    // which leaves its neighbour single as well.
    const MergeCase cases[] = {
        {"a spoof before the set",
         {From(9, Image(1, u"S1", -5, 2)), From(8, Image(2, u"S1", 0, 2)), From(8, Image(3, u"S1", 1, 2))},
         "image#1 imageset#2[2,3] "},
        {"a spoof at a valid position after the set",
         {From(8, Image(1, u"S1", 0, 2)), From(8, Image(2, u"S1", 1, 2)), From(9, Image(3, u"S1", 0, 2))},
         "imageset#1[1,2] image#3 "},
        {"a negative position", {From(8, Image(1, u"k", 0, 2)), From(8, Image(2, u"k", -1, 2))}, "image#1 image#2 "},
        {"a head outside its count",
         {From(8, Image(1, u"k", 2, 2)), From(8, Image(2, u"k", 1, 2))},
         "image#1 image#2 "},
    };
    for (const MergeCase& c : cases) {
        std::vector<UiMsg> page = c.page;
        MergeImageSets(page);
        EXPECT_EQ(Shape(page), c.expected) << c.name;
        // The shape string doesn't show senders, so the merged message is checked separately. Rows
        // that merge nothing pass here without a check.
        for (const UiMsg& m : page)
            if (m.type == u"imageset") {
                EXPECT_EQ(m.senderId, 8) << c.name;
            }
    }
}

// "First" and "last" mean position within the set. The two pictures are put in the list in
// reverse, so taking either value by list order would give the wrong result.
TEST(MergeImageSetsTest, MergedMessageTakesTheFirstImageAndTheLastMeta)
{
    UiMsg second = Image(2, u"k", 1, 2);
    second.senderId = 7;
    second.meta = u"09:06 · 已读";
    second.createdMs = 2000;
    // A row key marks a row already on display. The merged message is a new row and must not
    // inherit it, which is checked at the end.
    second.rowKey = 8;
    UiMsg first = Image(1, u"k", 0, 2);
    first.mine = true;
    first.senderId = 7;
    first.createdMs = 1000;
    first.meta = u"09:05 · 已读";
    // The text and the quoted id exist only to be dropped: neither is carried into the merged
    // message.
    first.text = u"x";
    first.replyToId = 3;
    std::vector<UiMsg> page = {second, first};
    MergeImageSets(page);
    ASSERT_EQ(page.size(), 1u);

    // Id, sender, ownership and time come from the picture at position 0, while the meta line is
    // that of position 1, 09:06 rather than 09:05. The set id, position and count are left at
    // their defaults, since the items now hold that information.
    UiMsg expected;
    expected.type = u"imageset";
    expected.mine = true;
    expected.serverId = 1;
    expected.senderId = 7;
    expected.createdMs = 1000;
    expected.meta = u"09:06 · 已读";
    expected.setItems = {{u"https://cdn.example/1.png", u"", 1}, {u"https://cdn.example/2.png", u"", 2}};
    EXPECT_EQ(Dump(page[0]), Dump(expected));
    EXPECT_EQ(page[0].rowKey, 0);
    EXPECT_TRUE(page[0].setItems[1].localPath.empty());
}

// Covers the two comparison functions by themselves: one orders pictures within a set, the other
// orders pairs of a number and a message by that number.
TEST(MergeImageSetsTest, OrdersByPositionAndServerId)
{
    const UiMsg a = Image(1, u"k", 0, 2), b = Image(2, u"k", 1, 2);
    EXPECT_TRUE(SetPositionLess(&a, &b));
    EXPECT_FALSE(SetPositionLess(&b, &a));
    // Standard sorting needs a strict order. If an element counted as less than itself, std::sort
    // would have undefined behaviour.
    EXPECT_FALSE(SetPositionLess(&a, &a));

    // Two entries hold the same message under 10 and 20, so only the number can tell them apart.
    std::vector<std::pair<std::int64_t, UiMsg>> page = {{30, b}, {10, a}, {20, a}};
    std::sort(page.begin(), page.end(), HistoryOrderLess);
    EXPECT_EQ(page[0].first, 10);
    EXPECT_EQ(page[1].first, 20);
    EXPECT_EQ(page[2].first, 30);
}
