// The time zone's name as people read it: Qt's long standard name in Chinese,
// the C library's abbreviation where Qt has none, and the test override.
#include <gtest/gtest.h>

#include "platform/desktop/TimeZone.h"
#include "tests/support/ScopedTimeZone.h"

namespace {

using plat::desktop::SetTimeZoneStandardNameForTesting;
using plat::desktop::TimeZoneStandardName;
using veltra::test::ScopedTimeZone;

TEST(TimeZoneName, FollowsTheZoneOfTheMoment)
{
    struct Case {
        const char* zone;
        std::u16string name;
    } cases[] = {
        {"Asia/Shanghai", u"中国标准时间"},  // Qt's data, in Chinese, standard time
        {"America/New_York", u"北美东部标准时间"},  // standard time also while daylight time is in force
        {"Nowhere/Zone", u"Nowhere"},  // unknown to Qt: the C library's abbreviation
    };
    for (const Case& c : cases) {
        ScopedTimeZone zone(c.zone);
        EXPECT_EQ(TimeZoneStandardName(), c.name) << c.zone;
    }
}

TEST(TimeZoneName, ATestNameWinsUntilRemoved)
{
    ScopedTimeZone zone("Asia/Shanghai");
    SetTimeZoneStandardNameForTesting(u"");
    EXPECT_EQ(TimeZoneStandardName(), u"");
    SetTimeZoneStandardNameForTesting(u"测试时区");
    EXPECT_EQ(TimeZoneStandardName(), u"测试时区");
    SetTimeZoneStandardNameForTesting(std::nullopt);
    EXPECT_EQ(TimeZoneStandardName(), u"中国标准时间");
}

}  // namespace
