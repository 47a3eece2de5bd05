#pragma once
// Stepping through UTF-16 a code point at a time, and writing UTF-8.
#include <cstddef>
#include <string_view>

#include "platform/core/Text.h"

namespace plat {

// The code point that starts at text[i] and how many units it takes: a
// surrogate pair is one code point of two units, a lone surrogate reads as
// U+FFFD. Whatever turns UTF-16 into UTF-8 steps through it, so the bytes
// counted and the bytes written follow one rule.
struct Utf16CodePoint {
    char32_t value;
    std::size_t units;
};
constexpr Utf16CodePoint ReadUtf16CodePoint(std::u16string_view text, std::size_t i)
{
    const char16_t c = text[i];
    if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1]))
        return {0x10000 + ((char32_t{c} - 0xD800) << 10) + (char32_t{text[i + 1]} - 0xDC00), 2};
    if (IsHighSurrogate(c) || IsLowSurrogate(c)) return {0xFFFD, 1};
    return {c, 1};
}

// The UTF-8 bytes of one code point.
constexpr std::size_t Utf8Length(char32_t cp)
{
    return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
}

// Writes one code point as UTF-8 (Utf8Length(cp) bytes) at out; returns the end.
template <class Byte>
constexpr Byte* WriteUtf8(char32_t cp, Byte* out)
{
    if (cp < 0x80) {
        *out++ = static_cast<Byte>(cp);
    } else if (cp < 0x800) {
        *out++ = static_cast<Byte>(0xC0 | (cp >> 6));
        *out++ = static_cast<Byte>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out++ = static_cast<Byte>(0xE0 | (cp >> 12));
        *out++ = static_cast<Byte>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<Byte>(0x80 | (cp & 0x3F));
    } else {
        *out++ = static_cast<Byte>(0xF0 | (cp >> 18));
        *out++ = static_cast<Byte>(0x80 | ((cp >> 12) & 0x3F));
        *out++ = static_cast<Byte>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<Byte>(0x80 | (cp & 0x3F));
    }
    return out;
}

}  // namespace plat
