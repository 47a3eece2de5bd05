// The realtime client and the REST pipeline while the service is restarted
// in place over and over: the service keeps its tokens (a state file) and
// rotates refresh tokens, the client keeps its sign-in, ends each restart
// with exactly one connection, and its sends get through.
#include "tests/realtime/RealtimeFixture.h"

namespace veltra::test {
namespace {

using namespace std::chrono_literals;

class RestartStormTest : public RealtimeTest {
protected:
    static int ConnectionCount(const DevService& svc)
    {
        ControlReply reply = svc.Control("GET", "/_control/connections?userId=10001");
        return static_cast<int>(
            plat::JsonObject::Parse(reply.body).GetNamedObject(u"data").GetNamedNumber(u"count", -1));
    }
};

TEST_F(RestartStormTest, EachRestartEndsWithOneConnectionAndADeliveredSend)
{
    constexpr int kRestarts = 10;
    DevService svc({"--rotate-refresh", "--state-file", m_folder + "/devservice-tokens.json"});
    SetApiBaseUrlForTesting(svc.BaseUrl());
    SignIn();
    RecordingClient& c = NewClient();
    c.client.Start();
    ASSERT_TRUE(Until([&] { return c.Count(true) == 1; }));

    for (int round = 1; round <= kRestarts; ++round) {
        SCOPED_TRACE("restart " + std::to_string(round));
        svc.Restart();
        ASSERT_TRUE(Until([&] { return c.Count(false) == round; }, 10s)) << "the end of the connection went unseen";
        Advance(1s);  // the first back-off step: each join starts the back-off again
        ASSERT_TRUE(Until([&] { return c.Count(true) == round + 1; }, 10s)) << "no reconnect";
        EXPECT_TRUE(Until([&] { return ConnectionCount(svc) == 1; })) << ConnectionCount(svc);

        std::u16string content = u"重启后第" + plat::Int64ToText(round) + u"条";
        plat::JsonObject sent = Run(api().SendTextMessage(10002, u"private", content,
                                                          u"storm-" + plat::Int64ToText(round), 0, 0, u"", u"", u""));
        EXPECT_TRUE(IsSuccess(sent)) << Text(sent);
        EXPECT_EQ(svc.CountFor("/api/messages"), 1);

        // Past the longest back-off step: no second connection was on its way.
        Advance(31s);
        EXPECT_TRUE(
            Stays([&] { return c.Count(true) == round + 1 && c.Count(false) == round && ConnectionCount(svc) == 1; }));
        ASSERT_TRUE(api().HasSignIn());
    }
}

}  // namespace
}  // namespace veltra::test
