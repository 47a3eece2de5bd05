// The request pipeline over real HTTP: the wire form against a raw server,
// the 401 road against the local service.
#include <algorithm>
#include <functional>
#include <future>
#include <thread>

#include "ServiceTestSupport.h"
#include "common/BuildConfig.h"
#include "platform/async/FreedMemory.h"
#include "platform/async/ThreadPool.h"
#include "service/Signing.h"
#include "tests/support/ParseThreads.h"
#include "tests/support/RawHttpServer.h"

using namespace veltra;
using namespace veltra::test;
using namespace std::chrono_literals;
using plat::JsonObject;

namespace {

// Lower-case names in the order they must leave in. authorization has to stay last: the signed-out
// check drops it by cutting off the final entry.
const std::vector<std::string> kServiceHeaders = {"user-agent",    "x-platform",  "x-device-id",
                                                  "x-app-version", "x-app-key",   "x-timestamp",
                                                  "x-nonce",       "x-signature", "authorization"};

// Our headers in wire order (the stack adds Host, Connection and the like).
std::vector<std::string> ServiceHeadersOf(const RawRequest& request)
{
    std::vector<std::string> names;
    // Filters without sorting or removing duplicates, so a header in the wrong place or sent twice
    // fails the comparison with kServiceHeaders.
    for (const auto& name : request.HeaderNames())
        if (std::find(kServiceHeaders.begin(), kServiceHeaders.end(), name) != kServiceHeaders.end())
            names.push_back(name);
    return names;
}

// Recomputes the signature from the timestamp and nonce the request itself carried, so the tests
// need no fixed clock or random source. canonical is the expected signed form of the body, such as
// a=x&b=1.
bool SignatureCovers(const RawRequest& request, std::u16string_view canonical)
{
    auto h = [&](const char* name) { return plat::Utf8ToUtf16(request.Header(name)); };
    return h("x-signature") ==
           HmacSha256Hex(kSigningKey, SignedMessage(kAppKey, h("x-timestamp"), h("x-nonce"), canonical));
}

// Adds a sign-in that needs no service: tests against a raw server can't log in, so they start
// from a written file.
class PipelineTest : public ServiceTest {
protected:
    // Writes the tokens in plain form, which a start accepts, and restarts the client on them.
    // With the default empty refresh token, a 401 can't be answered by a refresh.
    void SignedInFromFile(const std::string& refreshToken = "")
    {
        WriteAuthFile(R"({"accessToken":"at-1","refreshToken":")" + refreshToken +
                      R"(","deviceId":"dev-1","user":{"id":1,"nickname":"林晓"}})");
        Api::ResetForTesting();
    }

    // The "(none)" fallback keeps a missing message apart from an empty one when a check fails.
    static std::u16string Message(const JsonObject& reply) { return reply.GetNamedString(u"message", u"(none)"); }
};

}  // namespace

TEST_F(PipelineTest, HeadersGoOutInOrderAndEveryMethodIsSigned)
{
    RawHttpServer server([](const RawRequest&) { return RawAction::Reply(200, R"({"success":true})"); });
    SetApiBaseUrlForTesting(server.BaseUrl());
    SignedInFromFile();

    JsonObject body = JsonObject::Parse(std::string_view(R"({"b":1,"a":"x"})"));
    // The path has no leading slash here; the first check on the wire expects one to have been
    // added.
    Run(api().Request(u"GET", u"api/users/profile", body, false));
    // A null body still counts as an empty object for a POST: "{}" goes out, and the signature
    // covers an empty string.
    Run(api().Request(u"POST", u"/api/x", JsonObject(nullptr), false));
    Run(api().Request(u"DELETE", u"/api/y", body, false));
    Run(api().Request(u"PUT", u"/api/z", body, false));

    auto wire = server.Requests();
    // The indexes below need all four requests. Each was run to its end before the next, so they
    // stand in the order of the calls.
    ASSERT_EQ(wire.size(), 4u);
    EXPECT_EQ(wire[0].target, "/api/users/profile");
    for (const auto& request : wire) {
        EXPECT_EQ(ServiceHeadersOf(request), kServiceHeaders) << request.method;
        EXPECT_EQ(request.Header("user-agent"), "VeltraDesktop/1.3 (WinUI3)");
        EXPECT_EQ(request.Header("x-platform"), "desktop");
        EXPECT_EQ(request.Header("x-device-id"), "dev-1");
        EXPECT_EQ(request.Header("x-app-version"), "1.3.4");
        EXPECT_EQ(request.Header("x-app-key"), plat::Utf16ToUtf8(kAppKey));
        EXPECT_EQ(request.Header("authorization"), "Bearer at-1");
    }
    // GET and DELETE carry no content but sign the body object.
    for (int i : {0, 2}) {
        EXPECT_TRUE(wire[i].body.empty());
        EXPECT_FALSE(wire[i].HasHeader("content-type"));
        // The signed form sorts the fields by key, so {"b":1,"a":"x"} is signed as a=x&b=1.
        EXPECT_TRUE(SignatureCovers(wire[i], u"a=x&b=1"));
    }
    EXPECT_EQ(wire[1].body, "{}");
    EXPECT_EQ(wire[1].Header("content-type"), "application/json; charset=utf-8");
    EXPECT_TRUE(SignatureCovers(wire[1], u""));
    // The body itself keeps the order of insertion, b before a. Sorting is for the signature
    // alone.
    EXPECT_EQ(wire[3].body, R"({"b":1,"a":"x"})");
    EXPECT_TRUE(SignatureCovers(wire[3], u"a=x&b=1"));

    // Signed out: the other eight headers still go.
    api().ClearSignIn();
    Run(api().Request(u"GET", u"/api/users/profile", JsonObject(nullptr), false));
    auto last = server.Requests().back();
    EXPECT_EQ(ServiceHeadersOf(last), std::vector<std::string>(kServiceHeaders.begin(), kServiceHeaders.end() - 1));
}

