#include "notify/MessageAlerts.h"

#include "platform/core/LocalTime.h"

namespace winrt::VeltraIM::implementation {

namespace {

constexpr int kDayMinutes = 24 * 60;

bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

std::u16string_view TrimBlanks(std::u16string_view text)
{
    const auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\u3000'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

std::optional<int> ParseQuietTime(std::u16string_view text)
{
    text = TrimBlanks(text);
    const std::size_t colon = text.find_first_of(u":\uFF1A");
    if (colon != 1 && colon != 2) return std::nullopt;
    if (text.size() != colon + 3) return std::nullopt;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (i != colon && !IsDigit(text[i])) return std::nullopt;
    int hour = 0;
    for (std::size_t i = 0; i < colon; ++i) hour = hour * 10 + (text[i] - u'0');
    const int minute = (text[colon + 1] - u'0') * 10 + (text[colon + 2] - u'0');
    if (hour > 23 || minute > 59) return std::nullopt;
    return hour * 60 + minute;
}

bool InQuietHours(const veltra::AppSettings& settings, std::int64_t nowMs)
{
    if (!settings.dndEnabled) return false;
    const std::optional<int> start = ParseQuietTime(settings.dndStart);
    const std::optional<int> end = ParseQuietTime(settings.dndEnd);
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
