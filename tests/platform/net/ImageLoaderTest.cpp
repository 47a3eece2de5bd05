// The picture loader against a raw loopback server: one download per URL for
// every asker, at most four turns at once, the size cap, the deadline, slow
// servers giving their turns up, failures reaching every asker, and a plain
// GET without credentials.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/async/PictureBudget.h"
#include "platform/async/TestLoop.h"
#include "platform/core/Clock.h"
#include "platform/net/HttpClient.h"
#include "platform/net/ImageLoader.h"
#include "tests/support/RawHttpServer.h"

using namespace plat;
using namespace std::chrono_literals;
using veltra::test::RawAction;
using veltra::test::RawHttpServer;
using veltra::test::RawRequest;

namespace {

// What one asker heard.
struct Answer {
    int calls = 0;
    bool ok = false;
    std::string bytes;
    const char* data = nullptr;  // where the bytes handed over lay
    bool onAskingThread = false;
};

class ImageLoaderTest : public ::testing::Test {
protected:
    void SetUp() override { test::EnsureUiThread(); }

    // Asks for url; the answer lands in a slot that outlives the test, so a
    // late answer after a failed check writes nowhere it should not.
    Answer& Ask(ImageLoader& loader, const std::u16string& url)
    {
        auto answer = std::make_shared<Answer>();
        m_answers.push_back(answer);
        const std::thread::id asking = std::this_thread::get_id();
        loader.Load(url, [answer, asking](bool ok, ImageLoader::Bytes bytes) {
            ++answer->calls;
            answer->ok = ok;
            answer->bytes = *bytes;
            answer->data = bytes->data();
            answer->onAskingThread = std::this_thread::get_id() == asking;
        });
        return *answer;
    }
    bool AllAnswered()
    {
        return test::PumpUntil(
            [&] {
                for (const auto& a : m_answers)
                    if (a->calls == 0) return false;
                return true;
            },
            20s);
    }

    // A picture asked of another loader and server and answered: the network
    // thread has dealt with what reached it before (bytes that came, a
    // download given up), and the answers posted before it have come.
    bool Settle()
    {
        static RawHttpServer quick([](const RawRequest&) { return RawAction::Reply(200, "marker", "image/png"); });
        ImageLoader other;
        auto answered = std::make_shared<bool>(false);
        other.Load(quick.BaseUrl() + u"/marker.png", [answered](bool, const ImageLoader::Bytes&) { *answered = true; });
        return test::PumpUntil([&] { return *answered; }, 10s);
    }

    // Six slow pictures of that server asked: four take the turns, and after a
    // second of stillness (on the virtual clock) two of them run on aside and
    // the other two start, as many connections as Qt opens to one host.
    static bool SixSlowRunning(RawHttpServer& server)
    {
        if (!test::PumpUntil([&] { return server.Requests().size() == 4; }, 5s)) return false;
        test::PumpUiFor(300ms);
        VirtualTime::Advance(1s);
        return test::PumpUntil([&] { return server.Requests().size() == 6; }, 5s);
    }
    std::vector<std::shared_ptr<Answer>> m_answers;
};

// A server whose replies wait until the test lets them go, counting how many
// requests it holds at once.
class HeldServer {
public:
    HeldServer()
        : m_server([this](const RawRequest& r) {
              std::unique_lock lock(m_mutex);
              m_maxHeld = std::max(m_maxHeld, ++m_held);
              m_changed.notify_all();
              m_changed.wait(lock, [&] { return m_released; });
              --m_held;
              return RawAction::Reply(200, "picture " + r.target, "image/png");
          })
    {}
    ~HeldServer() { Release(); }

    void Release()
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }
    int Held()
    {
        std::lock_guard lock(m_mutex);
        return m_held;
    }
    int MaxHeld()
    {
        std::lock_guard lock(m_mutex);
        return m_maxHeld;
    }
    RawHttpServer& Server() { return m_server; }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_held = 0, m_maxHeld = 0;
    bool m_released = false;
    RawHttpServer m_server;  // last: its workers stop before the state they use goes
};

