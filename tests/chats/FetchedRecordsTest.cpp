// The conversation list and message pages fetched through veltra::Api from the
// local service, served in other wire shapes (each field under another of its
// alias keys, the list under another wrapper, times in another form, newest
// first) and as verbatim records: every shape must read as the service's own.
#include <gtest/gtest.h>

#include <algorithm>

#include "chats/MessageMapping.h"
#include "tests/chats/RecordFields.h"
#include "tests/service/ServiceTestSupport.h"

using namespace winrt::VeltraIM::implementation;
using veltra::test::Dump;

namespace {

// Fetches through the real client and maps with the same functions for each shape, so a test can
// compare a reshaped reply with the plain one field by field. The helpers return mapped items, not
// JSON.
class FetchedRecords : public veltra::test::ServiceTest {
protected:
    // The order matters: Control needs m_svc, and the user's id can be read only once SignIn has
    // filled CurrentUser. The events are sent before either test fetches, so they are part of the
    // baseline too.
    void SetUp() override
    {
        ServiceTest::SetUp();
        m_svc = &UseDevService();
        // A peer online, an own message not yet read, and a reply quoting an
        // own message, beside the seeded chats.
        Control("/_control/presence", R"({"userId":10002,"online":true})");
        Control("/_control/send-message", R"({"fromId":10001,"targetId":10003,"content":"还在吗"})");
        // Message 40002 is the signed-in user's own, which makes this the one reply whose quoted
        // sender must read as "我".
        Control("/_control/send-message", R"({"fromId":10002,"targetId":10001,"content":"好","replyToId":40002})");
        SignIn();
        // ParseServerMessage compares senders with this id, so left at 0 it would make own
        // messages read as the peer's.
        m_myId = veltra::JsonGetInt64Any(api().CurrentUser(), {u"id"});
    }

    // A failed ASSERT leaves only this helper and the calling test goes on. The path and body are
    // printed so that the later failures can be traced back to the refused command.
    void Control(const std::string& path, const std::string& body) const
    {
        const auto reply = m_svc->Control("POST", path, body);
        ASSERT_EQ(reply.status, 200) << path << " " << body << ": " << reply.body;
    }

    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. After a failed
    // reply the list holds whatever could still be read from it, and the caller's size check
    // reports the rest.
    std::vector<ConvItem> FetchConvs()
    {
        const plat::JsonObject reply = Run(api().GetConversations());
        EXPECT_TRUE(veltra::IsSuccess(reply)) << Text(reply);
        std::vector<ConvItem> convs;
        for (const auto& o : veltra::ListObjects(reply)) convs.push_back(ConvFromJson(o));
        return convs;
    }

    // A page as the history shows it: by server id, image sets merged.
    std::vector<UiMsg> FetchPage(std::int64_t targetId, bool group)
    {
        const plat::JsonObject reply = Run(api().GetMessages(targetId, group ? u"group" : u"private", 30));
        EXPECT_TRUE(veltra::IsSuccess(reply)) << Text(reply);
        std::vector<std::pair<std::int64_t, UiMsg>> page;
        for (const auto& o : veltra::ListObjects(reply)) {
            UiMsg m = ParseServerMessage(o, m_myId);
            // The pair builds its first member before its second, so the id is copied before the
            // message is moved from.
            page.emplace_back(m.serverId, std::move(m));
        }
        // Sorting undoes a page served newest first. It has to come before the merge, which then
        // meets the parts of an image set in the order of their ids.
        std::sort(page.begin(), page.end(), HistoryOrderLess);
        std::vector<UiMsg> messages;
        for (auto& [id, m] : page) messages.push_back(std::move(m));
        MergeImageSets(messages);
        return messages;
    }

