// MessageWebSocket and its reader and writer against the scripted peer.
#include "platform/async/TestLoop.h"
#include "platform/async/ThreadPool.h"
#include "platform/core/Clock.h"
#include "platform/core/PlatformError.h"
#include "platform/core/Text.h"
#include "platform/json/JsonArray.h"
#include "platform/json/JsonObject.h"
#include "platform/net/WebSocket.h"
#include "tests/realtime/RawPeer.h"
#include "tests/support/RawHttpServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using veltra::test::RawPeer;

// Generous, as the fixture's waits: it ends as soon as `done` holds.
template <class Done>
bool WaitFor(Done done, std::chrono::milliseconds timeout = 20s)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// A socket with recording handlers: messages in arrival order, the close, and
// whether a handler ever ran off the pool or overlapped another. A delivery
// already under way may outlive the recorder (a test that stops early): the
// handlers reach it only through `alive`, which the recorder clears as it goes,
// after any handler that is running has left. (Handlers are not serialised
// here: the tests look for overlaps.)
struct Recorder {
    struct Alive {
        std::mutex mutex;
        std::condition_variable left;
        Recorder* recorder = nullptr;
        int running = 0;

        template <class Call>
        void Run(Call call)
        {
            Recorder* r;
            {
                std::lock_guard lock(mutex);
                if (!(r = recorder)) return;
                ++running;
            }
            call(*r);
            std::lock_guard lock(mutex);
            --running;
            left.notify_all();
        }
    };
    std::shared_ptr<Alive> alive = std::make_shared<Alive>();
    plat::MessageWebSocket socket;
    std::mutex mutex;
    std::vector<std::u16string> messages;
    int closes = 0;
    std::uint16_t closeCode = 0;
    std::u16string closeReason;
    std::size_t messagesBeforeClose = 0;
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false}, offPool{false};

    Recorder()
    {
        alive->recorder = this;
        socket.Control().MessageType(plat::SocketMessageType::Utf8);
        socket.MessageReceived([alive = alive](const plat::MessageWebSocket& sender,
                                               const plat::MessageWebSocketMessageReceivedEventArgs& args) {
            alive->Run([&](Recorder& r) { r.OnMessage(sender, args); });
        });
        socket.Closed(
            [alive = alive](const plat::MessageWebSocket& sender, const plat::WebSocketClosedEventArgs& args) {
                alive->Run([&](Recorder& r) { r.OnClosed(sender, args); });
            });
    }
    ~Recorder()
    {
        std::unique_lock lock(alive->mutex);
        alive->recorder = nullptr;
        alive->left.wait(lock, [&] { return alive->running == 0; });
    }
    void OnMessage(const plat::MessageWebSocket& sender, const plat::MessageWebSocketMessageReceivedEventArgs& args)
    {
        Enter(sender);
        plat::DataReader reader = args.GetDataReader();
        std::u16string text = reader.ReadString(reader.UnconsumedBufferLength());
        std::lock_guard lock(mutex);
        messages.push_back(text);
        --inside;
    }
    void OnClosed(const plat::MessageWebSocket& sender, const plat::WebSocketClosedEventArgs& args)
    {
        Enter(sender);
        std::lock_guard lock(mutex);
        ++closes;
        closeCode = args.Code();
        closeReason = args.Reason();
        messagesBeforeClose = messages.size();
        --inside;
    }
    void Enter(const plat::MessageWebSocket& sender)
    {
        if (++inside > 1) overlapped = true;
        if (!plat::ThreadPool::IsPoolThread() || !(sender == socket)) offPool = true;
    }
    std::size_t Count()
    {
        std::lock_guard lock(mutex);
        return messages.size();
    }
    int Closes()
    {
        std::lock_guard lock(mutex);
        return closes;
    }
    void Connect(const std::u16string& path = u"/socket.io/?EIO=4")
    {
        std::u16string url = u"ws" + RawPeer::Shared().BaseUrl().substr(4) + path;
        plat::test::RunUntilComplete(socket.ConnectAsync(plat::Uri(url)));
    }
};

class WebSocketTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        plat::test::EnsureUiThread();
        peer.Reset();
        peer.Script(R"({"onConnect":[],"onFrame":{}})");
    }
    RawPeer& peer = RawPeer::Shared();
};

TEST_F(WebSocketTest, SendsHandshakeHeadersInOrderAndKeepsTheQuery)
{
    Recorder r;
    r.socket.SetRequestHeader(u"Authorization", u"Bearer a+b/c=");
    r.socket.SetRequestHeader(u"X-Platform", u"desktop");
    r.socket.SetRequestHeader(u"X-Device-Id", u"dev-1");
    r.Connect(u"/socket.io/?EIO=4&transport=websocket&token=a%2Bb%2Fc%3D");
    plat::JsonObject conn =
        plat::JsonObject::Parse(peer.Control("GET", "/_control/state")).GetNamedArray(u"connections").GetObjectAt(0);
    EXPECT_EQ(conn.GetNamedString(u"path"), u"/socket.io/");
    EXPECT_EQ(conn.GetNamedObject(u"query").GetNamedString(u"token"), u"a+b/c=");
    plat::JsonObject headers = conn.GetNamedObject(u"headers");
    EXPECT_EQ(headers.GetNamedString(u"authorization"), u"Bearer a+b/c=");
    EXPECT_EQ(headers.GetNamedString(u"x-platform"), u"desktop");
    EXPECT_EQ(headers.GetNamedString(u"x-device-id"), u"dev-1");
    // The peer reports the headers in the order they arrived.
    std::vector<std::u16string> ours;
    for (const auto& member : headers)
        if (member.Key() == u"authorization" || member.Key() == u"x-platform" || member.Key() == u"x-device-id")
            ours.push_back(member.Key());
    EXPECT_EQ(ours, (std::vector<std::u16string>{u"authorization", u"x-platform", u"x-device-id"}));
}

TEST_F(WebSocketTest, RefusesHeadersThatCouldSplitTheHandshake)
{
    plat::MessageWebSocket socket;
    EXPECT_THROW(socket.SetRequestHeader(u"X-Device-Id", u"a\r\nX-Evil: 1"), plat::PlatformError);
    EXPECT_THROW(socket.SetRequestHeader(u"Bad Name", u"v"), plat::PlatformError);
}

TEST_F(WebSocketTest, DeliversABurstWholeInOrderOneAtATimeOnThePool)
{
    Recorder r;
    r.Connect();
    // One control call, so the peer writes them back to back.
    plat::JsonArray frames;
    for (int i = 0; i < 500; ++i)
        frames.Append(
            plat::JsonValue::CreateStringValue(u"42[\"n\",{\"i\":" + plat::Int64ToText(i) + u",\"t\":\"汉字😀\"}]"));
    plat::JsonObject body;
    body.SetNamedValue(u"frames", plat::JsonValue::Parse(frames.Stringify()));
    peer.Control("POST", "/_control/send", body.StringifyUtf8());
    ASSERT_TRUE(WaitFor([&] { return r.Count() == 500; }));
    for (int i = 0; i < 500; ++i)
        ASSERT_EQ(r.messages[i], u"42[\"n\",{\"i\":" + plat::Int64ToText(i) + u",\"t\":\"汉字😀\"}]");
    EXPECT_FALSE(r.overlapped);
    EXPECT_FALSE(r.offPool);
}

TEST_F(WebSocketTest, EachStoreIsOneTextMessage)
{
    Recorder r;
    r.Connect();
    plat::DataWriter writer(r.socket.OutputStream());
    writer.WriteString(u"4");
    writer.WriteString(u"0");
    EXPECT_EQ(plat::test::RunUntilComplete(writer.StoreAsync()), 2u);
    writer.WriteString(u"3·");
    EXPECT_EQ(plat::test::RunUntilComplete(writer.StoreAsync()), 3u);
    ASSERT_TRUE(peer.WaitForFrame("3", 1));
    EXPECT_EQ(peer.Received(), (std::vector<std::string>{"40", "3·"}));
}

