// Friend requests as the service's lists give them, the words for their
// channels, the new-friends search, and cutting text to a length.
#include <gtest/gtest.h>

#include "contacts/ContactRecords.h"
#include "platform/core/Text.h"
#include "platform/json/JsonObject.h"

using namespace winrt::VeltraIM::implementation;

namespace {

// Checks three plain functions on friend-request records with literal input, no window and no
// service. The parsing tests send JSON text through Data and Parse into FriendRequestItem values
// and compare their fields; the label and search tests skip JSON and use rows of input and
// expected result. The tests share no state, so their order does not matter.
plat::JsonObject Data(const char16_t* json)
{
    return plat::JsonObject::Parse(json);
}

// A null data gives ParseFriendRequests a default-constructed JsonObject, which is a different
// input from a parsed "{}". The vector starts empty on every call, so appending can't be tested
// through this helper.
std::vector<FriendRequestItem> Parse(const char16_t* data, std::u16string_view key, bool incoming)
{
    std::vector<FriendRequestItem> out;
    ParseFriendRequests(out, data ? Data(data) : plat::JsonObject(), key, incoming);
    return out;
}

TEST(ParseFriendRequests, OneRequestPerCase)
{
    struct Case {
        const char* name;
        const char16_t* list;  // the "received" or "sent" array
        bool incoming;
        // A peerId of 0 means no peer was found. The name then falls back on the request's id (57
        // gives 用户#57), while a nameless peer with id 9 gives 用户#9.
        std::int64_t requestId, peerId;
        const char16_t *peerName, *status;
    };
    const Case cases[] = {
        {"user is the peer", uR"([{"id":1,"user":{"id":7,"nickname":"赵磊"},"requester":{"id":8,"nickname":"x"}}])",
         true, 1, 7, u"赵磊", u"pending"},
        {"no user object: requester when received",
         uR"([{"id":2,"user":5,"requester":{"id":8,"username":"req"},
           "target":{"id":9,"username":"tgt"}}])",
         true, 2, 8, u"req", u"pending"},
        {"no user object: target when sent",
         uR"([{"id":2,"user":5,"requester":{"id":8,"username":"req"},
           "target":{"id":9,"username":"tgt"}}])",
         false, 2, 9, u"tgt", u"pending"},
        {"no peer: named after the request", uR"([{"id":57}])", true, 57, 0, u"用户#57", u"pending"},
        {"a peer without a name: named after the peer", uR"([{"id":57,"user":{"id":9}}])", true, 57, 9, u"用户#9",
         u"pending"},
        {"requestId and a string id", uR"([{"requestId":"12","user":{"userId":"4","displayName":"甲"}}])", true, 12, 4,
         u"甲", u"pending"},
        {"a status kept as it came", uR"([{"id":3,"status":"Accepted"}])", true, 3, 0, u"用户#3", u"Accepted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same array goes under both keys, so the two cases with id 2 differ just in key and
        // direction: received picks the requester, 8, and sent picks the target, 9.
        const std::u16string data = u"{\"received\":" + std::u16string(c.list) + u",\"sent\":" + c.list + u"}";
        const auto out = Parse(data.c_str(), c.incoming ? u"received" : u"sent", c.incoming);
        // Stops here on a wrong count, since the checks below index out[0].
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].requestId, c.requestId);
        EXPECT_EQ(out[0].peerId, c.peerId);
        EXPECT_EQ(out[0].peerName, c.peerName);
        EXPECT_EQ(out[0].status, c.status);
        EXPECT_EQ(out[0].incoming, c.incoming);
    }
}