// A 401 normally leads to a refresh or the end of the session. From another origin it must do
// neither, and what identifies the user or the device must not go there.
TEST_F(PipelineTest, AnotherOriginGetsNoTokenDeviceIdOrSignatureAndItsRefusalKeepsTheSession)
{
    RawHttpServer service([](const RawRequest&) { return RawAction::Reply(200, "{}"); });
    RawHttpServer other([](const RawRequest&) { return RawAction::Reply(401, R"({"success":false})"); });
    SetApiBaseUrlForTesting(service.BaseUrl());
    SignedInFromFile("rt-1");

    JsonObject reply = Run(api().Request(u"GET", other.BaseUrl() + u"/image.png", JsonObject(nullptr), false));
    // The other server's refusal reaches the caller unchanged.
    EXPECT_EQ(Text(reply), R"({"success":false})");
    auto wire = other.Requests().at(0);
    // Five of the nine headers are held back: device id, timestamp, nonce, signature and
    // authorization. The four that remain are the same for every user.
    EXPECT_EQ(ServiceHeadersOf(wire),
              (std::vector<std::string>{"user-agent", "x-platform", "x-app-version", "x-app-key"}));
    EXPECT_TRUE(api().HasSignIn());
    EXPECT_TRUE(service.Requests().empty());  // no refresh was tried

    // An absolute URL on the service's own origin is treated as the service.
    Run(api().Request(u"GET", service.BaseUrl() + u"/api/users/profile", JsonObject(nullptr), false));
    // What counts is the origin and not whether the URL was written in full, so the token goes
    // along here.
    EXPECT_EQ(service.Requests().at(0).Header("authorization"), "Bearer at-1");
}

TEST_F(PipelineTest, RepliesBecomeEnvelopes)
{
    // A reply that is a JSON object is passed on unchanged whatever its status. Anything else
    // becomes an envelope with success false and the status in its message.
    struct Case {
        int status;
        // In the sixth-to-last rows of bytes, a lone \xff and a \xc3 without its second byte each
        // become one U+FFFD, and the b after them survives. The literal is split before that b
        // because a hex escape would otherwise take it in as a further digit. A leading byte order
        // mark is skipped.
        std::string body;
        // Some expected texts use the raw string delimiter j because they contain )" themselves,
        // as in (200)"}, which would end a plain raw string early.
        std::string expected;
    } cases[] = {
        {200, "", R"j({"success":false,"message":"无法解析响应(200)"})j"},
        {200, "[1,2]", R"j({"success":false,"message":"无法解析响应(200)"})j"},
        {200, "\"text\"", R"j({"success":false,"message":"无法解析响应(200)"})j"},
        {502, "<html>Bad Gateway</html>", R"j({"success":false,"message":"无法解析响应(502)"})j"},
        {500, R"({"success":false,"message":"服务器错误","code":9})",
         R"({"success":false,"message":"服务器错误","code":9})"},
        {404, R"({"success":false})", R"({"success":false})"},
        // Bytes that are not UTF-8 read as U+FFFD, as the platform decodes text.
        {200,
         "{\"success\":true,\"data\":\"a\xff\xc3"
         "b\"}",
         "{\"success\":true,\"data\":\"a\uFFFD\uFFFDb\"}"},
        {200, "\xef\xbb\xbf{\"success\":true}", R"({"success":true})"},
    };
    for (const auto& c : cases) {
        // Each case gets its own server. The handler holds c by reference, which is fine because
        // the server ends with the same turn of the loop.
        RawHttpServer server([&](const RawRequest&) { return RawAction::Reply(c.status, c.body); });
        SetApiBaseUrlForTesting(server.BaseUrl());
        EXPECT_EQ(Text(Run(api().Request(u"GET", u"/api/x", JsonObject(nullptr), false))), c.expected) << c.body;
    }
}

