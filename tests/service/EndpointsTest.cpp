// Every endpoint: method, path and query, and body key by key, as they go
// over the wire; then a few round trips against the local service.
#include <functional>

#include "ServiceTestSupport.h"
#include "tests/support/RawHttpServer.h"

using namespace veltra;
using namespace veltra::test;
using plat::JsonObject;

namespace {

// One row of the endpoint table: a call and the exact request it must put on the wire. The name
// only labels failures.
struct Case {
    const char* name;
    // A function rather than a started operation, so that each request is made at its turn in the
    // loop, after the server is up, and not while the table is being built.
    std::function<Api::JsonOp(Api&)> call;
    std::string method;
    // The target as in the request line, with the query still percent-encoded, so the encoding is
    // tested along with the path.
    std::string target;
    std::string body;  // exact text; "" for none
};

// Builds the object of changed fields for the UpdateGroup row, which must go out as the body
// unchanged.
JsonObject Fields(const char* json)
{
    return JsonObject::Parse(std::string_view(json));
}

}  // namespace

// Queries are encoded as UTF-8 with %20 for a space: " a b&张" becomes %20a%20b%26%E5%BC%A0, its
// leading space kept. Ids must stay 64-bit integers throughout: 9007199254740993 is 2^53 + 1,
// which a double would round to 9007199254740992. A beforeId of -1, or none given, leaves the
// parameter out. POST and PUT calls without fields send "{}", while GET and DELETE send no body.
TEST_F(ServiceTest, EveryEndpointSendsItsPathAndBody)
{
    // Message sends map the chat type: "group" and "groupchat" become "group" with a groupId,
    // while "private", "" and "Group" become "private" with a receiverId. Queries and
    // ClearMessages pass "groupchat" through as given. With a replyToId of 0 the whole snapshot is
    // left out, even if sender and text were passed; a sender id of 0 drops just senderId, and an
    // empty snapshot type becomes "text". A duration of 0 is left out for media and calls alike,
    // and an empty friend request source becomes "search".
    const Case cases[] = {
        {"Login", [](Api& a) { return a.Login(u"demo", u""); }, "POST", "/api/users/login",
         R"({"username":"demo","password":""})"},
        {"LoginByCode", [](Api& a) { return a.LoginByCode(u"138", u"123456"); }, "POST", "/api/users/login/by-code",
         R"({"phone":"138","code":"123456"})"},
        {"SendLoginCode", [](Api& a) { return a.SendLoginCode(u""); }, "POST", "/api/users/login/send-code",
         R"({"phone":""})"},
        {"GetProfile", [](Api& a) { return a.GetProfile(); }, "GET", "/api/users/profile", ""},
        {"SearchUsers", [](Api& a) { return a.SearchUsers(u" a b&张"); }, "GET",
         "/api/users/search?keyword=%20a%20b%26%E5%BC%A0&page=1&pageSize=20", ""},
        {"GetConversations", [](Api& a) { return a.GetConversations(); }, "GET", "/api/messages/conversations", ""},
        {"DeleteConversation", [](Api& a) { return a.DeleteConversation(9007199254740993); }, "DELETE",
         "/api/messages/conversations/9007199254740993", ""},
        {"MarkRead", [](Api& a) { return a.MarkRead(5); }, "PUT", "/api/messages/conversations/5/read", "{}"},
        {"SetConversationMuted", [](Api& a) { return a.SetConversationMuted(5, true); }, "PUT",
         "/api/messages/conversations/5/mute", R"({"isMuted":true})"},
        {"SetConversationPinned", [](Api& a) { return a.SetConversationPinned(5, false); }, "PUT",
         "/api/messages/conversations/5/pin", R"({"isPinned":false})"},
        {"GetMessages", [](Api& a) { return a.GetMessages(12, u"groupchat", 30); }, "GET",
         "/api/messages?targetId=12&chatType=groupchat&limit=30", ""},
        {"GetMessages before", [](Api& a) { return a.GetMessages(12, u"private", 30, 57); }, "GET",
         "/api/messages?targetId=12&chatType=private&limit=30&beforeId=57", ""},
        {"GetMessages negative before", [](Api& a) { return a.GetMessages(-12, u"private", 30, -1); }, "GET",
         "/api/messages?targetId=-12&chatType=private&limit=30", ""},
        {"SendTextMessage",
         [](Api& a) { return a.SendTextMessage(7, u"private", u"你好", u"c-1", 0, 3, u"x", u"y", u"image"); }, "POST",
         "/api/messages",
         R"({"clientMessageId":"c-1","targetId":7,"chatType":"private","messageType":"text","content":"你好","receiverId":7})"},
        {"SendTextMessage reply",
         [](Api& a) { return a.SendTextMessage(7, u"groupchat", u"", u"", 12, 0, u"王芳", u"[图片]", u""); }, "POST",
         "/api/messages",
         R"({"clientMessageId":"","targetId":7,"chatType":"group","messageType":"text","content":"","groupId":7,"replyToId":12,)"
         R"("replySnapshot":{"senderName":"王芳","content":"[图片]","messageType":"text"}})"},
        {"SendTextMessage reply sender",
         [](Api& a) { return a.SendTextMessage(7, u"Group", u"a", u"c", 12, 4, u"n", u"c", u"file"); }, "POST",
         "/api/messages",
         R"({"clientMessageId":"c","targetId":7,"chatType":"private","messageType":"text","content":"a","receiverId":7,"replyToId":12,)"
         R"("replySnapshot":{"senderId":4,"senderName":"n","content":"c","messageType":"file"}})"},
        {"SendMediaMessage",
         [](Api& a) { return a.SendMediaMessage(8, u"group", u"voice", u"", u"/uploads/a.m4a", 5, u"c-2"); }, "POST",
         "/api/messages",
         R"({"clientMessageId":"c-2","targetId":8,"chatType":"group","messageType":"voice","content":"","mediaUrl":"/uploads/a.m4a",)"
         R"("mediaDuration":5,"groupId":8})"},
        {"SendMediaMessage no duration", [](Api& a) { return a.SendMediaMessage(8, u"", u"image", u"x", u"", 0, u""); },
         "POST", "/api/messages",
         R"({"clientMessageId":"","targetId":8,"chatType":"private","messageType":"image","content":"x","mediaUrl":"","receiverId":8})"},
        {"Revoke", [](Api& a) { return a.Revoke(-5); }, "DELETE", "/api/messages/-5/revoke", ""},
        {"ClearMessages", [](Api& a) { return a.ClearMessages(3, u"groupchat"); }, "POST", "/api/messages/clear",
         R"({"targetId":3,"chatType":"groupchat"})"},
        {"GetFriends", [](Api& a) { return a.GetFriends(); }, "GET", "/api/friends", ""},
        {"GetFriendRequests", [](Api& a) { return a.GetFriendRequests(); }, "GET", "/api/friends/requests", ""},
        {"SendFriendRequest", [](Api& a) { return a.SendFriendRequest(4, u"", u"", u"", u""); }, "POST",
         "/api/friends/request", R"({"friendId":4,"message":"","source":"search","remark":"","group":""})"},
        {"SendFriendRequest source", [](Api& a) { return a.SendFriendRequest(4, u"hi", u"qr", u"r", u"g"); }, "POST",
         "/api/friends/request", R"({"friendId":4,"message":"hi","source":"qr","remark":"r","group":"g"})"},
        {"HandleFriendRequest", [](Api& a) { return a.HandleFriendRequest(6, false); }, "POST", "/api/friends/handle",
         R"({"requestId":6,"action":"reject"})"},
        {"SetFriendRemark", [](Api& a) { return a.SetFriendRemark(4, u"老张"); }, "PUT", "/api/friends/4/remark",
         R"({"remark":"老张"})"},
        {"SetBlocked", [](Api& a) { return a.SetBlocked(4, true); }, "PUT", "/api/friends/4/block", "{}"},
        {"SetBlocked off", [](Api& a) { return a.SetBlocked(4, false); }, "DELETE", "/api/friends/4/block", ""},
        {"DeleteFriend", [](Api& a) { return a.DeleteFriend(4); }, "DELETE", "/api/friends/4", ""},
        {"GetGroups", [](Api& a) { return a.GetGroups(); }, "GET", "/api/groups", ""},
        {"GetGroup", [](Api& a) { return a.GetGroup(12); }, "GET", "/api/groups/12", ""},
        {"GetGroupMembers", [](Api& a) { return a.GetGroupMembers(12); }, "GET", "/api/groups/12/members", ""},
        {"CreateGroup",
         [](Api& a) {
             // The members go out three times, as members, memberIds and userIds, in the caller's
             // order: {5, 3} is not sorted. An empty list is sent as [] under all three names.
             return a.CreateGroup(u"周末", u"", {5, 3});
         },
         "POST", "/api/groups",
         R"({"name":"周末","description":"","members":[5,3],"memberIds":[5,3],"userIds":[5,3],"category":"normal",)"
         R"("isPublic":false,"joinNeedApproval":true})"},
        {"CreateGroup empty", [](Api& a) { return a.CreateGroup(u"g", u"d", {}); }, "POST", "/api/groups",
         R"({"name":"g","description":"d","members":[],"memberIds":[],"userIds":[],"category":"normal",)"
         R"("isPublic":false,"joinNeedApproval":true})"},
        {"InviteGroupMembers", [](Api& a) { return a.InviteGroupMembers(12, {}); }, "POST", "/api/groups/12/invite",
         R"({"userIds":[]})"},
        {"UpdateGroup", [](Api& a) { return a.UpdateGroup(12, Fields(R"({"announcement":"明天开会"})")); }, "PUT",
         "/api/groups/12", R"({"announcement":"明天开会"})"},
        {"UpdateGroup empty", [](Api& a) { return a.UpdateGroup(12, JsonObject()); }, "PUT", "/api/groups/12", "{}"},
        {"RemoveGroupMember", [](Api& a) { return a.RemoveGroupMember(12, 7); }, "DELETE", "/api/groups/12/members/7",
         ""},
        {"LeaveGroup", [](Api& a) { return a.LeaveGroup(12); }, "POST", "/api/groups/12/leave", "{}"},
        {"DismissGroup", [](Api& a) { return a.DismissGroup(12); }, "DELETE", "/api/groups/12", ""},
        {"GetCallRecords", [](Api& a) { return a.GetCallRecords(50); }, "GET", "/api/calls?limit=50", ""},
        {"AddCallRecord", [](Api& a) { return a.AddCallRecord(4, u"video", u"out", u"answered", 1); }, "POST",
         "/api/calls",
         R"({"peerId":4,"callType":"video","type":"video","direction":"out","status":"answered","duration":1})"},
        {"AddCallRecord canceled", [](Api& a) { return a.AddCallRecord(4, u"voice", u"out", u"canceled", 0); }, "POST",
         "/api/calls", R"({"peerId":4,"callType":"voice","type":"voice","direction":"out","status":"canceled"})"},
        {"DeleteCallRecord", [](Api& a) { return a.DeleteCallRecord(99); }, "DELETE", "/api/calls/99", ""},
    };
    // Data is null so that the two login rows store nothing: a sign-in reply counts only if its
    // data is an object. The rows after them therefore run in the same state.
    RawHttpServer server([](const RawRequest&) { return RawAction::Reply(200, R"({"success":true,"data":null})"); });
    SetApiBaseUrlForTesting(server.BaseUrl());
    for (const auto& c : cases) {
        // Counting before each call shows that it sent exactly one request, with no retry and no
        // extra call.
        std::size_t before = server.Requests().size();
        JsonObject reply = Run(c.call(api()));
        EXPECT_TRUE(IsSuccess(reply)) << c.name;
        auto requests = server.Requests();
        // Must stop here on a mismatch: back() would otherwise return the request of the row
        // before, or fail on an empty list.
        ASSERT_EQ(requests.size(), before + 1) << c.name;
        const RawRequest& wire = requests.back();
        EXPECT_EQ(wire.method, c.method) << c.name;
        EXPECT_EQ(wire.target, c.target) << c.name;
        // Compares text, not parsed JSON, so the order of the keys and the absence of extra ones
        // are part of what is checked.
        EXPECT_EQ(wire.body, c.body) << c.name;
    }
}

