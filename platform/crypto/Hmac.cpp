/*
 * Computes HMAC-SHA256 in one call over bytes or text, or piece by piece through HmacSha256Writer.
 * The writer's constructor sets the key, Append cuts text into chunks that Feed converts to UTF-8
 * and adds to the MAC, and Finish produces the result. Between calls m_pendingHigh carries a
 * trailing high surrogate, so that both halves of a pair are converted together.
 */
#include "platform/crypto/Hmac.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/params.h>

#include <algorithm>
#include <utility>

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
    // Room for the longest digest the library has; the resize below cuts it to the bytes written.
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

namespace {

EVP_MAC_CTX* Context(void* context)
{
    return static_cast<EVP_MAC_CTX*>(context);
}

bool IsHigh(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

// Converted this many units at a time: small enough to stay in cache.
constexpr std::size_t kChunkUnits = 16 * 1024;

}  // namespace

HmacSha256Writer::HmacSha256Writer(std::u16string_view key) : m_context(nullptr)
{
    EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    if (!mac) detail::ThrowOpenSslError("HMAC-SHA256 failed");
    EVP_MAC_CTX* context = EVP_MAC_CTX_new(mac);
    // The context holds its own reference to the algorithm, so this one is released before the
    // check, whether or not it succeeded.
    EVP_MAC_free(mac);
    if (!context) detail::ThrowOpenSslError("HMAC-SHA256 failed");
    m_context = context;
    char digest[] = "SHA256";
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                 OSSL_PARAM_construct_end()};
    const std::string keyBytes = Utf16ToUtf8(key);
    if (!EVP_MAC_init(context, NonNull(AsBytes(keyBytes)), keyBytes.size(), params)) {
        // The destructor does not run when the constructor throws, so the context is freed here.
        EVP_MAC_CTX_free(context);
        detail::ThrowOpenSslError("HMAC-SHA256 failed");
    }
}

HmacSha256Writer::~HmacSha256Writer()
{
    EVP_MAC_CTX_free(Context(m_context));
}

void HmacSha256Writer::Append(std::u16string_view text)
{
    // An empty piece leaves a held surrogate waiting, and text[0] below needs a unit to read.
    if (text.empty()) return;
    if (m_pendingHigh != 0) {
        // Joined with what ended the last piece: a pair when this starts with its low half.
        const char16_t joined[2] = {std::exchange(m_pendingHigh, char16_t(0)), text[0]};
        const bool pair = joined[1] >= 0xDC00 && joined[1] <= 0xDFFF;
        // With D83D held and DE00 next, both go in as one pair and DE00 leaves text; otherwise the
        // held unit goes alone and text stays whole.
        Feed(std::u16string_view(joined, pair ? 2 : 1));
        if (pair) text.remove_prefix(1);
    }
    // Joining may have emptied text, so that is tested before back().
    if (!text.empty() && IsHigh(text.back())) {
        m_pendingHigh = text.back();
        text.remove_suffix(1);
    }
    while (!text.empty()) {
        std::size_t n = std::min(text.size(), kChunkUnits);
        // With more text to come and a high surrogate as unit 16384, this chunk ends after 16383
        // units and the next begins with the pair.
        if (n < text.size() && IsHigh(text[n - 1])) --n;  // never between the halves of a pair
        Feed(text.substr(0, n));
        text.remove_prefix(n);
    }
}

void HmacSha256Writer::Feed(std::u16string_view text)
{
    const std::string bytes = Utf16ToUtf8(text);
    if (!EVP_MAC_update(Context(m_context), NonNull(AsBytes(bytes)), bytes.size()))
        detail::ThrowOpenSslError("HMAC-SHA256 failed");
}

Bytes HmacSha256Writer::Finish()
{
    // No low half can follow any more, so the held unit is converted alone.
    if (m_pendingHigh != 0) {
        const char16_t alone = std::exchange(m_pendingHigh, char16_t(0));
        Feed(std::u16string_view(&alone, 1));
    }
    Bytes mac(EVP_MAX_MD_SIZE);
    std::size_t length = 0;
    if (!EVP_MAC_final(Context(m_context), mac.data(), &length, mac.size()))
        detail::ThrowOpenSslError("HMAC-SHA256 failed");
    mac.resize(length);
    return mac;
}

}  // namespace plat
