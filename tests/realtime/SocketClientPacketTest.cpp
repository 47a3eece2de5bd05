// The realtime client's frame handling against the scripted peer (frames the
// real server never sends), a Stop during the handshake, its send queue over
// a fake stream, the watchdog arithmetic, a dead service's back-off, and the
// URL rule.
#include "tests/realtime/RealtimeFixture.h"

#include "platform/json/JsonArray.h"

#include <algorithm>
#include "tests/realtime/RawPeer.h"
#include "tests/support/RawHttpServer.h"

namespace veltra::test {
namespace {

using namespace std::chrono_literals;

class SocketClientPeerTest : public RealtimeTest {
protected:
    void SetUp() override
    {
        RealtimeTest::SetUp();
        UseDevService();
        SignIn();  // a real token; the peer takes any
        m_peer.Reset();
        SetApiBaseUrlForTesting(m_peer.BaseUrl());
    }

    RecordingClient& Joined()
    {
        RecordingClient& c = NewClient();
        c.client.Start();
        EXPECT_TRUE(Until([&] { return c.Count(true) == 1 && c.peer.HasSocket(); })) << "never joined";
        return c;
    }

    // The client's work may need the UI thread (Start and Kick run there), so
    // waits pump it.
    bool Sent(const std::string& prefix, std::size_t skip = 0)
    {
        return Until([&] {
            std::vector<std::string> frames = m_peer.Received();
            return std::any_of(frames.begin() + static_cast<std::ptrdiff_t>(std::min(skip, frames.size())),
                               frames.end(), [&](const std::string& f) { return f.starts_with(prefix); });
        });
    }
    bool PeerConnections(int count)
    {
        return Until([&] { return m_peer.Connections() == count; });
    }

