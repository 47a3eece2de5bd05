#pragma once
// Request signatures: HMAC-SHA256 over the application key, a timestamp, a
// one-time nonce and a canonical text of the JSON body.
#include <string>
#include <string_view>

#include "platform/json/JsonObject.h"

namespace veltra {

struct RequestSignature {
    std::u16string timestamp;  // Unix milliseconds, decimal
    std::u16string nonce;  // 16 lowercase hex digits
    std::u16string signature;  // 64 lowercase hex digits
};

// Top-level keys in UTF-16 code-unit order, "key=value" joined by "&";
// Booleans, Numbers and Strings only (nested values are not signed).
std::u16string CanonicalBody(const plat::JsonObject& body);

// Signs with the build's application and signing keys, now, with a fresh nonce.
// Throws PlatformError when the random generator or the MAC fails.
RequestSignature SignRequest(std::u16string_view canonical);
// The same for CanonicalBody(body), without building that text.
RequestSignature SignRequest(const plat::JsonObject& body);

// The message that SignRequest signs: key, timestamp, nonce and canonical
// text, one line feed between each.
std::u16string SignedMessage(std::u16string_view appKey, std::u16string_view timestamp, std::u16string_view nonce,
                             std::u16string_view canonical);

std::u16string HmacSha256Hex(std::u16string_view key, std::u16string_view message);

}  // namespace veltra
