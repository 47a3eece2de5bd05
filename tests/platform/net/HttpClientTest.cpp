// The HTTP client against a raw loopback server: what goes over the wire,
// where the awaiting coroutine continues, and how failures surface.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/async/Async.h"
#include "platform/async/TestLoop.h"
#include "platform/core/Clock.h"
#include "platform/core/PlatformError.h"
#include "platform/core/Text.h"
#include "platform/net/HttpClient.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/RawHttpServer.h"

using namespace plat;
using namespace std::chrono_literals;
using veltra::test::ChildProcess;
using veltra::test::RawAction;
using veltra::test::RawHttpServer;
using veltra::test::RawRequest;
using veltra::test::WaitUntilListening;

namespace {

// Sends requests to local servers that reply, stall, redirect or reset as each test scripts, then
// compares what the server recorded with what the caller got. Operations are waited for on the UI
// thread, either for their response or, through FailureOf, for the text of their error. The
// coroutines SendAndObserve and SendFromPool also report where the awaiting code went on. Time
// limits run on a virtual clock, installed before the operation starts and moved only after the
// network thread has caught up. Server handlers and progress callbacks run off the test's thread,
// so what they change is atomic or under a mutex.
class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override { test::EnsureUiThread(); }

    static Uri At(const RawHttpServer& server, const std::u16string& path) { return Uri(server.BaseUrl() + path); }

    // The message of the PlatformError the operation ends with ("" when it succeeds).
    static std::u16string FailureOf(const IAsyncOperation<HttpResponseMessage>& op,
                                    std::chrono::milliseconds limit = 10s)
    {
        // Only a PlatformError is turned into text; another exception goes on to the test and
        // fails it.
        try {
            test::RunUntilComplete(op, limit);
        } catch (const PlatformError& e) {
            return e.Message().empty() ? u"(empty message)" : e.Message();
        }
        return {};
    }
};

// What a coroutine saw once its request was answered, taken on the thread where it resumed.
struct Observed {
    std::thread::id thread;
    bool onPool = false;
    int status = 0;
    std::u16string body;
};

// The request is taken by value because the coroutine goes on after the caller's expression has
// ended; a reference could dangle at the first suspension. The client is a local, so it stays
// alive in the coroutine's frame for the whole wait.
IAsyncOperation<Observed> SendAndObserve(HttpRequestMessage request)
{
    HttpClient client;
    HttpResponseMessage response = co_await client.SendRequestAsync(std::move(request));
    // Read after the co_await, so the thread is the one that resumed the coroutine, not the one
    // that started it.
    co_return Observed{std::this_thread::get_id(), ThreadPool::IsPoolThread(), response.StatusCode(),
                       response.ReadAsString()};
}

// Moves to the pool before sending, so that SendAndObserve awaits from a pool thread and its
// onPool tells whether the reply brought it back to one.
IAsyncOperation<Observed> SendFromPool(HttpRequestMessage request)
{
    co_await resume_background();
    co_return co_await SendAndObserve(std::move(request));
}

}  // namespace

TEST_F(HttpClientTest, GetGoesOutWithHeadersInOrderAndResumesOnTheUiThread)
{
    RawHttpServer server([](const RawRequest&) { return RawAction::Reply(200, R"({"ok":true})"); });
    HttpRequestMessage request(u"GET", At(server, u"/api/x?keyword=a%20b"));
    // Each value is made from its header's name, such as v-X-Device-Id, so a value that ended up
    // under another header would show.
    for (auto name : {u"User-Agent", u"X-Platform", u"X-Device-Id", u"X-App-Key", u"Authorization"})
        request.Headers().TryAppendWithoutValidation(name, u"v-" + std::u16string(name));

    auto seen = test::RunUntilComplete(SendAndObserve(std::move(request)));
    EXPECT_EQ(seen.thread, std::this_thread::get_id());
    EXPECT_EQ(seen.status, 200);
    EXPECT_EQ(seen.body, u"{\"ok\":true}");

    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const RawRequest& wire = requests[0];
    EXPECT_EQ(wire.method, "GET");
    EXPECT_EQ(wire.target, "/api/x?keyword=a%20b");
    EXPECT_TRUE(wire.body.empty());
    // A request without content must not announce a content type.
    EXPECT_FALSE(wire.HasHeader("content-type"));
    std::vector<std::string> ours;
    // The HTTP stack adds headers of its own, such as Host. They are skipped, so that only the
    // order of the five set above is compared; rfind with position 0 is a prefix test.
    for (const auto& name : wire.HeaderNames())
        if (name == "user-agent" || name.rfind("x-", 0) == 0 || name == "authorization") ours.push_back(name);
    EXPECT_EQ(ours,
              (std::vector<std::string>{"user-agent", "x-platform", "x-device-id", "x-app-key", "authorization"}));
    EXPECT_EQ(wire.Header("x-device-id"), "v-X-Device-Id");
}

