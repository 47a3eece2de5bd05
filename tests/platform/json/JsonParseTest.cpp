// Text in and text out: parsing, failures on bad input, numbers, escapes.
#include "platform/core/PlatformError.h"
#include "platform/core/Text.h"
#include "platform/json/JsonObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace plat;

namespace {

// Accepts any kind of top-level value. Bad text throws PlatformError, so a case that fails to
// parse ends the test instead of returning an empty text.
std::string Compact(std::string_view utf8)
{
    return JsonValue::Parse(utf8).StringifyUtf8();
}

struct RoundTrip {
    const char* input;
    const char* expected;
};

TEST(JsonParse, RoundTripsToCompactText)
{
    const RoundTrip cases[] = {
        {R"( { "a" : 1 , "b" : [ true , false , null ] , "c" : "x" } )", R"({"a":1,"b":[true,false,null],"c":"x"})"},
        {R"({"user":{"id":7,"tags":[]},"list":[{}]})", R"({"user":{"id":7,"tags":[]},"list":[{}]})"},
        {R"("\u0041\/\u4e2d")", "\"A/中\""},
        {R"("\ud83d\ude00")", "\"😀\""},
        {"\"张三 😀\"", "\"张三 😀\""},
        {"[\"a\\u0000b\"]", "[\"a\\u0000b\"]"},
        {R"({"a":1,"b":2,"a":3})", R"({"a":3,"b":2})"},  // the last value wins, in the first place
        {"3", "3"},
        {"null", "null"},
        {"  \"s\"\n", "\"s\""},
    };
    for (const RoundTrip& c : cases) EXPECT_EQ(Compact(c.input), c.expected) << c.input;
}

TEST(JsonParse, NumbersReadAsDoublesAndPrintAsJavaScriptDoes)
{
    // Whole numbers print in full below 1e21, so 1e19 becomes 20 digits and 1e21 stays in exponent
    // form. Small ones keep the decimal form at 0.000001 and switch at 1e-7.
    const RoundTrip cases[] = {
        {"3", "3"},
        {"3.0", "3"},
        {"-0.5", "-0.5"},
        {"0.1", "0.1"},
        {"123.456", "123.456"},
        {"1e2", "100"},
        {"1e19", "10000000000000000000"},
        {"10000000000000000000", "10000000000000000000"},  // past int64, inside uint64
        {"9007199254740993", "9007199254740992"},  // 2^53 + 1 rounds to a double
        {"-9223372036854775808", "-9223372036854776000"},
        {"123456789012345678901234", "1.2345678901234569e+23"},
        {"1e21", "1e+21"},
        {"1.5e300", "1.5e+300"},
        {"0.000001", "0.000001"},
        {"1e-7", "1e-7"},
        {"-1.25e-7", "-1.25e-7"},
        {"5e-324", "5e-324"},
        {"1.7976931348623157e308", "1.7976931348623157e+308"},
        {"1699999999999", "1699999999999"},
        {"-0", "0"},
    };
    for (const RoundTrip& c : cases) EXPECT_EQ(Compact(c.input), c.expected) << c.input;

    // The rounding happens when the text is read, not just when it is printed, so the number
    // itself is already 2^53.
    EXPECT_EQ(JsonValue::Parse("9007199254740993").GetNumber(), 9007199254740992.0);
    EXPECT_EQ(JsonValue::Parse("1e19").GetNumber(), 1e19);

    // JSON cannot hold these; they print as null, as JavaScript does.
    for (double v : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()})
        EXPECT_EQ(JsonValue::CreateNumberValue(v).StringifyUtf8(), "null");
    EXPECT_EQ(JsonValue::CreateNumberValue(-0.0).StringifyUtf8(), "0");
}

TEST(JsonParse, StringifyEscapesQuotesBackslashesAndControlCharacters)
{
    const std::u16string text = u"q\"b\\s/n\nt\tr\rb\bf\f\x01\x1f\x7f中😀";
    // Quotes, backslashes and characters below 0x20 are escaped, with the short form where JSON
    // has one and four lower-case hex digits otherwise. The slash, 0x7f and non-ASCII text pass
    // through unchanged.
    const std::u16string expected = u"\"q\\\"b\\\\s/n\\nt\\tr\\rb\\bf\\f\\u0001\\u001f\x7f中😀\"";
    const JsonValue value = JsonValue::CreateStringValue(text);
    EXPECT_EQ(value.Stringify(), expected);
    EXPECT_EQ(value.StringifyUtf8(), Utf16ToUtf8(expected));
    EXPECT_EQ(JsonValue::Parse(value.StringifyUtf8()).GetString(), text);

    // A lone surrogate cannot be UTF-8; the UTF-8 text carries U+FFFD for it.
    const std::u16string lone = {u'a', char16_t(0xD800), u'b'};
    // The literal is split before the b because that letter is also a hex digit and would be taken
    // into the \xBD escape.
    EXPECT_EQ(JsonValue::CreateStringValue(lone).StringifyUtf8(),
              "\"a\xEF\xBF\xBD"
              "b\"");
}

