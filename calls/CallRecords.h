#pragma once
// One call record of the calls page.
#include <cstdint>
#include <string>

#include "platform/json/JsonObject.h"

namespace winrt::VeltraIM::implementation {

struct CallItem {
    std::int64_t id = 0;
    std::int64_t peerId = 0;
    std::u16string peerName;
    std::u16string peerAvatar;
    std::u16string callType;  // "voice" or "video"
    std::u16string direction;  // "in" or "out"
    std::u16string status;
    std::int32_t durationSec = 0;
    std::int64_t createdAt = 0;  // seconds
};

// A call record of the service's list, read through its key aliases.
CallItem CallFromJson(const plat::JsonObject& o);

}  // namespace winrt::VeltraIM::implementation
