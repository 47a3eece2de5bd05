#pragma once
// Text in memory is UTF-16 (std::u16string); UTF-8 on disk and on the wire.
#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

// Invalid UTF-8 (stray continuation bytes, overlong forms, encoded surrogates,
// truncated sequences, values above U+10FFFF) never fails: each maximal invalid
// subsequence becomes one U+FFFD REPLACEMENT CHARACTER, as the Unicode standard
// recommends and browsers do.
std::u16string Utf8ToUtf16(std::string_view utf8);

// A lone surrogate becomes U+FFFD (encoded EF BF BD); everything else is exact.
std::string Utf16ToUtf8(std::u16string_view utf16);

// Decimal text of a signed 64-bit value ("-9223372036854775808" included).
std::u16string Int64ToText(std::int64_t value);

// The C library's "%f": six decimals, no exponent ("12.500000", "-0.500000").
std::u16string FormatFixed(double value);

// Lower-cases the ASCII capitals A to Z only; every other unit stays. (The C
// library's towlower follows the locale, which Qt changes at start.)
std::u16string AsciiLower(std::u16string_view text);
// Whether text holds the needle, A to Z of the text folded as AsciiLower
// folds them (the needle is already folded), without a folded copy of text: a
// peer's name may run to megabytes.
bool AsciiLowerContains(std::u16string_view text, std::u16string_view loweredNeedle);

// Reads a signed base-10 integer as strtoll does: leading white space, one
// optional sign, digits up to the first non-digit. False when no digit was read
// or the value is outside the signed 64-bit range.
bool ParseInt64Prefix(std::u16string_view text, std::int64_t& out);

// The halves of a UTF-16 surrogate pair: text cut between them splits a character.
constexpr bool IsHighSurrogate(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}
constexpr bool IsLowSurrogate(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

}  // namespace plat
