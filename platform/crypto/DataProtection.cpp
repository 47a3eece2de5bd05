#include "platform/crypto/DataProtection.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <mutex>

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include "platform/core/Environment.h"
#include "platform/core/File.h"
#include "platform/core/PlatformError.h"
#include "platform/core/Text.h"
#include "platform/crypto/OpenSslError.h"
#include "platform/crypto/Random.h"
#include "platform/crypto/UserKeyFile.h"

namespace plat {

namespace {

// The client's folder under the local application-data directory (its stores
// move to the temporary folder when that path is too long; the key does not,
// which only matters for finding the file by hand).
constexpr std::u16string_view kAppFolderName = u"VeltraIM";

// Layout of a protected value: version | IV | ciphertext | tag. The version
// byte is authenticated too, as additional data.
constexpr std::uint8_t kFormatVersion = 1;
constexpr std::size_t kIvSize = 12;
constexpr std::size_t kTagSize = 16;
constexpr std::size_t kHeaderSize = 1 + kIvSize;

std::mutex g_keyMutex;
std::optional<detail::UserKey> g_key;

std::u16string AppFolder()
{
    return JoinPath(LocalAppDataFolder(), kAppFolderName);
}

std::optional<detail::UserKey> CachedUserKey(bool create)
{
    std::lock_guard lock(g_keyMutex);
    if (g_key) return g_key;
    if (create) {
        CreateDirectories(AppFolder());
        g_key = detail::LoadOrCreateUserKeyFile(Utf16ToUtf8(UserKeyFilePath()));
    } else {
        g_key = detail::ReadUserKeyFile(Utf16ToUtf8(UserKeyFilePath()));
    }
    return g_key;
}

struct CipherContextDeleter {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

CipherContext NewCipherContext()
{
    CipherContext ctx(EVP_CIPHER_CTX_new());
    if (!ctx) detail::ThrowOpenSslError("Cannot create a cipher context");
    return ctx;
}

}  // namespace

std::u16string UserKeyFilePath()
{
    return JoinPath(AppFolder(), kUserKeyFileName);
}

Bytes ProtectForUser(ByteView secret)
{
    if (secret.size() > INT_MAX - kHeaderSize - kTagSize) {
        throw PlatformError(u"The secret is too large to protect");
    }
    const detail::UserKey key = *CachedUserKey(true);
    Bytes out(kHeaderSize + secret.size() + kTagSize);
    out[0] = kFormatVersion;
    const Bytes iv = RandomBytes(kIvSize);
    std::copy(iv.begin(), iv.end(), out.begin() + 1);

    std::uint8_t* cipherText = out.data() + kHeaderSize;
    std::uint8_t* tag = cipherText + secret.size();
    const CipherContext ctx = NewCipherContext();
    int length = 0;
    const bool ok = EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), iv.data()) == 1 &&
                    EVP_EncryptUpdate(ctx.get(), nullptr, &length, out.data(), 1) == 1 &&
                    (secret.empty() || EVP_EncryptUpdate(ctx.get(), cipherText, &length, secret.data(),
                                                         static_cast<int>(secret.size())) == 1) &&
                    EVP_EncryptFinal_ex(ctx.get(), tag, &length) == 1 &&
                    EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, int{kTagSize}, tag) == 1;
    if (!ok) detail::ThrowOpenSslError("Cannot protect the secret");
    return out;
}

std::optional<Bytes> UnprotectForUser(ByteView value)
{
    if (value.size() < kHeaderSize + kTagSize || value.size() > INT_MAX || value[0] != kFormatVersion) {
        return std::nullopt;
    }
    std::optional<detail::UserKey> key;
    try {
        key = CachedUserKey(false);
    } catch (const PlatformError&) {
        return std::nullopt;
    }
    if (!key) return std::nullopt;

    const std::uint8_t* iv = value.data() + 1;
    const ByteView cipherText = value.subspan(kHeaderSize, value.size() - kHeaderSize - kTagSize);
    // The library takes the expected tag through a non-const pointer.
    std::uint8_t tag[kTagSize];
    std::copy(value.end() - kTagSize, value.end(), tag);

    Bytes secret(cipherText.size());
    const CipherContext ctx = NewCipherContext();
    int length = 0;
    std::uint8_t finalBlock[16];  // GCM writes nothing here; the call wants a buffer all the same
    const bool ok = EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key->data(), iv) == 1 &&
                    EVP_DecryptUpdate(ctx.get(), nullptr, &length, value.data(), 1) == 1 &&
                    (cipherText.empty() || EVP_DecryptUpdate(ctx.get(), secret.data(), &length, cipherText.data(),
                                                             static_cast<int>(cipherText.size())) == 1) &&
                    EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, int{kTagSize}, tag) == 1 &&
                    EVP_DecryptFinal_ex(ctx.get(), finalBlock, &length) == 1;
    if (!ok) {
        // A failed tag check is the expected outcome for foreign or altered values.
        OPENSSL_cleanse(secret.data(), secret.size());
        ERR_clear_error();
        return std::nullopt;
    }
    return secret;
}

void ForgetUserKeyForTesting()
{
    std::lock_guard lock(g_keyMutex);
    if (g_key) OPENSSL_cleanse(g_key->data(), g_key->size());
    g_key.reset();
}

}  // namespace plat