// Lets the bytes of a paced reply go one at a time, when the test says.
class Pacer {
public:
    bool Wait()
    {
        std::unique_lock lock(m_mutex);
        ++m_asked;
        m_changed.wait(lock, [&] { return m_stopped || m_taken < m_allowed; });
        if (m_stopped) return false;
        ++m_taken;
        return true;
    }
    void Allow()
    {
        std::lock_guard lock(m_mutex);
        ++m_allowed;
        m_changed.notify_all();
    }
    int Taken()
    {
        std::lock_guard lock(m_mutex);
        return m_taken;
    }
    // Times a server asked for its next byte: each time, what went before is written.
    int Asked()
    {
        std::lock_guard lock(m_mutex);
        return m_asked;
    }
    void Stop()
    {
        std::lock_guard lock(m_mutex);
        m_stopped = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_allowed = 0, m_taken = 0, m_asked = 0;
    bool m_stopped = false;
};

// A picture of 1000 bytes sent by a server that lets `early` of them go at
// once and each further one when the pacer allows.
RawAction PacedPicture(const std::shared_ptr<Pacer>& pacer, std::size_t early)
{
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 1000\r\n\r\n";
    return RawAction::Paced(head + std::string(1000, 'x'), head.size() + early, [pacer] { return pacer->Wait(); });
}

// Every picture paced but "/fast.png", sent at once.
RawHttpServer::Handler SlowButOne(const std::shared_ptr<Pacer>& pacer)
{
    return [pacer](const RawRequest& r) {
        if (r.target == "/fast.png") return RawAction::Reply(200, "fast", "image/png");
        return PacedPicture(pacer, 1);
    };
}

// Declared after the server: its paced workers are let go before it joins them.
struct StopsPacer {
    std::shared_ptr<Pacer> pacer;
    ~StopsPacer() { pacer->Stop(); }
};

struct VirtualClock {
    VirtualClock() { VirtualTime::Install(); }
    ~VirtualClock() { VirtualTime::Uninstall(); }
};

}  // namespace

TEST_F(ImageLoaderTest, EveryAskerOfAUrlSharesOneDownloadAndHearsOnceOnItsThread)
{
    // Held until every asker has asked: a download answered meanwhile is
    // rightly fetched afresh by the next one.
    HeldServer held;
    RawHttpServer& server = held.Server();
    ImageLoader loader;
    const std::u16string a = server.BaseUrl() + u"/avatars/1.png", b = server.BaseUrl() + u"/avatars/2.png";
    Answer& a1 = Ask(loader, a);
    Answer& a2 = Ask(loader, a);
    Answer& b1 = Ask(loader, b);
    Answer& a3 = Ask(loader, a);
    EXPECT_EQ(a1.calls + a2.calls + b1.calls + a3.calls, 0) << "nobody is told inside Load";
    EXPECT_EQ(loader.InFlight(), 2u);

    held.Release();
    ASSERT_TRUE(AllAnswered());
    test::PumpUiFor(20ms);  // room for a second call that must not come
    for (const Answer* x : {&a1, &a2, &a3}) {
        EXPECT_EQ(x->calls, 1);
        EXPECT_TRUE(x->ok);
        EXPECT_EQ(x->bytes, "picture /avatars/1.png");
        EXPECT_TRUE(x->onAskingThread);
        EXPECT_EQ(x->data, a1.data) << "one body handed to every asker, never a copy each";
    }
    EXPECT_EQ(b1.bytes, "picture /avatars/2.png");
    std::map<std::string, int> perTarget;
    for (const RawRequest& r : server.Requests()) ++perTarget[r.target];
    EXPECT_EQ(perTarget, (std::map<std::string, int>{{"/avatars/1.png", 1}, {"/avatars/2.png", 1}}));

    // Once answered, a URL is fetched afresh: a changed picture shows.
    Answer& again = Ask(loader, a);
    ASSERT_TRUE(AllAnswered());
    EXPECT_TRUE(again.ok);
    EXPECT_EQ(server.Requests().size(), 3u);
}

