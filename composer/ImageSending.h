#pragma once
// What the single-image and image-set senders share.
#include <string>
#include <vector>

#include "common/ChatRecords.h"

namespace winrt::VeltraIM::implementation {
class MainWindow;
}

namespace winrt::VeltraIM::implementation::composer {

// The pending picture as the chat's last message: the chat's preview and
// time, its row, and the message's row when the chat is open.
void ShowPendingPicture(MainWindow& window, int convIndex, UiMsg msg);

// Where a pending message is now: its chat's index and its index there, or -1s.
struct MessageAt {
    int conv = -1;
    int index = -1;
    explicit operator bool() const { return conv >= 0; }
};
// The first message of any chat with that local key.
MessageAt FindByLocalKey(const std::vector<ConvItem>& convs, const std::u16string& localKey);

// A progress report (0 to 100) as the bubble shows it: rounded, and at most
// 99 while the message is not posted yet.
int ShownUploadPercent(double reported);

// The first of the reply's "message" and "error", or fallback.
std::u16string ReplyError(const plat::JsonObject& reply, const char16_t* fallback);

}  // namespace winrt::VeltraIM::implementation::composer