TEST_F(PipelineTest, NetworkDownGivesTheNetworkErrorAndKeepsTheSession)
{
    // Nothing listens on this port, so the connection fails before there is any HTTP reply.
    SetApiBaseUrlForTesting(u"http://127.0.0.1:" + plat::Int64ToText(RawHttpServer::UnusedPort()));
    SignedInFromFile("rt-1");
    JsonObject reply = Run(api().GetProfile());
    EXPECT_FALSE(reply.GetNamedBoolean(u"success"));
    std::u16string message = Message(reply);
    EXPECT_TRUE(message.starts_with(u"网络错误：")) << plat::Utf16ToUtf8(message);
    // The prefix is 5 characters long, so a longer message must carry some detail after it.
    EXPECT_GT(message.size(), 5u);
    // The envelope made here has just success and message.
    EXPECT_EQ(reply.Size(), 2u);
    EXPECT_TRUE(api().HasSignIn());
}

TEST_F(PipelineTest, ABadBaseUrlEndsTheOperationWithAnError)
{
    SetApiBaseUrlForTesting(u"not a url");
    // A failed connection is reported as an envelope, but a base URL that can't be parsed makes
    // the operation itself fail, and the error comes out when its result is taken.
    EXPECT_THROW(Run(api().GetProfile()), plat::PlatformError);
}

// ---- against the local service ----------------------------------------------

TEST_F(PipelineTest, SignedGetAndDeleteAreAcceptedByTheService)
{
    UseDevService();
    SignIn();
    JsonObject profile = Run(api().GetProfile());
    EXPECT_TRUE(IsSuccess(profile)) << Text(profile);
    JsonObject conversations = Run(api().GetConversations());
    ASSERT_TRUE(IsSuccess(conversations));
    // Takes an id the service really has, so a refusal of the DELETE can't be put down to an
    // unknown conversation.
    std::int64_t id = static_cast<std::int64_t>(ExtractListArray(conversations).GetObjectAt(0).GetNamedNumber(u"id"));
    // The DELETE has no body on the wire, yet its signature must be one the service accepts.
    EXPECT_TRUE(IsSuccess(Run(api().DeleteConversation(id))));
}

TEST_F(PipelineTest, AnExpiredTokenIsRefreshedOnceAndTheRequestRepeated)
{
    auto& svc = UseDevService();
    SignIn();
    std::u16string before = api().AccessToken();
    svc.ExpireTokens();
    JsonObject reply = Run(api().GetProfile());
    EXPECT_TRUE(IsSuccess(reply)) << Text(reply);
    EXPECT_NE(api().AccessToken(), before);
    EXPECT_EQ(svc.CountFor("/api/auth/refresh"), 1);
    // One request that met the 401 and one repeat with the new token.
    EXPECT_EQ(svc.CountFor("/api/users/profile"), 2);
    Api::ResetForTesting();  // and it was saved
    EXPECT_TRUE(api().HasSignIn());
    // The refresh replaced both tokens, so this request after the restart works with the saved new
    // pair.
    EXPECT_TRUE(IsSuccess(Run(api().GetProfile())));
}

