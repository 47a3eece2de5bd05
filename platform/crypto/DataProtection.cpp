#include "platform/crypto/DataProtection.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <mutex>

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>

#include "platform/core/Environment.h"
#include "platform/core/File.h"
#include "platform/core/PlatformError.h"
#include "platform/core/Text.h"
#include "platform/crypto/OpenSslError.h"
#include "platform/crypto/Random.h"
#include "platform/crypto/SecretService.h"
#include "platform/crypto/UserKeyFile.h"

namespace plat {

namespace {

// The client's folder name, in the application-data and configuration
// directories alike.
constexpr std::u16string_view kAppFolderName = u"VeltraIM";

// Layout of a protected value: version | IV | ciphertext | tag. The version
// byte is authenticated too, as additional data. Version 1 was sealed with the
// stored secret itself; those values no longer open (the user signs in again).
constexpr std::uint8_t kFormatVersion = 2;
constexpr std::size_t kIvSize = 12;
constexpr std::size_t kTagSize = 16;
constexpr std::size_t kHeaderSize = 1 + kIvSize;

constexpr std::string_view kKeySalt = "VeltraIM user key";

std::mutex g_keyMutex;
std::optional<detail::UserKey> g_key;
std::optional<std::string> g_machineIdForTesting;
std::optional<std::uint32_t> g_userIdForTesting;
std::optional<bool> g_secretServiceForTesting;

std::u16string KeyFolder()
{
    return JoinPath(UserConfigFolder(), kAppFolderName);
}

// The machine's id, or nothing to bind to when the system keeps none.
std::string MachineId()
{
    if (g_machineIdForTesting) return *g_machineIdForTesting;
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        try {
            std::string id = ReadFileBytes(Utf8ToUtf16(path));
            while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
            if (!id.empty()) return id;
        } catch (const PlatformError&) {}
    }
    return {};
}

// The AES key: the stored secret bound to this machine and this user.
detail::UserKey DeriveKey(const detail::UserKey& secret)
{
    const std::string info = MachineId() + '\0' + std::to_string(g_userIdForTesting.value_or(CurrentUserId()));
    EVP_KDF* kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
    EVP_KDF_CTX* ctx = kdf ? EVP_KDF_CTX_new(kdf) : nullptr;
    EVP_KDF_free(kdf);
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, const_cast<char*>("SHA256"), 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<std::uint8_t*>(secret.data()), secret.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<char*>(kKeySalt.data()), kKeySalt.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<char*>(info.data()), info.size()),
        OSSL_PARAM_construct_end(),
    };
    detail::UserKey key;
    const bool ok = ctx && EVP_KDF_derive(ctx, key.data(), key.size(), params) == 1;
    EVP_KDF_CTX_free(ctx);
    if (!ok) detail::ThrowOpenSslError("Cannot derive the user key");
    return key;
}

// Where earlier versions kept the key: inside the application folder, where it
// travelled with every copy. Its values are not opened any more, so it goes.
void RemoveKeyOfEarlierVersions()
{
    const std::u16string old = JoinPath(JoinPath(LocalAppDataFolder(), kAppFolderName), kUserKeyFileName);
    if (old != UserKeyFilePath()) RemoveFile(old);
}

// The desktop's keyring keeps the secret where one answers, unless the
// application data is redirected (tests do that; their keys stay in the folder
// they redirect to).
bool UseSecretService()
{
    if (g_secretServiceForTesting) return *g_secretServiceForTesting;
    const std::optional<std::u16string> local = GetEnv(u"LOCALAPPDATA");
    return !local || local->empty();
}

// The first that exists of the keyring's secret and the key file's, so that
// a key once made stays in use; a new one goes to the keyring when it takes it.
std::optional<detail::UserKey> StoredSecret(bool create)
{
    const bool keyring = UseSecretService();
    if (keyring) {
        if (std::optional<detail::UserKey> kept = detail::SecretServiceUserKey(false)) return kept;
    }
    const std::string path = Utf16ToUtf8(UserKeyFilePath());
    if (std::optional<detail::UserKey> kept = detail::ReadUserKeyFile(path)) return kept;
    if (!create) return std::nullopt;
    if (keyring) {
        if (std::optional<detail::UserKey> made = detail::SecretServiceUserKey(true)) return made;
    }
    CreateDirectories(KeyFolder());
    return detail::LoadOrCreateUserKeyFile(path);
}

std::optional<detail::UserKey> CachedUserKey(bool create)
{
    std::lock_guard lock(g_keyMutex);
    if (g_key) return g_key;
    std::optional<detail::UserKey> secret = StoredSecret(create);
    if (create) RemoveKeyOfEarlierVersions();
    if (!secret) return std::nullopt;
    g_key = DeriveKey(*secret);
    OPENSSL_cleanse(secret->data(), secret->size());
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
    return JoinPath(KeyFolder(), kUserKeyFileName);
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

void BindUserKeyForTesting(std::optional<std::string> machineId, std::optional<std::uint32_t> userId)
{
    ForgetUserKeyForTesting();
    std::lock_guard lock(g_keyMutex);
    g_machineIdForTesting = std::move(machineId);
    g_userIdForTesting = userId;
}

void UseSecretServiceForTesting(std::optional<bool> use)
{
    ForgetUserKeyForTesting();
    std::lock_guard lock(g_keyMutex);
    g_secretServiceForTesting = use;
}

void ForgetUserKeyForTesting()
{
    std::lock_guard lock(g_keyMutex);
    if (g_key) OPENSSL_cleanse(g_key->data(), g_key->size());
    g_key.reset();
}

}  // namespace plat
