// One method per REST endpoint: a path, a body, one Request.
#include "platform/core/Text.h"
#include "platform/core/Uri.h"
#include "service/Api.h"

namespace veltra {

namespace {

using plat::JsonObject;
using plat::JsonValue;

// Used for ids and limits that go into a path or query. A 32-bit limit widens to 64 bits on the
// way in, so one helper serves both.
std::u16string Dec(std::int64_t value)
{
    return plat::Int64ToText(value);
}

// Numbers travel as JSON Numbers (double precision), texts as Strings, even empty ones.
void PutNumber(JsonObject& body, std::u16string_view key, std::int64_t value)
{
    // A double holds whole numbers exactly up to 2^53, that is 9007199254740992; 9007199254740993
    // would arrive as its neighbour. Ids placed in a path go through Dec instead and keep every
    // digit.
    body.Insert(key, JsonValue::CreateNumberValue(static_cast<double>(value)));
}

void PutString(JsonObject& body, std::u16string_view key, std::u16string_view value)
{
    body.Insert(key, JsonValue::CreateStringValue(value));
}

void PutBool(JsonObject& body, std::u16string_view key, bool value)
{
    body.Insert(key, JsonValue::CreateBooleanValue(value));
}

// The match is exact and case-sensitive. Any other text, the empty one included, makes the two
// send methods treat the chat as private.
bool IsGroupChat(const std::u16string& chatType)
{
    return chatType == u"group" || chatType == u"groupchat";
}

// clientMessageId, targetId and chatType: the head of both send bodies.
JsonObject MessageHead(std::int64_t targetId, bool group, const std::u16string& clientMessageId)
{
    JsonObject body;
    PutString(body, u"clientMessageId", clientMessageId);
    PutNumber(body, u"targetId", targetId);
    // Both group spellings leave as one: a caller's "groupchat" is sent as "group", and whatever
    // is not a group is sent as "private".
    PutString(body, u"chatType", group ? u"group" : u"private");
    return body;
}

// Repeats the target id under a key that depends on the kind of chat. Target 42 in a group gives
// targetId 42 and groupId 42; in a private chat, targetId 42 and receiverId 42.
void PutAddressee(JsonObject& body, std::int64_t targetId, bool group)
{
    PutNumber(body, group ? u"groupId" : u"receiverId", targetId);
}

// A null object, not an empty one. Send attaches no content to GET and DELETE, and for the other
// methods writes a null body as "{}".
const JsonObject kNoBody{nullptr};

}  // namespace

// Keeps the order and any duplicates of the input. An empty vector gives an empty array, so the
// key it is inserted under is still present in the body.
plat::JsonArray ToJsonIdArray(const std::vector<std::int64_t>& ids)
{
    plat::JsonArray array;
    for (std::int64_t id : ids) array.Append(JsonValue::CreateNumberValue(static_cast<double>(id)));
    return array;
}

// ---- sign-in and profile ----------------------------------------------------

Api::JsonOp Api::SignIn(std::u16string path, JsonObject body)
{
    // Read before the request starts, so it names the sign-in state this attempt began from. Read
    // after the await, it would name whatever state had come about in the meantime.
    std::uint64_t epoch = Snapshot().epoch;
    // The path and body are value parameters of this coroutine, so they live on in its frame after
    // Login or LoginByCode, which are plain functions, have returned.
    auto requesting = Request(u"POST", std::move(path), body, false);
    JsonObject reply = co_await requesting;
    // Runs for failures too: Request turns a network error into an envelope with success false
    // instead of throwing it. It comes before co_return so that the caller resumes only after the
    // reply has been applied.
    ApplyLoginResponseIf(reply, &epoch);
    co_return reply;
}

Api::JsonOp Api::Login(std::u16string username, std::u16string password)
{
    JsonObject body;
    PutString(body, u"username", username);
    PutString(body, u"password", password);
    return SignIn(u"/api/users/login", body);
}

Api::JsonOp Api::LoginByCode(std::u16string phone, std::u16string code)
{
    JsonObject body;
    PutString(body, u"phone", phone);
    PutString(body, u"code", code);
    return SignIn(u"/api/users/login/by-code", body);
}

Api::JsonOp Api::SendLoginCode(std::u16string phone)
{
    JsonObject body;
    PutString(body, u"phone", phone);
    return Request(u"POST", u"/api/users/login/send-code", body, false);
}

Api::JsonOp Api::GetProfile()
{
    // The final false marks a first attempt. A 401 from the service may then renew the session and
    // repeat the request once; with true, the 401 reply would go straight back to the caller.
    return Request(u"GET", u"/api/users/profile", kNoBody, false);
}

Api::JsonOp Api::SearchUsers(std::u16string keyword)
{
    // Without escaping, a "&" in the keyword would end the parameter and start another. The page
    // is fixed: a search asks for the first 20 results.
    return Request(u"GET", u"/api/users/search?keyword=" + plat::Uri::EscapeComponent(keyword) + u"&page=1&pageSize=20",
                   kNoBody, false);
}

// ---- conversations and messages ---------------------------------------------

Api::JsonOp Api::GetConversations()
{
    return Request(u"GET", u"/api/messages/conversations", kNoBody, false);
}

Api::JsonOp Api::DeleteConversation(std::int64_t conversationId)
{
    return Request(u"DELETE", u"/api/messages/conversations/" + Dec(conversationId), kNoBody, false);
}

Api::JsonOp Api::MarkRead(std::int64_t conversationId)
{
    return Request(u"PUT", u"/api/messages/conversations/" + Dec(conversationId) + u"/read", kNoBody, false);
}

Api::JsonOp Api::SetConversationMuted(std::int64_t conversationId, bool muted)
{
    JsonObject body;
    // Sends the wanted state, not a toggle, so the repeat after a 401 asks for the same result as
    // the first attempt.
    PutBool(body, u"isMuted", muted);
    return Request(u"PUT", u"/api/messages/conversations/" + Dec(conversationId) + u"/mute", body, false);
}

Api::JsonOp Api::SetConversationPinned(std::int64_t conversationId, bool pinned)
{
    JsonObject body;
    PutBool(body, u"isPinned", pinned);
    return Request(u"PUT", u"/api/messages/conversations/" + Dec(conversationId) + u"/pin", body, false);
}

Api::JsonOp Api::GetMessages(std::int64_t targetId, std::u16string chatType, std::int32_t limit, std::int64_t beforeId)
{
    // chatType goes into the query as the caller spelled it, whereas the send bodies reduce it to
    // "group" or "private".
    std::u16string path =
        u"/api/messages?targetId=" + Dec(targetId) + u"&chatType=" + chatType + u"&limit=" + Dec(limit);
    // Zero or less means no lower page was asked for, and the parameter is left out. Target 42,
    // "private", limit 20 and beforeId 900 give
    // "?targetId=42&chatType=private&limit=20&beforeId=900".
    if (beforeId > 0) path += u"&beforeId=" + Dec(beforeId);
    return Request(u"GET", std::move(path), kNoBody, false);
}

Api::JsonOp Api::SendTextMessage(std::int64_t targetId, std::u16string chatType, std::u16string_view content,
                                 std::u16string clientMessageId, std::int64_t replyToId, std::int64_t replySenderId,
                                 std::u16string replySenderName, std::u16string replyContent,
                                 std::u16string replyMessageType)
{
    bool group = IsGroupChat(chatType);
    // The body is built once per call, and Request reuses it for the repeat after a 401, so both
    // attempts carry the same clientMessageId.
    JsonObject body = MessageHead(targetId, group, clientMessageId);
    PutString(body, u"messageType", u"text");
    // Send adds up the top-level strings of a body, this one among them; from 65536 units on,
    // signing and writing move to the bulk worker.
    PutString(body, u"content", content);
    PutAddressee(body, targetId, group);
    // With an id of zero or less the message is no reply, and the other reply arguments are
    // ignored.
    if (replyToId > 0) {
        PutNumber(body, u"replyToId", replyToId);
        JsonObject snapshot;
        // An unknown sender is left out instead of being sent as 0, while the name and content
        // below are sent even when empty.
        if (replySenderId > 0) PutNumber(snapshot, u"senderId", replySenderId);
        PutString(snapshot, u"senderName", replySenderName);
        PutString(snapshot, u"content", replyContent);
        PutString(snapshot, u"messageType", replyMessageType.empty() ? u"text" : replyMessageType);
        // Inserted only once it is filled, so the result does not depend on whether Insert shares
        // the object or copies it.
        body.Insert(u"replySnapshot", snapshot);
    }
    return Request(u"POST", u"/api/messages", body, false);
}

Api::JsonOp Api::SendMediaMessage(std::int64_t targetId, std::u16string chatType, std::u16string messageType,
                                  std::u16string content, std::u16string mediaUrl, std::int32_t mediaDuration,
                                  std::u16string clientMessageId)
{
    bool group = IsGroupChat(chatType);
    JsonObject body = MessageHead(targetId, group, clientMessageId);
    PutString(body, u"messageType", messageType);
    PutString(body, u"content", content);
    PutString(body, u"mediaUrl", mediaUrl);
    // Media without a length has no mediaDuration key at all, instead of a 0.
    if (mediaDuration > 0) PutNumber(body, u"mediaDuration", mediaDuration);
    PutAddressee(body, targetId, group);
    return Request(u"POST", u"/api/messages", body, false);
}

Api::JsonOp Api::Revoke(std::int64_t messageId)
{
    return Request(u"DELETE", u"/api/messages/" + Dec(messageId) + u"/revoke", kNoBody, false);
}

Api::JsonOp Api::ClearMessages(std::int64_t targetId, std::u16string chatType)
{
    JsonObject body;
    PutNumber(body, u"targetId", targetId);
    PutString(body, u"chatType", chatType);
    return Request(u"POST", u"/api/messages/clear", body, false);
}

// ---- friends ----------------------------------------------------------------

Api::JsonOp Api::GetFriends()
{
    return Request(u"GET", u"/api/friends", kNoBody, false);
}

Api::JsonOp Api::GetFriendRequests()
{
    return Request(u"GET", u"/api/friends/requests", kNoBody, false);
}

Api::JsonOp Api::SendFriendRequest(std::int64_t friendId, std::u16string message, std::u16string source,
                                   std::u16string remark, std::u16string group)
{
    JsonObject body;
    PutNumber(body, u"friendId", friendId);
    PutString(body, u"message", message);
    // Only the source has a fallback; an empty message, remark or group is sent as an empty
    // string.
    PutString(body, u"source", source.empty() ? u"search" : source);
    PutString(body, u"remark", remark);
    PutString(body, u"group", group);
    return Request(u"POST", u"/api/friends/request", body, false);
}

Api::JsonOp Api::HandleFriendRequest(std::int64_t requestId, bool accept)
{
    JsonObject body;
    PutNumber(body, u"requestId", requestId);
    PutString(body, u"action", accept ? u"accept" : u"reject");
    return Request(u"POST", u"/api/friends/handle", body, false);
}

Api::JsonOp Api::SetFriendRemark(std::int64_t friendId, std::u16string remark)
{
    JsonObject body;
    PutString(body, u"remark", remark);
    return Request(u"PUT", u"/api/friends/" + Dec(friendId) + u"/remark", body, false);
}

Api::JsonOp Api::SetBlocked(std::int64_t userId, bool blocked)
{
    // One path serves both directions and the method decides: PUT blocks, with "{}" as its
    // content, and DELETE unblocks, with none.
    return Request(blocked ? u"PUT" : u"DELETE", u"/api/friends/" + Dec(userId) + u"/block", kNoBody, false);
}

Api::JsonOp Api::DeleteFriend(std::int64_t friendId)
{
    return Request(u"DELETE", u"/api/friends/" + Dec(friendId), kNoBody, false);
}

// ---- groups -----------------------------------------------------------------

Api::JsonOp Api::GetGroups()
{
    return Request(u"GET", u"/api/groups", kNoBody, false);
}

Api::JsonOp Api::GetGroup(std::int64_t groupId)
{
    return Request(u"GET", u"/api/groups/" + Dec(groupId), kNoBody, false);
}

Api::JsonOp Api::GetGroupMembers(std::int64_t groupId)
{
    return Request(u"GET", u"/api/groups/" + Dec(groupId) + u"/members", kNoBody, false);
}

Api::JsonOp Api::CreateGroup(std::u16string name, std::u16string description,
                             const std::vector<std::int64_t>& memberIds)
{
    JsonObject body;
    PutString(body, u"name", name);
    PutString(body, u"description", description);
    // The same ids go out under three keys, each with an array of its own. A change to the member
    // list has to reach all three.
    body.Insert(u"members", ToJsonIdArray(memberIds));
    body.Insert(u"memberIds", ToJsonIdArray(memberIds));
    body.Insert(u"userIds", ToJsonIdArray(memberIds));
    // These three settings are fixed for each new group: category "normal", not public, and
    // joining needs approval.
    PutString(body, u"category", u"normal");
    PutBool(body, u"isPublic", false);
    PutBool(body, u"joinNeedApproval", true);
    return Request(u"POST", u"/api/groups", body, false);
}

Api::JsonOp Api::InviteGroupMembers(std::int64_t groupId, const std::vector<std::int64_t>& userIds)
{
    JsonObject body;
    body.Insert(u"userIds", ToJsonIdArray(userIds));
    return Request(u"POST", u"/api/groups/" + Dec(groupId) + u"/invite", body, false);
}

// The caller chooses the keys; nothing is added or checked here. A null object is sent as "{}".
Api::JsonOp Api::UpdateGroup(std::int64_t groupId, const JsonObject& fields)
{
    // The caller's object itself is the body.
    return Request(u"PUT", u"/api/groups/" + Dec(groupId), fields, false);
}

Api::JsonOp Api::RemoveGroupMember(std::int64_t groupId, std::int64_t userId)
{
    return Request(u"DELETE", u"/api/groups/" + Dec(groupId) + u"/members/" + Dec(userId), kNoBody, false);
}

Api::JsonOp Api::LeaveGroup(std::int64_t groupId)
{
    return Request(u"POST", u"/api/groups/" + Dec(groupId) + u"/leave", kNoBody, false);
}

Api::JsonOp Api::DismissGroup(std::int64_t groupId)
{
    // GetGroup, UpdateGroup and this method share one path, so the HTTP method alone separates
    // reading, changing and dismissing a group.
    return Request(u"DELETE", u"/api/groups/" + Dec(groupId), kNoBody, false);
}

// ---- call records -----------------------------------------------------------

Api::JsonOp Api::GetCallRecords(std::int32_t limit)
{
    return Request(u"GET", u"/api/calls?limit=" + Dec(limit), kNoBody, false);
}

Api::JsonOp Api::AddCallRecord(std::int64_t peerId, std::u16string callType, std::u16string direction,
                               std::u16string status, std::int32_t durationSec)
{
    JsonObject body;
    PutNumber(body, u"peerId", peerId);
    PutString(body, u"callType", callType);
    // The call type is sent under two keys, which must stay equal.
    PutString(body, u"type", callType);
    PutString(body, u"direction", direction);
    PutString(body, u"status", status);
    // A call of 0 seconds is recorded without a duration key.
    if (durationSec > 0) PutNumber(body, u"duration", durationSec);
    return Request(u"POST", u"/api/calls", body, false);
}

Api::JsonOp Api::DeleteCallRecord(std::int64_t callId)
{
    return Request(u"DELETE", u"/api/calls/" + Dec(callId), kNoBody, false);
}

}  // namespace veltra