    // Joins three chats into one string, since between them they hold the kinds the shapes must
    // carry: files and replies, an image set and a voice message, and a group's system line. The
    // "--" lines keep the fields of neighbouring messages apart.
    std::string DumpPages()
    {
        std::string out;
        for (auto [id, group] : {std::pair{10002, false}, {10003, false}, {20001, true}})
            for (const UiMsg& m : FetchPage(id, group)) out += Dump(m) + "--\n";
        return out;
    }

    // Set in SetUp before the first Control call, which uses it unchecked.
    veltra::test::DevService* m_svc = nullptr;
    std::int64_t m_myId = 0;
};

// The skipped field and the groups filter must be the same on both sides of a comparison, or the
// dumps differ for that reason alone.
std::string DumpConvs(const std::vector<ConvItem>& convs, bool groupsOnly = false, std::string_view skip = {})
{
    std::string out;
    for (const ConvItem& c : convs)
        if (!groupsOnly || c.isGroup) out += Dump(c, skip) + "--\n";
    return out;
}

// Returns the first message with exactly that text, or null. The pointer goes into the given page,
// so the page must be a named variable that outlives it; a page fetched in the argument itself
// would leave it dangling.
const UiMsg* Find(const std::vector<UiMsg>& page, std::u16string_view text)
{
    for (const UiMsg& m : page)
        if (m.text == text) return &m;
    return nullptr;
}

}  // namespace