    // Sends the frame, then a ping; returns what the client sent in between
    // (the ping's "3" excluded). The client answers in arrival order, so
    // anything the frame caused comes before that "3".
    std::vector<std::string> AnswerTo(const std::string& frame)
    {
        std::size_t before = m_peer.Received().size();
        m_peer.Send(frame);
        m_peer.Send("2");
        // A ping frame is answered with a "3" of its own: wait for both, so
        // the last "3" is surely the answer to our ping.
        const long threes = frame.starts_with("2") ? 2 : 1;
        EXPECT_TRUE(Until([&] {
            std::vector<std::string> frames = m_peer.Received();
            return std::count(frames.begin() + static_cast<std::ptrdiff_t>(std::min(before, frames.size())),
                              frames.end(), std::string("3")) >= threes;
        })) << "no answer to the ping after "
            << frame;
        std::vector<std::string> all = m_peer.Received();
        std::vector<std::string> sent(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
        if (!sent.empty() && sent.back() == "3") sent.pop_back();
        return sent;
    }

    RawPeer& m_peer = RawPeer::Shared();
};

TEST_F(SocketClientPeerTest, HandshakeCarriesTheTokenEscapedInTheQueryAndPlainInTheHeader)
{
    Joined();
    plat::JsonObject conn =
        plat::JsonObject::Parse(m_peer.Control("GET", "/_control/state")).GetNamedArray(u"connections").GetObjectAt(0);
    plat::JsonObject query = conn.GetNamedObject(u"query");
    plat::JsonObject headers = conn.GetNamedObject(u"headers");
    EXPECT_EQ(conn.GetNamedString(u"path"), u"/socket.io/");
    EXPECT_EQ(query.GetNamedString(u"EIO"), u"4");
    EXPECT_EQ(query.GetNamedString(u"transport"), u"websocket");
    EXPECT_EQ(query.GetNamedString(u"token"), api().AccessToken());
    EXPECT_EQ(headers.GetNamedString(u"authorization"), u"Bearer " + api().AccessToken());
    EXPECT_EQ(headers.GetNamedString(u"x-platform"), u"desktop");
    EXPECT_EQ(headers.GetNamedString(u"x-device-id"), api().DeviceId());
    EXPECT_EQ(m_peer.Received(), std::vector<std::string>{"40"});
}

TEST_F(SocketClientPeerTest, OpenPacketsAndPingsAreAnsweredAndReadAsTheRulesSay)
{
    RecordingClient& c = Joined();
    struct Case {
        const char* frame;
        const char* answer;
        std::int32_t interval, timeout;  // after the frame, from 40000 / 30000
    } cases[] = {
        {"0", "40", 40000, 30000},
        {"0not json", "40", 40000, 30000},
        {"0[1,2]", "40", 40000, 30000},
        {R"(0{"pingInterval":500,"pingTimeout":0})", "40", 25000, 20000},
        {R"(0{"pingInterval":"30000","pingTimeout":31000})", "40", 40000, 31000},
        {R"(0{"pingInterval":1e12,"pingTimeout":-5})", "40", 25000, 20000},
        {R"(0{"pingInterval":12000.9,"pingTimeout":7000,"sid":"x"})", "40", 12000, 7000},
        {R"(0{})", "40", 40000, 30000},
        {"2", "3", 40000, 30000},
        {"2probe", "3", 40000, 30000},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.frame);
        c.peer.SetPingValues(40000, 30000);
        std::vector<std::string> sent = AnswerTo(k.frame);
        EXPECT_EQ(sent, std::vector<std::string>{k.answer});
        EXPECT_EQ(c.peer.PingIntervalMs(), k.interval);
        EXPECT_EQ(c.peer.PingTimeoutMs(), k.timeout);
    }
}

TEST_F(SocketClientPeerTest, OtherPacketsSendNothingButCountAsTraffic)
{
    RecordingClient& c = Joined();
    for (const char* frame :
         {"3", "3probe", "6", "1", "5", "4", "43[\"ack\"]", R"(44{"message":"nope"})", "45", "x", "{}"}) {
        SCOPED_TRACE(frame);
        Advance(1s);
        EXPECT_TRUE(AnswerTo(frame).empty());
        EXPECT_EQ(c.peer.LastReceiveMs(), plat::SteadyNowMs());
    }
    EXPECT_EQ(c.Count(false), 0);
    EXPECT_EQ(c.EventCount(), 0u);

    // An empty message is not traffic.
    Advance(1s);
    std::int64_t last = c.peer.LastReceiveMs();
    m_peer.Send("");
    EXPECT_TRUE(Stays([&] { return c.peer.LastReceiveMs() == last; }));
    m_peer.Send("6");
    EXPECT_TRUE(Until([&] { return c.peer.LastReceiveMs() == plat::SteadyNowMs(); }));
}

TEST_F(SocketClientPeerTest, ConnectConfirmationsAreReportedEachTime)
{
    RecordingClient& c = Joined();
    EXPECT_TRUE(AnswerTo(R"(40{"sid":"again"})").empty());
    EXPECT_EQ(c.Count(true), 2);
}

TEST_F(SocketClientPeerTest, EventFramesAreDecodedAsTheTableSays)
{
    RecordingClient& c = Joined();
    struct Case {
        const char* frame;
        const char* name;  // nullptr: dropped
        const char* data;
    } cases[] = {
        {R"(42["a",{"k":1}])", "a", R"({"k":1})"},
        {R"(42/chat,["b",{"k":2}])", "b", R"({"k":2})"},
        {R"(4217["c",{"k":3}])", "c", R"({"k":3})"},
        {R"(42/chat,17["d"])", "d", "{}"},
        {R"(42["e",5])", "e", "{}"},
        {R"(42["f",[1]])", "f", "{}"},
        {R"(42["g",null])", "g", "{}"},
        {R"(42["h",{"k":1},{"z":2}])", "h", R"({"k":1})"},
        {R"(42["汉字",{"t":"😀"}])", "汉字", R"({"t":"😀"})"},
        {R"(42[5,{}])", nullptr, nullptr},
        {R"(42["",{}])", nullptr, nullptr},
        {R"(42[])", nullptr, nullptr},
        {R"(42)", nullptr, nullptr},
        {R"(42{"a":1})", nullptr, nullptr},
        {R"(42["x",)", nullptr, nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.frame);
        c.Clear();
        EXPECT_TRUE(AnswerTo(k.frame).empty()) << "nothing is ever answered to an event";
        if (!k.name) {
            EXPECT_EQ(c.EventCount(), 0u);
            continue;
        }
        const auto events = c.Events();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].first, plat::Utf8ToUtf16(k.name));
        EXPECT_EQ(events[0].second, k.data);
    }
}