// The service rotates refresh tokens: a second refresh with the same token
// would be refused and sign the user out.
TEST_F(PipelineTest, CallersMeetingA401TogetherShareOneRefresh)
{
    auto& svc = UseDevService();
    SignIn();
    // Has to exist before the tokens expire, so that a lost sign-in at any point in either round
    // is counted.
    SignInLostCounter lost;
    svc.ExpireTokens();
    // All three are started before any is waited for, so they are under way with the same expired
    // token.
    auto profile = api().GetProfile();
    auto friends = api().GetFriends();
    auto conversations = api().GetConversations();
    EXPECT_TRUE(IsSuccess(Run(profile))) << Text(profile.GetResults());
    EXPECT_TRUE(IsSuccess(Run(friends)));
    EXPECT_TRUE(IsSuccess(Run(conversations)));
    EXPECT_EQ(svc.CountFor("/api/auth/refresh"), 1);
    EXPECT_TRUE(api().HasSignIn());

    // Again, with the realtime client refreshing from a pool thread at the same moment.
    svc.ExpireTokens();
    bool refreshed = false;
    // get() blocks until the refresh is done, so it runs on a thread of its own while this one
    // goes on serving the requests.
    std::thread realtime([&] { refreshed = api().TryRefreshToken().get(); });
    auto again = api().GetProfile();
    auto friendsAgain = api().GetFriends();
    EXPECT_TRUE(IsSuccess(Run(again)));
    EXPECT_TRUE(IsSuccess(Run(friendsAgain)));
    // Join before reading refreshed: it is a plain bool written by the other thread.
    realtime.join();
    EXPECT_TRUE(refreshed);
    // The realtime client's refresh is shared with the requests' when it is
    // under way as they meet their 401s, else it is one of its own.
    int refreshes = svc.CountFor("/api/auth/refresh") - 1;
    EXPECT_TRUE(refreshes == 1 || refreshes == 2) << refreshes;
    EXPECT_TRUE(api().HasSignIn());
    EXPECT_EQ(lost.Count(), 0);
}

TEST_F(PipelineTest, A401ThatArrivesAfterAnotherCallerRefreshedRepeatsWithoutRefreshing)
{
    auto& svc = UseDevService();
    SignIn();
    svc.ExpireTokens();
    // Holds back the 401 for 400 ms, which leaves time for another refresh to finish first.
    svc.Control(
        "POST", "/_control/fault",
        R"({"path":"/api/users/profile","status":401,"body":{"success":false,"message":"登录已过期，请重新登录"},"delayMs":400})");
    auto op = api().GetProfile();
    // Waits until the service has the request, so that it surely left with the expired token.
    ASSERT_TRUE(plat::test::PumpUntil([&] { return svc.CountFor("/api/users/profile") == 1; }, 10s));
    EXPECT_TRUE(Run(api().TryRefreshToken()));
    EXPECT_TRUE(IsSuccess(Run(op))) << Text(op.GetResults());
    // This is the refresh asked for directly above. The late 401 speaks of a token already
    // replaced, so the request is simply repeated with the current one.
    EXPECT_EQ(svc.CountFor("/api/auth/refresh"), 1);
    EXPECT_EQ(svc.CountFor("/api/users/profile"), 2);
}

