/*
 * Converts between Unix seconds and calendar fields through the C library, which holds the zone
 * rules. Both readers fill a local tm with the reentrant _r calls, so no static buffer is shared
 * between threads, and pass it to one common translation.
 */
#include "platform/core/LocalTime.h"

#include <climits>
#include <ctime>

namespace plat {

namespace {

CivilTime FromTm(const std::tm& tm)
{
    CivilTime c;
    // tm counts years from 1900 and months from 0: March 2024 arrives as 124 and 2.
    c.year = tm.tm_year + 1900;
    c.month = tm.tm_mon + 1;
    c.day = tm.tm_mday;
    c.hour = tm.tm_hour;
    c.minute = tm.tm_min;
    c.second = tm.tm_sec;
    c.dayOfWeek = tm.tm_wday;
    c.dayOfYear = tm.tm_yday;
    return c;
}

}  // namespace

std::optional<CivilTime> ToLocalCivil(std::int64_t unixSeconds)
{
    const std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    if (!::localtime_r(&t, &tm)) return std::nullopt;
    return FromTm(tm);
}

std::optional<CivilTime> ToUtcCivil(std::int64_t unixSeconds)
{
    const std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    if (!::gmtime_r(&t, &tm)) return std::nullopt;
    return FromTm(tm);
}

std::int64_t FromUtcCivil(int year, int month, int day, int hour, int minute, int second)
{
    // The offsets are taken in 64 bits: year INT_MIN, read from outside text,
    // must not overflow on its way into the C library's fields.
    const std::int64_t tmYear = std::int64_t{year} - 1900;
    const std::int64_t tmMonth = std::int64_t{month} - 1;
    // Subtracting can only pass the lower limit, so no upper check is needed.
    if (tmYear < INT_MIN || tmMonth < INT_MIN) return -1;
    std::tm tm{};
    tm.tm_year = static_cast<int>(tmYear);
    tm.tm_mon = static_cast<int>(tmMonth);
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // -1 is also the valid result for 1969-12-31 23:59:59.
    return static_cast<std::int64_t>(::timegm(&tm));
}

int LocalUtcOffsetMinutes(std::int64_t unixSeconds)
{
    const std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    if (!::localtime_r(&t, &tm)) return 0;
    // tm_gmtoff is in seconds: 19800 gives 330, and -12600 gives -210.
    return static_cast<int>(tm.tm_gmtoff / 60);
}

}  // namespace plat
