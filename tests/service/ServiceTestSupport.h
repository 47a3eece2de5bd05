#pragma once
// The fixture of the service tests: a fresh application folder per test (so
// auth.json starts empty), the one Api re-read from it, and the base URL
// pointed at whichever server the test talks to.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>

#include "common/Config.h"
#include "common/JsonHelpers.h"
#include "platform/async/TestLoop.h"
#include "platform/core/Environment.h"
#include "platform/core/File.h"
#include "platform/core/PlatformError.h"
#include "platform/core/Text.h"
#include "platform/json/JsonObject.h"
#include "service/Api.h"
#include "tests/support/DevService.h"

namespace veltra::test {

// Counts the sign-in-lost hook's calls (on whichever thread) while it lives.
class SignInLostCounter {
public:
    SignInLostCounter()
    {
        Api::Instance().OnSignInLost([this] { ++m_count; });
    }
    ~SignInLostCounter() { Api::Instance().OnSignInLost(nullptr); }
    int Count() const { return m_count; }

private:
    std::atomic<int> m_count{0};
};

class ServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        plat::test::EnsureUiThread();
        std::string pattern = ::testing::TempDir() + "/veltra-service-XXXXXX";
        m_folder = ::mkdtemp(pattern.data());
        plat::SetEnv(u"LOCALAPPDATA", plat::Utf8ToUtf16(m_folder));
        Api::ResetForTesting();
    }

    void TearDown() override
    {
        api().OnSignInLost(nullptr);
        std::filesystem::remove_all(m_folder);
    }

    static Api& api() { return Api::Instance(); }

    // The shared local service, back at its seed state, as the client's base
    // URL. It rotates refresh tokens (each is good once), as services commonly do.
    static DevService& UseDevService()
    {
        DevService& svc = DevService::Shared();
        svc.Reset();
        svc.Configure(R"({"rotateRefresh":true})");
        SetApiBaseUrlForTesting(svc.BaseUrl());
        return svc;
    }

    // The limit is generous because the wait ends as soon as the operation
    // does: a 20 MB reply read under the thread sanitizer on a busy machine
    // takes ten seconds and more, and near a minute when six programs share
    // one core (under a second in a plain build).
    template <class T>
    static T Run(const plat::IAsyncOperation<T>& op)
    {
        return plat::test::RunUntilComplete(op, std::chrono::seconds(120));
    }

    // Signs in as the seeded main account; fails the test when that fails.
    void SignIn()
    {
        plat::JsonObject reply = Run(api().Login(u"demo", u"demo123"));
        ASSERT_TRUE(reply.GetNamedBoolean(u"success", false)) << plat::Utf16ToUtf8(reply.Stringify());
        ASSERT_TRUE(api().HasSignIn());
    }

    std::string AuthPath() const { return m_folder + "/VeltraIM/auth.json"; }
    plat::JsonObject AuthFile() const
    {
        return plat::JsonObject::Parse(plat::ReadFileBytes(plat::Utf8ToUtf16(AuthPath())));
    }
    void WriteAuthFile(const std::string& text) const
    {
        plat::CreateDirectories(plat::Utf8ToUtf16(m_folder + "/VeltraIM"));
        plat::WriteFileAtomic(plat::Utf8ToUtf16(AuthPath()), text);
    }

    static std::string Text(const plat::JsonObject& obj) { return plat::Utf16ToUtf8(obj.Stringify()); }

    std::string m_folder;
};

}  // namespace veltra::test
