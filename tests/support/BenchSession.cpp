/*
 * Prepares a signed-in window over the shared local service and supplies the timing for it.
 * SignInBench resets and seeds the service before the window exists, drives the login form, loads
 * histories with the socket stopped, and restarts the socket last, wrapped in a counting callback.
 * Its waits pump the UI loop, so the window's own work goes on meanwhile.
 */
#include "tests/support/BenchSession.h"

#include <algorithm>

#include "common/Config.h"
#include "platform/async/DispatcherQueue.h"
#include "platform/async/TestLoop.h"
#include "platform/core/Text.h"
#include "platform/json/JsonObject.h"
#include "tests/support/BenchWindow.h"

namespace veltra::test {

using winrt::VeltraIM::implementation::MainWindow;
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double Percentile(std::vector<double> samples, double share)
{
    if (samples.empty()) return 0;
    std::sort(samples.begin(), samples.end());
    // The index is truncated, then capped: 10 samples at 0.5 give index 5, the upper of the middle
    // two, and a share of 1 gives 10, brought back to 9.
    return samples[std::min(samples.size() - 1, static_cast<std::size_t>(share * static_cast<double>(samples.size())))];
}

bool BenchPump(const std::function<bool()>& done, int seconds)
{
    return plat::test::PumpUntil(done, std::chrono::seconds(seconds));
}

BenchSession SignInBench(const std::string& suite, int convs, int messages, bool live, bool loadHistories)
{
    BenchSession s;
    BenchService().Reset();
    if (convs > 0)
        BenchService().Control(
            "POST", "/_control/bulk-seed",
            R"({"conversations":)" + std::to_string(convs) + R"(,"messages":)" + std::to_string(messages) + "}");
    veltra::SetApiBaseUrlForTesting(BenchService().BaseUrl());
    s.window = MakeBenchWindow(suite, false);
    MainWindow& w = *s.window;
    w.AccountBox()->Text(u"demo");
    w.PasswordField()->Password(u"demo123");
    w.LoginButton()->RaiseClick();
    if (!BenchPump([&] { return w.m_convsLoaded; })) return {};
    w.m_socketClient.Stop();
    BenchPump([&] { return !w.m_resyncRunning; });
    for (std::size_t i = 0; loadHistories && i < w.m_convs.size(); ++i) {
        // Histories load one at a time, each with its own wait; the wait checks that loading has
        // ended, not that messages came.
        w.LoadHistory(static_cast<int>(i));
        if (!BenchPump([&] { return !w.m_convs[i].historyLoading; })) return {};
    }
    if (live) {
        // The callback holds its own reference to the counter, so it stays valid after this
        // function's session is gone.
        auto handled = s.handled;
        plat::DispatcherQueue queue = plat::DispatcherQueue::GetForCurrentThread();
        veltra::SocketClient::Callbacks callbacks = w.m_socketClient.GetCallbacks();
        callbacks.onEvent = [onEvent = callbacks.onEvent, queue, handled](const std::u16string& n,
                                                                          const plat::JsonObject& d) {
            onEvent(n, d);
            // Counted from a queued task once onEvent has returned, so work onEvent posted to this
            // queue earlier is done first.
            queue.TryEnqueue([handled] { ++*handled; });
        };
        w.m_socketClient.SetCallbacks(std::move(callbacks));
        w.m_socketClient.Start();
        const auto connections = [] {
            return plat::JsonObject::Parse(
                       plat::Utf8ToUtf16(BenchService().Control("GET", "/_control/connections?userId=10001").body))
                .GetNamedObject(u"data")
                .GetNamedNumber(u"count");
        };
        if (!BenchPump([&] { return connections() >= 1 && !w.m_resyncRunning; })) return {};
        plat::test::PumpUiFor(std::chrono::milliseconds(300));
    }
    w.UpdateNow();
    return s;
}

double PumpPaintingUntil(MainWindow& w, const std::function<bool()>& done, std::chrono::seconds limit)
{
    const auto start = Clock::now();
    double gap = 0;
    auto frame = start;
    while (!done()) {
        plat::test::PumpUiFor(std::chrono::milliseconds(1));
        w.UpdateNow();
        const auto now = Clock::now();
        gap = std::max(gap, Ms(now - frame));
        frame = now;
        // Checked after the frame, so one that ends past the limit yields -1 even if it made
        // `done` true.
        if (now - start > limit) return -1;
    }
    return gap;
}

}  // namespace veltra::test
