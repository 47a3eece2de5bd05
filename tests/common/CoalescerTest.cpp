// The coalescer behind reloads that events ask for: one run in flight, one after it.
#include <gtest/gtest.h>

#include "common/Coalescer.h"

namespace {

// Asks `during` times while each run is under way, and counts the runs made.
int RunsFor(veltra::Coalescer& c, int during)
{
    int runs = 0;
    if (!c.TryStart()) return runs;
    do {
        ++runs;
        for (int i = 0; i < during; ++i) EXPECT_FALSE(c.TryStart());
        during = 0;
    } while (c.Finish());
    return runs;
}

TEST(Coalescer, ABurstDuringARunMakesOneRunAfterIt)
{
    veltra::Coalescer c;
    EXPECT_EQ(RunsFor(c, 0), 1);
    EXPECT_EQ(RunsFor(c, 1), 2);
    EXPECT_EQ(RunsFor(c, 5000), 2);
    EXPECT_FALSE(c.Running());
}

TEST(Coalescer, AResetFreesARunThatNeverEnds)
{
    veltra::Coalescer c;
    ASSERT_TRUE(c.TryStart());
    EXPECT_FALSE(c.TryStart());
    c.Reset();
    EXPECT_TRUE(c.TryStart());
    // The request made before the reset is not owed any more.
    EXPECT_FALSE(c.Finish());
}

}  // namespace
