#include "chats/MessageMapping.h"

#include <algorithm>
#include <limits>
#include <string_view>

#include "common/Format.h"
#include "common/JsonHelpers.h"
#include "common/KeptText.h"
#include "common/Urls.h"
#include "platform/core/Clock.h"
#include "platform/core/Text.h"
#include "platform/json/JsonStringView.h"

namespace winrt::VeltraIM::implementation {

using veltra::JsonGetBoolAny;
using veltra::JsonGetInt64Any;
using veltra::JsonGetObject;
using veltra::JsonGetStringAny;

namespace {

// A piece of a client message id as stoi reads it; nothing when it is not a
// number or does not fit.
bool ParseInt32(std::u16string_view text, std::int32_t& out)
{
    std::int64_t value = 0;
    if (!plat::ParseInt64Prefix(text, value)) return false;
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        return false;
    out = static_cast<std::int32_t>(value);
    return true;
}

// Pieces between bars; a bar at the very end adds no empty last piece.
std::vector<std::u16string_view> SplitBars(std::u16string_view text)
{
    std::vector<std::u16string_view> pieces;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t bar = text.find(u'|', start);
        if (bar == std::u16string_view::npos) {
            pieces.push_back(text.substr(start));
            break;
        }
        pieces.push_back(text.substr(start, bar - start));
        start = bar + 1;
    }
    return pieces;
}

// "set|<set id>|<position>|<count>|<guid>": the id an image-set sender gives each image.
void ReadSetPosition(std::u16string_view clientId, UiMsg& m)
{
    if (clientId.size() < 4 || clientId.substr(0, 4) != u"set|") return;
    const auto pieces = SplitBars(clientId);
    if (pieces.size() < 5) return;
    m.setId = std::u16string(pieces[1]);
    if (!ParseInt32(pieces[2], m.setIndex)) m.setIndex = -1;
    if (!ParseInt32(pieces[3], m.setTotal)) m.setTotal = 0;
}

bool IsMediaType(std::u16string_view type)
{
    return type == u"image" || type == u"file" || type == u"video" || type == u"voice";
}

std::u16string UrlTail(const std::u16string& url)
{
    const std::size_t slash = url.find_last_of(u"/\\");
    return slash == std::u16string::npos ? url : url.substr(slash + 1);
}

// The quoted message's snapshot: an object, or an object written as JSON text,
// else the quote object itself.
plat::JsonObject FindSnapshot(const plat::JsonObject& message)
{
    plat::JsonObject snapshot = JsonGetObject(message, u"replySnapshot");
    if (!snapshot) snapshot = JsonGetObject(message, u"reply_snapshot");
    if (snapshot) return snapshot;
    const std::u16string text = JsonGetStringAny(message, {u"replySnapshot", u"reply_snapshot"});
    if (text.size() >= 2 && text[0] == u'{') {
        plat::JsonObject parsed;
        if (plat::JsonObject::TryParse(text, parsed)) return parsed;
    }
    snapshot = JsonGetObject(message, u"replyTo");
    if (!snapshot) snapshot = JsonGetObject(message, u"reply");
    return snapshot;
}

// The media of an "image", "file", "voice" or "video" message; a file's text is its name.
void ReadMediaFields(const plat::JsonObject& message, UiMsg& m)
{
    if (!IsMediaType(m.type)) return;
    // A media file is shown whatever its name: the avatar placeholder rule
    // would drop a picture or an attachment whose name mentions it.
    const std::u16string address = JsonGetStringAny(message, {u"mediaUrl", u"media_url", u"url", u"thumbnailUrl"});
    m.mediaUrl = veltra::ResolveMediaUrl(address);
    // A voice or video clip whose address was refused (another scheme than
    // http or https) says so in its bubble, which would otherwise be blank.
    if ((m.type == u"voice" || m.type == u"video") && m.mediaUrl.empty() && !veltra::Trim(address).empty())
        m.text = (m.type == u"voice" ? u"[语音] " : u"[视频] ") + std::u16string(veltra::kRefusedAddress);
    m.durationSec =
        static_cast<std::int32_t>(JsonGetInt64Any(message, {u"mediaDuration", u"media_duration", u"duration"}));
    if (m.type == u"file") {
        m.fileName = JsonGetStringAny(message, {u"fileName", u"file_name", u"filename", u"content"});
        if (m.fileName.empty() && !m.mediaUrl.empty()) m.fileName = UrlTail(m.mediaUrl);
        m.text = m.fileName;
    }
}

// The sender as the record names it, kept as names are: the group's chat
// shows it for a member the kept member list lacks.
void ReadSenderFields(const plat::JsonObject& message, UiMsg& m)
{
    const plat::JsonObject sender = JsonGetObject(message, u"sender");
    std::u16string name = JsonGetStringAny(message, {u"senderName", u"sender_name"});
    if (name.empty()) name = JsonGetStringAny(sender, {u"nickname", u"username", u"name"});
    m.senderName = veltra::KeptName(std::move(name));
    std::u16string avatar = JsonGetStringAny(message, {u"senderAvatar", u"sender_avatar"});
    if (avatar.empty()) avatar = JsonGetStringAny(sender, {u"avatar", u"avatarUrl", u"avatar_url"});
    m.senderAvatar = veltra::ResolveAvatarUrl(avatar);
}

// Client ids this client makes are GUIDs, an image set's a few of them:
// a longer one is no id of its own bubbles, and is not kept.
constexpr std::size_t kClientIdMaxUnits = 256;
// From this many units, a pushed text is copied where the event was read.
constexpr std::size_t kLongPushedTextUnits = 64 * 1024;

// A pushed message's content as JsonGetStringAny reads it, read where the
// object holds it (a number's text made in numberText): only its start makes
// the preview, and the message takes the one copy of it.
std::u16string_view PushedContent(const plat::JsonObject& data, std::u16string& numberText)
{
    if (!data) return {};
    for (std::u16string_view key : {u"content", u"text", u"message"}) {
        const plat::JsonValue value = data.TryLookup(key);
        if (!value) continue;
        if (value.ValueType() == plat::JsonValueType::Number)
            return numberText = veltra::JsonNumberText(value.GetNumber());
        if (value.ValueType() != plat::JsonValueType::String) continue;
        if (const std::u16string_view text = plat::GetStringView(value); !text.empty()) return text;
    }
    return {};
}

}  // namespace

