// The call records without a window: the texts of the page on an injected
// clock and zone, the status line, the filter, the order and the selection.
#include <gtest/gtest.h>

#include "calls/CallRecords.h"
#include "calls/CallScreen.h"
#include "platform/core/Clock.h"
#include "tests/support/ScopedTimeZone.h"

using namespace winrt::VeltraIM::implementation;

namespace {

// 2024-03-07 10:00 in a zone eight hours east of UTC.
constexpr std::int64_t kNow = 1709776800;

// Both formatters depend on the current day and the local zone, so each test here runs with both
// pinned. Tests of plain text or ordering use TEST without this fixture.
class CallTimeTest : public ::testing::Test {
protected:
    // kNow is in seconds, while the virtual clock is installed in milliseconds.
    void SetUp() override { plat::VirtualTime::Install(kNow * 1000); }
    void TearDown() override { plat::VirtualTime::Uninstall(); }
    // POSIX zone strings count westward, so the minus sign means eight hours east of UTC. As a
    // member it is set before SetUp runs and restored only after TearDown.
    veltra::test::ScopedTimeZone m_zone{"CST-8"};
};

// Builds a record from just the fields the filter and status code look at; direction, duration and
// time keep CallItem's defaults until a test sets them.
CallItem Named(std::int64_t id, std::u16string name, std::u16string status = u"answered",
               std::u16string type = u"audio")
{
    CallItem c;
    c.id = id;
    c.peerName = std::move(name);
    c.status = std::move(status);
    c.type = std::move(type);
    return c;
}

// Keeps the order of the records, so comparing the result checks sequence as well as membership.
std::vector<std::int64_t> Ids(const std::vector<CallItem>& records)
{
    std::vector<std::int64_t> ids;
    for (const CallItem& c : records) ids.push_back(c.id);
    return ids;
}

}  // namespace

// The list form turns on calendar days, not elapsed hours: 21:30 is only 12.5 hours before the
// pinned 10:00, yet it reads as yesterday. The list leaves month and day unpadded while the detail
// pads them, and zero or negative seconds give empty text in both.
TEST_F(CallTimeTest, ListAndDetailTimesInLocalTime)
{
    struct Case {
        const char* name;
        std::int64_t seconds;
        const char16_t* list;
        const char16_t* detail;
    };
    const Case cases[] = {
        {"one minute after midnight", 1709740860, u"00:01", u"2024/03/07 00:01"},
        {"the evening before", 1709731800, u"昨天 21:30", u"2024/03/06 21:30"},
        {"the last minute of yesterday", 1709740740, u"昨天 23:59", u"2024/03/06 23:59"},
        {"earlier this year", 1704412800, u"1/5", u"2024/01/05 08:00"},
        {"last year", 1678154400, u"2023/3/7", u"2023/03/07 10:00"},
        {"no time", 0, u"", u""},
        {"before the epoch", -5, u"", u""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatCallListTime(c.seconds), c.list) << c.name;
        EXPECT_EQ(FormatCallDetailTime(c.seconds), c.detail) << c.name;
    }
}

// A duration gains an hours field at 3600, so 3700 = 3600 + 60 + 40 reads 1:01:40, and negative
// input reads as 0:00. The running clock has no hours field: 6000 seconds stay 100 minutes.
TEST(CallTextTest, DurationsAndTheCallClock)
{
    const std::pair<std::int32_t, const char16_t*> durations[] = {
        {0, u"0:00"},  {-5, u"0:00"},    {59, u"0:59"},      {60, u"1:00"},
        {75, u"1:15"}, {3599, u"59:59"}, {3600, u"1:00:00"}, {3700, u"1:01:40"},
    };
    for (const auto& [seconds, text] : durations) EXPECT_EQ(FormatCallDuration(seconds), text) << seconds;
    EXPECT_EQ(FormatCallClock(0), u"通话中 00:00");
    EXPECT_EQ(FormatCallClock(65), u"通话中 01:05");
    EXPECT_EQ(FormatCallClock(6000), u"通话中 100:00");
}