// Only the service's readable refusal ends the sign-in; anything else that
// comes back from a refresh is a failure of the moment.
TEST_F(PipelineTest, RefreshRepliesThatRefuseAndRepliesThatSayNothing)
{
    // A 401 or 403 counts as a refusal whatever its body, and so does a readable success false
    // under 200 or 400. Under 408 and 429 even a refusal envelope does not count, and neither does
    // a reply whose success is missing or not a boolean, or whose token can't be read.
    struct Case {
        const char* name;
        int status;
        std::string raw;
        // How many times the service sends raw in a row: 10 characters times 2,000,000 make the 20
        // MB body without a literal of that size.
        int rawRepeat;
        bool refused;
    } cases[] = {
        {"401 envelope", 401, R"({"success":false,"message":"登录已过期，请重新登录","code":401})", 1, true},
        {"401 page", 401, "<html>Unauthorized</html>", 1, true},
        {"403 envelope", 403, R"({"success":false,"message":"签名校验失败"})", 1, true},
        {"200 envelope with success false", 200, R"({"success":false,"message":"令牌已失效"})", 1, true},
        {"400 envelope with success false", 400, R"({"success":false,"message":"无效的刷新令牌"})", 1, true},
        {"truncated JSON", 200, R"({"success":true,"data":{"token":"at.x","refre)", 1, false},
        {"an HTML page", 200, "<!DOCTYPE html><html><body>登录</body></html>", 1, false},
        {"an empty body", 200, "", 1, false},
        {"data a string", 200, R"({"success":true,"data":"at.x"})", 1, false},
        {"data an array", 200, R"({"success":true,"data":[{"token":"at.x"}]})", 1, false},
        {"a token that is a number", 200, R"({"success":true,"data":{"token":42,"refreshToken":"rt.x"}})", 1, false},
        {"no token", 200, R"({"success":true,"data":{"expiresIn":60}})", 1, false},
        {"no data", 200, R"({"success":true})", 1, false},
        {"success a string", 200, R"({"success":"false","message":"no"})", 1, false},
        {"no success", 200, R"({"data":{"token":"at.x"}})", 1, false},
        {"a JSON array", 200, "[false]", 1, false},
        {"JSON null", 200, "null", 1, false},
        {"20 MB of text", 200, "0123456789", 2'000'000, false},
        {"408 with a refusal envelope", 408, R"({"success":false,"message":"超时"})", 1, false},
        {"429 with a refusal envelope", 429, R"({"success":false,"message":"请求过于频繁"})", 1, false},
        {"404 page", 404, "<html>Not Found</html>", 1, false},
    };
    auto& svc = UseDevService();
    SignInLostCounter lost;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A refused case has cleared the sign-in, so the next one needs a new one. After the other
        // cases the same refresh token is carried on, which shows that none of them used it up.
        if (!api().HasSignIn()) SignIn();
        std::u16string token = api().AccessToken();
        int lostBefore = lost.Count();
        svc.ExpireTokens();
        // The raw text goes through Stringify so that its quotes and angle brackets arrive as one
        // valid JSON string inside the fault description.
        std::string fault =
            R"({"path":"/api/auth/refresh","status":)" + std::to_string(c.status) + R"(,"raw":)" +
            plat::Utf16ToUtf8(plat::JsonValue::CreateStringValue(plat::Utf8ToUtf16(c.raw)).Stringify()) +
            R"(,"rawRepeat":)" + std::to_string(c.rawRepeat) + "}";
        // If the fault were not accepted, the refresh would succeed and the case would fail for a
        // reason hard to see.
        ASSERT_EQ(svc.Control("POST", "/_control/fault", fault).status, 200);
        JsonObject reply = Run(api().GetProfile());
        EXPECT_FALSE(IsSuccess(reply));
        EXPECT_EQ(api().HasSignIn(), !c.refused);
        // One notice for each lost session, and none for a failure of the moment.
        EXPECT_EQ(lost.Count() - lostBefore, c.refused ? 1 : 0);
        if (c.refused) {
            EXPECT_EQ(Message(reply), u"登录已过期，请重新登录");  // the first 401's reply
        } else {
            // The message without a colon or detail: a reply did come, but it could not be used as
            // a refresh.
            EXPECT_EQ(Message(reply), u"网络错误");
            EXPECT_EQ(api().AccessToken(), token);
        }
    }
    // The refresh token that survived the failures still works.
    svc.ExpireTokens();
    EXPECT_TRUE(IsSuccess(Run(api().GetProfile())));
}

TEST_F(PipelineTest, ARefusalOfTokensReplacedMeanwhileClearsNothing)
{
    // The two ways the tokens can change while a refusal is on its way: both at once, or the
    // refresh token alone.
    struct Case {
        const char* name;
        std::function<void()> replace;
    } cases[] = {
        {"signed in anew", [this] { SignIn(); }},
        {"the refresh token alone replaced",
         [] {
             // Passes the current access token back in, so that a check comparing access tokens
             // alone would see no change and clear the new state.
             api().ApplyLoginResponse(JsonObject::Parse(u"{\"success\":true,\"data\":{\"token\":\"" +
                                                        api().AccessToken() + u"\",\"refreshToken\":\"rt-other\"}}"));
         }},
    };
    auto& svc = UseDevService();
    SignInLostCounter lost;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SignIn();
        // Starts the counts from zero, since the wait below looks for exactly one refresh in this
        // round.
        svc.Control("POST", "/_control/counts/reset");
        svc.ExpireTokens();
        svc.Control(
            "POST", "/_control/fault",
            R"({"path":"/api/auth/refresh","status":401,"body":{"success":false,"message":"登录已过期，请重新登录"},"delayMs":400})");
        auto op = api().GetProfile();
        // The refresh request with the first token must have reached the service before the tokens
        // are replaced; otherwise it might go out with the new one.
        ASSERT_TRUE(plat::test::PumpUntil([&] { return svc.CountFor("/api/auth/refresh") == 1; }, 10s));
        c.replace();  // while the old refresh token is being refused
        std::u16string token = api().AccessToken();
        // The reply is not checked, because the point is what remains stored once the refusal has
        // arrived.
        Run(op);
        EXPECT_TRUE(api().HasSignIn());
        EXPECT_EQ(api().AccessToken(), token);
        EXPECT_EQ(lost.Count(), 0);
    }
}

