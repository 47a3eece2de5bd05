// Ending the process while a WebSocket handshake (plain or TLS) to a server
// that never answers is still under way. Each case runs in a child process
// that calls exit as returning from main would; a crash in the exit-time
// teardown shows as a signal.
#include "common/Config.h"
#include "platform/async/TestLoop.h"
#include "platform/core/Uri.h"
#include "platform/net/WebSocket.h"
#include "tests/realtime/RealtimeFixture.h"
#include "tests/support/RawHttpServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace {

using namespace std::chrono_literals;
using veltra::test::RawAction;
using veltra::test::RawHttpServer;
using veltra::test::RawRequest;

// Starts a connect to a server that accepts and never answers, lets it
// get under way, then exits with it still pending.
[[noreturn]] void ExitWhileConnecting(const char16_t* scheme)
{
    plat::test::EnsureUiThread();
    // Destroyed at exit after the socket's thread has stopped, its own
    // threads joined.
    static RawHttpServer silent([](const RawRequest&) { return RawAction::StaySilent(); });
    std::u16string host = silent.BaseUrl().substr(4);  // "://127.0.0.1:<port>"
    plat::MessageWebSocket socket;
    auto connect = socket.ConnectAsync(plat::Uri(scheme + host + u"/socket.io/"));
    plat::test::PumpUiFor(100ms);
    std::exit(connect.Status() == plat::AsyncStatus::Started ? 0 : 3);
}

TEST(ExitTest, EndingTheProcessDuringAHandshakeExitsCleanly)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const char16_t* scheme : {u"ws", u"wss"}) {
        SCOPED_TRACE(scheme[2] ? "TLS handshake" : "plain handshake");
        EXPECT_EXIT(ExitWhileConnecting(scheme), ::testing::ExitedWithCode(0), "");
    }
}

// The realtime client as the window runs it: signed in, its refresh
// answered with an error (it goes on with the stored token), its handshake
// never answered.
class SocketClientExitTest : public veltra::test::RealtimeTest {
protected:
    [[noreturn]] void ExitWhileClientConnects()
    {
        UseDevService();
        SignIn();
        // Destroyed at exit like the local service, dropping the connection
        // while the process is being torn down.
        static RawHttpServer server([](const RawRequest& request) {
            return request.target.starts_with("/socket.io/") ? RawAction::StaySilent()
                                                             : RawAction::Reply(503, R"({"success":false})");
        });
        veltra::SetApiBaseUrlForTesting(server.BaseUrl());
        veltra::test::RecordingClient& c = NewClient();
        c.client.Start();
        bool connecting = Until([&] { return server.Requests().size() >= 2; });
        plat::test::PumpUiFor(50ms);
        std::exit(connecting && !c.peer.HasSocket() ? 0 : 3);
    }
};

TEST_F(SocketClientExitTest, EndingTheProcessWhileTheClientConnectsExitsCleanly)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ExitWhileClientConnects(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
