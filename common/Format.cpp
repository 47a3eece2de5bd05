#include "common/Format.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "common/KeptText.h"
#include "platform/core/Clock.h"
#include "platform/core/LocalTime.h"
#include "platform/core/Text.h"
#include "platform/core/TextCut.h"

namespace veltra {

namespace {

bool IsSpace(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}
bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

template <typename... Args>
std::u16string Printf(const char* format, Args... args)
{
    char buf[128];
    const int len = std::snprintf(buf, sizeof buf, format, args...);
    // snprintf returns the length it wanted, which may exceed what it wrote.
    const size_t written = len > 0 ? std::min(static_cast<size_t>(len), sizeof buf - 1) : 0;
    return plat::Utf8ToUtf16(std::string_view(buf, written));
}

// Reads up to six integers as sscanf("%d-%d-%dT%d:%d:%d") does and returns how
// many were read; fields not read stay 0. A number too long for any field
// saturates far beyond every field's range instead of wrapping into it.
int ScanIsoFields(std::u16string_view text, std::int64_t fields[6])
{
    static constexpr char16_t kSeparators[] = {u'-', u'-', u'T', u':', u':'};
    size_t i = 0;
    int count = 0;
    for (; count < 6; ++count) {
        if (count > 0) {
            if (i >= text.size() || text[i] != kSeparators[count - 1]) break;
            ++i;
        }
        // %d: optional leading white space, optional sign, digits.
        while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r'))) ++i;
        size_t start = i;
        bool negative = false;
        if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
        if (i >= text.size() || !IsDigit(text[i])) {
            i = start;
            break;
        }
        std::int64_t value = 0;
        for (; i < text.size() && IsDigit(text[i]); ++i) {
            if (value < 1'000'000'000'000) value = value * 10 + (text[i] - u'0');
        }
        fields[count] = negative ? -value : value;
    }
    return count;
}

// Digits-only text to Unix seconds (milliseconds when longer than 11 digits);
// nothing when the text is not all digits.
std::optional<std::int64_t> ParseDigits(std::u16string_view trimmed)
{
    for (char16_t c : trimmed) {
        if (!IsDigit(c)) return std::nullopt;
    }
    std::int64_t value = 0;
    if (!plat::ParseInt64Prefix(trimmed, value)) return 0;  // too many digits: unreadable
    return trimmed.size() > 11 ? value / 1000 : value;
}

// The last second of the year 9999: a peer's time beyond it is no time, so
// that milliseconds and sums of times stay far inside 64 bits.
constexpr std::int64_t kLastSaneSecond = 253402300799;

// A time of the service in Unix seconds, or 0 when unreadable or outside
// 1970 to 9999.
std::int64_t ParseServerTime(std::u16string_view text, int minFields)
{
    const std::u16string trimmed = Trim(text);
    if (trimmed.empty()) return 0;
    std::int64_t seconds = 0;
    if (auto digits = ParseDigits(trimmed)) {
        seconds = *digits;
    } else {
        std::int64_t f[6] = {};
        if (ScanIsoFields(trimmed, f) < minFields) return 0;
        // A field cut to int would wrap into some plausible date.
        for (std::int64_t field : f)
            if (field < -1'000'000 || field > 1'000'000) return 0;
        seconds = plat::FromUtcCivil(static_cast<int>(f[0]), static_cast<int>(f[1]), static_cast<int>(f[2]),
                                     static_cast<int>(f[3]), static_cast<int>(f[4]), static_cast<int>(f[5]));
    }
    return seconds > 0 && seconds <= kLastSaneSecond ? seconds : 0;
}

bool SameLocalDay(const plat::CivilTime& a, const plat::CivilTime& b)
{
    return a.year == b.year && a.dayOfYear == b.dayOfYear;
}

struct LocalNow {
    std::int64_t seconds;
    plat::CivilTime today;
    std::optional<plat::CivilTime> yesterday;
};

std::optional<LocalNow> Now()
{
    const std::int64_t now = plat::SystemNowMs() / 1000;
    auto today = plat::ToLocalCivil(now);
    if (!today) return std::nullopt;
    return LocalNow{now, *today, plat::ToLocalCivil(now - 86400)};
}

}  // namespace

std::u16string Trim(std::u16string_view text)
{
    size_t begin = 0, end = text.size();
    while (begin < end && IsSpace(text[begin])) ++begin;
    while (end > begin && IsSpace(text[end - 1])) --end;
    return std::u16string(text.substr(begin, end - begin));
}

bool IsDirectionControl(char16_t c)
{
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool IsDirectionMark(char16_t c)
{
    return c == 0x200E || c == 0x200F || c == 0x061C;
}

std::u16string WithoutDirectionControls(std::u16string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    for (char16_t c : text)
        if (!IsDirectionControl(c) && !IsDirectionMark(c)) out.push_back(c);
    return out;
}

namespace {

// A word is told a link by no more than its first this many units.
constexpr std::size_t kLinkScanUnits = 4096;

bool IsAsciiLetter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// What may stand before a file name's or a host's dot: an ASCII letter or
// digit, or any character beyond ASCII, so that "简历.exe" and "فاتورة.exe"
// are file names as "cv.exe" is.
bool EndsAName(char16_t c)
{
    return IsAsciiLetter(c) || IsDigit(c) || c >= 0x80;
}

struct Word {
    std::size_t end = 0;
    bool link = false;  // reads as a link or a file name
};

// The word starting at begin (up to the next whitespace, looked at up to
// kLinkScanUnits), with direction controls and marks left out of the reading.
Word ScanWord(std::u16string_view text, std::size_t begin)
{
    const std::size_t limit = text.size() - begin > kLinkScanUnits ? begin + kLinkScanUnits : text.size();
    Word word{begin, false};
    char16_t before = 0, last = 0;
    for (; word.end < limit && !IsSpace(text[word.end]); ++word.end) {
        const char16_t c = text[word.end];
        if (IsDirectionControl(c) || IsDirectionMark(c)) continue;
        if (last == u'.' && IsAsciiLetter(c) && EndsAName(before)) word.link = true;
        if (last == u'/' && c == u'/' && before == u':') word.link = true;
        before = last;
        last = c;
    }
    return word;
}

}  // namespace

std::u16string ShownProse(std::u16string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    Word word;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (IsDirectionControl(c)) continue;
        if (!IsSpace(c) && i >= word.end) word = ScanWord(text, i);
        if (word.link && i < word.end && IsDirectionMark(c)) continue;
        out.push_back(c);
    }
    return out;
}

std::u16string CollapseWhitespace(std::u16string_view text, std::size_t maxUnits)
{
    std::u16string out;
    out.reserve(std::min(text.size(), maxUnits));
    bool pendingSpace = false;
    Word word;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (IsDirectionControl(c)) continue;
        if (IsSpace(c)) {
            pendingSpace = !out.empty();
            continue;
        }
        if (i >= word.end) word = ScanWord(text, i);
        if (word.link && IsDirectionMark(c)) continue;
        if (out.size() + (pendingSpace ? 1 : 0) >= maxUnits) {
            // Cut: a high surrogate left last would be half a character.
            if (!out.empty() && plat::IsHighSurrogate(out.back())) out.pop_back();
            break;
        }
        if (pendingSpace) out.push_back(u' ');
        pendingSpace = false;
        out.push_back(c);
    }
    return out;
}

