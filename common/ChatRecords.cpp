/*
 * Turns a conversation object from the service into a ConvItem, and holds the small lookups and
 * keys used with chats. ConvFromJson reads each value from the row itself first and falls back to
 * the nested target, friend, user or group objects where the row has none. Names go through
 * ListedName, shared with ConvNameFromJson so that both pick the same source, and times go through
 * SetConvTime. The functions keep no state between calls.
 */
#include "common/ChatRecords.h"

#include <algorithm>

#include "common/Format.h"
#include "common/JsonHelpers.h"
#include "common/Urls.h"
#include "platform/core/Clock.h"
#include "platform/core/Text.h"

namespace winrt::VeltraIM::implementation {

using veltra::JsonGetBoolAny;
using veltra::JsonGetInt64Any;
using veltra::JsonGetStringAny;

namespace {

std::u16string FirstNonEmpty(std::initializer_list<std::u16string> texts)
{
    for (const auto& t : texts)
        if (!t.empty()) return t;
    return {};
}

// The order of sources is the rule here: the row's own name wins over the target's, then the
// friend's, then the group's. Within the friend object the remark is asked for before the
// nickname.
std::u16string ListedName(const plat::JsonObject& o, const plat::JsonObject& target, const plat::JsonObject& friendObj,
                          const plat::JsonObject& group)
{
    return FirstNonEmpty(
        {JsonGetStringAny(o, {u"targetName", u"name", u"title", u"nickname", u"username", u"remark", u"groupName"}),
         JsonGetStringAny(target, {u"nickname", u"username", u"name"}),
         JsonGetStringAny(friendObj, {u"remark", u"nickname", u"username"}), JsonGetStringAny(group, {u"name"})});
}

}  // namespace

// Gives the name as sent, before the KeptName step that ConvFromJson applies to its title, so the
// two can differ for a long name.
std::u16string ConvNameFromJson(const plat::JsonObject& o)
{
    return ListedName(o, veltra::JsonGetObject(o, u"target"), veltra::JsonGetObject(o, u"friend"),
                      veltra::JsonGetObject(o, u"group"));
}

void SetConvTime(ConvItem& conv, std::u16string_view serverTime)
{
    std::int64_t seconds = veltra::ParseTimestamp(serverTime);
    // Both fields come from the same whole second, so the time shown and the sort value agree: a
    // clock of 5999 ms gives 5 seconds and a lastTimeMs of 5000.
    if (seconds <= 0) seconds = plat::SystemNowMs() / 1000;
    conv.lastTimeMs = seconds * 1000;
    conv.timeText = veltra::FormatMsgTime(seconds);
}

int MessageIndexByRowKey(const std::vector<UiMsg>& messages, std::int64_t rowKey)
{
    // Rows not built yet share key 0, so a search for it would return whichever of them comes
    // first.
    if (rowKey == 0) return -1;
    for (std::size_t i = 0; i < messages.size(); ++i)
        if (messages[i].rowKey == rowKey) return static_cast<int>(i);
    return -1;
}

// The prefix keeps a user and a group with the same id apart: id 7 gives "g:7" for the group and
// "p:7" for the person.
std::u16string ChatKey(std::int64_t targetId, bool isGroup)
{
    return (isGroup ? u"g:" : u"p:") + plat::Int64ToText(targetId);
}

std::u16string ChatKey(const ConvItem& conv)
{
    return ChatKey(conv.targetId, conv.isGroup);
}

ConvItem ConvFromJson(const plat::JsonObject& o)
{
    const plat::JsonObject target = veltra::JsonGetObject(o, u"target");
    const plat::JsonObject friendObj = veltra::JsonGetObject(o, u"friend");
    const plat::JsonObject user = veltra::JsonGetObject(o, u"user");
    const plat::JsonObject group = veltra::JsonGetObject(o, u"group");
    // The lastMessage key is read in two forms: as an object here, and as plain text among the
    // preview aliases below.
    plat::JsonObject last = veltra::JsonGetObject(o, u"lastMessage");
    if (!last) last = veltra::JsonGetObject(o, u"lastMsg");

    ConvItem c;
    const std::u16string chatType = JsonGetStringAny(o, {u"chatType", u"chat_type"});
    // A nested group object is enough to make this a group, even when the chat type is absent or
    // says otherwise.
    c.isGroup = chatType == u"group" || chatType == u"groupchat" || static_cast<bool>(group);
    c.targetId = JsonGetInt64Any(o, {u"targetId", u"target_id", u"peerId", u"friendId", u"userId", u"groupId"});
    if (c.targetId == 0) {
        // The first object present decides, even when it carries no id: with a target lacking one
        // and a group with id 9, the group is not asked.
        for (const plat::JsonObject* sub : {&target, &friendObj, &user, &group})
            if (*sub) {
                c.targetId = JsonGetInt64Any(*sub, {u"id"});
                break;
            }
    }
    c.title = ListedName(o, target, friendObj, group);
    if (c.title.empty()) c.title = c.isGroup ? u"群聊" : u"用户";

    std::u16string time = JsonGetStringAny(
        o, {u"lastMessageTime", u"last_message_time", u"lastTime", u"last_time", u"updatedAt", u"updated_at"});
    std::u16string text =
        JsonGetStringAny(o, {u"lastMessage", u"last_message", u"content", u"text", u"message", u"preview"});
    std::u16string type = JsonGetStringAny(o, {u"lastMessageType", u"last_message_type"});
    // Time, text and type are filled in separately, so a row that has its own text can still take
    // its time and type from the nested message.
    if (last) {
        if (time.empty()) time = JsonGetStringAny(last, {u"createdAt", u"created_at", u"time", u"updatedAt"});
        if (text.empty()) text = JsonGetStringAny(last, {u"content", u"text", u"message"});
        if (type.empty()) type = JsonGetStringAny(last, {u"messageType", u"message_type", u"type"});
    }
    c.preview = veltra::MessagePreview(type, text);
    // An empty time must skip SetConvTime, which would stamp the conversation with the current
    // time.
    if (!time.empty()) SetConvTime(c, time);
    c.unread = static_cast<std::int32_t>(JsonGetInt64Any(o, {u"unreadCount", u"unread_count", u"unread"}));
    c.conversationId = JsonGetInt64Any(o, {u"id", u"conversationId", u"conversation_id"});
    c.online = JsonGetBoolAny(o, {u"isOnline"}) || JsonGetBoolAny(target, {u"isOnline"});
    c.pinned = JsonGetBoolAny(o, {u"isPinned", u"is_pinned"});
    c.muted = JsonGetBoolAny(o, {u"isMuted", u"is_muted"});
    c.nickname =
        FirstNonEmpty({JsonGetStringAny(o, {u"nickname"}), JsonGetStringAny(target, {u"nickname", u"username"}),
                       JsonGetStringAny(friendObj, {u"nickname", u"username"})});
    c.region = FirstNonEmpty(
        {JsonGetStringAny(o, {u"ipCity", u"ip_city"}), JsonGetStringAny(target, {u"ipCity", u"ip_city"})});
    // Zero counts as not given: a row with 0 and a group with 12 ends up with 12.
    for (const plat::JsonObject* from : {&o, &target, &group}) {
        c.memberCount = static_cast<std::int32_t>(JsonGetInt64Any(*from, {u"memberCount", u"member_count"}));
        if (c.memberCount != 0) break;
    }
    c.accountNo = FirstNonEmpty(
        {JsonGetStringAny(o, {u"veltraId", u"veltra_id"}), JsonGetStringAny(target, {u"veltraId", u"veltra_id"})});
    c.signature = FirstNonEmpty({JsonGetStringAny(o, {u"signature"}), JsonGetStringAny(target, {u"signature"})});
    c.avatar = veltra::PickAvatarUrl(o, target, friendObj, user, group);
    // A group shows only an uploaded picture; anything else gives way to the member collage.
    if (c.isGroup && c.avatar.find(u"/uploads/") == std::u16string::npos) c.avatar.clear();
    // Must run before the title is shortened below. Groups get neither official mark.
    c.official = !c.isGroup && veltra::IsOfficialAccount(o, c.title);
    c.serviceOfficial = !c.isGroup && veltra::IsServiceOfficial(o);
    // Kept short once read whole: the badge above reads the name as sent.
    c.title = veltra::KeptName(std::move(c.title));
    c.nickname = veltra::KeptName(std::move(c.nickname));
    return c;
}

// Case and a leading dot count: "PDF" or ".pdf" does not match "pdf". An empty list matches
// nothing.
bool MatchFileExt(const std::u16string& ext, std::initializer_list<std::u16string_view> list)
{
    return std::any_of(list.begin(), list.end(), [&](std::u16string_view item) { return ext == item; });
}

}  // namespace winrt::VeltraIM::implementation
