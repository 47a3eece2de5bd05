#pragma once
// One call record of the calls page.
#include <cstdint>
#include <string>

namespace winrt::VeltraIM::implementation {

struct CallItem {
    std::int64_t id = 0;
    std::int64_t peerId = 0;
    std::u16string peerName;
    std::u16string peerAvatar;
    std::u16string callType;   // "voice" or "video"
    std::u16string direction;  // "in" or "out"
    std::u16string status;
    std::int32_t durationSec = 0;
    std::int64_t createdAt = 0;  // seconds
};

}  // namespace winrt::VeltraIM::implementation
