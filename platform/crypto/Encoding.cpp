/*
 * Turns bytes into hexadecimal or base64 text in UTF-16 and back. Hexadecimal is worked out digit
 * by digit, while base64 goes through OpenSSL's block functions, which use 8-bit characters, so
 * text is widened or narrowed around them. The functions share no state, and both decoders give
 * nothing rather than a partial result.
 */
#include "platform/crypto/Encoding.h"

#include <openssl/evp.h>

namespace plat {

namespace {

int HexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

bool IsBase64Char(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'+' || c == u'/';
}

}  // namespace

std::u16string ToHexLower(ByteView bytes)
{
    static constexpr char16_t digits[] = u"0123456789abcdef";
    std::u16string out;
    out.reserve(bytes.size() * 2);
    for (const std::uint8_t b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 0x0f]);
    }
    return out;
}

std::optional<Bytes> FromHex(std::u16string_view text)
{
    if (text.size() % 2 != 0) return std::nullopt;
    Bytes out;
    out.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = HexValue(text[i]);
        const int low = HexValue(text[i + 1]);
        // Tested before the shift, as HexValue gives -1 for other characters. For "4F" the halves
        // are 4 and 15, so the byte is 4 << 4 | 15 = 79.
        if (high < 0 || low < 0) return std::nullopt;
        out.push_back(static_cast<std::uint8_t>(high << 4 | low));
    }
    return out;
}

std::u16string Base64Encode(ByteView bytes)
{
    // EVP_EncodeBlock also writes a terminating zero, hence the extra one: 4 bytes need 4 * 2 + 1
    // = 9. The returned length, 8, leaves the zero out.
    std::string encoded(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()), bytes.data(), static_cast<int>(bytes.size()));
    return std::u16string(encoded.begin(), encoded.begin() + length);
}

std::optional<Bytes> Base64Decode(std::u16string_view text)
{
    // The library's decoder skips white space and keeps the padding as zero
    // bytes, so the text is checked here first.
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == u'=') ++padding;
    std::string ascii;
    ascii.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool isPadding = i >= text.size() - padding;
        // In "Q=Q=" padding is 1, so the '=' at index 1 fails here. What passes is ASCII, so the
        // narrowing below loses nothing.
        if (!isPadding && !IsBase64Char(text[i])) return std::nullopt;
        ascii.push_back(static_cast<char>(text[i]));
    }
    if (ascii.empty()) return Bytes{};
    Bytes out(ascii.size() / 4 * 3);
    const int length = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(ascii.data()),
                                       static_cast<int>(ascii.size()));
    if (length < 0) return std::nullopt;
    // "QQ==" decodes to 3 bytes, 2 of them from padding, which leaves 1.
    out.resize(static_cast<std::size_t>(length) - padding);
    return out;
}

}  // namespace plat
