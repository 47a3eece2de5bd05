/*
 * Converts between UTF-8 and UTF-16. To decode, a caller measures the text with
 * Utf16LengthOfValidUtf8, makes room for that many units and fills it with DecodeValidUtf8; both
 * take eight ASCII bytes at a time where they can. Encoding instead makes one pass into a buffer
 * sized for the worst case and then trims it.
 */
#include "platform/json/Utf.h"

#include <cstdint>
#include <cstring>

namespace plat::json_detail {
namespace {

// The top bit of each of eight bytes; if none is set, all eight are ASCII, whatever the machine's
// byte order.
constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

std::uint64_t Load8(const unsigned char* p) noexcept
{
    std::uint64_t word;
    // memcpy because `p` may have any alignment.
    std::memcpy(&word, p, sizeof word);
    return word;
}

}  // namespace

std::size_t Utf16LengthOfValidUtf8(std::string_view utf8) noexcept
{
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t n = utf8.size();
    std::size_t units = 0;
    std::size_t i = 0;
    while (i < n) {
        // The length test comes first so that the eight-byte load cannot run past the end of the
        // text.
        if (i + 8 <= n && (Load8(p + i) & kHighBits) == 0) {
            units += 8;
            i += 8;
            continue;
        }
        // The bytes C3 A9 count 1 + 0, one unit; a four-byte character counts 2 + 0 + 0 + 0, a
        // surrogate pair.
        const unsigned char b = p[i++];
        // Every byte but a continuation byte starts a character; four-byte
        // characters need a surrogate pair.
        units += ((b & 0xC0) != 0x80) + (b >= 0xF0);
    }
    return units;
}

// The lead byte alone decides how many bytes are read, with no check against the end, so a
// truncated character must never get here.
void DecodeValidUtf8(std::string_view utf8, char16_t* out) noexcept
{
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t n = utf8.size();
    std::size_t i = 0;
    while (i < n) {
        if (i + 8 <= n && (Load8(p + i) & kHighBits) == 0) {
            for (int k = 0; k < 8; ++k)
                out[k] = p[i + k];
            out += 8;
            i += 8;
            continue;
        }
        const unsigned b = p[i];
        if (b < 0x80) {
            *out++ = static_cast<char16_t>(b);
            i += 1;
        } else if (b < 0xE0) {
            *out++ = static_cast<char16_t>(((b & 0x1F) << 6) | (p[i + 1] & 0x3F));
            i += 2;
        } else if (b < 0xF0) {
            *out++ = static_cast<char16_t>(((b & 0x0F) << 12) | ((p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F));
            i += 3;
        } else {
            // For F0 9F 98 80 this gives 0x1F600; less 0x10000 that is 0xF600, which splits into
            // D83D and DE00.
            const std::uint32_t cp = ((b & 0x07u) << 18) | ((p[i + 1] & 0x3Fu) << 12) | ((p[i + 2] & 0x3Fu) << 6)
                                     | (p[i + 3] & 0x3Fu);
            *out++ = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            *out++ = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
            i += 4;
        }
    }
}

std::string EncodeUtf8Strict(std::u16string_view text)
{
    // Three bytes per unit at most (a surrogate pair is two units, four bytes).
    std::string out(text.size() * 3, '\0');
    auto* p = reinterpret_cast<unsigned char*>(out.data());
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t c = text[i];
        if (c < 0x80) {
            *p++ = static_cast<unsigned char>(c);
        } else if (c < 0x800) {
            *p++ = static_cast<unsigned char>(0xC0 | (c >> 6));
            *p++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
        } else if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            // The ++i consumes the low surrogate as well. A surrogate without its partner fails
            // the test above and falls to the three-byte branch.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
            *p++ = static_cast<unsigned char>(0xF0 | (c >> 18));
            *p++ = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
            *p++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
            *p++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
        } else {
            *p++ = static_cast<unsigned char>(0xE0 | (c >> 12));
            *p++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
            *p++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
        }
    }
    // Cuts the unused tail of the worst-case buffer.
    out.resize(p - reinterpret_cast<unsigned char*>(out.data()));
    return out;
}

}  // namespace plat::json_detail