// The plain reply is fetched and checked first, then each shape is set and its dump compared with
// that one. A field the seed left empty would compare equal even if its alias were never read,
// hence the checks of the values.
TEST_F(FetchedRecords, ConversationShapesReadAsTheServicesOwn)
{
    const std::vector<ConvItem> own = FetchConvs();
    ASSERT_EQ(own.size(), 7u);
    // The seed's variety, so that each shape has something to carry.
    const auto conv = [&](std::int64_t id) {
        // Returns a copy of the chat with that id, which must be in the list, as the search result
        // is used without a check.
        return *std::find_if(own.begin(), own.end(), [&](const ConvItem& c) { return c.targetId == id; });
    };
    EXPECT_TRUE(conv(10002).online);
    EXPECT_EQ(conv(10002).unread, 2);
    EXPECT_EQ(conv(10002).region, u"北京");
    EXPECT_EQ(conv(10002).accountNo, u"vl_10002");
    EXPECT_EQ(conv(10002).signature, u"代码改变世界");
    EXPECT_EQ(conv(10002).avatar, veltra::ApiBaseUrl() + u"/avatars/10002.png");
    // The remark wins as the title, while the peer's own name stays in the nickname.
    EXPECT_EQ(conv(10005).title, u"洋洋");
    EXPECT_EQ(conv(10005).nickname, u"刘洋");
    EXPECT_TRUE(conv(10004).pinned);
    EXPECT_TRUE(conv(20002).muted && conv(20002).isGroup);
    EXPECT_EQ(conv(20001).memberCount, 5);
    EXPECT_TRUE(conv(10009).official && conv(10009).serviceOfficial);
    EXPECT_GT(conv(10009).lastTimeMs, 0);
    EXPECT_GT(conv(20001).conversationId, 0);
    // The title's keys and the nickname's overlap ("nickname" is a title key,
    // the target's and friend's nicknames are fallbacks of both): a shape that
    // moves the title behind a nickname key leaves the nickname out, and the
    // peer with a remark (title 洋洋, nickname 刘洋) is compared without it.
    struct Shape {
        // The JSON is handed to the service as its "conversations" setting. The field in skip is
        // left out of both dumps.
        const char* json;
        const char* skip = "";
        bool groupsOnly = false;  // fields under "group" exist in group chats alone
    };
    // Under "keys" a field is given the name it is served under: a dotted name puts it into a
    // sub-object, and null leaves it out. A new alias in the mapping needs an entry here to be
    // covered.
    const Shape shapes[] = {
        {R"({"wrapper":"data"})"},
        {R"({"wrapper":"list"})"},
        {R"({"wrapper":"items"})"},
        {R"({"wrapper":"records"})"},
        {R"({"wrapper":"data.data"})"},
        {R"({"wrapper":"conversations"})"},
        {R"({"wrapper":"messages"})"},
        {R"({"wrapper":"items","time":"seconds","groupWord":"groupchat","keys":{"chatType":"chat_type",
            "targetId":"target_id","title":"name","time":"last_message_time","lastText":"last_message",
            "lastType":"last_message_type","unread":"unread_count","conversationId":"conversation_id",
            "pinned":"is_pinned","muted":"is_muted","region":"ip_city","memberCount":"member_count",
            "accountNo":"veltra_id","avatar":"target_avatar","official":"is_official"}})"},
        {R"({"time":"millis","keys":{"targetId":"peerId","title":"title","time":"lastTime","lastText":"content",
            "unread":"unread","conversationId":"conversationId","avatar":"avatar","official":"verified"}})"},
        {R"({"time":"seconds-number","keys":{"targetId":"friendId","title":"username","nickname":"friend.nickname",
            "time":"last_time","lastText":"text","avatar":"avatarUrl","official":"userType"}})"},
        {R"({"time":"millis-number","keys":{"targetId":"userId","title":"remark","nickname":"friend.username",
            "time":"updatedAt","lastText":"message","avatar":"headImg","official":"user_type"}})"},
        {R"({"keys":{"targetId":"groupId","title":"groupName","nickname":"target.nickname","time":"updated_at",
            "lastText":"preview","avatar":"portrait","official":"account_type"}})"},
        {R"({"keys":{"title":"nickname","nickname":null,"avatar":"pic","official":"accountType"}})", "nickname"},
        {R"({"keys":{"official":"role","avatar":"peer_avatar"}})"},
        // The last message as an object, under either name.
        {R"({"keys":{"time":"lastMessage.createdAt","lastText":"lastMessage.content",
            "lastType":"lastMessage.messageType"}})"},
        {R"({"keys":{"time":"lastMessage.created_at","lastText":"lastMessage.text",
            "lastType":"lastMessage.message_type"}})"},
        {R"({"keys":{"time":"lastMsg.time","lastText":"lastMsg.message","lastType":"lastMsg.type"}})"},
        {R"({"keys":{"time":"lastMsg.updatedAt","lastText":"lastMsg.content"}})"},
        // The peer's sub-objects.
        {R"({"keys":{"targetId":"target.id","title":"target.nickname","nickname":null,"online":"target.isOnline",
            "region":"target.ipCity","memberCount":"target.memberCount","accountNo":"target.veltraId",
            "signature":"target.signature","avatar":"target.avatar","official":"target.isOfficial"}})",
         "nickname"},
        {R"({"keys":{"title":"target.name","nickname":null,"region":"target.ip_city",
            "memberCount":"target.member_count","accountNo":"target.veltra_id","official":"target.userType",
            "avatar":"target.headImg"}})",
         "nickname"},
        {R"({"keys":{"title":"target.username","nickname":null}})", "nickname"},
        {R"({"keys":{"nickname":"target.username"}})"},
        {R"({"keys":{"nickname":"friend.nickname","avatar":"friend.avatarUrl"}})"},
        {R"({"keys":{"nickname":"friend.username"}})"},
        {R"({"keys":{"targetId":"friend.id","title":"friend.remark","nickname":null,
            "official":"friend.is_official"}})",
         "nickname"},
        {R"({"keys":{"title":"friend.nickname","nickname":null}})", "nickname"},
        {R"({"keys":{"title":"friend.username","nickname":null}})", "nickname"},
        {R"({"keys":{"targetId":"user.id","avatar":"user.avatar_url","official":"user.role"}})"},
        // A group by its object alone.
        {R"({"groupObject":true,"keys":{"chatType":null,"memberCount":"group.memberCount"}})"},
        {R"({"keys":{"chatType":null,"targetId":"group.id","title":"group.name","memberCount":"group.member_count",
            "avatar":"group.avatar"}})",
         "", true},
    };
    for (const Shape& shape : shapes) {
        Control("/_control/shape", std::string(R"({"conversations":)") + shape.json + "}");
        // Both sides are filtered alike. For the shape with "group.name", for instance, only the
        // groups of the plain list are compared, because private chats have no such object to
        // carry their title.
        EXPECT_EQ(DumpConvs(FetchConvs(), shape.groupsOnly, shape.skip), DumpConvs(own, shape.groupsOnly, shape.skip))
            << shape.json;
    }
}