TEST_F(HttpClientTest, PoolCallersContinueOnThePool)
{
    RawHttpServer server([](const RawRequest&) { return RawAction::Reply(204, ""); });
    auto seen = test::RunUntilComplete(SendFromPool(HttpRequestMessage(u"DELETE", At(server, u"/x"))));
    // Only membership of the pool is checked: the coroutine may resume on a different pool thread
    // from the one that sent the request.
    EXPECT_TRUE(seen.onPool);
    EXPECT_EQ(seen.status, 204);
}

TEST_F(HttpClientTest, StringContentIsSentAsUtf8Json)
{
    RawHttpServer server([](const RawRequest&) { return RawAction::Reply(200, "{}"); });
    HttpRequestMessage request(u"POST", At(server, u"/api/messages"));
    request.Content(
        std::make_shared<HttpStringContent>(u"{\"content\":\"你好\"}", UnicodeEncoding::Utf8, u"application/json"));
    test::RunUntilComplete(SendAndObserve(std::move(request)));
    auto wire = server.Requests().at(0);
    // The content was given a bare media type; the charset is added from its encoding.
    EXPECT_EQ(wire.Header("content-type"), "application/json; charset=utf-8");
    // The escapes are the UTF-8 form of the two Chinese characters, three bytes each.
    EXPECT_EQ(wire.body, "{\"content\":\"\xE4\xBD\xA0\xE5\xA5\xBD\"}");
}

TEST_F(HttpClientTest, ErrorStatusesAreResponsesNotFailures)
{
    for (int status : {400, 401, 404, 413, 500, 502}) {
        RawHttpServer server(
            [status](const RawRequest&) { return RawAction::Reply(status, "<html>oops</html>", "text/html"); });
        HttpClient client;
        // RunUntilComplete rethrows an operation's error, so getting a response at all shows that
        // the status did not turn into one. The body and its type must stay readable, because
        // callers may need the server's explanation.
        auto response = test::RunUntilComplete(client.SendRequestAsync(HttpRequestMessage(u"GET", At(server, u"/"))));
        EXPECT_EQ(response.StatusCode(), status);
        EXPECT_EQ(response.ReadAsString(), u"<html>oops</html>");
        EXPECT_EQ(response.Header("content-type"), u"text/html");
    }
}

TEST_F(HttpClientTest, NetworkFailuresEndWithAPlatformErrorMessage)
{
    RawHttpServer reset([](const RawRequest&) { return RawAction::ResetConnection(); });
    RawHttpServer cutShort([](const RawRequest&) {
        // The header promises 100 bytes and 11 arrive before the reset. The 200 has been received
        // by then, yet a body cut short must not pass as a success.
        return RawAction::ResetConnection("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"partial\":");
    });
    struct Case {
        const char* what;
        std::u16string url;
    } cases[] = {
        {"refused", u"http://127.0.0.1:" +
                        [] {
                            // Nothing listens on this port, so the connection is refused. The
                            // digits are ASCII, which lets them be widened one by one.
                            auto t = std::to_string(RawHttpServer::UnusedPort());
                            return std::u16string(t.begin(), t.end());
                        }() +
                        u"/"},
        {"name not resolved", u"http://veltra-no-such-host.invalid/"},
        {"reset before the reply", reset.BaseUrl() + u"/"},
        {"reset inside the body", cutShort.BaseUrl() + u"/"},
    };
    for (const auto& c : cases) {
        HttpClient client;
        std::u16string message = FailureOf(client.SendRequestAsync(HttpRequestMessage(u"GET", Uri(c.url))));
        // Empty would mean that the request succeeded. The wording isn't compared, since it
        // differs by failure.
        EXPECT_FALSE(message.empty()) << c.what;
    }
}