// Follows one user through the service: a refused password, a sign-in by code, then calls that
// need the token this sign-in stored.
TEST_F(ServiceTest, EndpointsRoundTripAgainstTheLocalService)
{
    // Has to come first, since the calls below are meant for the local service and not for a raw
    // server.
    UseDevService();
    JsonObject wrong = Run(api().Login(u"demo", u"wrong"));
    EXPECT_FALSE(IsSuccess(wrong));
    // A refused login returns its envelope to the caller and must leave no sign-in behind.
    EXPECT_FALSE(api().HasSignIn());

    // By SMS code: the service logs the fixed test code.
    EXPECT_TRUE(IsSuccess(Run(api().SendLoginCode(u"13800000000"))));
    // The test passes the reply to nobody; LoginByCode stores the tokens and the user itself,
    // which the next checks rely on.
    JsonObject signedIn = Run(api().LoginByCode(u"13800000000", u"123456"));
    // Without a sign-in the rest would fail one by one for the same reason, so the test ends here
    // and prints the reply.
    ASSERT_TRUE(IsSuccess(signedIn)) << Text(signedIn);
    EXPECT_TRUE(api().HasSignIn());
    EXPECT_EQ(api().CurrentUser().GetNamedString(u"username"), u"demo");

    JsonObject friends = Run(api().GetFriends());
    ASSERT_TRUE(IsSuccess(friends));
    plat::JsonArray list = ExtractListArray(friends);
    // Guards GetObjectAt(0) below, which needs at least one friend in the service's test data.
    ASSERT_GT(list.Size(), 0u);
    // The id is looked up under three possible names, so the test does not depend on which of them
    // the friend list uses.
    std::int64_t friendId = JsonGetInt64Any(list.GetObjectAt(0), {u"id", u"userId", u"friendId"});

    // The zeros and empty strings at the end mean no reply, so no snapshot goes with the message.
    JsonObject sent = Run(api().SendTextMessage(friendId, u"private", u"晚上好", u"c-42", 0, 0, u"", u"", u""));
    EXPECT_TRUE(IsSuccess(sent)) << Text(sent);
    // Reads the message back with a separate request, so the text found must have been stored by
    // the service and not just echoed in the reply to the send.
    JsonObject history = Run(api().GetMessages(friendId, u"private", 20));
    ASSERT_TRUE(IsSuccess(history));
    // Looks in the text of the whole reply, which works wherever in the list the message stands.
    EXPECT_NE(Text(history).find("晚上好"), std::string::npos);

    // Sends a non-ASCII keyword, so the service must accept the percent-encoded query as well as
    // the signature that goes with it.
    JsonObject search = Run(api().SearchUsers(u"张"));
    EXPECT_TRUE(IsSuccess(search)) << Text(search);
    JsonObject groups = Run(api().GetGroups());
    EXPECT_TRUE(IsSuccess(groups));
}
