/*
 * Checks pool timers, DispatcherTimer and resume_after, mostly on a virtual clock that moves only
 * when a test advances it. Pool handlers and resumed coroutines have run when Advance returns, so
 * their results are read at once. DispatcherTimer ticks are only posted to the UI queue by then
 * and need pumping as well. The tests at the end use the real clock, so they wait under a time
 * limit and check bounds rather than exact times.
 */
#include "platform/async/DispatcherTimer.h"
#include "platform/async/IAsyncOperation.h"
#include "platform/async/Resume.h"
#include "platform/async/TestLoop.h"
#include "platform/async/ThreadPool.h"
#include "platform/async/ThreadPoolTimer.h"
#include "platform/core/Clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using plat::ThreadPoolTimer;
using plat::VirtualTime;

namespace {

// Virtual time from a known point; every test starts with an empty slate.
class VirtualTimerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        plat::test::EnsureUiThread();
        VirtualTime::Install();
        // Read after Install, so elapsed times count from the virtual clock's own start, whatever
        // its value.
        m_startMs = plat::SteadyNowMs();
    }
    void TearDown() override { VirtualTime::Uninstall(); }

    std::int64_t ElapsedMs() const { return plat::SteadyNowMs() - m_startMs; }

    // Records the virtual time (ms since the start) and the thread of each call.
    struct Log {
        // Handlers add from pool threads while the test reads from its own, so Times hands out a
        // copy made under the lock.
        std::mutex mutex;
        std::vector<std::int64_t> atMs;
        bool allOnPool = true;
        void Add(std::int64_t ms)
        {
            std::lock_guard lock(mutex);
            atMs.push_back(ms);
            allOnPool = allOnPool && plat::ThreadPool::IsPoolThread();
        }
        std::vector<std::int64_t> Times()
        {
            std::lock_guard lock(mutex);
            return atMs;
        }
    };

    std::int64_t m_startMs = 0;
};

TEST_F(VirtualTimerTest, PeriodicPoolTimerFiresOncePerPeriodUntilCancelled)
{
    Log log;
    auto timer = ThreadPoolTimer::CreatePeriodicTimer([&](const ThreadPoolTimer&) { log.Add(ElapsedMs()); }, 100ms);
    VirtualTime::Advance(99ms);
    EXPECT_TRUE(log.Times().empty());
    // 99 + 251 = 350 ms, which passes the deadlines at 100, 200 and 300 but not 400. Each call
    // sees the clock at its own deadline, not at 350.
    VirtualTime::Advance(251ms);
    EXPECT_EQ(log.Times(), (std::vector<std::int64_t>{100, 200, 300}));
    EXPECT_TRUE(log.allOnPool);
    EXPECT_EQ(ElapsedMs(), 350);

    timer.Cancel();
    VirtualTime::Advance(1s);
    EXPECT_EQ(log.Times().size(), 3u);
}

TEST_F(VirtualTimerTest, TimersFireInDeadlineOrderEachAtItsDeadline)
{
    Log log;
    std::vector<ThreadPoolTimer> timers;
    for (auto delay : {30ms, 10ms, 20ms, 10ms})
        timers.push_back(ThreadPoolTimer::CreateTimer([&](const ThreadPoolTimer&) { log.Add(ElapsedMs()); }, delay));
    // Due between the others; if it fired despite the cancel, its -1 would show in the list.
    auto cancelled = ThreadPoolTimer::CreateTimer([&](const ThreadPoolTimer&) { log.Add(-1); }, 15ms);
    cancelled.Cancel();

    VirtualTime::Advance(1s);
    EXPECT_EQ(log.Times(), (std::vector<std::int64_t>{10, 10, 20, 30}));
    VirtualTime::Advance(1s);
    EXPECT_EQ(log.Times().size(), 4u) << "one-shot timers fire once";
}

TEST_F(VirtualTimerTest, PeriodicHandlerCanCancelItsOwnTimer)
{
    std::atomic<int> calls{0};
    // The returned handle is dropped and the timer still fires, so the handler reaches it through
    // self. The third call cancels at 3 s, and the other 7 s add nothing.
    ThreadPoolTimer::CreatePeriodicTimer(
        [&](const ThreadPoolTimer& self) {
            if (++calls == 3) self.Cancel();
        },
        1s);
    VirtualTime::Advance(10s);
    EXPECT_EQ(calls.load(), 3);
}

plat::IAsyncOperation<std::vector<std::int64_t>> WaitTwice(std::int64_t startMs)
{
    std::vector<std::int64_t> seen;
    co_await plat::resume_after(1s);
    seen.push_back(plat::SteadyNowMs() - startMs);
    co_await plat::resume_after(2s);
    seen.push_back(plat::SteadyNowMs() - startMs);
    // The last element is a flag, not a time: 1 when the body ended on a pool thread.
    seen.push_back(plat::ThreadPool::IsPoolThread() ? 1 : 0);
    co_return seen;
}

