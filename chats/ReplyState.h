#pragma once
// The message the composer is replying to; inactive when no reply is pending.
// The next text sent carries it as its reply snapshot.
#include <cstdint>
#include <string>

namespace winrt::VeltraIM::implementation {

struct ReplyState {
    bool active = false;
    std::int64_t messageId = 0;
    std::int64_t senderId = 0;
    std::u16string senderLabel;
    std::u16string preview;
    std::u16string type;
};

}  // namespace winrt::VeltraIM::implementation