TEST(JsonParse, BadInputFailsCleanly)
{
    // These are strings with a length and not C strings because the last case ends in a NUL: cut
    // off there, it would be a valid {}.
    const std::string cases[] = {
        "",
        "   ",
        "{",
        R"({"a":})",
        R"({"a" 1})",
        R"({"a":1,})",
        "[1,]",
        "[1 2]",
        "tru",
        "'a'",
        "{a:1}",
        "NaN",
        "01",
        "1.",
        "1e400",  // no double holds it
        "/* c */ {}",
        R"("\x")",
        R"("\u12")",
        R"("\ud800")",
        R"("\udc00")",
        R"("\ud800\u0041")",
        "\"a\nb\"",  // raw control character
        "\"\xff\"",  // not UTF-8
        "\"\xc0\xaf\"",  // overlong form
        "\"\xed\xa0\x80\"",  // encoded surrogate
        "\"\xe4\xb8\"",  // truncated sequence
        "\"abc",  // truncated text
        R"({"a":[1,2)",
        "{} x",
        "{}{}",
        "1 2",
        std::string("{}\0", 3),
    };
    for (const std::string& text : cases) {
        // A value set beforehand shows that a failed TryParse leaves its output alone; the null
        // object handle below checks the same for objects.
        JsonValue out = JsonValue::CreateStringValue(u"untouched");
        EXPECT_FALSE(JsonValue::TryParse(text, out)) << text;
        EXPECT_EQ(out.GetString(), u"untouched");
        EXPECT_THROW(JsonValue::Parse(text), PlatformError) << text;
        JsonObject object{nullptr};
        EXPECT_FALSE(JsonObject::TryParse(text, object)) << text;
        EXPECT_FALSE(object);
    }
}

TEST(JsonParse, ParseFailureCarriesThePlatformCode)
{
    // The exception is caught by hand because its code and message are checked. FAIL leaves the
    // test if nothing is thrown.
    try {
        // The closing brace is absent, so the parser has already read the token's value when it
        // fails.
        JsonObject::Parse("{\"token\":\"secret\"");
        FAIL();
    } catch (const PlatformError& e) {
        EXPECT_EQ(static_cast<unsigned>(e.Code()), 0x83750007u);
        // The reason names a position, never a piece of the input.
        EXPECT_EQ(e.Message().find(u"secret"), std::u16string::npos);
    }
}

TEST(JsonParse, TopLevelTypeMustMatchTheHandle)
{
    EXPECT_THROW(JsonObject::Parse("[1]"), PlatformError);
    EXPECT_THROW(JsonArray::Parse("{}"), PlatformError);
    // Text that happens to hold {} is still a string at the top level and is not parsed a second
    // time.
    EXPECT_THROW(JsonObject::Parse("\"{}\""), PlatformError);
    JsonObject object;
    object.Insert(u"kept", JsonValue());
    // The input is valid JSON of the wrong type. It counts as a failure too, so the object keeps
    // its old content.
    EXPECT_FALSE(JsonObject::TryParse("[1]", object));
    EXPECT_TRUE(object.HasKey(u"kept"));
    JsonArray array{nullptr};
    EXPECT_TRUE(JsonArray::TryParse("[1,\"x\"]", array));
    EXPECT_EQ(array.Size(), 2u);
    EXPECT_EQ(JsonValue::Parse("\"s\"").GetString(), u"s");
}

TEST(JsonParse, Utf16TextReadsAsItsUtf8Twin)
{
    // In this literal the emoji stands once as raw UTF-16 and once as a doubled-backslash escape
    // that the parser has to decode. Both must give the same character.
    const std::u16string text = u"{\"名\":\"张三😀\",\"e\":\"\\ud83d\\ude00\",\"n\":[1.5]}";
    EXPECT_EQ(JsonObject::Parse(text).StringifyUtf8(), JsonObject::Parse(Utf16ToUtf8(text)).StringifyUtf8());
    EXPECT_EQ(JsonObject::Parse(text).Stringify(), u"{\"名\":\"张三😀\",\"e\":\"😀\",\"n\":[1.5]}");

    // A raw lone surrogate in UTF-16 text is refused like its escaped form.
    const std::u16string lone = {u'"', char16_t(0xD800), u'"'};
    JsonValue out{nullptr};
    EXPECT_FALSE(JsonValue::TryParse(lone, out));
    EXPECT_FALSE(out);
}