TEST_F(ImageLoaderTest, AtMostFourDownloadsRunAndTheRestWaitTheirTurn)
{
    VirtualClock clock;  // however long the held replies take, none is slow
    HeldServer held;
    // Room for ten of the largest at once: only the turns hold them back.
    static PictureBudget roomy(10 * ImageLoader::kMaxBytes);  // outlives the downloads' last steps
    ImageLoader loader(roomy);
    for (int i = 0; i < 10; ++i) Ask(loader, held.Server().BaseUrl() + u"/p/" + std::u16string(1, u'a' + i));
    Ask(loader, held.Server().BaseUrl() + u"/p/j");  // shares a waiting download
    EXPECT_EQ(loader.InFlight(), 4u);
    EXPECT_EQ(loader.Waiting(), 6u);
    ASSERT_TRUE(test::PumpUntil([&] { return held.Held() >= 4; }, 10s));

    held.Release();
    ASSERT_TRUE(AllAnswered());
    EXPECT_EQ(held.MaxHeld(), 4);
    EXPECT_EQ(held.Server().Requests().size(), 10u);
    for (const auto& a : m_answers) EXPECT_TRUE(a->ok);
    EXPECT_EQ(m_answers.back()->bytes, "picture /p/j");
    EXPECT_EQ(loader.InFlight(), 0u);
    EXPECT_EQ(loader.Waiting(), 0u);
}

