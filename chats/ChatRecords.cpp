/*
 * Gives a conversation its sort time and time text, and builds the key that keeps a group and a
 * peer with equal ids apart.
 */
#include "chats/ChatRecords.h"

#include "common/Format.h"
#include "platform/core/Clock.h"
#include "platform/core/Text.h"

namespace winrt::VeltraIM::implementation {

void SetConvTime(ConvItem& conv, std::u16string_view serverTime)
{
    std::int64_t seconds = veltra::ParseTimestamp(serverTime);
    // Without a usable server time, the present stands in.
    if (seconds <= 0) seconds = plat::SystemNowMs() / 1000;
    conv.lastTimeMs = seconds * 1000;
    conv.timeText = veltra::FormatMsgTime(seconds);
}

std::u16string ChatKey(const ConvItem& conv)
{
    return (conv.isGroup ? u"g:" : u"p:") + plat::Int64ToText(conv.targetId);
}

}  // namespace winrt::VeltraIM::implementation
