/*
 * Pins down the text helpers: conversion between UTF-8 and UTF-16, number formatting, ASCII
 * lower-casing and the parsing of a leading integer. The helpers keep no state between calls here,
 * so the tests are independent tables of input and exact output, chosen around malformed encodings
 * and the limits of 64-bit integers.
 */
#include <gtest/gtest.h>

#include <limits>

#include "platform/core/Text.h"

using namespace plat;

TEST(Utf8ToUtf16, ValidTextIsExact)
{
    EXPECT_EQ(Utf8ToUtf16("abc"), u"abc");
    EXPECT_EQ(Utf8ToUtf16("翎澜"), u"翎澜");
    EXPECT_EQ(Utf8ToUtf16("\xF0\x9F\x98\x80"), u"\U0001F600");  // surrogate pair
    // The explicit length carries the null inside the text through the conversion; a plain literal
    // would end at it.
    EXPECT_EQ(Utf8ToUtf16(std::string_view("a\0b", 3)), std::u16string(u"a\0b", 3));
}

TEST(Utf8ToUtf16, InvalidBytesBecomeOneReplacementPerMaximalSubpart)
{
    struct Case {
        const char* name;
        std::string in;
        std::u16string out;
    };
    // Bytes that form a valid beginning share one replacement, so E4 B8 cut short gives one. A
    // byte that cannot follow its lead starts anew: after E0 the second byte must be at least A0,
    // so E0 80 80 gives three.
    const Case cases[] = {
        {"stray continuation", "a\x80z", u"a\uFFFDz"},
        {"invalid lead byte", "\xFF", u"\uFFFD"},
        {"overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"overlong three-byte", "\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"truncated at end", "ok\xE4\xB8", u"ok\uFFFD"},
        {"truncated before ASCII", "\xE4\xB8x", u"\uFFFDx"},
        {"truncated four-byte", "\xF0\x9F\x98", u"\uFFFD"},
    };
    for (const auto& c : cases) EXPECT_EQ(Utf8ToUtf16(c.in), c.out) << c.name;
}

TEST(Utf16ToUtf8, RoundTripsAndReplacesLoneSurrogates)
{
    const std::u16string text = u"Hello 世界 \U0001F44B ok";
    EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(text)), text);
    // One, two, three and four bytes a character.
    EXPECT_EQ(Utf16ToUtf8(u"aé世\U0001F44B"), "a\xC3\xA9\xE4\xB8\x96\xF0\x9F\x91\x8B");
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, 0xD800)), "\xEF\xBF\xBD");
    // A low surrogate with no high one before it is replaced alone, and the letter after it is
    // kept.
    EXPECT_EQ(Utf16ToUtf8(std::u16string{0xDC00, u'a'}),
              "\xEF\xBF\xBD"
              "a");
    EXPECT_EQ(Utf16ToUtf8(std::u16string{u'a', 0xD83D}), "a\xEF\xBF\xBD");
}

TEST(NumberText, Int64AndFixed)
{
    EXPECT_EQ(Int64ToText(0), u"0");
    EXPECT_EQ(Int64ToText(-7), u"-7");
    EXPECT_EQ(Int64ToText(std::numeric_limits<std::int64_t>::min()), u"-9223372036854775808");
    EXPECT_EQ(FormatFixed(12.5), u"12.500000");
    EXPECT_EQ(FormatFixed(-0.5), u"-0.500000");
    // 1e19 lies above the largest 64-bit integer, about 9.22e18, and 9.2e18 just below, so both
    // sides of that limit must print exactly.
    EXPECT_EQ(FormatFixed(1e19), u"10000000000000000000.000000");
    EXPECT_EQ(FormatFixed(9.2e18), u"9200000000000000000.000000");
    // The largest double has 309 digits before the point; the point and six decimals add 7.
    EXPECT_EQ(FormatFixed(1.7976931348623157e308).size(), 309u + 7u);
}

TEST(AsciiLower, OnlyAsciiCapitalsChange)
{
    // The Ä is a capital too, but outside ASCII, so it stays.
    EXPECT_EQ(AsciiLower(u"OffICIAL Ä 官方 Z"), u"official Ä 官方 z");
}

// Skips leading white space, takes a sign and stops at the first character that is no digit.
// Unlike strtoll, which clamps, a value out of range is reported as failure.
TEST(ParseInt64Prefix, ReadsLikeStrtoll)
{
    struct Case {
        std::u16string in;
        bool ok;
        std::int64_t value;
    };
    const Case cases[] = {
        {u"123", true, 123},
        {u"42abc", true, 42},
        {u" -7", true, -7},
        {u"\t+5", true, 5},
        {u"abc", false, 0},
        {u"", false, 0},
        {u"-", false, 0},
        {u"9223372036854775807", true, std::numeric_limits<std::int64_t>::max()},
        {u"-9223372036854775808", true, std::numeric_limits<std::int64_t>::min()},
        {u"9223372036854775808", false, 0},
        {u"99999999999999999999", false, 0},
    };
    for (const auto& c : cases) {
        std::int64_t v = 0;
        EXPECT_EQ(ParseInt64Prefix(c.in, v), c.ok) << Utf16ToUtf8(c.in);
        // The value is compared only after success; what a failed parse leaves in v is not laid
        // down here.
        if (c.ok) {
            EXPECT_EQ(v, c.value) << Utf16ToUtf8(c.in);
        }
    }
}
