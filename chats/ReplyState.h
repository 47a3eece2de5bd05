#pragma once
// The message the composer is replying to; inactive when no reply is pending.
#include <cstdint>
#include <string>

namespace winrt::VeltraIM::implementation {

struct ReplyState {
    bool active = false;
    std::int64_t messageId = 0;
    std::int64_t senderId = 0;
    std::u16string senderLabel;
    std::u16string preview;
    std::u16string messageType;
};

}  // namespace winrt::VeltraIM::implementation
