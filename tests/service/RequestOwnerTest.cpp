// A request belongs to the sign-in that sent it: held by the service while
// its account is signed out and the next one signs in on this machine, its
// 401 is neither refreshed nor repeated under the next account's tokens.
#include <fstream>
#include <functional>
#include <memory>

#include "ServiceTestSupport.h"
#include "platform/core/StorageFile.h"

using namespace veltra;
using namespace veltra::test;
using namespace std::chrono_literals;
using plat::JsonObject;

namespace {

class RequestOwnerTest : public ServiceTest {
protected:
    void SetUp() override
    {
        ServiceTest::SetUp();
        m_svc = &UseDevService();
    }
    void TearDown() override
    {
        m_svc->Control("POST", "/_control/release");
        ServiceTest::TearDown();
    }

    // Holds the next request of that method and path until Release().
    void Hold(const std::string& method, const std::string& path) const
    {
        m_svc->Control("POST", "/_control/fault",
                       R"({"method":")" + method + R"(","path":")" + path + R"(","pass":true,"hold":true})");
    }
    bool WaitHeld() const
    {
        return plat::test::PumpUntil(
            [&] { return !ListObjects(JsonObject::Parse(m_svc->Control("GET", "/_control/held").body)).empty(); },
            10s);
    }
    // The service's log since the request numbered `after`.
    std::vector<JsonObject> LogSince(double after) const
    {
        std::vector<JsonObject> since;
        for (const JsonObject& r : ListObjects(JsonObject::Parse(m_svc->Control("GET", "/_control/requests?limit=200").body)))
            if (r.GetNamedNumber(u"seq", 0) > after) since.push_back(r);
        return since;
    }
    double LastSeq() const
    {
        const auto log = LogSince(0);
        return log.empty() ? 0 : log.back().GetNamedNumber(u"seq", 0);
    }
    void SignInAs(const std::u16string& user)
    {
        JsonObject reply = Run(api().Login(user, u"demo123"));
        ASSERT_TRUE(IsSuccess(reply)) << Text(reply);
    }
    // The service back at its seed, rotating refresh tokens.
    void ResetService() const
    {
        m_svc->Reset();
        m_svc->Configure(R"({"rotateRefresh":true})");
    }
    // The id of the first chat the signed-in account's list gives.
    static std::int64_t FirstConversation()
    {
        const JsonObject conversations = Run(api().GetConversations());
        EXPECT_FALSE(ListObjects(conversations).empty()) << Text(conversations);
        return ListObjects(conversations).empty() ? 0 : JsonGetInt64Any(ListObjects(conversations)[0], {u"id"});
    }
    // A file named as a picture, for the uploads.
    std::shared_ptr<plat::StorageFile> Picture() const
    {
        const std::string path = m_folder + "/p.png";
        std::ofstream(path, std::ios::binary) << "\x89PNG\r\n\x1a\n not really";
        return Run(plat::StorageFile::GetFileFromPathAsync(plat::Utf8ToUtf16(path)));
    }

    DevService* m_svc = nullptr;
};

}  // namespace