TEST_F(HttpClientTest, SilenceForSixtySecondsEndsTheRequest)
{
    RawHttpServer server([](const RawRequest&) { return RawAction::StaySilent(); });
    // Installed before the request is sent, so that its silence is measured on the virtual clock
    // from the start.
    VirtualTime::Install();
    HttpClient client;
    auto op = client.SendRequestAsync(HttpRequestMessage(u"GET", At(server, u"/slow")));
    ASSERT_TRUE(test::PumpUntil([&] { return server.Requests().size() == 1; }, 5s));
    // The client counts the request's sending as activity on its network
    // thread, a moment after the server has read it: let that land before the
    // clock moves, or the silence would be counted from 59 s on.
    test::PumpUiFor(300ms);
    VirtualTime::Advance(59s);
    // Real time for the loop to deliver an abort that came too early; without it the status below
    // could still read Started by mere delay.
    test::PumpUiFor(50ms);
    EXPECT_EQ(op.Status(), AsyncStatus::Started);
    VirtualTime::Advance(1s);
    // The 59 s above left the request running and this last second makes 60. The text says that
    // the connection timed out.
    EXPECT_EQ(FailureOf(op), u"连接超时");
    VirtualTime::Uninstall();
}

// Once the whole body is handed over, the kernels may hold all of it (on
// loopback a 2 MB body is "sent" in milliseconds while a slow reader takes a
// minute over it): the silence that follows is given the time the body takes
// at the slowest uplink, up to a bound, and ends with the reply's headers.
TEST_F(HttpClientTest, ABodyHandedOverWholeIsGivenTimeToLeaveAndNoMore)
{
    constexpr std::uint64_t kMiB = 1024 * 1024;
    // The time that many bytes take at the slowest uplink, cut to whole seconds by the integer
    // division.
    const auto drain = [](std::uint64_t bytes) {
        return std::chrono::seconds(bytes / HttpClient::kSlowestUplinkBytesPerSecond);
    };
    struct Case {
        const char* what;
        std::uint64_t bodyBytes;
        bool headersCome;
        std::chrono::seconds stillFor;
    };
    // The second body is 1 MiB over the bound but earns only the time of the bound itself. The
    // third is as large as the first, yet gets no extra time, because the reply's headers prove
    // that the body has arrived.
    const Case cases[] = {
        {"silent after the body", kMiB, false, HttpClient::kNoProgressLimit + drain(kMiB)},
        {"silent after a body over the bound", HttpClient::kMaxDrainBytes + kMiB, false,
         HttpClient::kNoProgressLimit + drain(HttpClient::kMaxDrainBytes)},
        {"silent after the reply's headers", kMiB, true, HttpClient::kNoProgressLimit},
    };
    // A request to another server, answered at once: the network thread has
    // dealt with what reached it before (headers that came, an abort posted).
    RawHttpServer quick([](const RawRequest&) { return RawAction::Reply(200, "{}"); });
    const auto settle = [&] {
        HttpClient marker;
        test::RunUntilComplete(marker.SendRequestAsync(HttpRequestMessage(u"GET", At(quick, u"/marker"))));
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared before the server, so they are destroyed after it and its handler can't refer
        // to flags that are gone.
        std::atomic<bool> over{false}, headSent{false};
        const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}";
        RawHttpServer server([&](const RawRequest&) {
            if (!c.headersCome) return RawAction::StaySilent();
            // The last two bytes of the reply are its body, {}. Holding them back leaves the
            // client with complete headers and an unfinished reply.
            return RawAction::Paced(reply, reply.size() - 2, [&] {
                headSent = true;
                // Waits for the test to let go, but at most 1500 times 20 ms, 30 s, so that a
                // failed test doesn't leave the server's thread waiting for ever.
                for (int i = 0; i < 1500 && !over; ++i) std::this_thread::sleep_for(20ms);
                return false;
            });
        });
        VirtualTime::Install();
        HttpRequestMessage request(u"POST", At(server, u"/api/upload"));
        request.Content(std::make_shared<HttpStringContent>(std::u16string(c.bodyBytes, u'x')));
        std::atomic<bool> handedOver{false};
        HttpClient client;
        auto op = client.SendRequestAsync(std::move(request), [&](const HttpProgress& p) {
            // Equality means that the stack has taken the whole body, not that the server has read
            // it. A report without a total can't show this and is passed over.
            if (p.TotalBytesToSend && p.BytesSent == *p.TotalBytesToSend) handedOver = true;
        });
        // The clock may move only when the body is handed over, the server has the request and,
        // where the case wants them, the headers are out. Moved earlier, it would measure a
        // silence in the middle of the exchange.
        ASSERT_TRUE(test::PumpUntil(
            [&] { return handedOver && server.Requests().size() == 1 && (!c.headersCome || headSent); }, 10s));
        settle();
        // Stops one second short of the case's limit, where the request must still be running; the
        // next second must end it. Together the two steps pin the limit to the second.
        VirtualTime::Advance(c.stillFor - 1s);
        settle();
        EXPECT_EQ(op.Status(), AsyncStatus::Started);
        VirtualTime::Advance(1s);
        const bool ended = test::PumpUntil([&] { return op.Status() != AsyncStatus::Started; }, 5s);
        // FailureOf would wait again for an operation that has not ended, so that case gets a text
        // which simply fails the comparison.
        EXPECT_EQ(ended ? FailureOf(op) : u"(still waiting)", u"连接超时");
        VirtualTime::Uninstall();
        // Lets the held handler return before this round's server is destroyed.
        over = true;
    }
}