TEST_F(VirtualTimerTest, ResumeAfterFollowsVirtualTime)
{
    auto op = WaitTwice(m_startMs);
    VirtualTime::Advance(999ms);
    EXPECT_EQ(op.Status(), plat::AsyncStatus::Started);
    // The second wait is scheduled while Advance runs and still falls inside it.
    VirtualTime::Advance(2001ms);
    ASSERT_EQ(op.Status(), plat::AsyncStatus::Completed);
    EXPECT_EQ(op.GetResults(), (std::vector<std::int64_t>{1000, 3000, 1}));
}

TEST_F(VirtualTimerTest, DispatcherTimerTicksOnTheUiThreadOnlyWhileRunning)
{
    plat::DispatcherTimer timer;
    timer.Interval(100ms);
    int ticks = 0;
    bool onUi = true;
    auto ui = std::this_thread::get_id();
    // Given a handler, Tick adds it and returns a token; given that token, as further down, it
    // removes the handler.
    auto token = timer.Tick([&] {
        ++ticks;
        onUi = onUi && std::this_thread::get_id() == ui;
    });
    EXPECT_FALSE(timer.IsEnabled());
    VirtualTime::Advance(1s);
    // Pumped so that a tick posted by mistake would run and be counted.
    plat::test::PumpUiFor(5ms);
    EXPECT_EQ(ticks, 0) << "not started";

    timer.Start();
    EXPECT_TRUE(timer.IsEnabled());
    VirtualTime::Advance(350ms);
    EXPECT_TRUE(plat::test::PumpUntil([&] { return ticks == 3; }, 5s));
    EXPECT_TRUE(onUi);

    // A tick already posted when Stop is called does not run.
    VirtualTime::Advance(50ms);
    // The clock now stands at 400 ms after Start, so the fourth tick is posted but not yet run.
    // Stop has to cancel it before the loop gets to it.
    timer.Stop();
    plat::test::PumpUiFor(5ms);
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(timer.IsEnabled());
    VirtualTime::Advance(1s);
    plat::test::PumpUiFor(5ms);
    EXPECT_EQ(ticks, 3);

    // Start restarts the interval; a removed handler is not called.
    timer.Start();
    VirtualTime::Advance(60ms);
    // The second Start drops the 60 ms already waited. After 60 more only 60 of 100 have passed,
    // and the 40 below complete the interval.
    timer.Start();
    VirtualTime::Advance(60ms);
    plat::test::PumpUiFor(5ms);
    EXPECT_EQ(ticks, 3);
    VirtualTime::Advance(40ms);
    EXPECT_TRUE(plat::test::PumpUntil([&] { return ticks == 4; }, 5s));
    timer.Tick(token);
    VirtualTime::Advance(100ms);
    plat::test::PumpUiFor(5ms);
    EXPECT_EQ(ticks, 4);
    timer.Stop();
}

TEST_F(VirtualTimerTest, DispatcherTimerWithAZeroIntervalKeepsTicking)
{
    plat::DispatcherTimer timer;
    int ticks = 0;
    timer.Tick([&] { ++ticks; });
    // Interval is never set here. The timer must go on after its first tick, and still let Advance
    // return.
    timer.Start();
    VirtualTime::Advance(5ms);
    EXPECT_TRUE(plat::test::PumpUntil([&] { return ticks >= 3; }, 5s)) << ticks << " ticks";
    timer.Stop();
}

// The same timers in real time, with short delays and bounded waits.
TEST(RealTimeTimerTest, TimersFireOnTheRealClock)
{
    plat::test::EnsureUiThread();
    // Under a virtual clock left installed, pumping would not move the time and the waits below
    // would run out.
    ASSERT_FALSE(VirtualTime::Active());

    std::atomic<int> poolFired{0};
    auto oneShot = ThreadPoolTimer::CreateTimer([&](const ThreadPoolTimer&) { ++poolFired; }, 2ms);

    plat::DispatcherTimer uiTimer;
    uiTimer.Interval(2ms);
    int ticks = 0;
    uiTimer.Tick([&] { ++ticks; });
    uiTimer.Start();

    auto delayed = []() -> plat::IAsyncOperation<bool> {
        auto before = std::chrono::steady_clock::now();
        co_await plat::resume_after(3ms);
        // Only the lower bound is checked, since a loaded machine may resume late.
        co_return std::chrono::steady_clock::now() - before >= 3ms;
    }();

    EXPECT_TRUE(plat::test::PumpUntil([&] { return poolFired.load() == 1 && ticks >= 2; }, 5s));
    uiTimer.Stop();
    EXPECT_TRUE(plat::test::RunUntilComplete(delayed, 5s));
}

TEST(RealTimeTimerTest, BusyUiThreadGetsOneLateTickNotABurst)
{
    plat::test::EnsureUiThread();
    plat::DispatcherTimer timer;
    timer.Interval(1ms);
    int ticks = 0;
    timer.Tick([&] { ++ticks; });
    timer.Start();
    std::this_thread::sleep_for(30ms);  // the UI thread is busy for about 30 intervals
    ASSERT_TRUE(plat::test::PumpUntil([&] { return ticks > 0; }, 5s));
    // A burst would give about 30. The limit is 3 and not 1 because regular ticks may fall due
    // while the loop is pumped.
    EXPECT_LE(ticks, 3);
    timer.Stop();
}

}  // namespace