TEST_F(WebSocketTest, ServerCloseReportsCodeAndReasonAfterTheMessagesBeforeIt)
{
    Recorder r;
    r.Connect();
    peer.Control("POST", "/_control/run", R"({"steps":[{"send":"a"},{"send":"b"},{"close":4001,"reason":"bye"}]})");
    ASSERT_TRUE(WaitFor([&] { return r.Closes() == 1; }));
    EXPECT_EQ(r.closeCode, 4001);
    EXPECT_EQ(r.closeReason, u"bye");
    EXPECT_EQ(r.messagesBeforeClose, 2u);
    // A store on a closed socket fails instead of vanishing.
    plat::DataWriter writer(r.socket.OutputStream());
    writer.WriteString(u"3");
    EXPECT_THROW(plat::test::RunUntilComplete(writer.StoreAsync()), plat::PlatformError);
}

TEST_F(WebSocketTest, DroppedConnectionReportsAbnormalClosure)
{
    Recorder r;
    r.Connect();
    peer.Control("POST", "/_control/terminate", "{}");
    ASSERT_TRUE(WaitFor([&] { return r.Closes() == 1; }));
    EXPECT_EQ(r.closeCode, 1006);
}

TEST_F(WebSocketTest, ClientCloseSendsCodeAndReason)
{
    Recorder r;
    r.Connect();
    r.socket.Close(1001, u"heartbeat timeout");
    ASSERT_TRUE(WaitFor([&] { return r.Closes() == 1; }));
    plat::JsonArray closes{nullptr};
    ASSERT_TRUE(WaitFor([&] {
        closes = plat::JsonObject::Parse(peer.Control("GET", "/_control/state")).GetNamedArray(u"closes");
        return closes.Size() >= 1;
    }));
    plat::JsonObject last = closes.GetObjectAt(closes.Size() - 1);
    EXPECT_EQ(last.GetNamedNumber(u"code"), 1001);
    EXPECT_EQ(last.GetNamedString(u"reason"), u"heartbeat timeout");
    r.socket.Close(1000, u"again");  // closing twice is harmless
}

TEST_F(WebSocketTest, FailedConnectsThrowAndRaiseNoClose)
{
    struct Case {
        const char* name;
        const char* script;
        bool closeWhileConnecting;
    } cases[] = {
        {"handshake refused", R"({"reject":401})", false},
        {"closed while connecting", R"({})", true},
    };
    // A server that never answers the handshake keeps the connect pending for
    // as long as the test needs, however loaded the machine is.
    veltra::test::RawHttpServer silent(
        [](const veltra::test::RawRequest&) { return veltra::test::RawAction::StaySilent(); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        peer.Script(c.script);
        Recorder r;
        const std::u16string base = c.closeWhileConnecting ? silent.BaseUrl() : peer.BaseUrl();
        auto connect = r.socket.ConnectAsync(plat::Uri(u"ws" + base.substr(4) + u"/socket.io/"));
        if (c.closeWhileConnecting) r.socket.Close(1000, u"superseded");
        EXPECT_THROW(plat::test::RunUntilComplete(connect), plat::PlatformError);
        EXPECT_EQ(r.Closes(), 0);
        EXPECT_THROW(plat::test::RunUntilComplete(r.socket.ConnectAsync(plat::Uri(u"ws://127.0.0.1:1/"))),
                     plat::PlatformError);  // once per socket
    }
}

TEST_F(WebSocketTest, AHandshakeAnsweredWithAnHttpErrorFailsAtOnce)
{
    // The server keeps the connection open after its answer.
    veltra::test::RawHttpServer server(
        [](const veltra::test::RawRequest&) { return veltra::test::RawAction::Reply(503, R"({"success":false})"); });
    Recorder r;
    EXPECT_THROW(plat::test::RunUntilComplete(
                     r.socket.ConnectAsync(plat::Uri(u"ws" + server.BaseUrl().substr(4) + u"/socket.io/")), 3s),
                 plat::PlatformError);
}

}  // namespace

