// The creation times of friend requests and groups, as the pages show them.
#include <gtest/gtest.h>

#include "common/Format.h"
#include "tests/support/ScopedTimeZone.h"

TEST(FormatIsoDateTimeTest, EightHoursEastOfUtc)
{
    // A POSIX zone string: eight hours ahead of UTC, no time-zone data needed.
    const veltra::test::ScopedTimeZone zone("CST-8");
    struct Case {
        const char16_t* in;
        const char16_t* out;
    };
    const Case cases[] = {
        // "Z" anywhere: UTC, shown in local time.
        {u"2024-03-05T01:02:03Z", u"2024/3/5 09:02:03"},
        {u"2024-03-05T01:02:03.456Z", u"2024/3/5 09:02:03"},
        {u"2023-12-31T20:00:00.000Z", u"2024/1/1 04:00:00"},
        // No "Z": the clock time stays; a numeric offset is not applied.
        {u"2024-03-05T01:02:03", u"2024/3/5 01:02:03"},
        {u"2024-03-05T01:02:03.5+02:00", u"2024/3/5 01:02:03"},
        // Too short, not the pattern, digits: unchanged.
        {u"2024-03-05", u"2024-03-05"},
        {u"1709600523000", u"1709600523000"},
        {u"2024-03-05 01:02:03.000Z", u"2024-03-05 01:02:03.000Z"},
        {u"2024-03-05T01:02", u"2024-03-05T01:02"},
        // Numbers out of their field's range, and ones that overflow any
        // integer (4294967297 wraps to 1 in 32 bits), come back unchanged.
        {u"2024-13-05T01:02:03Z", u"2024-13-05T01:02:03Z"},
        {u"2024-00-05T01:02:03Z", u"2024-00-05T01:02:03Z"},
        {u"2024-03-32T01:02:03Z", u"2024-03-32T01:02:03Z"},
        {u"2024-03-05T24:02:03Z", u"2024-03-05T24:02:03Z"},
        {u"2024-03-05T01:60:03Z", u"2024-03-05T01:60:03Z"},
        {u"2024-03-05T01:02:60Z", u"2024-03-05T01:02:60Z"},
        {u"65536-03-05T01:02:03", u"65536-03-05T01:02:03"},
        {u"-2024-03-05T01:02:03", u"-2024-03-05T01:02:03"},
        {u"2024-4294967297-05T01:02:03", u"2024-4294967297-05T01:02:03"},
        {u"2024-03-05T4294967297:02:03", u"2024-03-05T4294967297:02:03"},
        {u"99999999999999999999-03-05T01:02:03", u"99999999999999999999-03-05T01:02:03"},
        // A day the month lacks cannot be converted: the values stay as read.
        {u"2023-02-30T01:02:03Z", u"2023/2/30 01:02:03"},
        // Blanks and signs before a number are read as %d reads them.
        {u"2024- 3-+5T 1:02:03Z", u"2024/3/5 09:02:03"},
    };
    for (const Case& c : cases) EXPECT_EQ(veltra::FormatIsoDateTime(c.in), c.out) << "case " << (&c - cases);
}