TEST_F(FetchedRecords, MessageShapesReadAsTheServicesOwn)
{
    // The pages are kept in variables because the pointers from Find below point into them.
    const std::vector<UiMsg> zhang = FetchPage(10002, false);
    const std::vector<UiMsg> wang = FetchPage(10003, false);
    const std::vector<UiMsg> group = FetchPage(20001, true);

    // The seed's variety, read as the mapping says.
    const UiMsg* file = Find(zhang, u"周报-第18周.docx");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->type, u"file");
    EXPECT_EQ(file->fileName, u"周报-第18周.docx");
    // The media address comes out absolute, under the API's base.
    EXPECT_EQ(file->mediaUrl, veltra::ApiBaseUrl() + u"/uploads/seed/weekly-report.docx");
    EXPECT_TRUE(file->mine);
    EXPECT_TRUE(file->meta.ends_with(u" · 已读")) << plat::Utf16ToUtf8(file->meta);
    const UiMsg* revoked = Find(zhang, u"对方撤回了一条消息");
    ASSERT_TRUE(revoked);
    // A revoked message becomes a notice without a side or a status line, yet it keeps its server
    // id, which the sort of the page goes by.
    EXPECT_TRUE(revoked->isSystem && !revoked->mine && revoked->meta.empty() && revoked->serverId > 0);
    const UiMsg* reply = Find(zhang, u"第三步的箭头方向反了");
    ASSERT_TRUE(reply);
    EXPECT_GT(reply->replyToId, 0);
    EXPECT_EQ(reply->replySenderName, u"张伟");
    EXPECT_EQ(reply->replyText, u"[图片]");
    EXPECT_EQ(reply->replyType, u"image");
    const UiMsg* quotesMe = Find(zhang, u"好");
    ASSERT_TRUE(quotesMe);
    EXPECT_EQ(quotesMe->replyToId, 40002);
    EXPECT_EQ(quotesMe->replySenderName, u"我");
    // The name "我" belongs to the quoted message. The reply itself came from the peer, so the two
    // must not be mixed up.
    EXPECT_FALSE(quotesMe->mine);

    ASSERT_FALSE(wang.empty());
    EXPECT_EQ(wang.front().type, u"imageset");
    // Three picture messages were merged into this one entry.
    EXPECT_EQ(wang.front().setItems.size(), 3u);
    EXPECT_FALSE(wang.front().mine);
    const auto voice = std::find_if(wang.begin(), wang.end(), [](const UiMsg& m) { return m.type == u"voice"; });
    // Asserted before use, because the next check dereferences the iterator.
    ASSERT_NE(voice, wang.end());
    EXPECT_EQ(voice->durationSec, 3);
    const UiMsg* delivered = Find(wang, u"还在吗");
    ASSERT_TRUE(delivered);
    // Sent in SetUp and not read by the peer, so it ends differently from the file above, which
    // ends in "已读".
    EXPECT_TRUE(delivered->meta.ends_with(u" · 已送达")) << plat::Utf16ToUtf8(delivered->meta);
    const UiMsg* system = Find(group, u"林晓 创建了群聊");
    ASSERT_TRUE(system);
    EXPECT_EQ(system->type, u"system");
    // A system message from the service is told by its type alone. isSystem is set on the notice
    // of a revoked message, so the two are not interchangeable.
    EXPECT_FALSE(system->mine || system->isSystem);

    // Taken before the first shape is set; fetched any later, it would already be reshaped and the
    // comparison would prove nothing.
    const std::string expected = DumpPages();
    // "snapshotKeys" renames the fields inside the quoted message, apart from those of the message
    // around it. The shapes with newestFirst pass only because FetchPage sorts.
    const char* shapes[] = {
        R"({"wrapper":"data","newestFirst":true})",
        R"({"wrapper":"list"})",
        R"({"wrapper":"items","newestFirst":true})",
        R"({"wrapper":"records"})",
        R"({"wrapper":"data.data"})",
        R"({"wrapper":"conversations"})",
        R"({"wrapper":"messages","newestFirst":true})",
        R"({"time":"seconds","newestFirst":true,"keys":{"senderId":"sender_id","text":"text","type":"message_type",
            "clientId":"client_message_id","mediaUrl":"media_url","duration":"media_duration","fileName":"file_name",
            "createdAt":"created_at","revoked":"is_revoked","read":"is_read","replyToId":"reply_to_id",
            "snapshot":"reply_snapshot"},
            "snapshotKeys":{"text":"text","type":"message_type","senderId":"sender_id","senderName":"sender_name"}})",
        R"({"time":"millis","keys":{"serverId":"messageId","senderId":"fromId","text":"message","type":"type",
            "clientId":"clientId","mediaUrl":"url","duration":"duration","fileName":"filename","createdAt":"timestamp",
            "revoked":"revoked","read":"read","replyToId":"replyId","snapshot":"replySnapshot:json"},
            "snapshotKeys":{"text":"preview","type":"type","senderId":"userId","senderName":"nickname"}})",
        R"({"wrapper":"items","time":"seconds-number","keys":{"clientId":"client_id","mediaUrl":"thumbnailUrl",
            "createdAt":"sentAt","revoked":"status","replyToId":"reply_id","snapshot":"reply_snapshot:json"},
            "snapshotKeys":{"text":"body","senderName":"username"}})",
        R"({"time":"millis-number","keys":{"clientId":"clientMsgId","createdAt":"time","replyToId":"quoteId",
            "snapshot":"replyTo"},"snapshotKeys":{"senderName":"name"}})",
        R"({"keys":{"replyToId":"quoted_message_id","snapshot":"reply"},
            "snapshotKeys":{"senderName":"sender.nickname"}})",
        R"({"keys":{"replyToId":"replyTo.id","snapshot":"replyTo"},"snapshotKeys":{"senderName":"sender.username"}})",
        R"({"keys":{"replyToId":"reply.messageId","snapshot":"reply"},"snapshotKeys":{"senderName":"sender.name"}})",
        R"({"keys":{"replyToId":"replyTo.messageId"}})",
        R"({"keys":{"text":"text","fileName":"content"}})",
    };
    for (const char* shape : shapes) {
        Control("/_control/shape", std::string(R"({"messages":)") + shape + "}");
        // The three pages are compared as one string, so a shape fails if a single field of one
        // message differs.
        EXPECT_EQ(DumpPages(), expected) << shape;
    }

    // With no file name anywhere, the name is the tail of the file's URL.
    Control("/_control/shape", R"({"messages":{"keys":{"fileName":null,"text":"text"}}})");
    const std::vector<UiMsg> unnamed = FetchPage(10002, false);
    // Found by its text, so the text as well as the file name falls back to the URL:
    // /uploads/seed/weekly-report.docx gives weekly-report.docx.
    const UiMsg* tail = Find(unnamed, u"weekly-report.docx");
    ASSERT_TRUE(tail);
    EXPECT_EQ(tail->fileName, u"weekly-report.docx");
}