namespace {

TEST_F(WebSocketTest, AHandshakeNobodyAnswersIsGivenUpAfterAMinute)
{
    veltra::test::RawHttpServer silent(
        [](const veltra::test::RawRequest&) { return veltra::test::RawAction::StaySilent(); });
    plat::VirtualTime::Install();
    Recorder r;
    auto connect = r.socket.ConnectAsync(plat::Uri(u"ws" + silent.BaseUrl().substr(4) + u"/socket.io/"));
    // The handshake reached the server, so the socket's thread has set the
    // minute's timer: time may move only from here.
    ASSERT_TRUE(WaitFor([&] { return !silent.Requests().empty(); }));
    plat::VirtualTime::Advance(59s);
    plat::test::PumpUiFor(50ms);
    EXPECT_EQ(connect.Status(), plat::AsyncStatus::Started);
    plat::VirtualTime::Advance(1s);
    EXPECT_THROW(plat::test::RunUntilComplete(connect, 20s), plat::PlatformError);
    EXPECT_EQ(r.Closes(), 0);
    plat::VirtualTime::Uninstall();
}

}  // namespace

namespace {

// A message over the socket's limit ends the connection (1009) before its
// bytes are kept, whether one frame announces it or its frames add up to it;
// the message before it, exactly at the limit, arrives whole. The connection
// is dropped at once, also while megabytes the client sent wait for a peer
// that reads nothing: a close would wait for them to go out.
TEST_F(WebSocketTest, AMessageOverTheLimitEndsTheConnection)
{
    constexpr std::uint32_t kDefault = plat::MessageWebSocketControl::kDefaultMaxMessageSize;
    const struct {
        const char* name;
        std::uint32_t lowered;  // set once open; 0: the default
        int fragments;
        bool peerReadsNothing;
    } cases[] = {
        {"the default limit, one frame", 0, 1, false},
        {"a lowered limit, one frame", 65536, 1, false},
        {"a lowered limit, three frames", 65536, 3, false},
        {"sends pending to a peer that reads nothing", 65536, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder r;
        r.Connect();
        if (c.lowered != 0) r.socket.Control().MaxMessageSize(c.lowered);
        const std::uint32_t limit = c.lowered != 0 ? c.lowered : kDefault;
        EXPECT_EQ(r.socket.Control().MaxMessageSize(), limit);
        if (c.peerReadsNothing) {
            peer.Control("POST", "/_control/run", R"({"steps":[{"pauseReading":true}]})");
            // Far more than the loopback's buffers hold, so most stays queued in the socket.
            plat::DataWriter writer(r.socket.OutputStream());
            for (int i = 0; i < 16; ++i) {
                writer.WriteString(std::u16string(1 << 20, u'z'));
                plat::test::RunUntilComplete(writer.StoreAsync());
            }
        }
        const std::string steps = R"({"steps":[{"send":"x","repeat":)" + std::to_string(limit) +
                                  R"(},{"send":"y","repeat":)" + std::to_string(limit + 1) + R"(,"fragments":)" +
                                  std::to_string(c.fragments) + R"(},{"send":"after"}]})";
        peer.Control("POST", "/_control/run", steps);
        ASSERT_TRUE(WaitFor([&] { return r.Closes() == 1; }));
        EXPECT_EQ(r.closeCode, 1009);
        EXPECT_EQ(r.messagesBeforeClose, 1u);
        if (!c.peerReadsNothing) {
            EXPECT_TRUE(WaitFor([&] { return peer.Connections() == 0; }));
        }
        std::lock_guard lock(r.mutex);
        ASSERT_EQ(r.messages.size(), 1u);
        EXPECT_EQ(r.messages[0].size(), limit);
    }
}

}  // namespace
