#include <gtest/gtest.h>

#include "common/Format.h"
#include "common/KeptText.h"
#include "platform/core/Clock.h"
#include "platform/core/LocalTime.h"
#include "platform/core/Text.h"
#include "tests/support/ScopedTimeZone.h"

using namespace veltra;

namespace {

// A fixed zone without daylight saving and a fixed "now": Tuesday 2024-03-12
// 15:00:00 local (UTC+8), so every calendar rule has a known answer.
constexpr std::int64_t kNow = 1710226800;  // 2024-03-12T07:00:00Z

class FormatClock : public ::testing::Test {
protected:
    veltra::test::ScopedTimeZone m_zone{"CST-8"};
    void SetUp() override { plat::VirtualTime::Install(kNow * 1000); }
    void TearDown() override { plat::VirtualTime::Uninstall(); }

    static std::int64_t Local(int y, int mo, int d, int h, int mi, int s = 0)
    {
        return plat::FromUtcCivil(y, mo, d, h, mi, s) - 8 * 3600;
    }
};

std::string U8(const std::u16string& s)
{
    return plat::Utf16ToUtf8(s);
}

}  // namespace

TEST(TrimAndCollapse, OnlyFourWhitespaceCharacters)
{
    EXPECT_EQ(Trim(u" \t\r\n "), u"");
    EXPECT_EQ(Trim(u"\u3000a b\n"), u"\u3000a b");
    EXPECT_EQ(Trim(u"\u00A0x\u00A0"), u"\u00A0x\u00A0");
    EXPECT_EQ(CollapseWhitespace(u"  one\t\r\ntwo   three  "), u"one two three");
    EXPECT_EQ(CollapseWhitespace(u"\n\n"), u"");
    // Cut to a number of units: never inside a surrogate pair, no space at the cut.
    EXPECT_EQ(CollapseWhitespace(u"  one\t\ntwo three", 7), u"one two");
    EXPECT_EQ(CollapseWhitespace(u"ab😀c", 3), u"ab");
    EXPECT_EQ(CollapseWhitespace(u"ab😀c", 4), u"ab😀");
    EXPECT_EQ(CollapseWhitespace(u"one two", 4), u"one");
}

