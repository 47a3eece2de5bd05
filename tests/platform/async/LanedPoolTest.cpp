// The decode pool's lanes: work that turns out long never holds every
// worker, so work queued behind it runs while it runs; and memory asked back
// is given back once for many asks, big blocks as they are freed. The long
// work here is held on a gate the test opens, so nothing depends on how fast
// anything runs.
#include "platform/async/FreedMemory.h"
#include "platform/async/LanedPool.h"
#include "platform/async/TestLoop.h"
#include "platform/core/Clock.h"
#include "tests/support/Sanitizers.h"

#include <gtest/gtest.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <chrono>
#include <cstdlib>
#include <cstring>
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

// Opens the gate when the test leaves, a failed assertion included: the pool,
// made before it and so gone after it, waits for its workers when it goes.
struct OpenOnExit {
    Gate& gate;
    ~OpenOnExit() { gate.Open(); }
};

TEST(LanedPool, LightWorkRunsWhileHeavyWorkHoldsAllItMay)
{
    Gate gate;
    plat::LanedPool pool(3, [&] { gate.Count(&Gate::drained); });
    const OpenOnExit opener{gate};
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
    const OpenOnExit opener{gate};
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

// Asks while one waits are one walk of the heaps, on the pool, once they
// have stopped for a second: a burst is given back once, after it. Asks that
// never stop are given back ten seconds after the first.
TEST(FreedMemory, AsksAreGivenBackOnceTheyStop)
{
    plat::test::EnsureUiThread();
    plat::VirtualTime::Install();
    const auto returned = [start = plat::FreedMemoryReturns()] {
        return plat::FreedMemoryReturns().returned - start.returned;
    };
    const std::uint64_t asked = plat::FreedMemoryReturns().asked;
    for (int i = 0; i < 3; ++i) plat::ReturnFreedMemorySoon();
    plat::VirtualTime::Advance(600ms);
    plat::ReturnFreedMemorySoon();
    plat::VirtualTime::Advance(600ms);
    EXPECT_EQ(returned(), 0u) << "given back while asks still came";
    plat::VirtualTime::Advance(400ms);
    EXPECT_EQ(returned(), 1u);
    EXPECT_EQ(plat::FreedMemoryReturns().asked, asked + 4);

    for (int i = 0; i < 24; ++i) {
        plat::ReturnFreedMemorySoon();
        plat::VirtualTime::Advance(500ms);
    }
    EXPECT_EQ(returned(), 2u);
    plat::VirtualTime::Advance(1s);
    EXPECT_EQ(returned(), 3u);
    plat::VirtualTime::Uninstall();
}

#if defined(__GLIBC__)
// What big blocks leave goes back when they are freed, also after bigger
// ones were freed: blocks of many megabytes are unmapped, and one of a few
// megabytes leaves no free space at its heap's top.
TEST(FreedMemory, BigBlocksGoBackWhenFreed)
{
    if (veltra::test::kSanitized) GTEST_SKIP() << "the sanitizer's allocator is in place of the C library's";
    const auto use = [](std::size_t size) {
        char* volatile block = static_cast<char*>(std::malloc(size));
        std::memset(block, 1, size);
        return block;
    };
    for (int round = 0; round < 2; ++round) {
        for (const std::size_t size : {20'000'000u, 20'000'000u, 17'000'000u}) {
            const std::size_t mappedBefore = mallinfo2().hblkhd;
            char* block = use(size);
            EXPECT_GE(mallinfo2().hblkhd, mappedBefore + size) << size << " bytes, round " << round;
            std::free(block);
            EXPECT_EQ(mallinfo2().hblkhd, mappedBefore) << size << " bytes, round " << round;
            const std::size_t freeBefore = mallinfo2().fordblks;
            std::free(use(3'500'000));
            EXPECT_LT(mallinfo2().fordblks, freeBefore + 1'000'000) << "after " << size << " bytes, round " << round;
        }
    }
}
#endif

}  // namespace