TEST_F(RequestOwnerTest, AHeldRequestOfAnEndedSignInIsNeitherRefreshedNorRepeatedUnderTheNext)
{
    struct Case {
        const char* name;
        std::string method, path;
        std::function<Api::JsonOp(std::int64_t conversationId, const plat::StorageFile* picture)> start;
    };
    const Case cases[] = {
        {"聊天置顶", "PUT", "/api/messages/conversations/{conv}/pin",
         [](std::int64_t conv, auto) { return api().SetConversationPinned(conv, true); }},
        {"消息免打扰", "PUT", "/api/messages/conversations/{conv}/mute",
         [](std::int64_t conv, auto) { return api().SetConversationMuted(conv, true); }},
        {"删除好友", "DELETE", "/api/friends/10002", [](auto, auto) { return api().DeleteFriend(10002); }},
        {"删除并退出, a member", "POST", "/api/groups/20002/leave", [](auto, auto) { return api().LeaveGroup(20002); }},
        {"删除并退出, the owner", "POST", "/api/groups/20001/leave", [](auto, auto) { return api().LeaveGroup(20001); }},
        {"a picture's upload", "POST", "/api/upload",
         [](auto, const plat::StorageFile* picture) { return api().UploadFile(*picture, u"image/png", nullptr); }},
    };
    const auto picture = Picture();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetService();
        SignInAs(u"demo");
        const std::int64_t conv = FirstConversation();
        std::string path = c.path;
        if (const auto at = path.find("{conv}"); at != std::string::npos) path.replace(at, 6, std::to_string(conv));

        Hold(c.method, path);
        auto op = c.start(conv, picture.get());
        ASSERT_TRUE(WaitHeld());
        // The service signs demo out; the client follows, and wangfang signs in on this machine.
        m_svc->Control("POST", "/_control/tokens/expire", R"({"userId":10001,"refresh":true})");
        api().ClearSignIn();
        SignInAs(u"wangfang");
        const std::u16string herAccess = api().AccessToken();
        const double signedIn = LastSeq();

        m_svc->Control("POST", "/_control/release");
        const JsonObject reply = Run(op);
        EXPECT_FALSE(IsSuccess(reply)) << Text(reply);
        for (const JsonObject& r : LogSince(signedIn)) {
            ADD_FAILURE() << "sent under wangfang's sign-in: " << Text(r);
        }
        EXPECT_EQ(api().AccessToken(), herAccess) << "her tokens stay as her sign-in left them";
        EXPECT_EQ(JsonGetInt64Any(api().CurrentUser(), {u"id"}), 10003);
    }
}

namespace {

// Awaits the refresh under way, as the realtime client does before it
// connects, and as it lands signs demo out and another account in: the
// refresh's other waiter goes on only after this.
plat::IAsyncAction SignInAnewAsTheRefreshLands(JsonObject signIn)
{
    auto refreshing = Api::Instance().RefreshToken();
    co_await refreshing;
    Api::Instance().ClearSignIn();
    Api::Instance().ApplyLoginResponse(signIn);
}

}  // namespace

// A 401 refreshed under demo's sign-in, which ends between the refresh and
// the repeat: the repeat does not go, under her tokens or any, and the
// request ends with its 401. A request is repeated by the pipeline, an upload
// by itself: each checks the sign-in as it repeats.
TEST_F(RequestOwnerTest, ARepeatAfterARefreshGoesOnlyWhileItsSignInLasts)
{
    struct Case {
        const char* name;
        std::function<Api::JsonOp(std::int64_t conversationId, const plat::StorageFile& picture)> start;
    };
    const Case cases[] = {
        {"聊天置顶", [](std::int64_t conv, auto&) { return api().SetConversationPinned(conv, true); }},
        {"a picture's upload",
         [](auto, const plat::StorageFile& picture) { return api().UploadFile(picture, u"image/png", nullptr); }},
    };
    const auto picture = Picture();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetService();
        const JsonObject hers = Run(api().Login(u"wangfang", u"demo123"));
        ASSERT_TRUE(IsSuccess(hers)) << Text(hers);
        api().ClearSignIn();
        SignInAs(u"demo");
        const std::int64_t conv = FirstConversation();

        // demo's access token runs out; the refresh its 401 asks for is held.
        m_svc->Control("POST", "/_control/tokens/expire", R"({"userId":10001})");
        Hold("POST", "/api/auth/refresh");
        auto op = c.start(conv, *picture);
        ASSERT_TRUE(WaitHeld());
        auto switching = SignInAnewAsTheRefreshLands(hers);
        const double held = LastSeq();

        m_svc->Control("POST", "/_control/release");
        const JsonObject reply = Run(op);
        Run(switching);
        EXPECT_FALSE(IsSuccess(reply)) << Text(reply);
        for (const JsonObject& r : LogSince(held)) {
            ADD_FAILURE() << "sent after demo's sign-in ended: " << Text(r);
        }
        EXPECT_EQ(JsonGetInt64Any(api().CurrentUser(), {u"id"}), 10003);
    }
}
