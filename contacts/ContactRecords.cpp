/*
 * Turns service replies and typed text into values for the contacts pages: index letters, remarks,
 * friend requests, source labels and search matches. The functions keep no state between calls.
 * HasFriendRequestLists judges a whole reply, while ParseFriendRequests reads one list of its data
 * and passes over what it cannot read. An empty parse result therefore does not tell an empty list
 * from a failed load; the first function does.
 */
#include "contacts/ContactRecords.h"

#include <iterator>

#include "common/Format.h"
#include "common/JsonHelpers.h"
#include "common/Urls.h"
#include "platform/core/Text.h"
#include "platform/core/TextCut.h"
#include "platform/desktop/CodePage936.h"

namespace winrt::VeltraIM::implementation {

namespace {

// First GB2312 code of each pinyin initial among the level-1 characters.
struct InitialRow {
    int code;
    char16_t letter;
};
// Must stay in ascending order, since the lookup stops at the first code above the character's. I,
// U and V are absent because no pinyin syllable begins with them. The '#' row starts one past the
// highest code the lookup admits and so marks where Z ends.
constexpr InitialRow kPinyinInitialTable[] = {
    {0xB0A1, u'A'}, {0xB0C5, u'B'}, {0xB2C1, u'C'}, {0xB4EE, u'D'}, {0xB6EA, u'E'}, {0xB7A2, u'F'},
    {0xB8C1, u'G'}, {0xB9FE, u'H'}, {0xBBF7, u'J'}, {0xBFA6, u'K'}, {0xC0AC, u'L'}, {0xC2E8, u'M'},
    {0xC4C3, u'N'}, {0xC5B6, u'O'}, {0xC5BE, u'P'}, {0xC6DA, u'Q'}, {0xC8BB, u'R'}, {0xC8F6, u'S'},
    {0xCBFA, u'T'}, {0xCDDA, u'W'}, {0xCEF4, u'X'}, {0xD1B9, u'Y'}, {0xD4D1, u'Z'}, {0xD7FA, u'#'},
};

}  // namespace

char16_t ContactIndexLetter(std::u16string_view name)
{
    const std::u16string trimmed = veltra::Trim(name);
    if (trimmed.empty()) return u'#';
    const char16_t first = trimmed[0];
    if (first >= u'a' && first <= u'z') return static_cast<char16_t>(first - u'a' + u'A');
    if (first >= u'A' && first <= u'Z') return first;
    const std::string bytes = plat::desktop::ToCodePage936(first);
    // Digits and ASCII punctuation take one byte in this code page and so go under '#'.
    if (bytes.size() < 2) return u'#';
    // Char may be signed, and a byte such as 0xB0 would then turn negative and spoil the code.
    const int lead = static_cast<unsigned char>(bytes[0]);
    const int trail = static_cast<unsigned char>(bytes[1]);
    const int code = lead * 256 + trail;
    // GB2312 fills only trail bytes from 0xA1; below that, inside the same
    // lead bytes, GBK puts its extension characters, which no row describes.
    if (code < 0xB0A1 || code > 0xD7F9 || trail < 0xA1) return u'#';
    char16_t letter = u'#';
    // Keeps the letter of the last row not above the code. For 张, 0xD5C5, the walk passes Z at
    // 0xD4D1 and stops at 0xD7FA, giving 'Z'.
    for (const InitialRow& row : kPinyinInitialTable) {
        if (row.code > code) break;
        letter = row.letter;
    }
    return letter;
}

// Trims before cutting, so blanks at the start do not use up the 32 units.
std::u16string CutRemark(std::u16string_view text)
{
    // Never half a surrogate pair: the service would get invalid text.
    return plat::CutText(veltra::Trim(text), 32);
}

bool HasFriendRequestLists(const plat::JsonObject& reply)
{
    // The reply answers with "received" and "sent", each an array or left
    // out, at least one of them there; or with an explicit empty list. A
    // success without them (no data, null, or counts alone) answers nothing,
    // and a list of another kind is a damaged reply.
    const plat::JsonValue value = reply ? reply.TryLookup(u"data") : plat::JsonValue();
    if (!value) return false;
    // A bare array passes only when empty: with elements in it, nothing would tell received
    // requests from sent ones.
    if (value.ValueType() == plat::JsonValueType::Array) return value.GetArray().Size() == 0;
    if (value.ValueType() != plat::JsonValueType::Object) return false;
    const plat::JsonObject data = value.GetObject();
    bool held = false;
    for (std::u16string_view key : {u"received", u"sent"}) {
        const plat::JsonValue list = data.TryLookup(key);
        if (!list || list.ValueType() == plat::JsonValueType::Null) continue;
        // One list of a wrong kind rejects the reply, even if the other is a proper array.
        if (list.ValueType() != plat::JsonValueType::Array) return false;
        held = true;
    }
    if (held) return true;
    // Consulted only when neither named list is there.
    const plat::JsonValue list = data.TryLookup(u"list");
    return list && list.ValueType() == plat::JsonValueType::Array && list.GetArray().Size() == 0;
}

void ParseFriendRequests(std::vector<FriendRequestItem>& out, const plat::JsonObject& data, std::u16string_view key,
                         bool incoming)
{
    const plat::JsonValue list = data ? data.TryLookup(key) : plat::JsonValue();
    if (!list || list.ValueType() != plat::JsonValueType::Array) return;
    for (const plat::JsonValue& v : list.GetArray()) {
        if (v.ValueType() != plat::JsonValueType::Object) continue;
        const plat::JsonObject o = v.GetObject();
        // The other person is looked for under "user" first, then under the name that fits the
        // direction: the requester of a received request, the target of a sent one.
        plat::JsonObject peer = veltra::JsonGetObject(o, u"user");
        if (!peer) peer = veltra::JsonGetObject(o, incoming ? u"requester" : u"target");
        FriendRequestItem r;
        r.requestId = veltra::JsonGetInt64Any(o, {u"id", u"requestId"});
        r.message = veltra::JsonGetStringAny(o, {u"message", u"verifyMessage", u"content"});
        r.source = veltra::JsonGetStringAny(o, {u"source"});
        r.status = veltra::JsonGetStringAny(o, {u"status"});
        r.createdAt = veltra::JsonGetStringAny(o, {u"createdAt", u"created_at", u"requestedAt", u"created"});
        r.incoming = incoming;
        // A received request without a status thus counts as waiting in the contacts badges.
        if (r.status.empty()) r.status = u"pending";
        // A request without a peer object is still kept, with peerId 0.
        if (peer) {
            r.peerId = veltra::JsonGetInt64Any(peer, {u"id", u"userId"});
            r.peerName = veltra::JsonGetStringAny(peer, {u"nickname", u"username", u"displayName"});
            r.accountNo = veltra::JsonGetStringAny(peer, {u"veltraId", u"veltra_id"});
            r.avatar =
                veltra::ResolveAvatarUrl(veltra::JsonGetStringAny(peer, {u"avatar", u"avatarUrl", u"avatar_url"}));
        }
        // With peerId 0 and requestId 57 the name becomes 用户#57, so the row has something to show.
        if (r.peerName.empty()) r.peerName = u"用户#" + plat::Int64ToText(r.peerId > 0 ? r.peerId : r.requestId);
        out.push_back(std::move(r));
    }
}

// Compares the whole text with case: "qr" and "scan" both give 扫一扫, while "QR" matches no row and
// comes back unchanged.
std::u16string FriendSourceLabel(std::u16string_view source)
{
    struct Row {
        const char16_t* sources[3];  // unused places are null
        const char16_t* label;
    };
    static constexpr Row rows[] = {
        {{u"", u"search"}, u"搜索"},
        {{u"qrcode", u"qr", u"scan"}, u"扫一扫"},
        {{u"group", u"groupchat"}, u"群聊"},
        {{u"card", u"contact_card", u"namecard"}, u"名片"},
        {{u"phone", u"mobile", u"contacts"}, u"手机号"},
        {{u"nearby"}, u"附近的人"},
        {{u"recommend"}, u"推荐"},
    };
    for (const Row& row : rows)
        for (const char16_t* s : row.sources)
            if (s && source == s) return row.label;
    return std::u16string(source);
}

bool FriendRequestMatches(std::u16string_view query, const FriendRequestItem& r)
{
    if (query.empty()) return true;
    // The line breaks keep a match from running across two fields: with name "ab" and account
    // number "cd", the query "bc" finds nothing.
    const std::u16string text = plat::AsciiLower(r.peerName + u'\n' + r.accountNo + u'\n' + r.message);
    return text.find(query) != std::u16string::npos;
}

}  // namespace winrt::VeltraIM::implementation
