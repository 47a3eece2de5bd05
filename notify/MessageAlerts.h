#pragma once
// What a new message may raise beyond its unread count: the toast, the sound
// and the taskbar flash, as the user's notification settings and the chat's
// mute allow.
#include <cstdint>
#include <optional>
#include <string_view>

#include "common/AppSettings.h"

namespace winrt::VeltraIM::implementation {

struct MessageAlerts {
    bool toast = true;
    bool sound = true;
    bool flash = true;
};

// Whether quiet hours are on and the local time of nowMs lies in them: from
// the start minute up to the end minute, across midnight when the end comes
// first, the whole day when both are equal. Unreadable times make no quiet hours.
bool InQuietHours(const veltra::AppSettings& settings, std::int64_t nowMs);

// The settings' answer alone, at nowMs: quiet hours silence everything, the
// switches their own alert.
MessageAlerts SettingsAlerts(const veltra::AppSettings& settings, std::int64_t nowMs);

}  // namespace winrt::VeltraIM::implementation