TEST_F(SocketClientPeerTest, DisconnectPacketGivesOneReconnectAndClosesTheOldSocket)
{
    RecordingClient& c = Joined();
    m_peer.Send("41");
    m_peer.Send("41");  // a second signal for the same connection changes nothing
    ASSERT_TRUE(Until([&] { return c.Count(false) == 1; }));
    ASSERT_TRUE(PeerConnections(0));
    plat::JsonArray closes = plat::JsonObject::Parse(m_peer.Control("GET", "/_control/state")).GetNamedArray(u"closes");
    ASSERT_EQ(closes.Size(), 1u);
    EXPECT_EQ(closes.GetObjectAt(0).GetNamedNumber(u"code"), 1000);
    EXPECT_EQ(closes.GetObjectAt(0).GetNamedString(u"reason"), u"superseded");
    Advance(1s);
    ASSERT_TRUE(Until([&] { return c.Count(true) == 2; }));
    EXPECT_EQ(c.Count(false), 1);
    EXPECT_EQ(m_peer.Connections(), 1);
}

// The socket's own limit holds whatever the open packet announces: its
// maxPayload (1000000 from the peer) is what the service takes, and a pushed
// message of a million Chinese characters is about 3 MB. Beyond the limit the
// connection is dropped, and it comes back as after any drop.
TEST_F(SocketClientPeerTest, AMessageOverTheLimitDropsTheConnectionWhichComesBack)
{
    RecordingClient& c = Joined();
    const std::uint32_t limit = plat::MessageWebSocketControl::kDefaultMaxMessageSize;
    const auto run = [&](std::uint32_t size) { return R"({"send":"x","repeat":)" + std::to_string(size) + "}"; };
    m_peer.Control("POST", "/_control/run", R"({"steps":[)" + run(3000000) + "," + run(limit) + R"(,{"send":"2"}]})");
    ASSERT_TRUE(Sent("3"));
    EXPECT_EQ(c.Count(false), 0);
    m_peer.Control("POST", "/_control/run", R"({"steps":[)" + run(limit + 1) + "]}");
    ASSERT_TRUE(Until([&] { return c.Count(false) == 1; }));
    ASSERT_TRUE(PeerConnections(0));
    Advance(1s);
    ASSERT_TRUE(Until([&] { return c.Count(true) == 2; }));
}

TEST_F(SocketClientPeerTest, MessagesOfAGivenUpSocketAreIgnored)
{
    // The peer keeps talking on a connection the client has given up: none
    // of it may reach the owner or count as traffic.
    RecordingClient& c = Joined();
    std::string id = plat::Utf16ToUtf8(plat::JsonObject::Parse(m_peer.Control("GET", "/_control/state"))
                                           .GetNamedArray(u"connections")
                                           .GetObjectAt(0)
                                           .GetNamedString(u"id"));
    m_peer.Script(R"({"onConnect":[]})");  // the next connection stays quiet
    m_peer.Control("POST", "/_control/run",
                   R"({"id":")" + id + R"(","steps":[{"send":"41"},{"send":"42[\"late\",{}]"},{"send":"40"}]})");
    ASSERT_TRUE(Until([&] { return c.Count(false) == 1; }));
    EXPECT_TRUE(Stays([&] { return c.EventCount() == 0 && c.Count(true) == 1; }));
}

