/*
 * Turns the service's JSON into call records and gives the page its order, filter, count,
 * selection and texts. CallFromJson accepts several spellings of each key and derives what is
 * absent, so the other functions can test a few fixed words for type, direction and status. The
 * loader then sorts the records and settles the selection, and the page filters and formats them
 * at each redraw. The functions keep no state between calls; only the list time depends on
 * something outside its arguments, the current clock, besides the local time zone.
 */
#include "calls/CallRecords.h"
#include "calls/CallScreen.h"

#include <algorithm>
#include <cstdio>

#include "common/Format.h"
#include "common/JsonHelpers.h"
#include "common/Urls.h"
#include "platform/core/Clock.h"
#include "platform/core/LocalTime.h"
#include "platform/core/Text.h"

namespace winrt::VeltraIM::implementation {

namespace {

// The colours of CallStatusText: red for missed, grey for rejected and canceled, green for
// everything else.
constexpr plat::ui::Color kRed{255, 239, 68, 68};
constexpr plat::ui::Color kGrey{255, 154, 154, 154};
constexpr plat::ui::Color kGreen{255, 16, 185, 129};

// Formats through a 64-byte buffer, and the result must stay below that size, counted in UTF-8
// bytes: "通话中 01:05" takes 15, three for each Chinese character. A formatting error gives an empty
// text.
template <class... Args>
std::u16string Printf(const char* format, Args... args)
{
    char buffer[64];
    const int n = std::snprintf(buffer, sizeof buffer, format, args...);
    return plat::Utf8ToUtf16(std::string_view(buffer, n > 0 ? static_cast<std::size_t>(n) : 0));
}

// The day of the year alone repeats each year, so the year is compared too.
bool SameLocalDay(const plat::CivilTime& a, const plat::CivilTime& b)
{
    return a.year == b.year && a.dayOfYear == b.dayOfYear;
}

// The first of the keys whose value is an object; a null object when none is.
plat::JsonObject PeerObject(const plat::JsonObject& o)
{
    for (const char16_t* key : {u"peer", u"user", u"target", u"friend"}) {
        plat::JsonObject peer = veltra::JsonGetObject(o, key);
        if (peer) return peer;
    }
    return nullptr;
}

// The service's own word wins, then the caller's id compared with ownId, then "out". With ownId 7,
// a caller 7 gives "out" and a caller 9 gives "in"; when either id is 0 nothing can be compared
// and the default holds.
std::u16string Direction(const plat::JsonObject& o, std::int64_t ownId)
{
    std::u16string direction = veltra::JsonGetStringAny(o, {u"direction", u"dir"});
    if (direction.empty()) {
        const std::int64_t callerId = veltra::JsonGetInt64Any(o, {u"callerId", u"caller_id", u"fromId", u"from_id"});
        if (callerId != 0 && ownId != 0) direction = callerId == ownId ? u"out" : u"in";
    }
    if (direction == u"outgoing") return u"out";
    if (direction == u"incoming") return u"in";
    return direction.empty() ? u"out" : direction;
}

}  // namespace

// The order of the steps matters: direction and duration are read before the status, which is
// derived from them when the service sent none. A record without status, with duration 0 and
// direction "in", becomes "missed"; with "out" it becomes "canceled", and with duration 30
// "answered".
CallItem CallFromJson(const plat::JsonObject& o, std::int64_t ownId)
{
    CallItem c;
    c.id = veltra::JsonGetInt64Any(o, {u"id", u"callId"});
    const plat::JsonObject peer = PeerObject(o);
    c.peerId = veltra::JsonGetInt64Any(o, {u"peerId", u"peer_id", u"targetId", u"target_id", u"userId", u"user_id"});
    // The peer object's id is used only when the record itself names no peer.
    if (c.peerId == 0 && peer) c.peerId = veltra::JsonGetInt64Any(peer, {u"id", u"userId"});
    c.type = veltra::JsonGetStringAny(o, {u"type", u"callType", u"call_type"}) == u"video" ? u"video" : u"audio";
    c.direction = Direction(o, ownId);
    c.status = veltra::JsonGetStringAny(o, {u"status"});
    // Narrowed as the record holds it: a value beyond 32 bits keeps its low bits.
    c.duration = static_cast<std::int32_t>(veltra::JsonGetInt64Any(o, {u"duration", u"durationSec", u"seconds"}));
    if (c.status.empty()) c.status = c.duration > 0 ? u"answered" : c.direction == u"in" ? u"missed" : u"canceled";
    // Two words for one state are folded into "answered", the word CallDetailStatusText tests for.
    if (c.status == u"completed") c.status = u"answered";
    if (peer) {
        c.peerName = veltra::JsonGetStringAny(peer, {u"nickname", u"name", u"username", u"remark"});
        const std::u16string avatar =
            veltra::JsonGetStringAny(peer, {u"avatar", u"avatarUrl", u"headImg", u"head_img"});
        if (!avatar.empty()) c.avatar = veltra::ResolveAvatarUrl(avatar);
    }
    c.timeText = veltra::JsonGetStringAny(o, {u"createdAt", u"created_at", u"timestamp", u"sentAt", u"time"});
    c.time = veltra::ParseTimestamp(c.timeText);
    return c;
}

void SortCallRecords(std::vector<CallItem>& records)
{
    // The sort is not stable, so the id has to decide between records of the same second.
    std::sort(records.begin(), records.end(),
              [](const CallItem& a, const CallItem& b) { return a.time != b.time ? a.time > b.time : a.id > b.id; });
}

std::int64_t CallSelectionAfterLoad(const std::vector<CallItem>& records, std::int64_t selectedId)
{
    if (records.empty()) return 0;
    for (const CallItem& c : records)
        if (c.id == selectedId) return selectedId;
    return records.front().id;
}

// A tab other than 1 and 2 lets every record through. Only ASCII letters are folded: "LI" finds
// "Alice", while other letters must match exactly.
std::vector<CallItem> FilterCalls(const std::vector<CallItem>& records, std::int32_t tab, const std::u16string& query)
{
    const std::u16string needle = plat::AsciiLower(query);
    std::vector<CallItem> out;
    for (const CallItem& c : records) {
        if (tab == 1 && c.status != u"missed") continue;
        if (tab == 2 && c.type != u"video") continue;
        if (!needle.empty() && !plat::AsciiLowerContains(c.peerName, needle)) continue;
        out.push_back(c);
    }
    return out;
}

std::int32_t CountMissedCalls(const std::vector<CallItem>& records)
{
    return static_cast<std::int32_t>(
        std::count_if(records.begin(), records.end(), [](const CallItem& c) { return c.status == u"missed"; }));
}

// Missed, rejected and canceled are told apart first; any other word, unknown ones included, is
// shown as a connected call. An outgoing "answered" call of 65 seconds gives "去电 · 1:05", and one
// of 0 seconds "去电 · 已接通".
std::pair<std::u16string, plat::ui::Color> CallStatusText(const std::u16string& direction, const std::u16string& status,
                                                          std::int32_t duration)
{
    const bool outgoing = direction == u"out" || direction == u"outgoing";
    if (status == u"missed") return {u"未接来电", kRed};
    if (status == u"rejected") return {u"对方已拒绝", kGrey};
    if (status == u"canceled") return {outgoing ? u"已取消" : u"对方已取消", kGrey};
    std::u16string text = outgoing ? u"去电" : u"来电";
    text += duration > 0 ? u" · " + FormatCallDuration(duration) : u" · 已接通";
    return {text, kGreen};
}

// An answered call of 65 seconds reads "去电 · 时长 1:05"; the rest share the list's wording.
std::u16string CallDetailStatusText(const CallItem& c)
{
    if (c.status == u"answered" && c.duration > 0)
        return (c.direction == u"out" ? u"去电" : u"来电") + std::u16string(u" · 时长 ") +
               FormatCallDuration(c.duration);
    return CallStatusText(c.direction, c.status, c.duration).first;
}

// Goes from the nearest day outwards: today, yesterday, this year, older. Yesterday is tested
// before the year, so on 1 January a call of 31 December still reads "昨天". A time of 0 or below,
// or one that cannot be converted, gives an empty text.
std::u16string FormatCallListTime(std::int64_t seconds)
{
    if (seconds <= 0) return u"";
    const std::int64_t now = plat::SystemNowMs() / 1000;
    const auto t = plat::ToLocalCivil(seconds);
    const auto today = plat::ToLocalCivil(now);
    if (!t || !today) return u"";
    if (SameLocalDay(*t, *today)) return Printf("%02d:%02d", t->hour, t->minute);
    const auto yesterday = plat::ToLocalCivil(now - 86400);
    if (yesterday && SameLocalDay(*t, *yesterday)) return Printf("昨天 %02d:%02d", t->hour, t->minute);
    if (t->year == today->year) return Printf("%d/%d", t->month, t->day);
    return Printf("%d/%d/%d", t->year, t->month, t->day);
}

std::u16string FormatCallDetailTime(std::int64_t seconds)
{
    if (seconds <= 0) return u"";
    const auto t = plat::ToLocalCivil(seconds);
    if (!t) return u"";
    return Printf("%d/%02d/%02d %02d:%02d", t->year, t->month, t->day, t->hour, t->minute);
}

// 3725 seconds give 1 hour, 62 % 60 = 2 minutes and 5 seconds: "1:02:05". Below an hour the
// minutes are not padded.
std::u16string FormatCallDuration(std::int32_t seconds)
{
    if (seconds <= 0) return u"0:00";
    if (seconds >= 3600) return Printf("%d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return Printf("%d:%02d", seconds / 60, seconds % 60);
}

// Has no hours part: 3725 seconds read "通话中 62:05".
std::u16string FormatCallClock(std::int32_t seconds)
{
    return Printf("通话中 %02d:%02d", seconds / 60, seconds % 60);
}

}  // namespace winrt::VeltraIM::implementation
