#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "platform/crypto/Bytes.h"

namespace plat {

// Two lower-case hexadecimal digits per byte, most significant first.
std::u16string ToHexLower(ByteView bytes);
// Reads hexadecimal text of either case; nothing when the length is odd or a
// character is not a hexadecimal digit.
std::optional<Bytes> FromHex(std::u16string_view text);

// Standard base64 alphabet with '=' padding (RFC 4648), no line breaks.
std::u16string Base64Encode(ByteView bytes);
// Nothing for text that is not padded base64 of that alphabet (white space,
// a wrong length, misplaced '=', other characters).
std::optional<Bytes> Base64Decode(std::u16string_view text);

}  // namespace plat
