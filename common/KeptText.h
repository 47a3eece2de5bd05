#pragma once
// What the chats keep of texts that may run to megabytes: the preview a
// record keeps of a message, and what a kept message costs against the
// bounds of kept history in bytes. A message's text is kept once, in the
// message; everything that shows its start keeps only that.
#include <cstddef>
#include <string>
#include <string_view>

#include "common/ChatRecords.h"

namespace veltra {

// At most maxUnits units of text ending in "…", cut where no character is
// split (as BoundedLine splits), in a string of its own size.
std::u16string KeptPrefix(std::u16string_view text, std::size_t maxUnits);

// A chat's preview (the start of its newest message) as records keep it:
// whole up to kPreviewUnits units, else cut by KeptPrefix. The list row
// shows one line of it and the notification less.
inline constexpr std::size_t kPreviewUnits = 1024;
std::u16string KeptPreview(std::u16string_view text);

// What a kept message costs in memory: the record and what its texts and
// images hold, as allocated.
std::size_t KeptBytes(const winrt::VeltraIM::implementation::UiMsg& m);

// Kept history is bounded in bytes as well as in count: a text may run to
// megabytes (up to the realtime frame's 4 MiB, as UTF-16 up to twice that).
// A chat keeps at most this much, its oldest messages going first and its
// newest always staying: two of the largest texts fit...
inline constexpr std::size_t kKeptChatBytesMax = std::size_t{16} << 20;
// ... and all chats together at most this much, the oldest messages of the
// chats not open going first.
inline constexpr std::size_t kKeptBytesMax = std::size_t{48} << 20;

}  // namespace veltra
