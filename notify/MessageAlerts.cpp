#include "notify/MessageAlerts.h"

#include "common/Format.h"
#include "platform/core/LocalTime.h"

namespace winrt::VeltraIM::implementation {

namespace {

constexpr int kDayMinutes = 24 * 60;

}  // namespace

bool InQuietHours(const veltra::AppSettings& settings, std::int64_t nowMs)
{
    if (!settings.dndEnabled) return false;
    const std::optional<int> start = veltra::ParseQuietTime(settings.dndStart);
    const std::optional<int> end = veltra::ParseQuietTime(settings.dndEnd);
    if (!start || !end) return false;
    const std::int64_t seconds = nowMs >= 0 ? nowMs / 1000 : (nowMs - 999) / 1000;
    const std::optional<plat::CivilTime> local = plat::ToLocalCivil(seconds);
    if (!local) return false;
    const int minute = local->hour * 60 + local->minute;
    // Lengths and offsets counted forward from the start, so that a span over midnight needs no case of its own.
    const int length = *end == *start ? kDayMinutes : (*end - *start + kDayMinutes) % kDayMinutes;
    return (minute - *start + kDayMinutes) % kDayMinutes < length;
}

MessageAlerts SettingsAlerts(const veltra::AppSettings& settings, std::int64_t nowMs)
{
    if (InQuietHours(settings, nowMs)) return {false, false, false};
    return {settings.desktopNotify, settings.soundOnMessage, true};
}

}  // namespace winrt::VeltraIM::implementation