TEST_F(ImageLoaderTest, ABodyOverTwentyMebibytesIsAbandoned)
{
    const std::size_t cap = ImageLoader::kMaxBytes;
    struct Case {
        const char* what;
        std::string response;
        bool ok;
    };
    const Case cases[] = {
        {"exactly the cap", RawAction::Reply(200, std::string(cap, 'x'), "image/png").response, true},
        // Ends at the header: the body is never waited for.
        {"declared one byte over",
         "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " + std::to_string(cap + 1) + "\r\n\r\nPNG",
         false},
        {"one byte over, no length",
         "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\n\r\n" + std::string(cap + 1, 'x'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_answers.clear();
        RawHttpServer server([&](const RawRequest&) { return RawAction{RawAction::Kind::Respond, c.response, 0, {}}; });
        ImageLoader loader;
        Answer& first = Ask(loader, server.BaseUrl() + u"/big.png");
        Answer& second = Ask(loader, server.BaseUrl() + u"/big.png");
        ASSERT_TRUE(AllAnswered());
        for (const Answer* a : {&first, &second}) {
            EXPECT_EQ(a->ok, c.ok);
            EXPECT_EQ(a->bytes.size(), c.ok ? cap : 0u);
        }
    }
}

TEST_F(ImageLoaderTest, AFailureReachesEveryAsker)
{
    // The service answers once both have asked: on a busy machine a fast
    // failure could otherwise end the download before the second asker came.
    std::atomic<bool> bothAsked{false};
    RawHttpServer server([&bothAsked](const RawRequest& r) {
        for (int i = 0; i < 500 && !bothAsked; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (r.target == "/reset") return RawAction::ResetConnection();
        return RawAction::Reply(404, "not here", "text/plain");
    });
    const std::string unused = std::to_string(RawHttpServer::UnusedPort());
    struct Case {
        std::u16string url;
        bool sent;  // false: refused before any download starts
        const char* target = nullptr;  // where the server sees the download, when it does
    };
    const Case cases[] = {
        {server.BaseUrl() + u"/missing.png", true, "/missing.png"},
        {server.BaseUrl() + u"/reset", true},  // the network stack asks again once after a reset
        {u"http://127.0.0.1:" + std::u16string(unused.begin(), unused.end()) + u"/refused.png", true},
        {u"ftp://127.0.0.1/a.png", false},
        {u"file:///etc/hostname", false},
        {u"not a url", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.url.begin(), c.url.end()));
        m_answers.clear();
        bothAsked = false;
        ImageLoader loader;
        Ask(loader, c.url);
        Ask(loader, c.url);
        bothAsked = true;
        EXPECT_EQ(m_answers[0]->calls + m_answers[1]->calls, 0) << "nobody is told inside Load";
        if (!c.sent) {
            EXPECT_EQ(loader.InFlight(), 0u);
        }
        ASSERT_TRUE(AllAnswered());
        if (c.target) {
            // One download for both askers, whatever its outcome.
            const std::vector<RawRequest> wire = server.Requests();
            EXPECT_EQ(std::count_if(wire.begin(), wire.end(), [&](const RawRequest& r) { return r.target == c.target; }),
                      1);
        }
        for (const auto& a : m_answers) {
            EXPECT_EQ(a->calls, 1);
            EXPECT_FALSE(a->ok);
            EXPECT_TRUE(a->onAskingThread);
        }
        EXPECT_EQ(loader.InFlight(), 0u);
    }
}

// The service's replies may set cookies in the connection pool all clients
// share; a picture request carries none of them, and no credentials.
TEST_F(ImageLoaderTest, APictureIsAPlainGetWithoutCredentialsOrCookies)
{
    RawHttpServer server([](const RawRequest& r) {
        if (r.target == "/api/login")
            return RawAction{RawAction::Kind::Respond,
                             "HTTP/1.1 200 OK\r\nSet-Cookie: session=secret; Path=/\r\nContent-Length: 2\r\n\r\n{}",
                             0,
                             {}};
        return RawAction::Reply(200, "png", "image/png");
    });
    HttpClient api;
    auto login = api.SendRequestAsync(HttpRequestMessage(u"POST", Uri(server.BaseUrl() + u"/api/login")));
    test::RunUntilComplete(login);
    HttpRequestMessage withCookie(u"GET", Uri(server.BaseUrl() + u"/api/me"));
    test::RunUntilComplete(api.SendRequestAsync(std::move(withCookie)));

    ImageLoader loader;
    Ask(loader, server.BaseUrl() + u"/avatars/1.png");
    ASSERT_TRUE(AllAnswered());
    const std::vector<RawRequest> wire = server.Requests();
    ASSERT_EQ(wire.size(), 3u);
    ASSERT_EQ(wire[1].Header("Cookie"), "session=secret") << "the pool keeps cookies for other clients";
    const RawRequest& picture = wire[2];
    EXPECT_EQ(picture.method, "GET");
    EXPECT_EQ(picture.body, "");
    for (const char* name : {"Authorization", "Cookie", "X-Signature", "X-Timestamp", "X-App-Key"})
        EXPECT_FALSE(picture.HasHeader(name)) << name;
}

// Four servers sending a byte now and then, and a sound picture asked a
// moment later: once they have been still for a second, the two that started
// first run on aside and the picture takes a turn at once. None is given up;
// the deadline still ends those aside.
TEST_F(ImageLoaderTest, SlowServersGiveTheirTurnsUpAndRunOnAside)
{
    auto pacer = std::make_shared<Pacer>();
    RawHttpServer server(SlowButOne(pacer));
    StopsPacer stops{pacer};
    VirtualClock clock;
    ImageLoader loader;
    for (char16_t i = u'1'; i <= u'4'; ++i) Ask(loader, server.BaseUrl() + u"/slow/" + i);
    ASSERT_TRUE(test::PumpUntil([&] { return pacer->Asked() == 4; }, 5s));
    ASSERT_TRUE(Settle());  // their first bytes read
    Answer& fast = Ask(loader, server.BaseUrl() + u"/fast.png");
    EXPECT_EQ(loader.Waiting(), 1u);

    VirtualTime::Advance(500ms);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(fast.calls, 0) << "none is slow before a second";
    EXPECT_EQ(loader.Aside(), 0u);

    VirtualTime::Advance(500ms);
    ASSERT_TRUE(test::PumpUntil([&] { return fast.calls == 1; }, 10s));
    EXPECT_TRUE(fast.ok);
    EXPECT_EQ(fast.bytes, "fast");
    for (int i = 0; i < 4; ++i) EXPECT_EQ(m_answers[i]->calls, 0) << "slow " << i + 1 << " runs on";
    EXPECT_EQ(loader.InFlight(), 4u);
    EXPECT_EQ(loader.Aside(), 2u);

    VirtualTime::Advance(ImageLoader::kDeadline);
    ASSERT_TRUE(AllAnswered());
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(m_answers[i]->ok);
    EXPECT_EQ(loader.InFlight(), 0u);
    EXPECT_EQ(loader.Aside(), 0u);
}

// Six slow servers: two run aside, the other four hold every turn and stay
// still; the one that started first among them is given up for the picture.
TEST_F(ImageLoaderTest, WithNoRoomAsideTheOldestSlowTurnIsGivenUp)
{
    auto pacer = std::make_shared<Pacer>();
    RawHttpServer server(SlowButOne(pacer));
    StopsPacer stops{pacer};
    VirtualClock clock;
    ImageLoader loader;
    for (char16_t i = u'1'; i <= u'6'; ++i) Ask(loader, server.BaseUrl() + u"/slow/" + i);
    Answer& fast = Ask(loader, server.BaseUrl() + u"/fast.png");
    ASSERT_TRUE(SixSlowRunning(server));
    test::PumpUiFor(300ms);
    EXPECT_EQ(loader.Aside(), 2u);
    EXPECT_EQ(fast.calls, 0);

    VirtualTime::Advance(1s);
    ASSERT_TRUE(test::PumpUntil([&] { return fast.calls == 1; }, 10s));
    EXPECT_TRUE(fast.ok);
    int givenUp = 0;
    for (int i = 0; i < 6; ++i) {
        givenUp += m_answers[i]->calls;
        if (m_answers[i]->calls == 1) {
            EXPECT_FALSE(m_answers[i]->ok);
        }
    }
    EXPECT_EQ(givenUp, 1);
    EXPECT_EQ(m_answers[2]->calls, 1) << "the first of those holding a turn";
    EXPECT_EQ(loader.InFlight(), 5u);
}

// Pictures connect apart from the service's calls: six slow pictures from
// the service's own host (four turns and two aside) hold as many connections
// as Qt opens to one host, and a call to that host is still answered at once.
TEST_F(ImageLoaderTest, SlowPicturesLeaveTheServicesConnectionsFree)
{
    auto pacer = std::make_shared<Pacer>();
    RawHttpServer server(SlowButOne(pacer));
    StopsPacer stops{pacer};
    VirtualClock clock;
    ImageLoader loader;
    for (char16_t i = u'1'; i <= u'6'; ++i) Ask(loader, server.BaseUrl() + u"/slow/" + i);
    ASSERT_TRUE(SixSlowRunning(server));
    ASSERT_EQ(loader.Aside(), 2u);

    HttpClient client;
    auto call = client.SendRequestAsync(HttpRequestMessage(u"GET", Uri(server.BaseUrl() + u"/fast.png")));
    ASSERT_TRUE(test::PumpUntil([&] { return call.Status() != AsyncStatus::Started; }, 10s))
        << "the call waits for a connection a picture holds";
    EXPECT_EQ(call.GetResults().ContentBytes(), "fast");
    for (int i = 0; i < 6; ++i) EXPECT_EQ(m_answers[i]->calls, 0) << "slow " << i + 1 << " runs on";
}

// A byte every 25 seconds keeps the connection alive, not the download: it
// ends 60 seconds after it started.
TEST_F(ImageLoaderTest, ADownloadEndsAtItsDeadlineHoweverSteadilyBytesCome)
{
    auto pacer = std::make_shared<Pacer>();
    RawHttpServer server([pacer](const RawRequest&) { return PacedPicture(pacer, 0); });
    StopsPacer stops{pacer};
    VirtualClock clock;
    ImageLoader loader;
    Answer& slow = Ask(loader, server.BaseUrl() + u"/slow.png");
    ASSERT_TRUE(test::PumpUntil([&] { return pacer->Asked() == 1; }, 5s));
    ASSERT_TRUE(Settle());
    for (int byte = 1; byte <= 2; ++byte) {
        VirtualTime::Advance(25s);
        pacer->Allow();
        ASSERT_TRUE(test::PumpUntil([&] { return pacer->Asked() == byte + 1; }, 5s));
        ASSERT_TRUE(Settle());  // read: progress
        EXPECT_EQ(slow.calls, 0) << "at " << 25 * byte << " s";
    }
    VirtualTime::Advance(10s);
    ASSERT_TRUE(AllAnswered());
    EXPECT_FALSE(slow.ok);
    EXPECT_EQ(loader.InFlight(), 0u);
}

// Ten bodies of 8 MiB, half of them of no declared length, each kept by its
// asker (as a picture's bytes wait for their decode) until the test lets the
// oldest go. What is kept and downloading never passes the budget; the rest
// wait their turn, and every one still comes.
TEST_F(ImageLoaderTest, LargeDownloadsTogetherStayWithinTheBudgetAndEveryOneComes)
{
    constexpr std::size_t kBody = 8u << 20;
    constexpr int kPictures = 10;
    RawHttpServer server([](const RawRequest& r) {
        const std::string body(kBody, r.target.back());
        if (r.target.starts_with("/length/")) return RawAction::Reply(200, body, "image/png");
        // No length: the body ends as the server closes the connection.
        const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\n\r\n" + body;
        return RawAction::Paced(reply + "-", reply.size(), [] { return false; });
    });
    static PictureBudget budget(2 * ImageLoader::kMaxBytes);  // outlives the downloads' last steps
    ImageLoader loader(budget);
    std::vector<ImageLoader::Bytes> kept;
    int answered = 0, wrong = 0;
    for (int i = 0; i < kPictures; ++i) {
        const std::u16string url = server.BaseUrl() + (i % 2 ? u"/length/" : u"/none/") + char16_t(u'a' + i);
        loader.Load(url, [&, i](bool ok, ImageLoader::Bytes bytes) {
            ++answered;
            if (!ok || bytes->size() != kBody || bytes->back() != 'a' + i) ++wrong;
            kept.push_back(std::move(bytes));
        });
    }
    std::size_t mostKept = 0;
    while (answered < kPictures) {
        // Until nothing more can come while these are kept.
        ASSERT_TRUE(test::PumpUntil(
            [&] { return loader.InFlight() == 0 && answered + static_cast<int>(loader.Waiting()) == kPictures; }, 30s))
            << "answered " << answered << ", in flight " << loader.InFlight() << ", waiting " << loader.Waiting()
            << ", kept " << kept.size() << ", held " << budget.InUse();
        ASSERT_FALSE(kept.empty()) << "a download waits while nothing is kept";
        mostKept = std::max(mostKept, kept.size());
        kept.erase(kept.begin());  // its decode is done
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_LE(mostKept * kBody, 2 * ImageLoader::kMaxBytes);
    EXPECT_LE(budget.Peak(), 2 * ImageLoader::kMaxBytes);
    kept.clear();
    // The network thread lets go of the last reply's body as its call ends, a moment later.
    EXPECT_TRUE(test::PumpUntil([&] { return budget.InUse() == 0; }, 10s))
        << "what was kept gave its share back: " << budget.InUse() << " still held";
    EXPECT_EQ(loader.Waiting(), 0u);
}

// Held one at a time by a budget of one picture: a URL hurried (its picture
// came into view) goes before those asked earlier.
TEST_F(ImageLoaderTest, AHurriedPictureGoesBeforeThoseWaiting)
{
    HeldServer held;
    static PictureBudget budget(ImageLoader::kMaxBytes);
    ImageLoader loader(budget);
    for (const char16_t* name : {u"/a", u"/b", u"/c", u"/d"}) Ask(loader, held.Server().BaseUrl() + name);
    EXPECT_EQ(loader.InFlight(), 1u);
    EXPECT_EQ(loader.Waiting(), 3u);
    loader.Hurry(held.Server().BaseUrl() + u"/d");
    loader.Hurry(held.Server().BaseUrl() + u"/unknown");  // nothing waits under it: no harm
    held.Release();
    ASSERT_TRUE(AllAnswered());
    std::vector<std::string> order;
    for (const RawRequest& r : held.Server().Requests()) order.push_back(r.target);
    EXPECT_EQ(order, (std::vector<std::string>{"/a", "/d", "/b", "/c"}));
}