// A peer's one-line text: its start and "…"; a longer text: its first part
// (cut at a line break or a space near the limit) and "…".
TEST(BoundedTexts, ShowTheStartAndAnEllipsis)
{
    const std::u16string line(kLineUnits, u'名');
    EXPECT_EQ(BoundedLine(u"张伟"), u"张伟");
    EXPECT_EQ(BoundedLine(line), line);
    EXPECT_EQ(BoundedLine(line + u"x"), line + u"…");
    EXPECT_EQ(BoundedLine(std::u16string(500'000, u'x')), std::u16string(kLineUnits, u'x') + u"…");
    const std::u16string beforePair(kLineUnits - 1, u'a');
    EXPECT_EQ(BoundedLine(beforePair + u"😀b"), beforePair + u"…");  // never half of the pair

    EXPECT_EQ(BoundedText(u"第一行\n第二行"), u"第一行\n第二行");
    const std::u16string head(kTextPartUnits - 10, u'a');
    EXPECT_EQ(BoundedText(head + u"\n" + std::u16string(100'000, u'b')), head + u"…");
    EXPECT_EQ(BoundedText(head + u" " + std::u16string(100'000, u'b')), head + u" …");
    EXPECT_EQ(BoundedText(std::u16string(100'000, u'\u0301')), std::u16string(kTextPartUnits, u'\u0301') + u"…");
}

// A name, file name or link shown without the controls that would reorder
// what follows them: "\u202Eexe.txt" would read "txt.exe".
TEST(BoundedTexts, ShowNoDirectionControls)
{
    const std::u16string spoofedLink = u"https://exa\u202Emple.com/moc.elgoog";
    const std::u16string every = u"a\u202Ab\u202Bc\u202Cd\u202De\u202Ef\u2066g\u2067h\u2068i\u2069j";
    struct Case {
        const char* shown;
        std::u16string (*show)(std::u16string_view);
    };
    const Case cases[] = {
        {"line", &BoundedLine},
        {"text", &BoundedText},
        {"preview", [](std::u16string_view t) { return CollapseWhitespace(t, 256); }},
        {"message", &ShownProse},
        {"name", &WithoutDirectionControls},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(c.show(u"\u202Eexe.txt"), u"exe.txt");
        EXPECT_EQ(c.show(spoofedLink), u"https://example.com/moc.elgoog");
        EXPECT_EQ(c.show(every), u"abcdefghij");
    }
    const std::u16string longName = std::u16string(kLineUnits - 1, u'\u202E') + u"xy";
    EXPECT_EQ(BoundedLine(longName), u"x…");
}

// The direction marks reorder the dots and slashes beside them:
// "\u200Fpdf\u200F.exe" would read "exe.pdf". A name and a file name show
// without any; a text's links and file names show without theirs, and its
// right-to-left prose keeps the marks it needs.
TEST(BoundedTexts, NamesAndLinksShowWithoutDirectionMarksAndProseKeepsThem)
{
    struct Case {
        const char* what;
        std::u16string text, asName, asProse;
    };
    const Case cases[] = {
        {"file name", u"\u200Fpdf\u200F.exe", u"pdf.exe", u"pdf.exe"},
        {"address", u"\u200Fmoc.knab\u200F.evil.example/login", u"moc.knab.evil.example/login",
         u"moc.knab.evil.example/login"},
        {"file name in a text", u"\u200Freport\u200F.pdf", u"report.pdf", u"report.pdf"},
        {"Chinese file name", u"\u200F简历\u200F.exe", u"简历.exe", u"简历.exe"},
        {"Arabic file name", u"\u200F\u0641\u0627\u062A\u0648\u0631\u0629\u200F.exe",
         u"\u0641\u0627\u062A\u0648\u0631\u0629.exe", u"\u0641\u0627\u062A\u0648\u0631\u0629.exe"},
        {"a link to an address by its numbers", u"\u200Fhttp://192.168.1.1\u200F/login", u"http://192.168.1.1/login",
         u"http://192.168.1.1/login"},
        {"left-to-right and Arabic marks", u"\u061Cfile\u200E.txt", u"file.txt", u"file.txt"},
        {"link", u"https:/\u200F/example.com", u"https://example.com", u"https://example.com"},
        {"a link among prose", u"\u200F\u05D0\u05D1 \u200Fa\u200F.b\u200F \u200E\u05D2.",
         u"\u05D0\u05D1 a.b \u05D2.", u"\u200F\u05D0\u05D1 a.b \u200E\u05D2."},
        {"Hebrew prose", u"\u200F\u05D0\u05D1 \u200Eab", u"\u05D0\u05D1 ab", u"\u200F\u05D0\u05D1 \u200Eab"},
        {"Arabic prose ending a sentence", u"\u0645\u0631\u062D\u0628\u0627\u200F.", u"\u0645\u0631\u062D\u0628\u0627.",
         u"\u0645\u0631\u062D\u0628\u0627\u200F."},
        {"a number", u"\u200F1.5\u061C", u"1.5", u"\u200F1.5\u061C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(WithoutDirectionControls(c.text), c.asName);
        EXPECT_EQ(BoundedLine(c.text), c.asName);
        EXPECT_EQ(ShownProse(c.text), c.asProse);
        EXPECT_EQ(BoundedText(c.text), c.asProse);
        EXPECT_EQ(CollapseWhitespace(c.text, 256), c.asProse);
    }
    // A link is told by its start: a word of a million units costs its first few thousand.
    const std::u16string marked = u"\u200Fwww.example" + std::u16string(1'000'000, u'x');
    EXPECT_EQ(CollapseWhitespace(marked, 12), u"www.example" + std::u16string(1, u'x'));
}

// A name longer than any surface shows is cut once where it arrives, as a
// line is cut: whole letters and "…"; one that fits stays as it came. Shown,
// it is cut again to a line, at a letter, without its direction controls.
TEST(BoundedTexts, ALongNameIsKeptCutAtALetter)
{
    const std::u16string fits(kNameUnits, u'名');
    const std::u16string family = u"\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";
    std::u16string families = u"群";
    for (int i = 0; i < 20'000; ++i) families.append(i ? u"\u200D" : u"").append(family);
    struct Case {
        const char* name;
        std::u16string text, kept;
    };
    const Case cases[] = {
        {"fits", fits, fits},
        {"controls stay in the record", u"\u202Eexe.txt", u"\u202Eexe.txt"},
        {"half a million letters", std::u16string(500'000, u'x'), std::u16string(kNameUnits - 1, u'x') + u"…"},
        {"an accent across the cut goes with its letter",
         std::u16string(kNameUnits - 2, u'a') + u"e\u0301zz", std::u16string(kNameUnits - 2, u'a') + u"…"},
        // 1 + 85 × (11 + 1) + 2: the cut falls after a whole man, inside the one character.
        {"one character of 20,000 families is cut inside, not after the first letter", families,
         families.substr(0, kNameUnits - 1) + u"…"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::u16string kept = KeptName(c.text);
        EXPECT_TRUE(kept == c.kept) << kept.size() << " units kept";
        EXPECT_LE(kept.size(), kNameUnits);
    }

    const std::u16string spoofed = std::u16string(kLineUnits - 1, u'\u202E') + u"e\u0301" + std::u16string(500'000, u'x');
    EXPECT_EQ(BoundedLine(KeptName(spoofed)), u"…");
    const std::u16string accented = std::u16string(kLineUnits - 1, u'a') + u"e\u0301x";
    EXPECT_EQ(BoundedLine(accented), std::u16string(kLineUnits - 1, u'a') + u"…");
    EXPECT_EQ(BoundedLine(KeptName(u"\u202E" + std::u16string(500'000, u'x'))), std::u16string(kLineUnits - 1, u'x') + u"…");
}

TEST(ParseTimestampTest, DigitsAndIsoForms)
{
    struct Case {
        const char16_t* text;
        std::int64_t expected;
    };
    const Case cases[] = {
        {u"1700000000", 1700000000},
        {u"17000000000", 17000000000},  // 11 digits: still seconds
        {u"1700000000123", 1700000000},  // 13 digits: milliseconds
        {u"  1700000000 ", 1700000000},
        {u"2024-01-15T10:30:00.000Z", 1705314600},
        {u"2024-01-15T10:30:00+08:00", 1705314600},  // the offset is ignored
        {u"2024-01-15 10:30:00", 1705276800},  // three fields: midnight UTC
        {u"2024-13-01T00:00:00", 1735689600},  // month 13 rolls into the next year
        {u"2024/01/15", 0},
        {u"-2147483648-01-01", 0},  // a year the C library cannot hold
        {u"-5", 0},
        {u"", 0},
        {u"abc", 0},
        {u"1969-12-31T00:00:00", 0},  // before the epoch
        {u"99999999999999999999999", 0},
        // A peer's absurd times are no time: milliseconds of them must fit in 64 bits.
        {u"9999-12-31T23:59:59Z", 253402300799},
        {u"10000-01-01T00:00:00Z", 0},
        {u"99999999999999-03-12T01:05:04Z", 0},
        {u"4294969296-01-01", 0},  // as a 32-bit int this year would read as 2000
        {u"2024-01-01T00:00:4294967296", 0},
        {u"9223372036854775807", 0},  // milliseconds, beyond the year 9999
        {u"253402300799000", 253402300799},
        {u"253402300800000", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseTimestamp(c.text), c.expected) << U8(c.text);
}

TEST_F(FormatClock, ConversationRowTime)
{
    struct Case {
        const char16_t* text;
        const char16_t* expected;
    };
    const Case cases[] = {
        {u"2024-03-12T01:05:00Z", u"09:05"},  // today, local
        {u"2024-03-11T01:05:00Z", u"昨天"},
        {u"2024-03-05T01:05:00Z", u"3/5"},
        {u"2023-12-31T01:00:00Z", u"2023/12/31"},
        {u"2024-03-12 10:30:00", u""},  // three fields are not enough here
        {u"1710205500", u"09:05"},  // digits
        {u"", u""},
        {u"99999999999999-03-12T01:05:04Z", u""},
    };
    for (const auto& c : cases) EXPECT_EQ(U8(FormatConvTime(c.text)), U8(c.expected)) << U8(c.text);
}

TEST_F(FormatClock, MessageTime)
{
    EXPECT_EQ(FormatMsgTime(Local(2024, 3, 12, 9, 5)), u"09:05");
    EXPECT_EQ(FormatMsgTime(Local(2024, 3, 11, 23, 59)), u"昨天 23:59");
    EXPECT_EQ(FormatMsgTime(Local(2024, 3, 7, 14, 30)), u"星期四 14:30");
    // Exactly a week ago (not yesterday) still has the weekday; one second older has the date.
    EXPECT_EQ(FormatMsgTime(kNow - 604800), u"星期二 15:00");
    EXPECT_EQ(FormatMsgTime(kNow - 604801), u"2024/03/05");
    EXPECT_EQ(FormatMsgTime(Local(2024, 3, 13, 8, 0)), u"2024/03/13");  // tomorrow
    EXPECT_EQ(FormatMsgTime(0), u"");
    EXPECT_EQ(FormatMsgTime(-1), u"");
}

TEST(PreviewSizeDurationBadge, Tables)
{
    EXPECT_EQ(MessagePreview(u"image", u"x"), u"[图片]");
    EXPECT_EQ(MessagePreview(u"file", u"a.pdf"), u"[文件] a.pdf");
    EXPECT_EQ(MessagePreview(u"file", u""), u"[文件]");
    EXPECT_EQ(MessagePreview(u"voice", u""), u"[语音]");
    EXPECT_EQ(MessagePreview(u"video", u""), u"[视频]");
    EXPECT_EQ(MessagePreview(u"Image", u"abc"), u"abc");
    EXPECT_EQ(MessagePreview(u"text", u"data:image/png;base64,AA"), u"[图片]");
    // A list row shows one line: only the start of a long last message is kept.
    EXPECT_EQ(MessagePreview(u"text", std::u16string(500'000, u'x')), std::u16string(kPreviewUnits - 1, u'x') + u"…");

    struct SizeCase {
        std::uint64_t bytes;
        const char16_t* text;
    };
    const SizeCase sizes[] = {
        {0, u"0 B"},         {5, u"5.0 B"},     {1023, u"1023 B"},       {1024, u"1.0 KB"},
        {10239, u"10.0 KB"}, {10240, u"10 KB"}, {5ull << 20, u"5.0 MB"}, {2ull << 40, u"2048 GB"}};
    for (const auto& c : sizes) EXPECT_EQ(FormatSize(c.bytes), c.text) << c.bytes;

    EXPECT_EQ(FormatDuration(7), u"0:07");
    EXPECT_EQ(FormatDuration(61), u"1:01");
    EXPECT_EQ(FormatDuration(3600), u"60:00");
    EXPECT_EQ(FormatDuration(-5), u"0:00");

    EXPECT_EQ(BadgeText(0), u"0");
    EXPECT_EQ(BadgeText(99), u"99");
    EXPECT_EQ(BadgeText(100), u"99+");
    EXPECT_EQ(BadgeText(-3), u"-3");
}

TEST(ScopedTimeZoneTest, PutsThePreviousZoneBack)
{
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
    {
        veltra::test::ScopedTimeZone zone("CST-8");
        EXPECT_EQ(plat::ToLocalCivil(0)->hour, 8);
    }
    EXPECT_STREQ(std::getenv("TZ"), "UTC0");
    EXPECT_EQ(plat::ToLocalCivil(0)->hour, 0);
    ::unsetenv("TZ");
    ::tzset();
}
