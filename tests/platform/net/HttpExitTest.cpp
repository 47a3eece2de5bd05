// Ending the process while an HTTP request to a server that never answers is
// in flight. It runs in a child process that calls exit as returning from
// main would; a crash in the exit-time teardown shows as a signal.
#include "platform/async/TestLoop.h"
#include "platform/core/Uri.h"
#include "platform/crypto/Hmac.h"
#include "platform/net/HttpClient.h"
#include "platform/net/HttpRequestMessage.h"
#include "tests/support/RawHttpServer.h"

#include <gtest/gtest.h>
#include <openssl/crypto.h>

#include <chrono>
#include <cstdlib>

namespace {

using namespace std::chrono_literals;

[[noreturn]] void ExitWhileRequestInFlight()
{
    plat::test::EnsureUiThread();
    // Destroyed at exit after the network thread has stopped, its own
    // threads joined.
    static veltra::test::RawHttpServer silent(
        [](const veltra::test::RawRequest&) { return veltra::test::RawAction::StaySilent(); });
    plat::HttpClient client;
    auto request = client.SendRequestAsync(plat::HttpRequestMessage(u"GET", plat::Uri(silent.BaseUrl() + u"/api/x")));
    plat::test::PumpUiFor(100ms);
    std::exit(request.Status() == plat::AsyncStatus::Started ? 0 : 3);
}

TEST(HttpExitTest, EndingTheProcessWithARequestInFlightExitsCleanly)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ExitWhileRequestInFlight(), ::testing::ExitedWithCode(0), "");
}

// OpenSSL stays up through exit: its own exit handler would free the state
// of threads that are still ending. An exit handler registered before any
// use of the network stack runs after every handler registered on that use,
// and finds OpenSSL still initialised.
[[noreturn]] void ExitAfterTheNetworkStackUsedOpenSsl()
{
    std::atexit([] {
        if (OPENSSL_init_crypto(0, nullptr) != 1) std::_Exit(4);
    });
    plat::test::EnsureUiThread();
    static veltra::test::RawHttpServer server(
        [](const veltra::test::RawRequest&) { return veltra::test::RawAction::StaySilent(); });
    plat::HttpClient client;
    auto request = client.SendRequestAsync(plat::HttpRequestMessage(u"GET", plat::Uri(server.BaseUrl() + u"/api/x")));
    (void)plat::HmacSha256(u"key", u"message");
    plat::test::PumpUiFor(100ms);
    std::exit(request.Status() == plat::AsyncStatus::Started ? 0 : 3);
}

TEST(HttpExitTest, OpenSslIsNotTornDownAtExit)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ExitAfterTheNetworkStackUsedOpenSsl(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
