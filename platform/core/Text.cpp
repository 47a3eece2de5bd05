#include "platform/core/Text.h"
#include "platform/core/Utf8.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>

namespace plat {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

void AppendCodePoint(std::u16string& out, char32_t cp)
{
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

std::u16string AsciiToUtf16(std::string_view ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view in)
{
    std::u16string out;
    out.reserve(in.size());
    const auto* s = reinterpret_cast<const unsigned char*>(in.data());
    const size_t n = in.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char b = s[i];
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        }
        // Lead byte: sequence length and the allowed range of the second byte,
        // which rules out overlong forms, surrogates and values past U+10FFFF.
        int length = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        char32_t cp = 0;
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            cp = b & 0x0F;
            if (b == 0xE0) lo = 0xA0;
            if (b == 0xED) hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            cp = b & 0x07;
            if (b == 0xF0) lo = 0x90;
            if (b == 0xF4) hi = 0x8F;
        } else {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        // Consume continuation bytes; a maximal invalid subpart yields one U+FFFD.
        size_t j = i + 1;
        bool ok = true;
        for (int k = 1; k < length; ++k, ++j) {
            if (j >= n) {
                ok = false;
                break;
            }
            const unsigned char c = s[j];
            const unsigned char min = (k == 1) ? lo : 0x80;
            const unsigned char max = (k == 1) ? hi : 0xBF;
            if (c < min || c > max) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (c & 0x3F);
        }
        if (!ok) {
            out.push_back(kReplacement);
            i = j;
            continue;
        }
        AppendCodePoint(out, cp);
        i = j;
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view in)
{
    const size_t n = in.size();
    // Sized first: a long text (a pasted message, a request being signed)
    // costs one allocation. The bytes are still appended, never written past
    // the size: a text that changed between the two passes would otherwise
    // write beyond the buffer.
    size_t length = 0;
    for (size_t i = 0; i < n;) {
        const Utf16CodePoint cp = ReadUtf16CodePoint(in, i);
        length += Utf8Length(cp.value);
        i += cp.units;
    }
    std::string out;
    out.reserve(length);
    for (size_t i = 0; i < n;) {
        if (in[i] < 0x80) {
            out.push_back(static_cast<char>(in[i++]));
            continue;
        }
        const Utf16CodePoint cp = ReadUtf16CodePoint(in, i);
        char bytes[4];
        out.append(bytes, WriteUtf8(cp.value, bytes));
        i += cp.units;
    }
    return out;
}

std::u16string Int64ToText(std::int64_t value)
{
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    return AsciiToUtf16(std::string_view(buf, static_cast<size_t>(end - buf)));
}

std::u16string FormatFixed(double value)
{
    // "%f" of the largest double needs 309 digits before the point.
    char buf[400];
    const int len = std::snprintf(buf, sizeof buf, "%f", value);
    if (len < 0) return u"";
    return AsciiToUtf16(std::string_view(buf, static_cast<size_t>(len)));
}

std::u16string AsciiLower(std::u16string_view text)
{
    std::u16string out(text);
    for (auto& c : out) {
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    }
    return out;
}

bool AsciiLowerContains(std::u16string_view text, std::u16string_view loweredNeedle)
{
    const auto same = [](char16_t a, char16_t b) {
        return (a >= u'A' && a <= u'Z' ? static_cast<char16_t>(a - u'A' + u'a') : a) == b;
    };
    return loweredNeedle.empty() ||
           std::search(text.begin(), text.end(), loweredNeedle.begin(), loweredNeedle.end(), same) != text.end();
}

bool ParseInt64Prefix(std::u16string_view text, std::int64_t& out)
{
    size_t i = 0;
    // strtoll skips what isspace accepts in the C locale.
    while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    const size_t firstDigit = i;
    // Accumulate as a negative number so that INT64_MIN is representable.
    std::int64_t value = 0;
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    bool overflow = false;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        const int digit = text[i] - u'0';
        if (value < (kMin + digit) / 10) overflow = true;
        if (!overflow) value = value * 10 - digit;
    }
    if (i == firstDigit || overflow) return false;
    if (!negative) {
        if (value == kMin) return false;
        value = -value;
    }
    out = value;
    return true;
}

}  // namespace plat
