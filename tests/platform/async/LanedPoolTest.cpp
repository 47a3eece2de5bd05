// The decode pool's lanes: work that turns out long never holds every
// worker, so work queued behind it runs while it runs; and memory asked back
// is given back once for many asks. The long work here is held on a gate the
// test opens, so nothing depends on how fast anything runs.
#include "platform/async/FreedMemory.h"
#include "platform/async/LanedPool.h"
#include "platform/async/TestLoop.h"
#include "platform/core/Clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

using namespace std::chrono_literals;

namespace {

// Heavy work waits here until the test opens it; the test waits here for
// what the workers report.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    int heavyStarted = 0, heavyDone = 0, lightDone = 0, drained = 0;

    void Heavy()
    {
        std::unique_lock lock(mutex);
        ++heavyStarted;
        changed.notify_all();
        changed.wait(lock, [&] { return open; });
        ++heavyDone;
    }
    void Count(int Gate::*what)
    {
        std::lock_guard lock(mutex);
        ++(this->*what);
        changed.notify_all();
    }
    // Generous: the suite runs on loaded machines and under sanitizers.
    template <class Done>
    bool WaitFor(Done done)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 30s, done);
    }
    void Open()
    {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
};

TEST(LanedPool, LightWorkRunsWhileHeavyWorkHoldsAllItMay)
{
    Gate gate;
    plat::LanedPool pool(3, [&] { gate.Count(&Gate::drained); });
    ASSERT_EQ(pool.HeavyWorkers(), 2u);
    constexpr int kHeavy = 5;
    for (int i = 0; i < kHeavy; ++i) pool.RunHeavy([&] { gate.Heavy(); });
    // Queued behind all of them, light work still finds a worker.
    pool.Run([&] { gate.Count(&Gate::lightDone); });
    pool.Run([&] { gate.Count(&Gate::lightDone); });
    const bool lightRan = gate.WaitFor([&] { return gate.lightDone == 2 && gate.heavyStarted == 2; });
    {
        std::lock_guard lock(gate.mutex);
        EXPECT_EQ(gate.heavyStarted, 2) << "heavy work took the worker left for light work";
        EXPECT_EQ(gate.heavyDone, 0);
        EXPECT_EQ(gate.drained, 0);
    }
    gate.Open();
    EXPECT_TRUE(lightRan) << "light work waited for the heavy work queued before it";
    pool.WaitForDone();
    std::lock_guard lock(gate.mutex);
    EXPECT_EQ(gate.heavyDone, kHeavy);
    EXPECT_EQ(gate.drained, 1) << "once, when nothing was left";
}

TEST(LanedPool, ClearDropsWhatHasNotBegunAndWaitForDoneWaitsForWhatRuns)
{
    Gate gate;
    plat::LanedPool pool(2);
    pool.RunHeavy([&] { gate.Heavy(); });
    pool.RunHeavy([&] { gate.Heavy(); });  // waits: one worker stays light
    pool.Run([&] { gate.Count(&Gate::lightDone); });
    ASSERT_TRUE(gate.WaitFor([&] { return gate.heavyStarted == 1 && gate.lightDone == 1; }));
    pool.Clear();
    gate.Open();
    pool.WaitForDone();
    std::lock_guard lock(gate.mutex);
    EXPECT_EQ(gate.heavyStarted, 1);
    EXPECT_EQ(gate.heavyDone, 1);
}

// Many asks while one waits are one walk of the heaps, on the pool, once the
// time to gather them has passed.
TEST(FreedMemory, AsksGatheredAreGivenBackOnce)
{
    plat::test::EnsureUiThread();
    plat::VirtualTime::Install();
    const plat::FreedMemoryCounts before = plat::FreedMemoryReturns();
    for (int i = 0; i < 3; ++i) plat::ReturnFreedMemorySoon();
    EXPECT_EQ(plat::FreedMemoryReturns().returned, before.returned);
    plat::VirtualTime::Advance(1s);
    const plat::FreedMemoryCounts after = plat::FreedMemoryReturns();
    EXPECT_EQ(after.asked, before.asked + 3);
    EXPECT_EQ(after.returned, before.returned + 1);
    // A later ask is a walk of its own.
    plat::ReturnFreedMemorySoon();
    plat::VirtualTime::Advance(1s);
    EXPECT_EQ(plat::FreedMemoryReturns().returned, before.returned + 2);
    plat::VirtualTime::Uninstall();
}

}  // namespace
