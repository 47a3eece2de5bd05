#pragma once
// The name of the machine's time zone as the system reports it to people.
#include <optional>
#include <string>

namespace plat::desktop {

// The long standard-time name of the system's zone in Chinese, from Qt's
// time-zone data ("中国标准时间"); where that data has none, the C library's
// abbreviation of the zone's standard time ("CST"); empty only when neither
// is known. Follows TZ as it is at the call. UI thread.
std::u16string TimeZoneStandardName();

// Tests: a set value is returned by TimeZoneStandardName without reading the
// system (the empty string included); nullopt removes it.
void SetTimeZoneStandardNameForTesting(std::optional<std::u16string> name);

}  // namespace plat::desktop
