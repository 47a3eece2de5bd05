#pragma once
#include <string>
#include <string_view>

#include "platform/crypto/Bytes.h"

namespace plat {

// HMAC with SHA-256 (RFC 2104): 32 bytes. Throws PlatformError when the
// library's MAC fails.
Bytes HmacSha256(ByteView key, ByteView data);

// The same over the UTF-8 encoding of both texts (no normalisation, no
// terminating zero).
Bytes HmacSha256(std::u16string_view key, std::u16string_view message);

// The same MAC fed text in pieces, so a long message is never joined or
// converted whole: the result is HmacSha256(key, all pieces appended), a
// surrogate pair split between two pieces included. Throws PlatformError
// when the library's MAC fails.
class HmacSha256Writer {
public:
    explicit HmacSha256Writer(std::u16string_view key);
    ~HmacSha256Writer();
    HmacSha256Writer(const HmacSha256Writer&) = delete;
    HmacSha256Writer& operator=(const HmacSha256Writer&) = delete;

    void Append(std::u16string_view text);
    // The MAC of everything appended; the writer takes no more after it.
    Bytes Finish();

private:
    void Feed(std::u16string_view text);

    void* m_context;  // the library's MAC context
    char16_t m_pendingHigh = 0;  // a high surrogate that ended the last piece
};

}  // namespace plat
