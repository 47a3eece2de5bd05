// The network module on first use, as the client links it: nothing of the
// network stack is in the process until the first call into the module; that
// call loads it and returns the right answer, and the calls after it (HTTP on
// the module's thread, an error thrown across) go straight through.
// Its own program: no other test may call into the module first.
#include <gtest/gtest.h>
#include <link.h>

#include <string>

#include "platform/async/TestLoop.h"
#include "platform/core/PlatformError.h"
#include "platform/core/Text.h"
#include "platform/crypto/Encoding.h"
#include "platform/crypto/Hmac.h"
#include "platform/net/HttpClient.h"
#include "tests/support/RawHttpServer.h"

namespace {

bool Loaded(const std::string& part)
{
    struct Search {
        const std::string* part;
        bool found = false;
    } search{&part};
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            auto* s = static_cast<Search*>(data);
            if (info->dlpi_name && std::string(info->dlpi_name).find(*s->part) != std::string::npos) s->found = true;
            return 0;
        },
        &search);
    return search.found;
}

TEST(NetworkModule, LoadsOnTheFirstCallAndServesEveryCallAfter)
{
    for (const char* library : {"libveltra_network", "libQt6Network", "libQt6WebSockets", "libcrypto"})
        EXPECT_FALSE(Loaded(library)) << library << " is loaded before the first call";

    // RFC 4231, case 2.
    const std::string key = "Jefe", data = "what do ya want for nothing?";
    EXPECT_EQ(plat::ToHexLower(plat::HmacSha256(plat::AsBytes(key), plat::AsBytes(data))),
              u"5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    for (const char* library : {"libveltra_network", "libQt6Network", "libcrypto"})
        EXPECT_TRUE(Loaded(library)) << library << " is not loaded after the first call";

    plat::test::EnsureUiThread();
    using veltra::test::RawAction;
    veltra::test::RawHttpServer server([](const veltra::test::RawRequest&) { return RawAction::Reply(200, "{}"); });
    plat::HttpClient client;
    auto response = plat::test::RunUntilComplete(
        client.SendRequestAsync(plat::HttpRequestMessage(u"GET", plat::Uri(server.BaseUrl() + u"/x"))));
    EXPECT_EQ(response.StatusCode(), 200);
    const std::u16string refused = u"http://127.0.0.1:" + plat::Utf8ToUtf16(std::to_string(server.UnusedPort()));
    EXPECT_THROW(plat::test::RunUntilComplete(
                     client.SendRequestAsync(plat::HttpRequestMessage(u"GET", plat::Uri(refused + u"/x")))),
                 plat::PlatformError);
}

}  // namespace