TEST_F(SocketClientPeerTest, WatchdogFollowsThePingValuesOfTheOpenPacket)
{
    // The open packet comes once the connection is up, so the watchdog's
    // first look is planned with the defaults (22.5 s).
    m_peer.Script(R"({"onConnect":[]})");
    RecordingClient& c = NewClient();
    c.client.Start();
    ASSERT_TRUE(Until([&] { return c.peer.HasSocket(); }));
    m_peer.Send(R"(0{"pingInterval":1000,"pingTimeout":1000})");
    ASSERT_TRUE(Sent("40"));
    EXPECT_EQ(c.peer.PingIntervalMs(), 1000);
    // Traffic at 20 s keeps the first look content; from then on it looks
    // every 5 s and gives up after more than 10 s of silence: at 32.5 s.
    Advance(20s);
    m_peer.Send("6");
    ASSERT_TRUE(Until([&] { return c.peer.LastReceiveMs() == plat::SteadyNowMs(); }));
    Advance(12400ms);  // looks at 22.5 s and 27.5 s
    EXPECT_TRUE(Stays([&] { return c.Count(false) == 0 && m_peer.Connections() == 1; }));
    Advance(100ms);
    ASSERT_TRUE(Until([&] { return c.Count(false) == 1; }));
    ASSERT_TRUE(PeerConnections(0));
    plat::JsonObject close =
        plat::JsonObject::Parse(m_peer.Control("GET", "/_control/state")).GetNamedArray(u"closes").GetObjectAt(0);
    EXPECT_EQ(close.GetNamedNumber(u"code"), 1001);
    EXPECT_EQ(close.GetNamedString(u"reason"), u"heartbeat timeout");
}

TEST_F(SocketClientPeerTest, KickDuringAConnectLeavesOnlyTheNewerConnection)
{
    RecordingClient& c = NewClient();
    c.client.Start();
    c.client.Kick();  // no socket yet: a second Connect supersedes the first
    ASSERT_TRUE(Until([&] { return c.Count(true) >= 1; }));
    EXPECT_TRUE(Stays([&] { return m_peer.Connections() == 1; }, 300ms));
    EXPECT_EQ(c.Count(true), 1);
    EXPECT_EQ(c.Count(false), 0);
}

TEST_F(SocketClientPeerTest, StopClosesWithClientStopAndSendsNothingMore)
{
    RecordingClient& c = Joined();
    std::size_t sent = m_peer.Received().size();
    c.client.Stop();
    ASSERT_TRUE(PeerConnections(0));
    plat::JsonObject close =
        plat::JsonObject::Parse(m_peer.Control("GET", "/_control/state")).GetNamedArray(u"closes").GetObjectAt(0);
    EXPECT_EQ(close.GetNamedNumber(u"code"), 1000);
    EXPECT_EQ(close.GetNamedString(u"reason"), u"client stop");
    Advance(10min);
    EXPECT_TRUE(Stays([&] { return m_peer.Connections() == 0; }));
    EXPECT_EQ(m_peer.Received().size(), sent);
    EXPECT_EQ(c.Count(false), 0);
}

TEST_F(SocketClientPeerTest, AResetForgetsTheConnectionsItDrops)
{
    // Every test starts from a reset peer: a connection an earlier test left
    // open ends after the reset and must not count among this test's closes.
    Joined();
    m_peer.Reset();
    EXPECT_EQ(plat::JsonObject::Parse(m_peer.Control("GET", "/_control/state")).GetNamedArray(u"closes").Size(), 0u);
}

