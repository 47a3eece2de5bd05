#pragma once
// Short display texts: times, previews, sizes, durations and badge counts.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace veltra {

// Whitespace here is exactly space, tab, line feed and carriage return.
std::u16string Trim(std::u16string_view text);
// Makes at most maxUnits of the result, never ending inside a surrogate pair:
// a one-line preview needs only the start of a text that may run to a million.
// Direction controls are left out, and marks as ShownProse leaves them out.
std::u16string CollapseWhitespace(std::u16string_view text, std::size_t maxUnits = std::u16string::npos);

// The explicit direction controls (embeddings, overrides and isolates:
// U+202A to U+202E, U+2066 to U+2069) are taken out of every peer's text as
// shown: one of them reorders all that follows it, so that "\u202Eexe.txt"
// would show as "txt.exe" and a link could pose as another. The text kept
// (copied, forwarded, searched) stays as it came.
bool IsDirectionControl(char16_t c);
// The direction marks (U+200E, U+200F, U+061C) reorder the dots and slashes
// beside them: "\u200Fpdf\u200F.exe" would show as "exe.pdf". Names, file
// names and links show without them; right-to-left prose needs them where
// it meets other text, and keeps them.
bool IsDirectionMark(char16_t c);
// A name or file name as shown: without direction controls and marks.
std::u16string WithoutDirectionControls(std::u16string_view text);
// A text's prose as shown: without direction controls, and without direction
// marks in each word that reads as a link or a file name ("://", or a dot
// between a letter or digit of any script and a Latin letter); the marks of
// other words stay.
std::u16string ShownProse(std::u16string_view text);

// A peer's one-line text as shown (a name, remark, title, preview or file
// name): at most its first kLineUnits units, cut where no character is split
// (a letter keeps its accents), and "…" when longer, without direction
// controls. Only the start of a name shows on one line, and laying out half a
// million units holds the window for as long.
inline constexpr std::size_t kLineUnits = 256;
std::u16string BoundedLine(std::u16string_view text);

// A peer's name (a group, member, owner or chat title) as records keep it:
// whole up to kNameUnits units; a longer one is cut once, where it arrives,
// at most kNameUnits units with its "…", split as BoundedLine splits. More
// than any surface shows, while every copy, initial, colour and label made of
// it after that costs what an ordinary name does. Direction controls stay
// (they are left out where it is shown).
inline constexpr std::size_t kNameUnits = 1024;
std::u16string KeptName(std::u16string name);

// A longer text shows a part of about this many units at a time.
inline constexpr std::size_t kTextPartUnits = 3000;
struct TextPart {
    std::size_t end;  // the part is [from, end)
    std::size_t next;  // where the next part starts
};
// The part starting at from: cut after a line break, else after a space, in
// its last quarter, else at the limit, never inside a surrogate pair.
TextPart NextTextPart(std::u16string_view text, std::size_t from);
// A peer's text of several lines shown whole where nothing adds more (an
// announcement, a signature, an introduction): its first part, and "…" when
// cut, as ShownProse shows it.
std::u16string BoundedText(std::u16string_view text);

// Server time text (digits in seconds or milliseconds, or ISO year-month-day
// T hour:minute:second read as UTC) to Unix seconds; 0 when unreadable or
// outside 1970 to the year 9999 (times from peers are untrusted).
std::int64_t ParseTimestamp(std::u16string_view text);

// A quiet-hours time as typed ("HH:mm", "H:mm", blanks around it, a full-width
// colon) as minutes after midnight; nothing for any other text.
std::optional<int> ParseQuietTime(std::u16string_view text);

// Conversation-row time from server text: "09:05", "昨天", "3/5", "2023/12/31".
std::u16string FormatConvTime(std::u16string_view text);
// Message time from Unix seconds: "09:05", "昨天 09:05", "星期二 14:30", "2024/03/05".
std::u16string FormatMsgTime(std::int64_t unixSeconds);

std::u16string MessagePreview(std::u16string_view type, std::u16string_view content);
std::u16string FormatSize(std::uint64_t bytes);
std::u16string FormatDuration(std::int32_t seconds);
std::u16string BadgeText(std::int32_t count);

// "2024-03-05T01:02:03.000Z" as "2024/3/5 09:02:03": a time with "Z" anywhere
// is UTC and shown in local time, one without keeps its clock (a numeric
// offset is not applied). Shorter than 19 units, fewer than six numbers, or a
// number out of its field's range: the text comes back unchanged.
std::u16string FormatIsoDateTime(std::u16string_view text);

}  // namespace veltra
