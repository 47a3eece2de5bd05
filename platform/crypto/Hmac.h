#pragma once
#include <string_view>

#include "platform/crypto/Bytes.h"

namespace plat {

// HMAC with SHA-256 (RFC 2104): 32 bytes. Throws PlatformError when the
// library's MAC fails.
Bytes HmacSha256(ByteView key, ByteView data);

// The same over the UTF-8 encoding of both texts (no normalisation, no
// terminating zero).
Bytes HmacSha256(std::u16string_view key, std::u16string_view message);

}  // namespace plat