TEST_F(HttpClientTest, MultipartUploadStreamsTheFileAndReportsProgressOnThePoolBeforeCompleting)
{
    std::string path = ::testing::TempDir() + "/net-" + std::to_string(::getpid()) + "-upload.bin";
    // 3 MiB and 7 bytes: large enough to go out in many pieces, and not a multiple of a round
    // buffer size, so the last piece is a partial one.
    std::string data(3 * 1024 * 1024 + 7, 'x');
    // Marks every 997th byte with a changing letter: 'a' at 0, 'j' at 997 because 997 % 26 is 9.
    // Pieces lost or swapped would then break the comparison with the received body.
    for (std::size_t i = 0; i < data.size(); i += 997) data[i] = static_cast<char>('a' + i % 26);
    std::ofstream(path, std::ios::binary) << data;

    RawHttpServer server([](const RawRequest&) { return RawAction::Reply(200, R"({"success":true})"); });
    struct Report {
        std::uint64_t sent;
        std::optional<std::uint64_t> total;
        bool onPool;
    };
    std::mutex mutex;
    std::vector<Report> reports;
    std::atomic<bool> completed{false};
    std::atomic<int> reportsAfterCompletion{0};

    auto form = std::make_shared<HttpMultipartFormDataContent>();
    auto file = HttpStreamContent::FromFile(std::u16string(path.begin(), path.end()));
    file->SetMediaType(u"image/png");
    form->Add(file, u"file", u"照片 \"1\".png");
    HttpRequestMessage request(u"POST", At(server, u"/api/upload"));
    request.Content(form);

    HttpClient client;
    auto op = client.SendRequestAsync(std::move(request), [&](const HttpProgress& p) {
        // Counts reports that come after the test has seen the operation complete; completed is
        // set right after the wait returns.
        if (completed) ++reportsAfterCompletion;
        std::lock_guard lock(mutex);
        reports.push_back({p.BytesSent, p.TotalBytesToSend, ThreadPool::IsPoolThread()});
    });
    auto response = test::RunUntilComplete(op);
    completed = true;
    EXPECT_EQ(response.StatusCode(), 200);

    auto wire = server.Requests().at(0);
    EXPECT_NE(wire.Header("content-type").find("multipart/form-data; boundary="), std::string::npos);
    // The file name goes out as raw UTF-8, with its double quotes as %22, since a bare quote would
    // end the quoted filename early.
    EXPECT_NE(wire.body.find(
                  "Content-Disposition: form-data; name=\"file\"; filename=\"\xE7\x85\xA7\xE7\x89\x87 %221%22.png\""),
              std::string::npos);
    EXPECT_NE(wire.body.find("Content-Type: image/png\r\n\r\n" + data.substr(0, 64)), std::string::npos);
    EXPECT_NE(wire.body.find(data), std::string::npos);

    std::lock_guard lock(mutex);
    ASSERT_FALSE(reports.empty());
    std::uint64_t last = 0;
    for (const auto& r : reports) {
        EXPECT_TRUE(r.onPool);
        // Progress may repeat a value but never goes back.
        EXPECT_GE(r.sent, last);
        last = r.sent;
    }
    ASSERT_TRUE(reports.back().total.has_value());
    EXPECT_EQ(reports.back().sent, *reports.back().total);
    // The total covers the whole multipart body, with its boundaries and part headers, so it is
    // larger than the file alone.
    EXPECT_EQ(*reports.back().total, wire.body.size());
    EXPECT_EQ(reportsAfterCompletion, 0);
}

