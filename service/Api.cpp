// veltra::Api: the object, its sign-in state and auth.json.
#include "service/Api.h"

#include "common/AppFolder.h"
#include "common/JsonHelpers.h"
#include "platform/core/File.h"
#include "platform/core/Guid.h"
#include "platform/core/Text.h"
#include "platform/crypto/Bytes.h"
#include "platform/crypto/DataProtection.h"
#include "platform/crypto/Encoding.h"
#include "service/ServiceHeaders.h"

namespace veltra {

namespace {

// Marks a token stored in the protected form: "dp1:" + base64 of the
// protected bytes. A value without it is a plain token from an older file.
constexpr std::u16string_view kProtectedMark = u"dp1:";

constexpr KeyList kUserIdKeys = {u"id", u"userId", u"user_id"};

std::u16string ProtectToken(const std::u16string& token)
{
    if (token.empty()) return {};
    std::string utf8 = plat::Utf16ToUtf8(token);
    return std::u16string(kProtectedMark) + plat::Base64Encode(plat::ProtectForUser(plat::AsBytes(utf8)));
}

std::u16string UnprotectToken(const std::u16string& stored)
{
    if (!stored.starts_with(kProtectedMark)) return stored;
    auto bytes = plat::Base64Decode(std::u16string_view(stored).substr(kProtectedMark.size()));
    if (!bytes) return {};
    auto secret = plat::UnprotectForUser(*bytes);
    if (!secret) return {};
    return plat::Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(secret->data()), secret->size()));
}

}  // namespace

std::u16string AuthFilePath()
{
    return AppFilePath(u"auth.json");
}

Api& Api::Instance()
{
    // Never destroyed: nothing is written at exit, and pool threads may still use it.
    static Api* instance = new Api();
    return *instance;
}

Api::Api()
{
    LoadAuth();
}

void Api::ResetForTesting()
{
    Api& api = Instance();
    {
        std::lock_guard lock(api.m_stateMutex);
        api.m_accessToken.clear();
        api.m_refreshToken.clear();
        api.m_userJson.clear();
        api.m_deviceId.clear();
        ++api.m_epoch;
        api.m_refreshFlight.reset();  // a refresh a test left running is no one's to join
    }
    plat::ForgetUserKeyForTesting();
    api.LoadAuth();
}

void Api::LoadAuth()
{
    try {
        std::u16string path = AuthFilePath();
        if (plat::FileExists(path)) {
            plat::JsonObject root{nullptr};
            if (plat::JsonObject::TryParse(plat::ReadFileBytes(path), root)) {
                std::u16string access = UnprotectToken(JsonGetString(root, u"accessToken"));
                std::u16string refresh = UnprotectToken(JsonGetString(root, u"refreshToken"));
                std::u16string device = JsonGetString(root, u"deviceId");
                plat::JsonValue user = root.TryLookup(u"user");
                std::lock_guard lock(m_stateMutex);
                m_accessToken = std::move(access);
                m_refreshToken = std::move(refresh);
                m_deviceId = std::move(device);
                if (user && user.ValueType() == plat::JsonValueType::Object) m_userJson = user.Stringify();
            }
        }
    } catch (...) {
        // A damaged or unreadable file leaves the fields empty.
    }
    EnsureDeviceId();
}

void Api::EnsureDeviceId()
{
    {
        std::lock_guard lock(m_stateMutex);
        if (!m_deviceId.empty()) return;
        std::u16string braced = plat::Guid::NewGuid().ToBracedString();
        m_deviceId = braced.substr(1, braced.size() - 2);
    }
    SaveAuth();
}

