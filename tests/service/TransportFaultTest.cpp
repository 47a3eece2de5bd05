// Faults of the transport under the Api: a connection the service drops
// before its reply, and a reply too large to take.
#include "ServiceTestSupport.h"
#include "tests/support/RawHttpServer.h"

using namespace veltra;
using namespace veltra::test;
using plat::JsonObject;

namespace {

class TransportFaultTest : public ServiceTest {
protected:
    // A failed envelope that says why in Chinese: after the prefix no English
    // word, only a unit as "MiB" may stand in Latin letters.
    static bool IsNetworkError(const JsonObject& reply)
    {
        const std::u16string message = reply.GetNamedString(u"message", u"");
        if (IsSuccess(reply) || !message.starts_with(u"网络错误：") || message.size() <= 5) return false;
        std::size_t letters = 0;
        for (char16_t c : message) {
            letters = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ? letters + 1 : 0;
            if (letters > 3) return false;
        }
        return true;
    }
};

}  // namespace

// A message whose connection the service drops before its reply reaches the
// service once: the lost connection is the caller's network error, never a
// second delivery with the same nonce and signature.
TEST_F(TransportFaultTest, ASentMessageWhoseConnectionDropsArrivesOnceAndIsANetworkError)
{
    DevService& svc = UseDevService();
    SignIn();
    JsonObject friends = Run(api().GetFriends());
    ASSERT_TRUE(IsSuccess(friends)) << Text(friends);
    std::int64_t friendId = JsonGetInt64Any(ExtractListArray(friends).GetObjectAt(0), {u"id", u"userId", u"friendId"});

    // The connection of the calls above is kept alive and taken again, as in use.
    ASSERT_EQ(svc.Control("POST", "/_control/fault", R"({"method":"POST","path":"/api/messages","drop":true})").status,
              200);
    JsonObject reply = Run(api().SendTextMessage(friendId, u"private", u"只发一次", u"c-once", 0, 0, u"", u"", u""));
    EXPECT_TRUE(IsNetworkError(reply)) << Text(reply);
    EXPECT_EQ(svc.CountFor("/api/messages"), 1);

    JsonObject history = Run(api().GetMessages(friendId, u"private", 50));
    ASSERT_TRUE(IsSuccess(history)) << Text(history);
    EXPECT_EQ(Text(history).find("只发一次"), std::string::npos);
}

// A reply over the limit is a network error with a readable reason, taken
// at the Content-Length before any of its body.
TEST_F(TransportFaultTest, AReplyOverTheSizeLimitIsANetworkError)
{
    std::string body = R"({"success":true,"data":[)" + std::string(32 * 1024 * 1024, ' ') + "]}";
    RawHttpServer server([&](const RawRequest&) { return RawAction::Reply(200, body); });
    SetApiBaseUrlForTesting(server.BaseUrl());
    WriteAuthFile(
        R"({"accessToken":"at-1","refreshToken":"rt-1","deviceId":"dev-1","user":{"id":1,"nickname":"林晓"}})");
    Api::ResetForTesting();

    JsonObject reply = Run(api().GetConversations());
    EXPECT_TRUE(IsNetworkError(reply)) << Text(reply);
    EXPECT_NE(Text(reply).find("回复过大"), std::string::npos) << Text(reply);
    EXPECT_TRUE(api().HasSignIn());
}

// Each way a connection fails is said in Chinese: a refused port, a list
// request whose connection drops every time, a reply cut off halfway.
TEST_F(TransportFaultTest, NetworkFailuresAreSaidInChinese)
{
    DevService& svc = UseDevService();
    SignIn();
    // Up to five: the network layer sends a GET again once its connection drops.
    ASSERT_EQ(svc.Control("POST", "/_control/fault", R"({"method":"GET","path":"/api/friends","drop":true,"times":5})")
                  .status,
              200);
    JsonObject dropped = Run(api().GetFriends());
    EXPECT_TRUE(IsNetworkError(dropped)) << Text(dropped);

    SetApiBaseUrlForTesting(u"http://127.0.0.1:" + plat::Int64ToText(RawHttpServer::UnusedPort()));
    JsonObject refused = Run(api().GetFriends());
    EXPECT_TRUE(IsNetworkError(refused)) << Text(refused);
    EXPECT_EQ(refused.GetNamedString(u"message"), u"网络错误：服务器拒绝了连接");

    // A reply the service cuts off halfway: the connection it closed.
    RawHttpServer cut([](const RawRequest&) {
        return RawAction::ResetConnection(
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n{\"success\":");
    });
    SetApiBaseUrlForTesting(cut.BaseUrl());
    JsonObject closed = Run(api().GetFriends());
    EXPECT_EQ(closed.GetNamedString(u"message"), u"网络错误：连接已被服务器关闭") << Text(closed);
}