TEST_F(PipelineTest, ARefusedRefreshClearsTheSignInState)
{
    auto& svc = UseDevService();
    SignIn();
    std::u16string device = api().DeviceId();
    // With true, the refresh token stops working too, so the refresh is refused by the service
    // itself and not by a fault.
    svc.ExpireTokens(true);
    SignInLostCounter lost;
    JsonObject reply = Run(api().GetProfile());
    EXPECT_EQ(Message(reply), u"登录已过期，请重新登录");
    EXPECT_FALSE(api().HasSignIn());
    EXPECT_EQ(lost.Count(), 1);
    // The device id outlives the session, in memory as in the file.
    EXPECT_EQ(api().DeviceId(), device);
    EXPECT_EQ(AuthFile().GetNamedString(u"accessToken"), u"");
}

// With no refresh token there is nothing to try, so the first 401 ends the session at once and its
// message goes to the caller.
TEST_F(PipelineTest, A401WithoutARefreshTokenClearsTheSignInState)
{
    UseDevService();
    SignedInFromFile();  // a token the service does not know, no refresh token
    SignInLostCounter lost;
    JsonObject reply = Run(api().GetProfile());
    EXPECT_EQ(Message(reply), u"登录已过期，请重新登录");
    EXPECT_FALSE(api().HasSignIn());
    EXPECT_EQ(lost.Count(), 1);
    EXPECT_EQ(api().DeviceId(), u"dev-1");
}

TEST_F(PipelineTest, ARefreshLostToTheNetworkKeepsTheSignInState)
{
    auto& svc = UseDevService();
    SignIn();
    std::u16string token = api().AccessToken();
    svc.ExpireTokens();
    // Dropped however often the stack tries the refresh again on a new connection.
    svc.Control("POST", "/_control/fault", R"({"path":"/api/auth/refresh","drop":true,"times":5})");
    JsonObject reply = Run(api().GetProfile());
    // The prefix with its colon marks a lost connection, unlike the bare text given for a refresh
    // reply that can't be used.
    EXPECT_TRUE(Message(reply).starts_with(u"网络错误：")) << Text(reply);
    EXPECT_TRUE(api().HasSignIn());
    EXPECT_EQ(api().AccessToken(), token);
    // Once the network is back, the next request refreshes normally.
    svc.Control("DELETE", "/_control/faults");
    // Works just because the failed refresh left the refresh token in place.
    EXPECT_TRUE(IsSuccess(Run(api().GetProfile())));
}

TEST_F(PipelineTest, ARefreshMetByAServerErrorKeepsTheSignInState)
{
    auto& svc = UseDevService();
    SignIn();
    std::u16string token = api().AccessToken();
    svc.ExpireTokens();
    // The second reply is a readable success false, but under a 503 it is still no refusal. One
    // ExpireTokens serves both rounds, since neither brings a new token.
    for (const char* fault :
         {R"({"path":"/api/auth/refresh","status":502,"raw":"<html>Bad Gateway</html>"})",
          R"({"path":"/api/auth/refresh","status":503,"body":{"success":false,"message":"busy"}})"}) {
        SCOPED_TRACE(fault);
        svc.Control("POST", "/_control/fault", fault);
        Run(api().GetProfile());
        EXPECT_TRUE(api().HasSignIn());
        EXPECT_EQ(api().AccessToken(), token);
    }
    // Each fault was used up by its own round, so this refresh reaches the service and succeeds.
    EXPECT_TRUE(IsSuccess(Run(api().GetProfile())));
}

TEST_F(PipelineTest, A401OnTheRepeatedRequestIsReturnedAndClearsNothing)
{
    auto& svc = UseDevService();
    SignIn();
    // Times is 2 so that both the first request and its repeat are refused.
    svc.Control("POST", "/_control/fault",
                R"({"path":"/api/users/profile","status":401,"body":{"success":false,"message":"again"},"times":2})");
    JsonObject reply = Run(api().GetProfile());
    EXPECT_EQ(Message(reply), u"again");
    // The second 401 does not start another refresh, which keeps a service that refuses everything
    // from causing an endless loop.
    EXPECT_EQ(svc.CountFor("/api/auth/refresh"), 1);
    EXPECT_TRUE(api().HasSignIn());
}

