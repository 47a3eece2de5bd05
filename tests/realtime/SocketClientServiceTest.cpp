// The realtime client against the real socket.io server of the local service:
// the road to "joined", events, the service's disconnects, the watchdog,
// Kick (also during a back-off), Stop, the refresh before each connect and a
// missing token.
#include "tests/realtime/RealtimeFixture.h"

#include "platform/json/JsonArray.h"

namespace veltra::test {
namespace {

using namespace std::chrono_literals;

class SocketClientServiceTest : public RealtimeTest {
protected:
    void SetUp() override
    {
        RealtimeTest::SetUp();
        m_svc = &UseDevService();
    }

    std::string UserId()
    {
        return std::to_string(static_cast<std::int64_t>(api().CurrentUser().GetNamedNumber(u"id")));
    }

    plat::JsonObject Connections()
    {
        ControlReply reply = m_svc->Control("GET", "/_control/connections?userId=" + UserId());
        return plat::JsonObject::Parse(reply.body).GetNamedObject(u"data");
    }
    int ConnectionCount() { return static_cast<int>(Connections().GetNamedNumber(u"count")); }

    void Push(const std::string& event, const std::string& dataJson, int repeat = 0)
    {
        std::string body = R"({"userId":)" + UserId() + R"(,"event":")" + event + R"(","data":)" + dataJson;
        if (repeat > 0) body += R"(,"repeat":)" + std::to_string(repeat);
        ControlReply reply = m_svc->Control("POST", "/_control/push", body + "}");
        ASSERT_EQ(reply.status, 200) << reply.body;
    }

    // Signs in, starts a client and waits until the service confirmed it.
    RecordingClient& Joined()
    {
        SignIn();
        RecordingClient& c = NewClient();
        c.client.Start();
        EXPECT_TRUE(Until([&] { return c.Count(true) == 1; })) << "never joined";
        return c;
    }

