#pragma once
// What the benchmarks against the local service share: timing figures, a
// bounded pump, the window signed in as demo (its realtime client live when
// asked), and a loop that pumps and paints as the program's loop does.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/MainWindow.h"
#include "tests/support/DevService.h"

namespace veltra::test {

inline DevService& BenchService()
{
    return DevService::Shared();
}

double Ms(std::chrono::steady_clock::duration d);
// The value below which that share (0.5 for the median) of the samples lies.
double Percentile(std::vector<double> samples, double share);
// Pumps the UI loop until `done`, at most that many seconds.
bool BenchPump(const std::function<bool()>& done, int seconds = 20);

struct BenchSession {
    std::shared_ptr<winrt::VeltraIM::implementation::MainWindow> window;
    // The realtime events the window has handled.
    std::shared_ptr<std::atomic<int>> handled = std::make_shared<std::atomic<int>>(0);
};

// Signed in as demo to `convs` bulk chats of `messages` messages each (the
// seed's chats when 0), every history loaded unless asked not to; the
// realtime client live when asked, counting the events the window has
// handled. No window when a step fails.
BenchSession SignInBench(const std::string& suite, int convs, int messages, bool live, bool loadHistories = true);

// Pumps and paints until `done`; the longest time between two frames, or a
// negative number when the limit passed first.
double PumpPaintingUntil(winrt::VeltraIM::implementation::MainWindow& w, const std::function<bool()>& done,
                         std::chrono::seconds limit);

}  // namespace veltra::test