void Api::SaveAuth()
{
    try {
        // Held while writing, so two saves never interleave.
        std::lock_guard lock(m_stateMutex);
        plat::JsonObject root;
        root.Insert(u"accessToken", plat::JsonValue::CreateStringValue(ProtectToken(m_accessToken)));
        root.Insert(u"refreshToken", plat::JsonValue::CreateStringValue(ProtectToken(m_refreshToken)));
        root.Insert(u"deviceId", plat::JsonValue::CreateStringValue(m_deviceId));
        plat::JsonObject user{nullptr};
        if (!m_userJson.empty() && plat::JsonObject::TryParse(m_userJson, user)) root.Insert(u"user", user);
        // Temporary file and rename, owner-only: a crash never leaves a torn file.
        plat::WriteFileAtomic(AuthFilePath(), root.StringifyUtf8());
    } catch (...) {
        // The next save tries again; the state in memory is unchanged.
    }
}

bool Api::HasSignIn() const
{
    std::lock_guard lock(m_stateMutex);
    return !m_accessToken.empty() && !m_userJson.empty();
}

plat::JsonObject Api::CurrentUser() const
{
    std::u16string text;
    {
        std::lock_guard lock(m_stateMutex);
        text = m_userJson;
    }
    plat::JsonObject user{nullptr};
    if (!text.empty() && plat::JsonObject::TryParse(text, user)) return user;
    return plat::JsonObject();
}

std::u16string Api::AccessToken() const
{
    std::lock_guard lock(m_stateMutex);
    return m_accessToken;
}

std::u16string Api::DeviceId() const
{
    std::lock_guard lock(m_stateMutex);
    return m_deviceId;
}

Api::Session Api::Snapshot() const
{
    std::lock_guard lock(m_stateMutex);
    return Session{m_accessToken, m_refreshToken, m_deviceId, m_epoch};
}

void Api::ClearSignIn()
{
    {
        std::lock_guard lock(m_stateMutex);
        m_accessToken.clear();
        m_refreshToken.clear();
        m_userJson.clear();
        ++m_epoch;
    }
    SaveAuth();
}

void Api::ClearSignInIf(const Session& seen)
{
    SignInLostHandler notify;
    {
        std::lock_guard lock(m_stateMutex);
        if (m_epoch != seen.epoch || m_accessToken != seen.accessToken || m_refreshToken != seen.refreshToken) return;
        // Already signed out: a token-less request's 401 ends nothing, and a
        // sign-in under way must not be taken for one given up.
        if (m_accessToken.empty() && m_refreshToken.empty()) return;
        m_accessToken.clear();
        m_refreshToken.clear();
        m_userJson.clear();
        ++m_epoch;
        notify = m_onSignInLost;
    }
    SaveAuth();
    if (notify) notify();
}

void Api::OnSignInLost(SignInLostHandler handler)
{
    std::lock_guard lock(m_stateMutex);
    m_onSignInLost = std::move(handler);
}

void Api::ApplyLoginResponse(const plat::JsonObject& reply)
{
    ApplyLoginResponseIf(reply, nullptr);
}

void Api::ApplyLoginResponseIf(const plat::JsonObject& reply, const std::uint64_t* epoch)
{
    auto tokens = detail::ReadReplyTokens(reply, {u"refreshToken", u"refresh_token", u"refresh", u"refreshKey"});
    if (!tokens) return;
    std::u16string access = std::move(tokens->access), refresh = std::move(tokens->refresh);
    plat::JsonObject user = JsonGetObject(tokens->data, u"user");
    std::int64_t newUserId = user ? JsonGetInt64Any(user, kUserIdKeys) : 0;
    std::int64_t storedUserId = JsonGetInt64Any(CurrentUser(), kUserIdKeys);
    {
        std::lock_guard lock(m_stateMutex);
        // A sign-in that was given up (signed out meanwhile) stores nothing.
        if (epoch && *epoch != m_epoch) return;
        if (!access.empty()) {
            if (access != m_accessToken) ++m_epoch;  // a late refresh of the old session must not overwrite it
            m_accessToken = std::move(access);
        }
        if (!refresh.empty()) {
            m_refreshToken = std::move(refresh);
        } else if (newUserId == 0 || newUserId != storedUserId) {
            // Without a refresh token of its own, a sign-in keeps the stored one
            // only when it is the same account's.
            m_refreshToken.clear();
        }
        if (user) m_userJson = user.Stringify();
    }
    SaveAuth();
}

}  // namespace veltra