// Status is matched before direction and duration, so a missed call stays red with the same text
// even when outgoing with 5 seconds. A status without a text of its own, such as "busy", takes the
// answered form.
TEST(CallTextTest, StatusTextAndColour)
{
    constexpr plat::ui::Color red{255, 239, 68, 68}, grey{255, 154, 154, 154}, green{255, 16, 185, 129};
    struct Case {
        const char16_t* direction;
        const char16_t* status;
        std::int32_t duration;
        const char16_t* text;
        plat::ui::Color colour;
    };
    const Case cases[] = {
        {u"in", u"missed", 0, u"未接来电", red},
        {u"out", u"missed", 5, u"未接来电", red},
        {u"out", u"rejected", 0, u"对方已拒绝", grey},
        {u"out", u"canceled", 0, u"已取消", grey},
        {u"outgoing", u"canceled", 0, u"已取消", grey},
        {u"in", u"canceled", 0, u"对方已取消", grey},
        // Only the exact words count as outgoing.
        {u"Outgoing", u"canceled", 0, u"对方已取消", grey},
        {u"out", u"answered", 75, u"去电 · 1:15", green},
        {u"in", u"answered", 0, u"来电 · 已接通", green},
        {u"in", u"busy", 3600, u"来电 · 1:00:00", green},
    };
    for (const Case& c : cases) {
        const auto [text, colour] = CallStatusText(c.direction, c.status, c.duration);
        // The loop variable is a reference into the array, so the pointer difference is the index
        // of the failing row.
        EXPECT_EQ(text, c.text) << &c - cases;
        EXPECT_EQ(colour, c.colour) << &c - cases;
    }
    CallItem answered = Named(1, u"x");
    answered.direction = u"out";
    answered.duration = 75;
    EXPECT_EQ(CallDetailStatusText(answered), u"去电 · 时长 1:15");
    answered.direction = u"in";
    EXPECT_EQ(CallDetailStatusText(answered), u"来电 · 时长 1:15");
    // Without a duration the detail text drops its length label and matches the list's wording.
    answered.duration = 0;
    EXPECT_EQ(CallDetailStatusText(answered), u"来电 · 已接通");
}

// Tab and query must both match: "ab" alone finds 1 and 3, but tab 2 keeps only 3, the video call.
// An unknown tab such as 7 filters nothing.
TEST(CallFilterTest, TabsAndSearch)
{
    const std::vector<CallItem> records = {
        Named(1, u"Abby", u"missed"),          Named(2, u"王 芳", u"answered", u"video"),
        Named(3, u"abc", u"missed", u"video"), Named(4, u"ÀB", u"missed"),
        Named(5, u"张伟", u"canceled"),
    };
    struct Case {
        std::int32_t tab;
        const char16_t* query;
        std::vector<std::int64_t> ids;
    };
    const Case cases[] = {
        {0, u"", {1, 2, 3, 4, 5}},
        {1, u"", {1, 3, 4}},
        {2, u"", {2, 3}},
        {7, u"", {1, 2, 3, 4, 5}},
        // A to Z only are folded: "aB" finds "Abby" and "abc", not "ÀB".
        {0, u"aB", {1, 3}},
        {1, u"AB", {1, 3}},
        {2, u"ab", {3}},
        // No trimming: a leading blank finds only names holding it.
        {0, u" 芳", {2}},
        {0, u" ab", {}},
        {0, u"伟", {5}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Ids(FilterCalls(records, c.tab, c.query)), c.ids) << c.tab << " " << &c - cases;
    EXPECT_EQ(CountMissedCalls(records), 3);
}

TEST(CallOrderTest, NewestFirstThenLargestIdAndTheSelection)
{
    // Id 9 has the oldest time, so it must sort last despite being the largest. Ids 5 and 7 tie at
    // 100 and start in the wrong order, so a stable sort by time alone would fail.
    std::vector<CallItem> records = {Named(5, u"a"), Named(9, u"b"), Named(7, u"c"), Named(2, u"d")};
    records[0].time = 100;
    records[1].time = 50;
    records[2].time = 100;
    records[3].time = 300;
    SortCallRecords(records);
    EXPECT_EQ(Ids(records), (std::vector<std::int64_t>{2, 7, 5, 9}));

    // A selection still in the list is kept; a vanished id or 0 falls back to the first record,
    // which is the newest because the list was just sorted. An empty list gives 0, meaning nothing
    // is selected.
    EXPECT_EQ(CallSelectionAfterLoad(records, 5), 5);
    EXPECT_EQ(CallSelectionAfterLoad(records, 42), 2);
    EXPECT_EQ(CallSelectionAfterLoad(records, 0), 2);
    EXPECT_EQ(CallSelectionAfterLoad({}, 5), 0);
}
