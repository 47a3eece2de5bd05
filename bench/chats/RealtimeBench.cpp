// Realtime messages in the chats, offscreen, against the local service, each
// step to the painted frame: a message sent through the control door to its
// row in the open chat; one new message's UI-thread cost among 500
// conversations; a burst of 1000 messages into 50 chats; the catch-up after a
// reconnection of 30 loaded chats missing 5 messages each; a flood of 20000
// texts into the open chat (the worst frame gap, the resident growth, the
// rows kept and the worst scroll frame after it); and a 50 MiB attachment
// streamed to disk, with the resident memory it costs.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/MainWindow.h"
#include "common/Config.h"
#include "platform/async/DispatcherQueue.h"
#include "platform/async/TestLoop.h"
#include "platform/core/Clock.h"
#include "platform/core/Text.h"
#include "platform/json/JsonObject.h"
#include "platform/net/HttpClient.h"
#include "tests/support/BenchSession.h"
#include "tests/support/BenchWindow.h"
#include "tests/support/DevService.h"

using winrt::VeltraIM::implementation::MainWindow;
using Clock = std::chrono::steady_clock;

namespace {

using veltra::test::Ms;
using veltra::test::Percentile;
using Session = veltra::test::BenchSession;

veltra::test::DevService& Svc()
{
    return veltra::test::BenchService();
}

// False means the condition did not hold within the given seconds; callers take that as a failed
// run and skip with an error instead of reporting a time.
bool Pump(const std::function<bool()>& done, int seconds = 20)
{
    return veltra::test::BenchPump(done, seconds);
}

// Benchmarks that wait for events pushed by the service pass live as true. The others pass false
// and bring the messages in themselves, by a direct call or by a resync.
Session SignIn(int convs, int messages, bool live, bool loadHistories = true)
{
    return veltra::test::SignInBench("chats-realtime", convs, messages, live, loadHistories);
}

// Timed by hand: a sample runs from just before the control call until UpdateNow returns, so the
// service's own handling of the request is part of it.
void BM_ControlDoorMessageToPaintedRow(benchmark::State& state)
{
    Session s = SignIn(0, 0, true);
    if (!s.window) return state.SkipWithError("no session");
    MainWindow& w = *s.window;
    const int zhang = w.FindConv(10002, false);
    w.OpenConversation(zhang);
    w.UpdateNow();
    std::vector<double> samples;
    int n = 0;
    for (auto _ : state) {
        // Counted before the send, so the new message cannot already be in the number it is
        // compared with.
        const std::size_t held = w.m_convs[zhang].messages.size();
        const auto start = Clock::now();
        Svc().Control("POST", "/_control/send-message",
                      R"({"fromId":10002,"targetId":10001,"content":"第 )" + std::to_string(++n) + R"( 条"})");
        // The wait ends when the message is in the conversation's list, not yet drawn; the
        // UpdateNow after it paints the row and belongs to the sample.
        if (!Pump([&] { return w.m_convs[zhang].messages.size() > held; })) return state.SkipWithError("lost");
        w.UpdateNow();
        const double ms = Ms(Clock::now() - start);
        samples.push_back(ms);
        // The library takes seconds here, so a sample of 8 ms is passed as 0.008.
        state.SetIterationTime(ms / 1000);
    }
    state.counters["p50_ms"] = Percentile(samples, 0.5);
    state.counters["p95_ms"] = Percentile(samples, 0.95);
}
BENCHMARK(BM_ControlDoorMessageToPaintedRow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

// The handler and the frame that shows it, for a chat that is not open.
void BM_NewMessageAmong500Conversations(benchmark::State& state)
{
    Session s = SignIn(500, 1, false, false);
    if (!s.window) return state.SkipWithError("no session");
    MainWindow& w = *s.window;
    // Raised before each use, so the first event carries 900000001 and no two events of the run
    // share an id.
    std::int64_t id = 900000000;
    int k = 0;
    std::vector<double> handler;
    for (auto _ : state) {
        // 37 and 500 have no common factor, so the 200 iterations land on 200 different indices:
        // 37, 74 and so on to 481, then 18. The list must hold at least 500 conversations.
        k = (k + 37) % 500;
        const auto& c = w.m_convs[k];
        plat::JsonObject data = plat::JsonObject::Parse(
            u"{\"id\":" + plat::Int64ToText(++id) + u",\"senderId\":" + plat::Int64ToText(c.targetId) +
            u",\"chatType\":\"" + (c.isGroup ? u"group" : u"private") + u"\",\"groupId\":" +
            plat::Int64ToText(c.isGroup ? c.targetId : 0) + u",\"content\":\"新消息\"}");
        // The clock starts once the JSON is parsed, so the handler percentiles leave parsing out.
        // The benchmark's own time per iteration includes it, and the frame as well.
        const auto start = Clock::now();
        w.HandleRealtimeEvent(u"newMessage", data);
        handler.push_back(Ms(Clock::now() - start));
        w.UpdateNow();
    }
    state.counters["handler_p50_ms"] = Percentile(handler, 0.5);
    state.counters["handler_p95_ms"] = Percentile(handler, 0.95);
}
BENCHMARK(BM_NewMessageAmong500Conversations)->Unit(benchmark::kMillisecond)->Iterations(200);

// 1000 messages pushed into 50 chats as fast as the service sends them; the
// window pumps and paints as the program's loop does.
void BM_BurstOf1000Into50Chats(benchmark::State& state)
{
    Session s = SignIn(50, 5, true);
    if (!s.window) return state.SkipWithError("no session");
    MainWindow& w = *s.window;
    for (auto _ : state) {
        // The handled count runs on across iterations, so each burst is measured from its value at
        // the start.
        const int before = *s.handled;
        const auto start = Clock::now();
        for (const auto& c : w.m_convs) {
            // A group's id is not a user, so its messages come from 10002; in a private chat the
            // other side is the sender. With 20 repeats for each of 50 chats this makes the 1000
            // events awaited below.
            const std::string target =
                c.isGroup ? R"("chatType":"group","groupId":)" + std::to_string(c.targetId) : R"("chatType":"private")";
            Svc().Control("POST", "/_control/push",
                          R"({"userId":10001,"event":"newMessage","repeat":20,"data":{"senderId":)" +
                              std::to_string(c.isGroup ? 10002 : c.targetId) + "," + target + R"(,"content":"连发"}})");
        }
        const auto sent = Clock::now();
        // Both conditions are needed: an event can be counted while work for it still sits in the
        // backlog. A negative result means the time ran out; otherwise it is the longest gap
        // between frames.
        const double gap = veltra::test::PumpPaintingUntil(
            w, [&] { return *s.handled >= before + 1000 && w.m_realtimeBacklog.empty(); }, std::chrono::seconds(30));
        if (gap < 0) return state.SkipWithError("lost");
        // Counters are overwritten by each iteration, so the report shows those of the last burst,
        // while the iteration time covers all three.
        state.counters["shown_after_last_sent_ms"] = Ms(Clock::now() - sent);
        state.counters["max_frame_gap_ms"] = gap;
        state.SetIterationTime(Ms(Clock::now() - start) / 1000);
    }
}
BENCHMARK(BM_BurstOf1000Into50Chats)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The session is not live, so messages sent through the control door leave the loaded chats behind
// until ResyncConversations fetches them.
void BM_ResyncOf30ChatsMissing5Each(benchmark::State& state)
{
    Session s = SignIn(30, 10, false);
    if (!s.window) return state.SkipWithError("no session");
    MainWindow& w = *s.window;
    int round = 0;
    for (auto _ : state) {
        // Sending 30 times 5, that is 150 messages, stays out of the measured time.
        state.PauseTiming();
        ++round;
        for (const auto& c : w.m_convs) {
            const std::string body = R"({"fromId":)" + std::to_string(c.isGroup ? 10001 : c.targetId) +
                                     R"(,"targetId":)" + std::to_string(c.isGroup ? c.targetId : 10001) +
                                     (c.isGroup ? R"(,"chatType":"group")" : "") + R"(,"content":"补 )" +
                                     std::to_string(round) + R"("})";
            for (int m = 0; m < 5; ++m) Svc().Control("POST", "/_control/send-message", body);
        }
        std::size_t before = 0;
        for (const auto& c : w.m_convs) before += c.messages.size();
        state.ResumeTiming();
        w.ResyncConversations();
        // Relies on the flag being set by the time ResyncConversations returns; otherwise the wait
        // would end at once.
        if (!Pump([&] { return !w.m_resyncRunning; })) return state.SkipWithError("stuck");
        w.UpdateNow();
        state.PauseTiming();
        std::size_t after = 0;
        for (const auto& c : w.m_convs) after += c.messages.size();
        // A full catch-up gives 150 here; a smaller number shows that the resync left messages
        // out.
        state.counters["found"] = static_cast<double>(after - before);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ResyncOf30ChatsMissing5Each)->Unit(benchmark::kMillisecond)->Iterations(5);