TEST_F(SocketClientPeerTest, StopDuringTheHandshakeClosesTheSocketItBrings)
{
    // The peer holds the handshake until Stop has run: the connect that then
    // completes must see it, close its fresh socket and keep nothing.
    m_peer.Script(R"({"hold":true})");
    RecordingClient& c = NewClient();
    c.client.Start();
    auto state = [&] { return plat::JsonObject::Parse(m_peer.Control("GET", "/_control/state")); };
    ASSERT_TRUE(Until([&] { return state().GetNamedNumber(u"held") == 1; }));
    c.client.Stop();
    m_peer.Control("POST", "/_control/release", "{}");
    ASSERT_TRUE(Until([&] { return state().GetNamedArray(u"closes").Size() == 1; })) << "the late socket was kept";
    plat::JsonObject close = state().GetNamedArray(u"closes").GetObjectAt(0);
    EXPECT_EQ(close.GetNamedNumber(u"code"), 1000);
    EXPECT_EQ(close.GetNamedString(u"reason"), u"superseded");
    EXPECT_FALSE(c.peer.HasSocket());
    Advance(10min);
    EXPECT_TRUE(Stays([&] { return m_peer.Connections() == 0; }));
    EXPECT_TRUE(m_peer.Received().empty());
    EXPECT_EQ(c.Count(true) + c.Count(false), 0);
}

// ---- without a network ------------------------------------------------------

TEST_F(SocketClientPeerTest, QueuedFramesWaitForAWriterAndSurviveAFailedStore)
{
    RecordingClient& c = NewClient();
    c.peer.HandlePacket(u"0");
    c.peer.HandlePacket(u"2");
    EXPECT_EQ(c.peer.QueuedFrames(), 2u);  // no writer yet: they wait

    auto sink = std::make_shared<FakeSink>(std::vector<int>{0});  // the first store fails
    ASSERT_TRUE(c.peer.InstallWriter(plat::DataWriter(plat::IOutputStream(sink))));
    ASSERT_TRUE(Until([&] { return sink->Messages().size() == 1; }));
    c.peer.HandlePacket(u"2");
    c.peer.HandlePacket(u"0");
    ASSERT_TRUE(Until([&] { return sink->Messages().size() == 3; }));
    EXPECT_EQ(sink->Messages(), (std::vector<std::string>{"3", "3", "40"}));
    EXPECT_EQ(c.peer.QueuedFrames(), 0u);
}

// A client may go (a sign-out) while a frame's store waits: the pump ends
// quietly when the store completes, and what was queued behind it stays unsent.
TEST_F(SocketClientPeerTest, AClientFreedWhileAStoreWaitsLetsItsPumpEndQuietly)
{
    auto sink = std::make_shared<HeldSink>();
    auto c = std::make_unique<RecordingClient>();
    ASSERT_TRUE(c->peer.InstallWriter(plat::DataWriter(plat::IOutputStream(sink))));
    c->peer.HandlePacket(u"2");
    c->peer.HandlePacket(u"0");
    ASSERT_TRUE(Until([&] { return sink->Held() == 1; }));
    c.reset();
    sink->Release();
    EXPECT_TRUE(Stays([&] { return sink->Held() == 0 && sink->Stores() == 1; }));
}

// A start and a kick at once: the first connection's open packet and a ping
// were answered as the second connect began. Those answers never go out on the
// second connection (a second "40" there makes the service drop it); its own goes alone.
TEST_F(SocketClientPeerTest, TwoConnectsAtOnceEachSendOnlyTheirOwnFrames)
{
    RecordingClient& c = NewClient();
    const std::int64_t first = c.peer.Generation();
    c.peer.HandlePacket(u"0", first);
    c.peer.BeginNewerConnect();
    c.peer.HandlePacket(u"2", first);
    c.peer.HandlePacket(u"0");
    auto sink = std::make_shared<FakeSink>();
    ASSERT_TRUE(c.peer.InstallWriter(plat::DataWriter(plat::IOutputStream(sink))));
    ASSERT_TRUE(Until([&] { return sink->Messages().size() == 1; }));
    EXPECT_TRUE(Stays([&] { return sink->Messages().size() == 1; }));
    EXPECT_EQ(sink->Messages(), std::vector<std::string>{"40"});
    EXPECT_EQ(c.peer.QueuedFrames(), 0u);
}