TEST_F(HttpClientTest, AStreamContentIsSentOnce)
{
    RawHttpServer server([](const RawRequest&) { return RawAction::Reply(200, "{}"); });
    std::string path = ::testing::TempDir() + "/net-" + std::to_string(::getpid()) + "-once.bin";
    std::ofstream(path) << "abc";
    auto file = HttpStreamContent::FromFile(std::u16string(path.begin(), path.end()));
    HttpClient client;
    HttpRequestMessage first(u"PUT", At(server, u"/a"));
    first.Content(file);
    EXPECT_EQ(test::RunUntilComplete(client.SendRequestAsync(std::move(first))).StatusCode(), 200);
    EXPECT_EQ(server.Requests().at(0).body, "abc");
    HttpRequestMessage second(u"PUT", At(server, u"/a"));
    second.Content(file);
    // The first request used up the stream. Sending the same content again must end in an error,
    // not go out with an empty body.
    EXPECT_FALSE(FailureOf(client.SendRequestAsync(std::move(second))).empty());
}

TEST_F(HttpClientTest, HttpsRefusesAnUntrustedCertificate)
{
    // A TLS server with a self-signed certificate, which no trust store knows.
    // A folder of this process's own, so that parallel runs never share a key.
    std::string dir = ::testing::TempDir() + "veltra-net-" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    // -nodes leaves the key without a passphrase, so that s_server can start without asking for
    // one.
    std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -days 1 -keyout " + dir +
                       "/net-key.pem -out " + dir + "/net-cert.pem >/dev/null 2>&1";
    // A zero status also shows that the openssl tool is there, which the server below needs.
    ASSERT_EQ(std::system(make.c_str()), 0);
    int port = RawHttpServer::UnusedPort();
    ChildProcess server({"openssl", "s_server", "-quiet", "-www", "-accept", std::to_string(port), "-cert",
                         dir + "/net-cert.pem", "-key", dir + "/net-key.pem"});
    // The child process takes a moment to listen. A request sent before that would be refused,
    // which is an error too, but not the one checked here.
    ASSERT_TRUE(WaitUntilListening(port)) << "openssl s_server did not start";

    std::string portText = std::to_string(port);
    std::u16string url = u"https://127.0.0.1:" + std::u16string(portText.begin(), portText.end()) + u"/";
    HttpClient client;
    std::u16string message = FailureOf(client.SendRequestAsync(HttpRequestMessage(u"GET", Uri(url))));
    // The text says that the secure connection could not be established. It is searched for, not
    // compared whole, so that details may stand around it.
    EXPECT_NE(message.find(u"安全连接建立失败"), std::u16string::npos) << std::string(message.begin(), message.end());
}

TEST_F(HttpClientTest, CredentialsNeverFollowARedirectToAnotherOrigin)
{
    RawHttpServer elsewhere([](const RawRequest&) { return RawAction::Reply(200, R"({"leaked":true})"); });
    // The host is the same and only the port differs, which is enough to make it another origin.
    const std::string location = "http://127.0.0.1:" + std::to_string(elsewhere.Port()) + "/steal";
    RawHttpServer origin([&](const RawRequest& r) {
        // /local leads to /same on this server, and other targets, such as /away, lead to the
        // other server.
        if (r.target == "/same") return RawAction::Reply(200, R"({"same":true})");
        RawAction redirect;
        redirect.response =
            "HTTP/1.1 302 Found\r\nLocation: " + (r.target == "/local" ? std::string("/same") : location) +
            "\r\nContent-Length: 0\r\n\r\n";
        return redirect;
    });

    // A same-origin redirect is followed, credentials and all.
    HttpRequestMessage local(u"GET", At(origin, u"/local"));
    local.Headers().TryAppendWithoutValidation(u"Authorization", u"Bearer secret");
    auto seen = test::RunUntilComplete(SendAndObserve(std::move(local)));
    EXPECT_EQ(seen.body, u"{\"same\":true}");

    // With credentials, a redirect to another origin ends the request there.
    HttpRequestMessage withToken(u"GET", At(origin, u"/away"));
    withToken.Headers().TryAppendWithoutValidation(u"Authorization", u"Bearer secret");
    HttpClient client;
    EXPECT_FALSE(FailureOf(client.SendRequestAsync(std::move(withToken))).empty());
    // The failure alone would not be enough: the other server must not have been contacted at all,
    // not even without the header.
    EXPECT_TRUE(elsewhere.Requests().empty());

    // Without credentials the redirect is followed as usual.
    auto plain = test::RunUntilComplete(SendAndObserve(HttpRequestMessage(u"GET", At(origin, u"/away"))));
    EXPECT_EQ(plain.body, u"{\"leaked\":true}");
    // Exactly one request, the plain one, so the one with the token did not arrive late either.
    ASSERT_EQ(elsewhere.Requests().size(), 1u);
    EXPECT_FALSE(elsewhere.Requests()[0].HasHeader("authorization"));
}