TEST(ParseFriendRequests, FieldsByTheirKeys)
{
    // The second request has an empty "message" beside a filled "content": an empty text must not
    // end the search for a message.
    const auto out = Parse(
        uR"({"received":[
        {"id":1,"verifyMessage":"你好","source":"qrcode","created_at":1700000000000,
         "user":{"id":7,"username":"zl","veltra_id":"vl_7","avatarUrl":"/a/7.png"}},
        {"id":2,"message":"","content":"备用","requestedAt":"2026-01-02T03:04:05Z"}]})",
        u"received", true);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].peerName, u"zl");
    EXPECT_EQ(out[0].accountNo, u"vl_7");
    // Just the ending is compared, so the test holds whatever stands before the path.
    EXPECT_TRUE(out[0].avatar.ends_with(u"/a/7.png")) << plat::Utf16ToUtf8(out[0].avatar);
    EXPECT_EQ(out[0].message, u"你好");
    EXPECT_EQ(out[0].source, u"qrcode");
    EXPECT_EQ(out[0].createdAt, u"1700000000000");  // a number kept as its text
    EXPECT_EQ(out[1].message, u"备用");
    EXPECT_EQ(out[1].createdAt, u"2026-01-02T03:04:05Z");
}

TEST(ParseFriendRequests, WhatAppendsNothingAndWhatIsSkipped)
{
    EXPECT_TRUE(Parse(nullptr, u"received", true).empty());
    EXPECT_TRUE(Parse(uR"({})", u"received", true).empty());
    // An object under the key is not opened to look for a list inside it.
    EXPECT_TRUE(Parse(uR"({"received":{"list":[{"id":1}]}})", u"received", true).empty());
    // Of six elements one is an object; numbers, strings, null, arrays and booleans are skipped
    // without ending the loop, as the object comes fifth.
    const auto out = Parse(uR"({"sent":[1,"x",null,[],{"id":4},true]})", u"sent", false);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].requestId, 4);
    // The vector is appended to.
    std::vector<FriendRequestItem> both = out;
    // Calls the parser directly on a vector that already holds request 4; request 5 must land
    // behind it.
    ParseFriendRequests(both, Data(uR"({"sent":[{"id":5}]})"), u"sent", false);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[1].requestId, 5);
}

TEST(FriendSourceLabel, EveryChannel)
{
    // An empty source reads as a search. Matching is case-sensitive, and an unknown source comes
    // back as it is, so "QRCODE" stays "QRCODE".
    const std::pair<const char16_t*, const char16_t*> rows[] = {
        {u"", u"搜索"},           {u"search", u"搜索"},     {u"qrcode", u"扫一扫"},
        {u"qr", u"扫一扫"},       {u"scan", u"扫一扫"},     {u"group", u"群聊"},
        {u"groupchat", u"群聊"},  {u"card", u"名片"},       {u"contact_card", u"名片"},
        {u"namecard", u"名片"},   {u"phone", u"手机号"},    {u"mobile", u"手机号"},
        {u"contacts", u"手机号"}, {u"nearby", u"附近的人"}, {u"recommend", u"推荐"},
        {u"QRCODE", u"QRCODE"},   {u"Search", u"Search"},   {u"email", u"email"},
    };
    for (const auto& [source, label] : rows) EXPECT_EQ(FriendSourceLabel(source), label) << plat::Utf16ToUtf8(source);
}

TEST(FriendRequestMatches, NameAccountAndMessageWithoutAsciiCase)
{
    FriendRequestItem r;
    r.peerName = u"Zhao 磊";
    r.accountNo = u"VL_007";
    r.message = u"技术沙龙";
    // Source and time are filled so that the queries "qrcode" and "2026" fail because these fields
    // aren't searched, not because they are empty.
    r.source = u"qrcode";
    r.createdAt = u"2026-01-02";
    // "磊\nvl" matches across the end of the name and the start of the account number, so the
    // fields are searched as one text with a line break between them. " zhao" fails because the
    // query isn't trimmed.
    const std::pair<const char16_t*, bool> rows[] = {
        {u"", true},       {u"zhao", true},    {u"vl_00", true}, {u"沙龙", true},  {u"磊\nvl", true},
        {u" zhao", false}, {u"qrcode", false}, {u"2026", false}, {u"ZHAO", false},  // the query comes lower-cased
    };
    for (const auto& [query, match] : rows)
        EXPECT_EQ(FriendRequestMatches(query, r), match) << plat::Utf16ToUtf8(query);
}

}  // namespace
