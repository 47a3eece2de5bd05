#pragma once
// The service's message records as messages: one reading for the history, the
// resynchronisation and the jump to a message, and the merge of an image set's
// separate images into one message. Pure functions of their input and the clock.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/ChatRecords.h"
#include "platform/json/JsonObject.h"

namespace winrt::VeltraIM::implementation {

// One record of the service as a message. myId is the signed-in user's id (0
// when unknown: then nothing is own). Missing or unusable values take the
// record defaults; a record without a time is dated now.
UiMsg ParseServerMessage(const plat::JsonObject& message, std::int64_t myId);

// The client message id of a record or push, empty when it has none of a usable length.
std::u16string ClientIdOf(const plat::JsonObject& message);

// Where the own message that has no server id yet (sending, failed, or
// answered without one) and was posted under clientId stands, searched from
// the newest; -1 when none does or clientId is empty. A stored record with
// that client id is that message.
int UnsettledOwnIndex(const std::vector<UiMsg>& messages, std::u16string_view clientId);

// The quoted message of a record: writes the reply id, sender, sender label,
// text and type of out, or nothing when the record quotes nothing.
void ParseReplyInfo(const plat::JsonObject& message, std::int64_t myId, UiMsg& out);

// A message pushed over the realtime channel, read with the record's keys
// but fewer rules: only media types are kept, no image-set position, no
// revoked or read flags, no delivery state; without a time it is dated now.
// `text` is its text when copied out of data already (LongPushedText).
UiMsg ParsePushedMessage(const plat::JsonObject& data, std::int64_t myId,
                         std::optional<std::u16string> text = std::nullopt);
// A copy of a pushed message's text when it is long (on the thread that read
// the event, so the window's thread does not copy megabytes); else nothing.
std::optional<std::u16string> LongPushedText(const plat::JsonObject& data);

// The list and toast preview of a pushed message: its content (kept as
// veltra::KeptPreview keeps it), or for a media message without content the
// kind's word.
std::u16string PushedPreview(std::u16string_view type, std::u16string_view content);
// The same of a pushed message's data, its text read in place.
std::u16string PushedPreview(const plat::JsonObject& data);

// Replaces every run of adjacent images of one set by one "imageset" message,
// its images in set order. Expects one conversation's page in server-id
// order. A run holds only the first image's sender's pictures whose position
// lies within its count; any other picture stays single.
void MergeImageSets(std::vector<UiMsg>& messages);

// The order of a set's images within a merged message: by position.
bool SetPositionLess(const UiMsg* a, const UiMsg* b);

// The order of a fetched page: by server id (the first member).
bool HistoryOrderLess(const std::pair<std::int64_t, UiMsg>& a, const std::pair<std::int64_t, UiMsg>& b);

}  // namespace winrt::VeltraIM::implementation