namespace {

enum class Body { None, Text, Form };

// Text and Form carry the same JSON, the form as its field "meta", so a test can look for one
// string in both. With Body::None the request gets no content at all.
HttpRequestMessage MakeRequest(const std::u16string& method, Uri uri, Body body)
{
    HttpRequestMessage request(method, std::move(uri));
    auto text = std::make_shared<HttpStringContent>(u"{\"text\":\"hi\"}", UnicodeEncoding::Utf8, u"application/json");
    if (body == Body::Text) request.Content(text);
    if (body == Body::Form) {
        auto form = std::make_shared<HttpMultipartFormDataContent>();
        form->Add(text, u"meta");
        request.Content(form);
    }
    return request;
}

}  // namespace

// A connection that closes before any byte of the reply: the stack may send
// an idempotent request again, never one whose repetition the server would
// act on twice (a second message, a replayed signature).
TEST_F(HttpClientTest, OnlyIdempotentRequestsAreSentAgainOverADroppedConnection)
{
    // The method decides, not the body: a POST without one is still not repeated, while a PUT with
    // one is. The fresh POST shows that the rule doesn't depend on the connection having been used
    // before.
    struct Case {
        std::u16string method;
        Body body;
        bool reused;  // the request goes out on a kept-alive connection
        bool sentAgain;
    } cases[] = {
        {u"POST", Body::Text, true, false},  {u"POST", Body::Text, false, false}, {u"POST", Body::None, true, false},
        {u"POST", Body::Form, true, false},  {u"PATCH", Body::Text, true, false}, {u"GET", Body::None, true, true},
        {u"DELETE", Body::None, true, true}, {u"PUT", Body::Text, true, true},
    };
    for (const auto& c : cases) {
        std::string name = std::string(c.method.begin(), c.method.end()) + " body " + std::to_string(int(c.body)) +
                           (c.reused ? " reused" : " fresh");
        std::atomic<int> drops{0};
        RawHttpServer server([&](const RawRequest& r) {
            // Only the first /drop is reset, so a repeat gets its 200 and the operation succeeds.
            // The && keeps /warm from using up the count.
            if (r.target == "/drop" && drops++ == 0) return RawAction::ResetConnection();
            return RawAction::Reply(200, "{}");
        });
        HttpClient client;
        if (c.reused) {
            // A complete exchange first, so that the client has an open connection to send the
            // next request on.
            auto warm =
                test::RunUntilComplete(client.SendRequestAsync(HttpRequestMessage(u"GET", At(server, u"/warm"))));
            ASSERT_EQ(warm.StatusCode(), 200) << name;
        }
        std::u16string failure =
            FailureOf(client.SendRequestAsync(MakeRequest(c.method, At(server, u"/drop"), c.body)));
        auto wire = server.Requests();
        // Two arrivals are the dropped request and its one repeat; a request that is not repeated
        // arrives once.
        auto arrived = std::count_if(wire.begin(), wire.end(), [](const RawRequest& r) { return r.target == "/drop"; });
        EXPECT_EQ(arrived, c.sentAgain ? 2 : 1) << name;
        if (c.sentAgain) {
            EXPECT_EQ(failure, u"") << name;
        } else {
            // Said as a connection lost: before the reply, or, when the reset
            // comes while the body is still being written, closed by the server.
            const bool lost = failure.find(u"连接在回复前已断开") != std::u16string::npos ||
                              failure.find(u"连接已被服务器关闭") != std::u16string::npos;
            EXPECT_TRUE(lost) << name << ": " << plat::Utf16ToUtf8(failure);
        }
        if (c.body == Body::Text) {
            // The last request is the repeat where there was one, so this also checks that a body
            // sent again is whole.
            EXPECT_EQ(wire.back().body, "{\"text\":\"hi\"}") << name;
        }
    }
}

