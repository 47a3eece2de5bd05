// A request belongs to the sign-in that sent it: held by the service while
// its account is signed out and the next one signs in on this machine, its
// 401 is neither refreshed nor repeated under the next account's tokens.
#include <fstream>
#include <functional>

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
    const std::string picturePath = m_folder + "/p.png";
    std::ofstream(picturePath, std::ios::binary) << "\x89PNG\r\n\x1a\n not really";
    const auto picture = Run(plat::StorageFile::GetFileFromPathAsync(plat::Utf8ToUtf16(picturePath)));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_svc->Reset();
        m_svc->Configure(R"({"rotateRefresh":true})");
        SignInAs(u"demo");
        const JsonObject conversations = Run(api().GetConversations());
        ASSERT_FALSE(ListObjects(conversations).empty()) << Text(conversations);
        const std::int64_t conv = JsonGetInt64Any(ListObjects(conversations)[0], {u"id"});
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