TEST_F(PipelineTest, ARefreshThatArrivesAfterSignOutWritesNothingBack)
{
    auto& svc = UseDevService();
    SignIn();
    svc.ExpireTokens();
    svc.Control(
        "POST", "/_control/fault",
        R"({"path":"/api/auth/refresh","status":200,"body":{"success":true,"data":{"token":"late","refreshToken":"late-r"}},"delayMs":300})");
    auto op = api().GetProfile();
    // Sign-out must fall between the sending of the refresh and its reply, so the test waits until
    // the service has counted the request.
    ASSERT_TRUE(plat::test::PumpUntil([&] { return svc.CountFor("/api/auth/refresh") == 1; }, 10s));
    api().ClearSignIn();
    JsonObject reply = Run(op);
    EXPECT_FALSE(IsSuccess(reply));
    EXPECT_FALSE(api().HasSignIn());
    // Neither memory nor file may hold the late token; either would bring back a session the user
    // has ended.
    EXPECT_EQ(api().AccessToken(), u"");
    EXPECT_EQ(AuthFile().GetNamedString(u"accessToken"), u"");
}

TEST_F(PipelineTest, ASignInReplyAfterSignOutIsNotStored)
{
    auto& svc = UseDevService();
    svc.Control("POST", "/_control/fault", R"({"path":"/api/users/login","pathPrefix":"","delayMs":300,"status":200,
        "body":{"success":true,"data":{"token":"t","refreshToken":"r","user":{"id":1}}}})");
    auto op = api().Login(u"demo", u"demo123");
    ASSERT_TRUE(plat::test::PumpUntil([&] { return svc.CountFor("/api/users/login") == 1; }, 10s));
    api().ClearSignIn();
    // The caller still gets the service's successful reply. It is the storing that the sign-out in
    // between prevents.
    EXPECT_TRUE(IsSuccess(Run(op)));
    EXPECT_FALSE(api().HasSignIn());
}

// Signed out, a request that went without a token meets its 401 while a
// sign-in is under way: the sign-in still lands.
TEST_F(PipelineTest, A401WhileSignedOutLeavesASignInUnderWayAlone)
{
    auto& svc = UseDevService();
    // With pass the service handles the login itself and just answers later, so the tokens that
    // arrive are real.
    svc.Control("POST", "/_control/fault", R"({"path":"/api/users/login","pass":true,"delayMs":300})");
    auto login = api().Login(u"demo", u"demo123");
    ASSERT_TRUE(plat::test::PumpUntil([&] { return svc.CountFor("/api/users/login") == 1; }, 10s));
    SignInLostCounter lost;
    // Finishes while the login is still held back. Its 401 must not count as a sign-out, or the
    // login reply would be dropped like the one in the test above.
    EXPECT_FALSE(IsSuccess(Run(api().GetProfile())));  // the service's 401: no token
    EXPECT_TRUE(IsSuccess(Run(login)));
    EXPECT_TRUE(api().HasSignIn());
    // There was no session yet, so there was none to report as lost.
    EXPECT_EQ(lost.Count(), 0);
}

TEST_F(PipelineTest, RefreshFromAPoolThread)
{
    auto& svc = UseDevService();
    SignIn();
    svc.ExpireTokens();
    std::u16string before = api().AccessToken();
    // The realtime client's road: a thread without a UI loop awaits the refresh.
    bool refreshed = false;
    // Joined at once, so the UI thread is blocked for the whole refresh. It must therefore
    // complete without any help from that thread's loop.
    std::thread([&] { refreshed = api().TryRefreshToken().get(); }).join();
    EXPECT_TRUE(refreshed);
    EXPECT_NE(api().AccessToken(), before);
}

TEST_F(PipelineTest, A401OnTheRefreshPathItselfIsReturnedAndClearsNothing)
{
    UseDevService();
    SignIn();
    JsonObject body;
    body.Insert(u"refreshToken", plat::JsonValue::CreateStringValue(u"nonsense"));
    // Sent through Request like any other call. A 401 on this path must not lead to a refresh,
    // which would be a refresh because of a refresh.
    JsonObject reply = Run(api().Request(u"POST", u"/api/auth/refresh", body, false));
    EXPECT_EQ(Message(reply), u"登录已过期，请重新登录");
    // The refused token came from the caller's body and not from the stored state, so the session
    // stays.
    EXPECT_TRUE(api().HasSignIn());
}