std::u16string BoundedLine(std::u16string_view text)
{
    const std::size_t end = plat::ClusterCutPoint(text, kLineUnits);
    std::u16string line = WithoutDirectionControls(text.substr(0, end));
    if (end < text.size()) line += u"…";
    return line;
}

std::u16string KeptName(std::u16string name)
{
    if (name.size() <= kNameUnits) return name;
    // A fresh string: the long one's buffer goes with it.
    return KeptPrefix(name, kNameUnits);
}

TextPart NextTextPart(std::u16string_view text, std::size_t from)
{
    if (text.size() - from <= kTextPartUnits) return {text.size(), text.size()};
    const std::size_t limit = from + kTextPartUnits, floor = limit - kTextPartUnits / 4;
    for (std::size_t i = limit; i > floor; --i)
        if (text[i - 1] == u'\n') return {i - 1, i};  // the break itself is the end of the part's block
    for (std::size_t i = limit; i > floor; --i)
        if (text[i - 1] == u' ') return {i, i};
    const std::size_t end = plat::CutPoint(text, limit);
    return {end, end};
}

std::u16string BoundedText(std::u16string_view text)
{
    const TextPart part = NextTextPart(text, 0);
    if (part.end == text.size()) return ShownProse(text);
    return ShownProse(text.substr(0, part.end)) + u"…";
}

std::optional<int> ParseQuietTime(std::u16string_view text)
{
    const auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\u3000'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    const std::size_t colon = text.find_first_of(u":\uFF1A");
    if (colon != 1 && colon != 2) return std::nullopt;
    if (text.size() != colon + 3) return std::nullopt;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (i != colon && !IsDigit(text[i])) return std::nullopt;
    int hour = 0;
    for (std::size_t i = 0; i < colon; ++i) hour = hour * 10 + (text[i] - u'0');
    const int minute = (text[colon + 1] - u'0') * 10 + (text[colon + 2] - u'0');
    if (hour > 23 || minute > 59) return std::nullopt;
    return hour * 60 + minute;
}