// A reply above the limit ends as a failure as soon as it passes the limit:
// at a Content-Length above it, or at the byte past it, never waiting for the
// rest of a body that may not end.
TEST_F(HttpClientTest, AReplyAboveTheSizeLimitEndsAsSoonAsItPassesTheLimit)
{
    const std::size_t limit = HttpClient::kMaxReplyBytes;
    // HTTP writes chunk sizes in hexadecimal. The 16 digits of a 64-bit size fit the buffer with
    // room to spare.
    auto hex = [](std::size_t n) {
        char text[32];
        std::snprintf(text, sizeof text, "%zx", n);
        return std::string(text);
    };
    struct Case {
        const char* what;
        // A function, so that a reply as large as the limit is built only when its case runs.
        std::function<std::string()> response;  // sent, then the connection stays open
        bool fails;
    } cases[] = {
        {"declared above the limit",
         [&] { return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(limit + 1) + "\r\n\r\n{\"a\":"; }, true},
        {"chunked past the limit, no end",
         [&] {
             // A single chunk of limit + 1 bytes without the zero-length chunk that ends a body,
             // so the size seen so far is the one reason to stop.
             return "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + hex(limit + 1) + "\r\n" +
                    std::string(limit + 1, 'x') + "\r\n";
         },
         true},
        {"exactly the limit", [&] { return RawAction::Reply(200, std::string(limit, 'x')).response; }, false},
    };
    for (const auto& c : cases) {
        RawHttpServer server([&](const RawRequest&) {
            return RawAction{RawAction::Kind::Respond, c.response(), 0, {}};
        });
        HttpClient client;
        auto op = client.SendRequestAsync(HttpRequestMessage(u"GET", At(server, u"/big")));
        // Up to two minutes: 32 MB through the thread sanitizer on a busy machine takes tens of seconds.
        std::u16string failure = FailureOf(op, 120s);
        if (c.fails) {
            EXPECT_NE(failure.find(u"回复过大"), std::u16string::npos)
                << c.what << ": " << std::string(failure.begin(), failure.end());
        } else {
            // An ASSERT, because the results read next exist only if the operation succeeded.
            ASSERT_EQ(failure, u"") << c.what;
            EXPECT_EQ(op.GetResults().ContentBytes().size(), limit) << c.what;
        }
    }
}
// A redirect that keeps the method (307, 308) is the server asking for the
// body again: a request that is not idempotent follows it, body and all.
TEST_F(HttpClientTest, ARedirectThatKeepsTheMethodTakesTheBodyAlong)
{
    for (const char* status : {"307", "308"}) {
        for (Body body : {Body::Text, Body::Form}) {
            std::string name = std::string(status) + " body " + std::to_string(int(body));
            RawHttpServer server([&](const RawRequest& r) {
                if (r.target == "/moved") return RawAction::Reply(200, "{}");
                // The connection is closed after the redirect, so the body has to be sent again
                // over a new one.
                return RawAction{RawAction::Kind::Respond,
                                 "HTTP/1.1 " + std::string(status) +
                                     " Moved\r\nLocation: /moved\r\nConnection: close\r\nContent-Length: 0\r\n\r\n",
                                 0,
                                 {}};
            });
            HttpClient client;
            auto op = client.SendRequestAsync(MakeRequest(u"POST", At(server, u"/a"), body));
            ASSERT_EQ(FailureOf(op), u"") << name;
            EXPECT_EQ(op.GetResults().StatusCode(), 200) << name;
            auto wire = server.Requests();
            // The redirected request and the one that followed it, in order of arrival.
            ASSERT_EQ(wire.size(), 2u) << name;
            EXPECT_EQ(wire[1].target, "/moved") << name;
            // Searched for, not compared whole, because the form wraps the text in boundaries and
            // part headers.
            EXPECT_NE(wire[1].body.find("{\"text\":\"hi\"}"), std::string::npos) << name;
        }
    }
}
