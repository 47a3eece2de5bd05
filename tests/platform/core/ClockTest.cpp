/*
 * Checks the millisecond wall clock and the nanosecond steady clock, first against the real system
 * and then under an installed VirtualTime. That virtual time is state shared by the whole process:
 * Install freezes both clocks, Advance moves them together and tells listeners, and Uninstall must
 * come last so that later tests read real time again.
 */
#include "platform/core/Clock.h"

#include <gtest/gtest.h>

#include <ctime>

using namespace std::chrono_literals;
using plat::VirtualTime;

namespace {

TEST(ClockTest, RealClocksTrackTheSystem)
{
    ASSERT_FALSE(VirtualTime::Active());
    std::int64_t wall = plat::SystemNowMs();
    EXPECT_NEAR(static_cast<double>(wall), static_cast<double>(std::time(nullptr)) * 1000.0, 5000.0);
    std::int64_t a = plat::SteadyNowNs();
    std::int64_t b = plat::SteadyNowNs();
    EXPECT_LE(a, b);
}

TEST(ClockTest, VirtualTimeFreezesBothClocksUntilAdvanced)
{
    VirtualTime::Install(1'700'000'000'000);
    EXPECT_TRUE(VirtualTime::Active());
    std::int64_t steady = plat::SteadyNowNs();
    EXPECT_EQ(plat::SystemNowMs(), 1'700'000'000'000);
    EXPECT_EQ(plat::SteadyNowNs(), steady);

    VirtualTime::Advance(1500ms);
    EXPECT_EQ(plat::SystemNowMs(), 1'700'000'001'500);
    EXPECT_EQ(plat::SteadyNowNs(), steady + 1'500'000'000);

    // Setting the clock backwards is ignored; it only moves forward.
    VirtualTime::SetSteadyNs(steady);
    EXPECT_EQ(plat::SteadyNowNs(), steady + 1'500'000'000);

    std::int64_t heard = 0;
    int token = VirtualTime::AddListener([&](std::int64_t target) { heard = target; });
    VirtualTime::Advance(1ms);
    VirtualTime::RemoveListener(token);
    // The listener gets the absolute steady target, not the step: 1500 ms and 1 ms since the start
    // make 1,501,000,000 ns.
    EXPECT_EQ(heard, steady + 1'501'000'000);

    VirtualTime::Uninstall();
    EXPECT_FALSE(VirtualTime::Active());
    EXPECT_NEAR(static_cast<double>(plat::SystemNowMs()), static_cast<double>(std::time(nullptr)) * 1000.0, 5000.0);
}

}  // namespace