std::int64_t ParseTimestamp(std::u16string_view text)
{
    const std::int64_t value = ParseServerTime(text, 3);
    return value > 0 ? value : 0;
}

std::u16string FormatConvTime(std::u16string_view text)
{
    const std::int64_t value = ParseServerTime(text, 5);
    if (value <= 0) return u"";
    const auto t = plat::ToLocalCivil(value);
    const auto now = Now();
    if (!t || !now) return u"";
    if (SameLocalDay(*t, now->today)) return Printf("%02d:%02d", t->hour, t->minute);
    if (now->yesterday && SameLocalDay(*t, *now->yesterday)) return u"昨天";
    if (t->year == now->today.year) return Printf("%d/%d", t->month, t->day);
    return Printf("%d/%d/%d", t->year, t->month, t->day);
}

std::u16string FormatMsgTime(std::int64_t seconds)
{
    static constexpr const char16_t* kWeekdays[] = {u"星期日", u"星期一", u"星期二", u"星期三",
                                                    u"星期四", u"星期五", u"星期六"};
    if (seconds <= 0) return u"";
    const auto t = plat::ToLocalCivil(seconds);
    const auto now = Now();
    if (!t || !now) return u"";
    if (SameLocalDay(*t, now->today)) return Printf("%02d:%02d", t->hour, t->minute);
    if (now->yesterday && SameLocalDay(*t, *now->yesterday)) return u"昨天 " + Printf("%02d:%02d", t->hour, t->minute);
    if (seconds >= now->seconds - 604800 && seconds <= now->seconds) {
        return kWeekdays[t->dayOfWeek] + Printf(" %02d:%02d", t->hour, t->minute);
    }
    return Printf("%d/%02d/%02d", t->year, t->month, t->day);
}

std::u16string MessagePreview(std::u16string_view type, std::u16string_view content)
{
    if (type == u"image") return u"[图片]";
    if (type == u"file") return content.empty() ? u"[文件]" : u"[文件] " + KeptPreview(content);
    if (type == u"voice") return u"[语音]";
    if (type == u"video") return u"[视频]";
    if (content.substr(0, 5) == u"data:") return u"[图片]";
    return KeptPreview(content);
}

std::u16string FormatSize(std::uint64_t bytes)
{
    static constexpr const char* kUnits[] = {"B", "KB", "MB", "GB"};
    if (bytes == 0) return u"0 B";
    double x = static_cast<double>(bytes);
    int unit = 0;
    while (x >= 1024 && unit < 3) {
        x /= 1024;
        ++unit;
    }
    return Printf(x < 10 ? "%.1f %s" : "%.0f %s", x, kUnits[unit]);
}

std::u16string FormatDuration(std::int32_t seconds)
{
    if (seconds < 0) seconds = 0;
    return Printf("%d:%02d", seconds / 60, seconds % 60);
}

std::u16string BadgeText(std::int32_t count)
{
    return count < 100 ? plat::Int64ToText(count) : u"99+";
}

std::u16string FormatIsoDateTime(std::u16string_view text)
{
    if (text.size() < 19) return std::u16string(text);
    std::int64_t f[6] = {};
    if (ScanIsoFields(text, f) < 6) return std::u16string(text);
    // Each field must be a value of its own: an overflowing or out-of-range
    // number would otherwise show as some other date.
    static constexpr std::int64_t kMin[6] = {0, 1, 1, 0, 0, 0};
    static constexpr std::int64_t kMax[6] = {65535, 12, 31, 23, 59, 59};
    for (int i = 0; i < 6; ++i)
        if (f[i] < kMin[i] || f[i] > kMax[i]) return std::u16string(text);
    plat::CivilTime t;
    t.year = static_cast<int>(f[0]);
    t.month = static_cast<int>(f[1]);
    t.day = static_cast<int>(f[2]);
    t.hour = static_cast<int>(f[3]);
    t.minute = static_cast<int>(f[4]);
    t.second = static_cast<int>(f[5]);
    if (text.find(u'Z') != std::u16string_view::npos) {
        const std::int64_t seconds = plat::FromUtcCivil(t.year, t.month, t.day, t.hour, t.minute, t.second);
        // A day the month does not have would roll over: that is a failed
        // conversion, which keeps the values as read.
        const auto utc = plat::ToUtcCivil(seconds);
        const bool exact = utc && utc->year == t.year && utc->month == t.month && utc->day == t.day &&
                           utc->hour == t.hour && utc->minute == t.minute && utc->second == t.second;
        if (exact) {
            if (const auto local = plat::ToLocalCivil(seconds)) t = *local;
        }
    }
    return Printf("%d/%d/%d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
}

}  // namespace veltra