TEST(JsonParse, NestingIsRefusedBeyond512Levels)
{
    // Gives that many opening brackets followed by as many closing ones: nested(2) is [[]].
    auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    JsonValue out{nullptr};
    // The limit is inclusive: 512 levels pass and 513 do not.
    EXPECT_TRUE(JsonValue::TryParse(nested(512), out));
    EXPECT_FALSE(JsonValue::TryParse(nested(513), out));
    // These are never closed, so they are bad input anyway; what matters is that the parser
    // returns false without using up the stack on the way down.
    EXPECT_FALSE(JsonValue::TryParse(std::string(200000, '['), out));
    EXPECT_FALSE(JsonValue::TryParse(std::string(100000, '{'), out));
    try {
        JsonValue::Parse(nested(600));
        FAIL();
    } catch (const PlatformError& e) {
        EXPECT_NE(e.Message().find(u"512"), std::u16string::npos);
    }
}

TEST(JsonParse, FiftyMegabyteStringParsesAndWritesBack)
{
    std::string text;
    // The space is reserved once, so the many small appends below do not move the text again and
    // again.
    text.reserve(50'000'020);
    text += "{\"s\":\"";
    text.append(25'000'000, 'a');
    // Each turn adds two characters that take six bytes in UTF-8 but two units in UTF-16, so the
    // size of the parsed string differs from the size of the input.
    for (int i = 0; i < 2'500'000; ++i) text += "中文";
    text += "\"}";
    const JsonObject object = JsonObject::Parse(text);
    const std::u16string s = object.GetNamedString(u"s");
    // 25,000,000 letters plus 2,500,000 pairs of two units make 30,000,000. The last a is
    // therefore at 24,999,999, and 25,000,001 is the second character of the first pair.
    ASSERT_EQ(s.size(), 30'000'000u);
    EXPECT_EQ(s[24'999'999], u'a');
    EXPECT_EQ(s[25'000'001], u'文');
    EXPECT_EQ(object.StringifyUtf8(), text);
}

}  // namespace

// The reader checks encodings itself: the edges of each UTF-8 length and of
// the surrogate range, in both input forms.
TEST(JsonParse, EncodingBoundaries)
{
    struct Case {
        const char* name;
        std::string utf8;
        bool accepted;
    };
    // Valid edges stand against their invalid neighbours. E0 A0 80 is the smallest three-byte
    // form, while E0 9F BF would spell U+07FF, which fits in two bytes; F4 90 80 80 would be
    // U+110000, one past the last code point.
    const Case cases[] = {
        {"first three-byte (U+0800)", "\xE0\xA0\x80", true},
        {"last before surrogates (U+D7FF)", "\xED\x9F\xBF", true},
        {"first four-byte (U+10000)", "\xF0\x90\x80\x80", true},
        {"last code point (U+10FFFF)", "\xF4\x8F\xBF\xBF", true},
        {"overlong three-byte", "\xE0\x9F\xBF", false},
        {"overlong two-byte", "\xC1\xBF", false},
        {"overlong four-byte", "\xF0\x8F\xBF\xBF", false},
        {"past U+10FFFF", "\xF4\x90\x80\x80", false},
        {"lead byte F5", "\xF5\x80\x80\x80", false},
        {"stray continuation", "\x80", false},
    };
    for (const Case& c : cases) {
        JsonValue out{nullptr};
        EXPECT_EQ(JsonValue::TryParse("\"" + c.utf8 + "\"", out), c.accepted) << c.name;
        // A refused text leaves the handle null, and reading from it would throw, so only accepted
        // cases are compared with the separate UTF-8 conversion.
        if (c.accepted) {
            EXPECT_EQ(out.GetString(), Utf8ToUtf16(c.utf8)) << c.name;
        }
    }

    // A leading byte-order mark is read past, in UTF-8 and UTF-16 text.
    EXPECT_EQ(JsonObject::Parse("\xEF\xBB\xBF{\"a\":1}").Size(), 1u);
    EXPECT_EQ(JsonObject::Parse(u"\uFEFF{\"a\":1}").Size(), 1u);

    // Halves of a pair must both be raw or both be escaped.
    JsonValue out{nullptr};
    // The high half D83D is raw and the low half DE00 is an escape. They would form a pair by
    // value, but the mixture is refused.
    const std::u16string rawHighEscapedLow = {u'"', char16_t(0xD83D), u'\\', u'u', u'D', u'E', u'0', u'0', u'"'};
    EXPECT_FALSE(JsonValue::TryParse(rawHighEscapedLow, out));
    const std::u16string rawPair = {u'"', char16_t(0xD83D), char16_t(0xDE00), u'"'};
    // The test has to stop here on failure, because out would still be null and GetString would
    // throw.
    ASSERT_TRUE(JsonValue::TryParse(rawPair, out));
    EXPECT_EQ(out.GetString(), u"😀");
    // Both halves are raw but in the wrong order, so neither forms a pair.
    const std::u16string rawLowFirst = {u'"', char16_t(0xDE00), char16_t(0xD83D), u'"'};
    EXPECT_FALSE(JsonValue::TryParse(rawLowFirst, out));
}