std::u16string ClientIdOf(const plat::JsonObject& message)
{
    std::u16string id = JsonGetStringAny(
        message, {u"clientMessageId", u"client_message_id", u"clientId", u"client_id", u"clientMsgId"});
    if (id.size() > kClientIdMaxUnits) id.clear();
    return id;
}

int UnsettledOwnIndex(const std::vector<UiMsg>& messages, std::u16string_view clientId)
{
    if (clientId.empty()) return -1;
    for (std::size_t i = messages.size(); i-- > 0;) {
        const UiMsg& m = messages[i];
        if (m.mine && m.serverId == 0 && m.clientId == clientId) return static_cast<int>(i);
    }
    return -1;
}

void ParseReplyInfo(const plat::JsonObject& message, std::int64_t myId, UiMsg& out)
{
    std::int64_t id = JsonGetInt64Any(
        message, {u"replyToId", u"reply_to_id", u"replyId", u"reply_id", u"quoteId", u"quoted_message_id"});
    if (id < 1) {
        plat::JsonObject quote = JsonGetObject(message, u"replyTo");
        if (!quote) quote = JsonGetObject(message, u"reply");
        if (quote) id = JsonGetInt64Any(quote, {u"id", u"messageId"});
    }
    if (id < 1) return;
    out.replyToId = id;

    std::u16string text, type, name;
    std::int64_t senderId = 0;
    if (const plat::JsonObject snapshot = FindSnapshot(message)) {
        text = JsonGetStringAny(snapshot, {u"content", u"text", u"preview", u"body"});
        type = JsonGetStringAny(snapshot, {u"messageType", u"message_type", u"type"});
        senderId = JsonGetInt64Any(snapshot, {u"senderId", u"sender_id", u"userId"});
        name = JsonGetStringAny(snapshot, {u"senderName", u"sender_name", u"nickname", u"username", u"name"});
        if (name.empty())
            name = JsonGetStringAny(JsonGetObject(snapshot, u"sender"), {u"nickname", u"username", u"name"});
    }
    out.replySenderId = senderId;
    out.replyType = type.empty() ? u"text" : type;
    // Only the quote card shows it, two lines at most.
    out.replyText = text.empty() ? u"[消息]" : veltra::KeptPreview(text);
    if (senderId > 0 && senderId == myId) out.replySenderName = u"我";
    else if (!name.empty()) out.replySenderName = name;
    else out.replySenderName = senderId >= 1 ? u"对方" : u"原消息";
}

UiMsg ParseServerMessage(const plat::JsonObject& message, std::int64_t myId)
{
    UiMsg m;
    m.senderId = JsonGetInt64Any(message, {u"senderId", u"sender_id", u"fromId"});
    m.serverId = JsonGetInt64Any(message, {u"id", u"messageId"});
    m.text = JsonGetStringAny(message, {u"content", u"text", u"message"});
    m.type = JsonGetStringAny(message, {u"messageType", u"message_type", u"type"});
    m.mine = myId != 0 && m.senderId == myId;
    if (!m.mine) ReadSenderFields(message, m);
    m.clientId = ClientIdOf(message);
    ReadSetPosition(m.clientId, m);
    ParseReplyInfo(message, myId, m);

    ReadMediaFields(message, m);

    const std::u16string raw =
        JsonGetStringAny(message, {u"createdAt", u"created_at", u"timestamp", u"sentAt", u"time"});
    const std::u16string timeText = veltra::FormatConvTime(raw);
    std::int64_t seconds = veltra::ParseTimestamp(raw);
    if (seconds < 1) seconds = plat::SystemNowMs() / 1000;
    m.createdMs = seconds * 1000;

    bool revoked = JsonGetBoolAny(message, {u"isRevoked", u"is_revoked", u"revoked"});
    if (!revoked) revoked = JsonGetStringAny(message, {u"status"}) == u"revoked";
    if (revoked) {
        m.isSystem = true;
        m.text = m.mine ? u"你撤回了一条消息" : u"对方撤回了一条消息";
        m.replyToId = 0;
        m.replyText.clear();
        m.replySenderName.clear();
        m.replyType.clear();
        m.mediaUrl.clear();
        m.type.clear();
        m.fileName.clear();
        m.meta.clear();
        return m;
    }
    if (m.mine) {
        const std::u16string state = JsonGetBoolAny(message, {u"isRead", u"is_read", u"read"}) ? u"已读" : u"已送达";
        m.meta = timeText.empty() ? state : timeText + u" · " + state;
    } else {
        m.meta = timeText;
    }
    return m;
}