    DevService* m_svc = nullptr;
};

TEST_F(SocketClientServiceTest, JoinsWithTheStoredTokenAndDeviceAfterARefresh)
{
    SignIn();
    int refreshesBefore = m_svc->CountFor("/api/auth/refresh");
    RecordingClient& c = NewClient();
    c.client.Start();
    c.client.Start();  // a second Start starts nothing more
    ASSERT_TRUE(Until([&] { return c.Count(true) == 1; }));
    EXPECT_TRUE(Stays([&] { return c.Count(true) == 1 && c.Count(false) == 0; }));
    plat::JsonObject connections = Connections();
    ASSERT_EQ(connections.GetNamedNumber(u"count"), 1);
    plat::JsonObject conn = connections.GetNamedArray(u"connections").GetObjectAt(0);
    EXPECT_EQ(conn.GetNamedString(u"deviceId"), api().DeviceId());
    EXPECT_EQ(conn.GetNamedString(u"platform"), u"desktop");
    EXPECT_EQ(conn.GetNamedString(u"transport"), u"websocket");
    EXPECT_EQ(m_svc->CountFor("/api/auth/refresh"), refreshesBefore + 1);
}

TEST_F(SocketClientServiceTest, TokenWithQueryCharactersIsEscaped)
{
    ASSERT_EQ(m_svc->Control("POST", "/_control/config", R"({"tokenStyle":"std"})").status, 200);
    RecordingClient& c = Joined();
    EXPECT_EQ(ConnectionCount(), 1);
    (void)c;
}

TEST_F(SocketClientServiceTest, DeliversEventsWithNameAndData)
{
    RecordingClient& c = Joined();
    struct Case {
        const char* event;
        const char* data;
        const char* expected;
    } cases[] = {
        {"newMessage", R"({"senderId":7,"content":"你好 😀"})", R"({"senderId":7,"content":"你好 😀"})"},
        {"forceDisconnected", "{}", "{}"},
        {"userOnline", "5", "{}"},  // data that is not an object arrives as an empty object
        {"friendRequest", "[1,2]", "{}"},
    };
    for (const Case& k : cases) Push(k.event, k.data);
    ASSERT_TRUE(Until([&] { return c.EventCount() == std::size(cases); }));
    const auto events = c.Events();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(events[i].first, plat::Utf8ToUtf16(cases[i].event));
        EXPECT_EQ(events[i].second, cases[i].expected);
    }
}

TEST_F(SocketClientServiceTest, ABurstOfAThousandEventsArrivesInOrder)
{
    RecordingClient& c = Joined();
    Push("newMessage", R"({"content":"x"})", 1000);
    ASSERT_TRUE(Until([&] { return c.EventCount() == 1000; }, 10s)) << c.EventCount();
    const auto events = c.Events();
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(events[i].second, R"({"content":"x","seq":)" + std::to_string(i) + "}");
}

// A sign-out and the next sign-in stop the client, give it new callbacks
// and start it again while the last connection's frames are still being
// delivered: each delivery uses whole callbacks, old or new.
TEST_F(SocketClientServiceTest, CallbacksReplacedWhileEventsArriveAreSwappedWhole)
{
    RecordingClient& c = Joined();
    constexpr int kRounds = 15;
    for (int round = 1; round <= kRounds; ++round) {
        SCOPED_TRACE(round);
        const std::size_t before = c.EventCount();
        Push("newMessage", R"({"content":"x"})", 20);
        ASSERT_TRUE(Until([&] { return c.EventCount() > before; }));
        c.client.Stop();
        c.client.SetCallbacks(RecordingClient::Recording(c.record));
        c.client.Start();
        ASSERT_TRUE(Until([&] { return c.Count(true) == round + 1; })) << "never joined again";
    }
    EXPECT_EQ(c.Count(false), 0);
    const std::size_t before = c.EventCount();
    Push("newMessage", R"({"content":"last"})");
    ASSERT_TRUE(Until([&] { return c.EventCount() == before + 1; }));
    EXPECT_EQ(c.Events().back().second, R"({"content":"last"})");
}

// Every way the service can end a connection gives one "false" and one
// reconnect, 1 s later, and the old connection does not linger.
TEST_F(SocketClientServiceTest, EachServiceDisconnectGivesExactlyOneReconnectAfterOneSecond)
{
    for (const char* mode : {"close", "terminate", "disconnect", "namespace"}) {
        SCOPED_TRACE(mode);
        RecordingClient& c = Joined();
        ASSERT_EQ(m_svc->Control("POST", "/_control/close", R"({"userId":)" + UserId() + R"(,"mode":")" + mode + "\"}")
                      .status,
                  200);
        ASSERT_TRUE(Until([&] { return c.Count(false) == 1; }));
        Advance(999ms);
        EXPECT_TRUE(Stays([&] { return c.Count(true) == 1; })) << "reconnected before 1 s";
        Advance(1ms);
        ASSERT_TRUE(Until([&] { return c.Count(true) == 2; }));
        EXPECT_TRUE(Stays([&] { return c.Count(false) == 1; }));
        // "41" leaves the engine.io connection open on the service's side:
        // the client closes it, so only the new connection is left.
        EXPECT_TRUE(Until([&] { return ConnectionCount() == 1; })) << ConnectionCount();
        c.client.Stop();
        ASSERT_TRUE(Until([&] { return ConnectionCount() == 0; }));
    }
}

TEST_F(SocketClientServiceTest, PingsAreAnsweredSoTheServiceKeepsTheConnection)
{
    // A service of its own that pings every 100 ms: two real seconds are
    // many pings. It gives an answer one second, so a client that never
    // answers is dropped within the two; a tighter limit is missed by a
    // client that does answer, on a machine busy enough to hold the answer
    // (or the service's own reading of it) that long.
    DevService fast({"--ping-interval-ms", "100", "--ping-timeout-ms", "1000"});
    SetApiBaseUrlForTesting(fast.BaseUrl());
    SignIn();
    RecordingClient& c = NewClient();
    c.client.Start();
    ASSERT_TRUE(Until([&] { return c.Count(true) == 1; }));
    EXPECT_TRUE(Stays([&] { return c.Count(false) == 0; }, 2s));
    plat::JsonObject conns =
        plat::JsonObject::Parse(fast.Control("GET", "/_control/connections").body).GetNamedObject(u"data");
    EXPECT_EQ(conns.GetNamedNumber(u"count"), 1);
    c.client.Stop();
}

TEST_F(SocketClientServiceTest, WatchdogGivesUpASilentConnection)
{
    RecordingClient& c = Joined();
    ASSERT_EQ(m_svc->Control("POST", "/_control/silence", R"({"userId":)" + UserId() + R"(,"ms":60000})").status, 200);
    Advance(45000ms);  // two looks, 45 s of silence: within the 53 s limit
    EXPECT_TRUE(Stays([&] { return c.Count(false) == 0; }));
    Advance(22500ms);  // third look at 67.5 s
    ASSERT_TRUE(Until([&] { return c.Count(false) == 1; }));
    Advance(1000ms);
    ASSERT_TRUE(Until([&] { return c.Count(true) == 2; }));
    EXPECT_TRUE(Until([&] { return ConnectionCount() == 1; }));
}

