#pragma once
// The call records of the calls page: the record, how it is read from the
// service, its order, the filter behind the tabs and the search, and the texts
// the page shows of it. No window here, so that tests read them directly.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/json/JsonObject.h"
#include "platform/ui/Types.h"

namespace winrt::VeltraIM::implementation {

struct CallItem {
    std::int64_t id = 0;
    std::int64_t peerId = 0;
    std::u16string peerName;  // never empty once loaded
    std::u16string avatar;  // absolute URL, or empty
    std::u16string accountNo;
    std::u16string signature;
    bool online = false;
    std::u16string type;  // "audio" or "video"
    std::u16string direction;  // "out", "in", or another word the service sent
    std::u16string status;  // "answered", "missed", "canceled", "rejected", or another word
    std::int32_t duration = 0;  // seconds
    std::u16string timeText;  // the creation time as the service wrote it
    std::int64_t time = 0;  // seconds since the Unix epoch
};

// One record of the service's list, its missing values derived (type,
// direction from the caller and ownId, status from the duration and
// direction). The peer's name and avatar come from its peer object only;
// completing them from the window's chats and contacts is the window's part.
CallItem CallFromJson(const plat::JsonObject& o, std::int64_t ownId);

// Newest first; records of the same time by id, largest first, so that every
// load of one list shows it in one order.
void SortCallRecords(std::vector<CallItem>& records);

// The selection after a load: kept while its record is there, else the first
// record's, 0 for an empty list.
std::int64_t CallSelectionAfterLoad(const std::vector<CallItem>& records, std::int64_t selectedId);

// The records a tab (0 all, 1 missed, 2 video) and the search text let
// through, in order. The search is the ASCII-lower-cased text, untrimmed,
// found in the ASCII-lower-cased name.
std::vector<CallItem> FilterCalls(const std::vector<CallItem>& records, std::int32_t tab, const std::u16string& query);
std::int32_t CountMissedCalls(const std::vector<CallItem>& records);

// The status line of a record and its colour.
std::pair<std::u16string, plat::ui::Color> CallStatusText(const std::u16string& direction, const std::u16string& status,
                                                          std::int32_t duration);
// The detail pane's status line: the length in full for an answered call.
std::u16string CallDetailStatusText(const CallItem& c);

// In local time, against the platform clock: "09:05", "昨天 21:30", "3/7", "2023/3/7".
std::u16string FormatCallListTime(std::int64_t seconds);
// "2024/03/07 09:05".
std::u16string FormatCallDetailTime(std::int64_t seconds);
// "0:59", "1:00:00"; "0:00" for 0 and below.
std::u16string FormatCallDuration(std::int32_t seconds);

}  // namespace winrt::VeltraIM::implementation
