#include "platform/crypto/Hmac.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "platform/core/Text.h"
#include "platform/crypto/OpenSslError.h"

namespace plat {

namespace {

// The library reads a null key as "keep the previous key" and then fails, so
// empty inputs get a valid pointer.
const unsigned char* NonNull(ByteView bytes)
{
    static const unsigned char empty = 0;
    return bytes.empty() ? &empty : bytes.data();
}

}  // namespace

Bytes HmacSha256(ByteView key, ByteView data)
{
    Bytes mac(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    if (!HMAC(EVP_sha256(), NonNull(key), static_cast<int>(key.size()), NonNull(data), data.size(), mac.data(),
              &length)) {
        detail::ThrowOpenSslError("HMAC-SHA256 failed");
    }
    mac.resize(length);
    return mac;
}

Bytes HmacSha256(std::u16string_view key, std::u16string_view message)
{
    const std::string keyBytes = Utf16ToUtf8(key);
    const std::string messageBytes = Utf16ToUtf8(message);
    return HmacSha256(AsBytes(keyBytes), AsBytes(messageBytes));
}

}  // namespace plat