TEST_F(SocketClientPeerTest, EventsWithoutAReceiverAreDropped)
{
    // Never started and never sending, so no task of it is left to wake up
    // later: it may live in the test's scope.
    SocketClient bare;
    int changes = 0;
    bare.SetCallbacks({nullptr, [&changes](bool) { ++changes; }});
    SocketClientTestPeer peer(bare);
    const std::int64_t generation = peer.Generation();
    for (const char16_t* frame : {u"42[\"a\",{}]", u"42/chat,7[\"b\",{\"k\":1}]", u"42[\"c\"]"}) {
        SCOPED_TRACE(plat::Utf16ToUtf8(frame));
        EXPECT_NO_THROW(peer.HandlePacket(frame));
        EXPECT_EQ(peer.QueuedFrames(), 0u) << "nothing is answered";
        EXPECT_EQ(changes, 0) << "no other callback stands in";
        EXPECT_EQ(peer.Generation(), generation) << "the connection is left alone";
    }
    // A confirmation without its receiver is dropped the same way.
    bare.SetCallbacks({});
    EXPECT_NO_THROW(peer.HandlePacket(u"40"));
    EXPECT_EQ(peer.QueuedFrames(), 0u);
}

TEST(SocketClientUrlTest, SchemesBecomeWebSocketSchemes)
{
    struct Case {
        std::u16string in, out;
    } cases[] = {
        {u"https://api.example", u"wss://api.example"},
        {u"http://127.0.0.1:8787", u"ws://127.0.0.1:8787"},
        {u"HTTPS://api.example", u"HTTPS://api.example"},
        {u"http", u"ws"},
        {u"htt", u"htt"},
        {u"", u""},
    };
    for (const Case& k : cases) EXPECT_EQ(SocketClientTestPeer::ToWebSocketUrl(k.in), k.out) << plat::Utf16ToUtf8(k.in);
}

// ---- a dead service -----------------------------------------------------------

class SocketClientBackoffTest : public RealtimeTest {};

TEST_F(SocketClientBackoffTest, ADeadServiceIsRetriedOncePerBackOffStepForTenMinutes)
{
    UseDevService();
    SignIn();
    // The refresh is refused; the handshake's connection is reset.
    RawHttpServer dead([](const RawRequest& r) {
        return r.target.starts_with("/socket.io/") ? RawAction::ResetConnection()
                                                   : RawAction::Reply(503, R"({"success":false})");
    });
    SetApiBaseUrlForTesting(dead.BaseUrl());
    RecordingClient& c = NewClient();

    // Each attempt moves the generation on once when it starts and once when
    // it is given up, and counts a back-off step once the step's timer is
    // set: only then may the clock move, or the timer would count from later.
    std::vector<std::int64_t> attemptsAt{0};
    auto settle = [&] {
        return Until(
            [&] {
                return c.peer.Generation() % 2 == 0 &&
                       c.peer.Attempts() == static_cast<std::int32_t>(attemptsAt.size());
            },
            10s);
    };
    std::int64_t start = plat::SteadyNowMs();
    c.client.Start();
    ASSERT_TRUE(settle());
    for (int second = 1; second <= 600; ++second) {
        std::int64_t before = c.peer.Generation();
        plat::VirtualTime::Advance(1s);
        if (c.peer.Generation() != before) {
            attemptsAt.push_back((plat::SteadyNowMs() - start) / 1000);
            ASSERT_TRUE(settle()) << "attempt at " << second << " s never ended";
        }
    }
    std::vector<std::int64_t> expected{0, 1, 3, 7, 15, 31};
    while (expected.back() + 30 <= 600) expected.push_back(expected.back() + 30);
    EXPECT_EQ(attemptsAt, expected);
    int handshakes = 0, refreshes = 0;
    for (const RawRequest& r : dead.Requests()) {
        handshakes += r.target.starts_with("/socket.io/");
        refreshes += r.target == "/api/auth/refresh";
    }
    EXPECT_EQ(handshakes, static_cast<int>(expected.size()));
    EXPECT_EQ(refreshes, static_cast<int>(expected.size()));
    EXPECT_EQ(c.Count(false), static_cast<int>(expected.size()));
    EXPECT_EQ(c.Count(true), 0);
}

}  // namespace
}  // namespace veltra::test