// glibc keeps what a thread frees in that thread's heap: large replies are
// all read on one worker, off the UI thread, and their memory is asked back;
// a small one leaves the heaps be.
TEST_F(PipelineTest, LargeRepliesAreReadOnOneWorkerThatAsksTheirMemoryBack)
{
    SignedInFromFile();
    // Declared before the server, whose handler refers to it and so must end first.
    const std::string large = R"({"success":true,"data":{"note":")" + std::string(1024 * 1024, 'x') + R"("}})";
    RawHttpServer server([&large](const RawRequest& request) {
        return RawAction::Reply(200, request.target == "/small" ? R"({"success":true})" : large);
    });
    SetApiBaseUrlForTesting(server.BaseUrl());

    // A running count, so the checks compare with this starting value and not with zero.
    const std::uint64_t asked = plat::FreedMemoryReturns().asked;
    ASSERT_TRUE(IsSuccess(Run(api().Request(u"GET", u"/small", JsonObject(nullptr), false))));
    EXPECT_EQ(plat::FreedMemoryReturns().asked, asked) << "asked after a small reply";

    // Created after the small reply, so that just the eight large ones are counted.
    ParseThreads reads;
    // At once, as the replies of a resynchronisation come: spread over the pool,
    // they would be read on several workers.
    std::vector<Api::JsonOp> requests;
    // All are started before the first is waited for, which gives the replies a chance to be read
    // side by side.
    for (int i = 0; i < 8; ++i) requests.push_back(api().Request(u"GET", u"/large", JsonObject(nullptr), false));
    for (const Api::JsonOp& request : requests) ASSERT_TRUE(IsSuccess(Run(request)));
    EXPECT_EQ(reads.Reads(ParseSite::ServiceReply), 8);
    EXPECT_EQ(reads.Threads(ParseSite::ServiceReply), 1);
    // This is the thread that runs the UI loop here, and parsing a large reply on it would hold up
    // the interface.
    EXPECT_EQ(reads.ReadsOnThisThread(ParseSite::ServiceReply), 0);
    EXPECT_GT(plat::FreedMemoryReturns().asked, asked) << "not asked after large replies";
}

// A long body (a pasted text) is signed and written on the bulk worker, not
// on the caller's thread; a request made after it follows it there, so it
// never leaves before it; once it has left, requests go at once again.
TEST_F(PipelineTest, ALongBodyIsPreparedOnTheBulkWorkerAndTheRequestsAfterItFollowIt)
{
    SignedInFromFile();
    RawHttpServer server([](const RawRequest&) { return RawAction::Reply(200, R"({"success":true})"); });
    SetApiBaseUrlForTesting(server.BaseUrl());
    // Holds the bulk worker until the returned promise is kept.
    const auto holdWorker = [] {
        // The caller keeps the promise. If a failed ASSERT ends the test early, the promise is
        // destroyed unkept, which also ends the wait and frees the worker.
        auto open = std::make_shared<std::promise<void>>();
        plat::ThreadPool::RunOnBulkWorker([gate = open->get_future().share()] { gate.wait(); });
        return open;
    };

    // The character takes 3 bytes in UTF-8, so the body is about 300 KB on the wire.
    const std::u16string text(100'000, u'字');
    JsonObject longBody;
    longBody.Insert(u"content", plat::JsonValue::CreateStringValue(text));
    auto held = holdWorker();
    const Api::JsonOp first = api().Request(u"POST", u"/long", longBody, false);
    // A short request that could go at once by itself; it has to wait because the long one before
    // it has not left.
    const Api::JsonOp second = api().Request(u"POST", u"/short", JsonObject(nullptr), false);
    // Nothing leaves while the worker is held; what had left would be seen by now.
    plat::test::PumpUiFor(300ms);
    EXPECT_TRUE(server.Requests().empty());
    held->set_value();
    ASSERT_TRUE(IsSuccess(Run(first)));
    ASSERT_TRUE(IsSuccess(Run(second)));
    auto wire = server.Requests();
    ASSERT_EQ(wire.size(), 2u);
    // Looks the long request up by target, since the test does not rely on which of the two the
    // server records first.
    const auto sent = std::find_if(wire.begin(), wire.end(), [](const RawRequest& r) { return r.target == "/long"; });
    ASSERT_NE(sent, wire.end());
    EXPECT_EQ(sent->body, plat::Utf16ToUtf8(longBody.Stringify()));
    // The signed form holds the text as it is, without JSON quotes or percent-encoding.
    EXPECT_TRUE(SignatureCovers(*sent, u"content=" + text));

    // Both have left: a short request no longer waits for the worker.
    held = holdWorker();
    const Api::JsonOp third = api().Request(u"POST", u"/short", JsonObject(nullptr), false);
    // The worker is still held at this point, so the third request can arrive only by a way round
    // it. The 60 s are an upper limit; the wait ends as soon as the request is there.
    EXPECT_TRUE(plat::test::PumpUntil([&] { return server.Requests().size() == 3; }, 60s));
    held->set_value();
    EXPECT_TRUE(IsSuccess(Run(third)));
}
