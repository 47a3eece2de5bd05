// Ending the process while an HTTP request to a server that never answers is
// in flight. It runs in a child process that calls exit as returning from
// main would; a crash in the exit-time teardown shows as a signal.
#include "platform/async/TestLoop.h"
#include "platform/core/Uri.h"
#include "platform/net/HttpClient.h"
#include "platform/net/HttpRequestMessage.h"
#include "tests/support/RawHttpServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

namespace {

using namespace std::chrono_literals;

[[noreturn]] void ExitWhileRequestInFlight()
{
    plat::test::EnsureUiThread();
    auto* silent = new veltra::test::RawHttpServer(
        [](const veltra::test::RawRequest&) { return veltra::test::RawAction::StaySilent(); });
    plat::HttpClient client;
    auto request = client.SendRequestAsync(plat::HttpRequestMessage(u"GET", plat::Uri(silent->BaseUrl() + u"/api/x")));
    plat::test::PumpUiFor(100ms);
    std::exit(request.Status() == plat::AsyncStatus::Started ? 0 : 3);
}

TEST(HttpExitTest, EndingTheProcessWithARequestInFlightExitsCleanly)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ExitWhileRequestInFlight(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
