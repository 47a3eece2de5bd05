#pragma once
// Civil time in the machine's time zone and in UTC, as the C library computes it.
#include <cstdint>
#include <optional>

namespace plat {

struct CivilTime {
    int year = 1970;
    int month = 1;  // 1..12
    int day = 1;  // 1..31
    int hour = 0, minute = 0, second = 0;
    int dayOfWeek = 4;  // 0 = Sunday
    int dayOfYear = 0;  // 0..365
};

// Local civil time of Unix seconds; nothing when the C library rejects the value.
std::optional<CivilTime> ToLocalCivil(std::int64_t unixSeconds);
std::optional<CivilTime> ToUtcCivil(std::int64_t unixSeconds);
// Unix seconds of a UTC civil time; fields out of range roll over (month 13 is
// January of the next year), as timegm does. -1, timegm's own answer, for a
// time the C library cannot represent.
std::int64_t FromUtcCivil(int year, int month, int day, int hour, int minute, int second);
// Offset of local time from UTC at that instant, in minutes (east positive).
int LocalUtcOffsetMinutes(std::int64_t unixSeconds);

}  // namespace plat