UiMsg ParsePushedMessage(const plat::JsonObject& data, std::int64_t myId, std::optional<std::u16string> text)
{
    UiMsg m;
    m.senderId = JsonGetInt64Any(data, {u"senderId", u"sender_id", u"fromId"});
    ReadSenderFields(data, m);
    m.serverId = JsonGetInt64Any(data, {u"id", u"messageId"});
    m.text = text ? std::move(*text) : JsonGetStringAny(data, {u"content", u"text", u"message"});
    const std::u16string type = JsonGetStringAny(data, {u"messageType", u"message_type", u"type"});
    // Only the media types are kept: a text (and any other word) shows as text.
    if (IsMediaType(type)) m.type = type;
    ReadMediaFields(data, m);
    ParseReplyInfo(data, myId, m);
    const std::u16string raw = JsonGetStringAny(data, {u"createdAt", u"created_at", u"timestamp", u"sentAt", u"time"});
    const std::int64_t seconds = veltra::ParseTimestamp(raw);
    const std::int64_t nowSeconds = plat::SystemNowMs() / 1000;
    m.meta = veltra::FormatConvTime(raw);
    if (m.meta.empty()) m.meta = veltra::FormatMsgTime(nowSeconds);
    m.createdMs = seconds >= 1 ? seconds * 1000 : plat::SystemNowMs();
    return m;
}

std::optional<std::u16string> LongPushedText(const plat::JsonObject& data)
{
    std::u16string numberText;
    // The text ParsePushedMessage reads: a number is never long.
    const std::u16string_view text = PushedContent(data, numberText);
    if (text.size() < kLongPushedTextUnits) return std::nullopt;
    return std::u16string(text);
}

std::u16string PushedPreview(std::u16string_view type, std::u16string_view content)
{
    if (!content.empty() || !IsMediaType(type)) return veltra::KeptPreview(content);
    if (type == u"image") return u"[图片]";
    if (type == u"voice") return u"[语音]";
    if (type == u"video") return u"[视频]";
    return u"[文件]";
}

std::u16string PushedPreview(const plat::JsonObject& data)
{
    std::u16string numberText;
    return PushedPreview(JsonGetStringAny(data, {u"messageType", u"message_type", u"type"}),
                         PushedContent(data, numberText));
}

bool SetPositionLess(const UiMsg* a, const UiMsg* b)
{
    return a->setIndex < b->setIndex;
}

bool HistoryOrderLess(const std::pair<std::int64_t, UiMsg>& a, const std::pair<std::int64_t, UiMsg>& b)
{
    return a.first < b.first;
}

namespace {

// Whether an image belongs to the set the head image starts. A set id is
// whatever a sender wrote: another member's picture that names it, or a
// position outside the head's count, stays a picture of its own.
bool JoinsSet(const UiMsg& head, const UiMsg& image)
{
    return image.type == u"image" && image.setId == head.setId && image.senderId == head.senderId &&
           image.setIndex >= 0 && image.setIndex < head.setTotal;
}

}  // namespace

void MergeImageSets(std::vector<UiMsg>& messages)
{
    if (messages.size() < 2) return;
    std::vector<UiMsg> merged;
    merged.reserve(messages.size());
    std::vector<const UiMsg*> run;
    for (std::size_t i = 0; i < messages.size();) {
        const UiMsg& head = messages[i];
        std::size_t end = i + 1;
        // The page is one conversation's, so the sender alone tells whose set it is.
        if (!head.setId.empty() && head.setTotal >= 2 && JoinsSet(head, head)) {
            while (end < messages.size() && JoinsSet(head, messages[end])) ++end;
        }
        if (end - i < 2) {
            merged.push_back(head);
            i = end;
            continue;
        }
        run.clear();
        for (std::size_t k = i; k < end; ++k) run.push_back(&messages[k]);
        std::sort(run.begin(), run.end(), SetPositionLess);
        UiMsg set;
        set.type = u"imageset";
        set.mine = run.front()->mine;
        set.serverId = run.front()->serverId;
        set.senderId = run.front()->senderId;
        set.createdMs = run.front()->createdMs;
        set.meta = run.back()->meta;
        set.setItems.reserve(run.size());
        for (const UiMsg* image : run) set.setItems.push_back({image->mediaUrl, u"", image->serverId});
        merged.push_back(std::move(set));
        i = end;
    }
    messages = std::move(merged);
}

}  // namespace winrt::VeltraIM::implementation
