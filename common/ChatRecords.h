#pragma once
// The chats in memory: a conversation, its messages and the images of an image
// set. Plain values: copying a conversation copies its whole history.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/JsonObject.h"

namespace winrt::VeltraIM::implementation {

// The page of a chat's newest messages that opening it and catching up ask for.
constexpr std::int32_t kNewestPage = 30;

struct ImageSetItem {
    std::u16string url{};  // empty while not uploaded
    std::u16string localPath{};  // only for images sent from this client
    std::int64_t serverId = 0;
};

struct UiMsg {
    std::u16string text;
    bool mine = false;
    bool isSystem = false;
    std::u16string meta;  // time text, and for own messages " · " and the state
    std::u16string mediaUrl;
    std::u16string type;  // empty or "text" for text
    std::u16string fileName;
    std::u16string sizeText;
    std::int32_t durationSec = 0;
    std::u16string localPath;
    std::u16string localKey;  // "img:", "imgset:" or "pending:" + braced GUID while pending
    // The clientMessageId an own message is posted with, kept across resends,
    // or the one a stored record carries: the stored copy of a bubble not
    // settled as delivered is found by it.
    std::u16string clientId;
    bool sending = false;
    std::int32_t uploadPercent = 0;
    bool failed = false;
    bool downloading = false;
    std::int64_t rowKey = 0;  // 0 until the row is first built
    std::int64_t serverId = 0;
    std::int64_t senderId = 0;
    // The sender as the record names it: what a group's message shows while
    // the group's members are not known.
    std::u16string senderName;
    std::u16string senderAvatar;
    std::int64_t createdMs = 0;
    std::int64_t replyToId = 0;
    std::int64_t replySenderId = 0;
    std::u16string replySenderName;
    std::u16string replyText;
    std::u16string replyType;
    std::vector<ImageSetItem> setItems;
    bool setExpanded = false;
    std::int32_t setFrontIndex = 0;
    std::u16string setId;
    std::int32_t setIndex = -1;
    std::int32_t setTotal = 0;
};

// What a chat's kept messages cost in bytes as last counted, and the shape
// they had then (where they lie, how many, the first and last ids): counted
// again only when that changed, and only the new ones when messages were appended.
struct KeptTally {
    const void* data = nullptr;
    std::size_t count = 0;
    std::int64_t firstId = 0;
    std::int64_t lastId = 0;
    std::size_t bytes = 0;
};

struct ConvItem {
    std::u16string title;
    std::u16string preview;
    std::u16string timeText;
    std::int64_t lastTimeMs = 0;
    std::int32_t unread = 0;
    bool online = false;
    std::u16string accountNo;
    std::u16string signature;
    std::u16string avatar;
    std::vector<std::u16string> memberAvatars;
    std::u16string nickname;
    std::u16string region;
    std::vector<UiMsg> messages;
    KeptTally keptTally;  // what `messages` cost, kept by the chats' trims
    std::int64_t targetId = 0;
    std::int64_t conversationId = 0;  // 0 while the service's id is not known
    std::int32_t memberCount = 0;
    bool isGroup = false;
    bool pinned = false;
    bool muted = false;
    bool blocked = false;
    bool historyLoaded = false;
    bool historyLoading = false;
    // The last history load failed: said in the message area, and asked
    // again after a back-off, at the next open, network return or
    // resynchronisation.
    bool historyFailed = false;
    // That load was answered with an empty page the row contradicts: asked
    // again as a failure is, but nothing is said.
    bool historyEmptyAnswer = false;
    // Empty first pages in a row that came while the row showed a message:
    // after a few the emptiness is believed.
    std::int32_t emptyPages = 0;
    bool official = false;  // the "官方" badge: the service's flag or an official-sounding name
    // The service itself marks the peer official. What takes an action away
    // from the user (block, delete) reads this alone: a name proves nothing.
    bool serviceOfficial = false;
};

// A conversation of the service's list, read through its key aliases; a
// conversation without a time keeps lastTimeMs 0.
ConvItem ConvFromJson(const plat::JsonObject& o);
// The name a conversation of the list gives its chat; empty when it gives
// none, where ConvFromJson puts a placeholder.
std::u16string ConvNameFromJson(const plat::JsonObject& o);

// Sets lastTimeMs and timeText from a service time text; an unreadable text
// means now.
void SetConvTime(ConvItem& conv, std::u16string_view serverTime);

// A chat named by what stays true across list reloads: its peer or group.
struct ChatRef {
    std::int64_t targetId = 0;
    bool isGroup = false;
};

// A chat held by work that acts later (a confirmation, a picker, a panel's
// handler): its key and the sign-in session it was taken in, never its index.
struct HeldChat {
    ChatRef chat;
    std::uint64_t session = 0;
};

// Where the message with that row key stands among messages, or -1; key 0
// (a row not built yet) is never found.
int MessageIndexByRowKey(const std::vector<UiMsg>& messages, std::int64_t rowKey);

// True when ext is one of list, unit for unit (the file-icon rule of bubbles).
bool MatchFileExt(const std::u16string& ext, std::initializer_list<std::u16string_view> list);

// "g:" or "p:" and the target id: the key of chat preferences, favorites and toasts.
std::u16string ChatKey(std::int64_t targetId, bool isGroup);
std::u16string ChatKey(const ConvItem& conv);

}  // namespace winrt::VeltraIM::implementation