// A key that is present but empty or of the wrong type must not hide a good value under another
// alias. Records are sent as written here, because the shapes above only rename well-formed
// fields.
TEST_F(FetchedRecords, VerbatimRecordsWithWrongTypesAndEmptyKeys)
{
    // In the first record targetId is empty and target_id is no number, so peerId gives 7. The
    // unread count "x" gives way to 2, and the text "true" is not a boolean, so is_pinned decides.
    Control("/_control/verbatim", R"({"conversations":[
        {"targetId":"","target_id":"x","peerId":7,"name":"","title":"丙","unreadCount":"x","unread":2,
         "isPinned":"true","is_pinned":true,"lastMessage":{"content":""},"lastMsg":{"content":"x"},"content":"在吗"},
        "junk", 5, null, [],
        {"chatType":"","chat_type":"groupchat","group":"x","avatar":"https://cdn.example/g.png"}]})");
    const std::vector<ConvItem> convs = FetchConvs();
    // Of the six entries only the two objects become chats; the text, the number, the null and the
    // array are dropped.
    ASSERT_EQ(convs.size(), 2u);
    EXPECT_EQ(convs[0].targetId, 7);
    EXPECT_EQ(convs[0].title, u"丙");
    EXPECT_EQ(convs[0].unread, 2);
    EXPECT_TRUE(convs[0].pinned);
    // Neither the empty text in lastMessage nor the "x" in lastMsg is used; the preview comes from
    // the record's own content.
    EXPECT_EQ(convs[0].preview, u"在吗");
    // The empty chatType is passed over for chat_type, where "groupchat" also means a group.
    EXPECT_TRUE(convs[1].isGroup);
    // With no name under any title key, a group gets this general title.
    EXPECT_EQ(convs[1].title, u"群聊");
    // The picture lies on another host than the API, so the chat is left without an avatar.
    EXPECT_EQ(convs[1].avatar, u"");

    // The records are out of order on purpose: 43 comes before 42, so the set reads correctly only
    // after sorting. The null entry is skipped.
    Control("/_control/verbatim", R"({"targetId":10002,"messages":[
        {"id":"","messageId":"41","content":"","text":"hi","senderId":"10001","isRead":"yes","read":true,
         "createdAt":"","time":"1710205500"},
        null,
        {"id":43,"type":"image","url":"/uploads/q.png","clientId":"set|k|1|2|h"},
        {"id":42,"type":"image","mediaUrl":{"x":1},"url":"/uploads/p.png","clientMessageId":"set|k|0|2|g"},
        {"id":44,"type":"Image","url":"/uploads/r.png","clientMessageId":"set|k|2|3|g"}]})");
    const std::vector<UiMsg> page = FetchPage(10002, false);
    ASSERT_EQ(page.size(), 3u);
    // Ids sent as text are read as numbers, here "41" after an empty id. The sender "10001" is
    // likewise recognised as the signed-in user.
    EXPECT_EQ(page[0].serverId, 41);
    EXPECT_EQ(page[0].text, u"hi");
    EXPECT_TRUE(page[0].mine);
    // The empty createdAt gives way to time, a count of seconds in text: 1710205500 becomes
    // 1710205500000 milliseconds.
    EXPECT_EQ(page[0].createdMs, 1710205500000);
    EXPECT_TRUE(page[0].meta.ends_with(u" · 已读")) << plat::Utf16ToUtf8(page[0].meta);
    EXPECT_EQ(page[1].type, u"imageset");
    // Messages 42 and 43 carry the client ids set|k|0|2|g and set|k|1|2|h. They share the key k
    // and are parts 0 and 1 of 2, and the differing last piece does not keep them apart.
    ASSERT_EQ(page[1].setItems.size(), 2u);
    // mediaUrl is an object here, so the address comes from url.
    EXPECT_EQ(page[1].setItems[0].url, veltra::ApiBaseUrl() + u"/uploads/p.png");
    EXPECT_EQ(page[1].setItems[1].serverId, 43);
    // The type is compared by case. "Image" is not a picture, so message 44 stays out of the set
    // despite its client id, and it gets no media address.
    EXPECT_EQ(page[2].type, u"Image");
    EXPECT_EQ(page[2].mediaUrl, u"");
}