// 20000 texts pushed into the open chat as fast as the service sends them;
// the window pumps and paints as the program's loop does. Then the chat is
// scrolled from the newest row up to the oldest and down again, a frame per
// step of 90 pixels.
void BM_FloodOf20000TextsIntoOpenChat(benchmark::State& state)
{
    Session s = SignIn(0, 0, true);
    if (!s.window) return state.SkipWithError("no session");
    MainWindow& w = *s.window;
    const int zhang = w.FindConv(10002, false);
    w.OpenConversation(zhang);
    // Loading the first page is finished before the flood, so it does not count towards the frame
    // gap or the resident growth.
    if (!Pump([&] { return w.m_convs[zhang].historyLoaded; })) return state.SkipWithError("no history");
    w.UpdateNow();
    for (auto _ : state) {
        const int before = *s.handled;
        const double rss = veltra::test::ResidentMegabytes();
        Svc().Control("POST", "/_control/push",
                      R"({"userId":10001,"event":"newMessage","repeat":20000,"data":{"senderId":10002,)"
                      R"("chatType":"private","content":"洪水般的消息，一条接一条地到来"}})");
        const double gap =
            veltra::test::PumpPaintingUntil(w, [&] { return *s.handled >= before + 20000 && w.m_realtimeBacklog.empty(); },
                                            std::chrono::seconds(300));
        if (gap < 0) return state.SkipWithError("lost");
        state.counters["max_frame_gap_ms"] = gap;
        state.counters["rss_growth_MB"] = veltra::test::ResidentMegabytes() - rss;
        state.counters["kept_messages"] = static_cast<double>(w.m_convs[zhang].messages.size());
        state.counters["rows"] = static_cast<double>(w.MessagePanel()->Children().Size());

        auto scroll = w.ChatScroll();
        double offset = scroll->ScrollableHeight(), step = -90;
        std::vector<double> frames;
        // With a height of 9000, 202 steps: 100 up to 0, 100 back down and 2 spare ones held at
        // the bottom. The spare steps cover a height that 90 does not divide, and give two samples
        // even when nothing can scroll.
        for (int i = 0; i < 2 * static_cast<int>(scroll->ScrollableHeight() / 90) + 2; ++i) {
            const auto start = Clock::now();
            offset += step;
            // Tested before the clamp, so a step that overshoots the top turns the direction too.
            if (offset <= 0) step = -step;
            offset = std::clamp(offset, 0.0, scroll->ScrollableHeight());
            scroll->ChangeView(nullptr, &offset, nullptr, true);
            w.UpdateNow();
            frames.push_back(Ms(Clock::now() - start));
        }
        state.counters["scroll_frame_p50_ms"] = Percentile(frames, 0.5);
        state.counters["scroll_frame_p95_ms"] = Percentile(frames, 0.95);
        state.counters["worst_scroll_frame_ms"] = Percentile(frames, 1.0);
    }
}
BENCHMARK(BM_FloodOf20000TextsIntoOpenChat)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Download50MiB(benchmark::State& state)
{
    plat::test::EnsureUiThread();
    const std::string dir =
        std::filesystem::temp_directory_path() / ("veltra-bench-download-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    constexpr std::uint64_t kBytes = 50ull * 1024 * 1024;
    const std::u16string url = Svc().BaseUrl() + u"/gen/big.bin?bytes=" + plat::Int64ToText(kBytes);
    double growth = 0;
    int n = 0;
    for (auto _ : state) {
        const std::u16string path = plat::Utf8ToUtf16(dir + "/big-" + std::to_string(++n) + ".bin");
        const double rssBefore = veltra::test::ResidentMegabytes();
        plat::HttpClient client;
        auto op = client.DownloadToFileAsync(plat::Uri(url), path, 512ull * 1024 * 1024);
        double peak = rssBefore;
        // Memory is sampled between pumps of 5 ms, so a rise that comes and goes within one pump
        // is not seen. The peak starts at the level before, so growth is never negative.
        while (op.Status() == plat::AsyncStatus::Started) {
            plat::test::PumpUiFor(std::chrono::milliseconds(5));
            peak = std::max(peak, veltra::test::ResidentMegabytes());
        }
        if (op.GetResults().StatusCode() != 200) return state.SkipWithError("failed");
        growth = std::max(growth, peak - rssBefore);
        std::filesystem::remove(plat::Utf16ToUtf8(path));
    }
    // Five downloads of 52428800 bytes make 262144000; with UseRealTime the rate is per second of
    // wall time, waiting included.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBytes));
    state.counters["rss_growth_MiB"] = growth;
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_Download50MiB)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

// Defines main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