TEST_F(SocketClientServiceTest, KickRevivesASilentConnectionAndLeavesALiveOneAlone)
{
    RecordingClient& c = Joined();
    c.client.Kick();  // recent traffic: nothing happens
    EXPECT_TRUE(Stays([&] { return c.Count(false) == 0 && c.Count(true) == 1; }));

    ASSERT_EQ(m_svc->Control("POST", "/_control/silence", R"({"userId":)" + UserId() + R"(,"ms":60000})").status, 200);
    Advance(53001ms);  // past the limit, before the watchdog's third look
    EXPECT_TRUE(Stays([&] { return c.Count(false) == 0; }));
    c.client.Kick();
    EXPECT_EQ(c.Count(false), 1);
    Advance(1000ms);
    ASSERT_TRUE(Until([&] { return c.Count(true) == 2; }));
    EXPECT_TRUE(Until([&] { return ConnectionCount() == 1; }));
}

// A Kick during the back-off connects at once; the delay it overtook then
// does nothing, so the fresh connection stays the only one and hears events.
TEST_F(SocketClientServiceTest, KickDuringTheBackOffLeavesTheFreshConnectionAlone)
{
    RecordingClient& c = Joined();
    ASSERT_EQ(m_svc->Control("POST", "/_control/close", R"({"userId":)" + UserId() + R"(,"mode":"terminate"})").status,
              200);
    ASSERT_TRUE(Until([&] { return c.Count(false) == 1; }));
    c.client.Kick();
    ASSERT_TRUE(Until([&] { return c.Count(true) == 2; }));
    Advance(2s);  // past the 1 s back-off
    EXPECT_TRUE(Stays([&] { return c.Count(true) == 2 && c.Count(false) == 1; }, 500ms));
    EXPECT_TRUE(Until([&] { return ConnectionCount() == 1; })) << ConnectionCount();
    Push("newMessage", R"({"content":"x"})");
    EXPECT_TRUE(Until([&] { return c.EventCount() == 1; }));
}

TEST_F(SocketClientServiceTest, StopEndsEverything)
{
    RecordingClient& c = Joined();
    int refreshes = m_svc->CountFor("/api/auth/refresh");
    c.client.Stop();
    ASSERT_TRUE(Until([&] { return ConnectionCount() == 0; }));
    Push("newMessage", "{}");
    Advance(10min);
    EXPECT_TRUE(Stays([&] { return ConnectionCount() == 0; }));
    EXPECT_EQ(c.EventCount(), 0u);
    EXPECT_EQ(c.Count(false), 0);
    EXPECT_EQ(m_svc->CountFor("/api/auth/refresh"), refreshes);
}

TEST_F(SocketClientServiceTest, StopDuringTheBackOffEndsIt)
{
    RecordingClient& c = Joined();
    ASSERT_EQ(m_svc->Control("POST", "/_control/close", R"({"userId":)" + UserId() + R"(,"mode":"terminate"})").status,
              200);
    ASSERT_TRUE(Until([&] { return c.Count(false) == 1; }));
    c.client.Stop();
    Advance(5s);
    EXPECT_TRUE(Stays([&] { return ConnectionCount() == 0 && c.Count(true) == 1; }));
}

TEST_F(SocketClientServiceTest, WithoutATokenTheClientStopsQuietly)
{
    RecordingClient& c = NewClient();  // nobody signed in
    c.client.Start();
    ASSERT_TRUE(Until([&] { return !c.peer.Running(); }));
    EXPECT_EQ(c.Count(true) + c.Count(false), 0);
    // A later sign-in and Kick start it again.
    SignIn();
    c.client.Kick();
    EXPECT_TRUE(Until([&] { return c.Count(true) == 1; }));
}

TEST_F(SocketClientServiceTest, AFailedRefreshStillConnectsWithTheStoredToken)
{
    SignIn();
    m_svc->FaultOnce("/api/auth/refresh", 500, "down");
    RecordingClient& c = NewClient();
    c.client.Start();
    EXPECT_TRUE(Until([&] { return c.Count(true) == 1; }));
}

}  // namespace
}  // namespace veltra::test
