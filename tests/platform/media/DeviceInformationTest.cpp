// Device lists: the fake's lists, failures and the 5 s limit, and the real
// Qt query, whatever this machine has.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "platform/async/TestLoop.h"
#include "platform/core/Clock.h"
#include "platform/core/PlatformError.h"
#include "platform/media/DeviceInformation.h"

namespace {

using namespace std::chrono_literals;
using plat::media::DeviceClass;
using plat::media::DeviceFake;
using plat::media::DeviceInformation;

// Runs device queries against an installed DeviceFake and once against the machine's own backend,
// and checks how each operation ends. A test sets the fake, starts FindAllAsync and pumps the UI
// loop until the operation settles. The fake and the virtual clock are process-wide state that
// outlives a test body, so TearDown clears both, even after a failed ASSERT, and the next test
// starts on the real query and the real clock.
class DeviceInformationTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { plat::test::EnsureUiThread(); }
    void TearDown() override
    {
        plat::media::SetDeviceFakeForTesting(std::nullopt);
        if (plat::VirtualTime::Active()) plat::VirtualTime::Uninstall();
    }
};

TEST_F(DeviceInformationTest, TheFakeAnswersEachClassWithItsListInOrderOrFails)
{
    DeviceFake fake;
    // The index is the device class: list 0 answers AudioCapture and list 2 answers AudioRender.
    // The empty name of m2 has to come back empty.
    fake.lists[0] = {{u"m1", u"A"}, {u"m2", u""}};
    fake.lists[2] = {{u"s1", u"S"}};
    fake.failing = DeviceClass::VideoCapture;
    plat::media::SetDeviceFakeForTesting(fake);

    auto mics = plat::test::RunUntilComplete(DeviceInformation::FindAllAsync(DeviceClass::AudioCapture));
    ASSERT_EQ(mics.size(), 2u);
    EXPECT_EQ(mics[0].Id(), u"m1");
    EXPECT_EQ(mics[1].Name(), u"");
    EXPECT_THROW(plat::test::RunUntilComplete(DeviceInformation::FindAllAsync(DeviceClass::VideoCapture)),
                 plat::PlatformError);
    EXPECT_EQ(plat::test::RunUntilComplete(DeviceInformation::FindAllAsync(DeviceClass::AudioRender)).size(), 1u);
}

TEST_F(DeviceInformationTest, AnAnswerLaterThanFiveSecondsFailsAsCancelled)
{
    plat::VirtualTime::Install();
    for (auto [delay, answers] : {std::pair{4900ms, true}, std::pair{6000ms, false}}) {
        DeviceFake fake;
        fake.lists[0] = {{u"m1", u"A"}};
        fake.delay = delay;
        plat::media::SetDeviceFakeForTesting(fake);
        auto op = DeviceInformation::FindAllAsync(DeviceClass::AudioCapture);
        // At 4999 ms the 4900 ms answer is in and the 6000 ms one is not. One more millisecond
        // reaches the limit, which must turn only the second into an error.
        plat::VirtualTime::Advance(4999ms);
        plat::test::PumpUiFor(20ms);
        EXPECT_EQ(op.Status() == plat::AsyncStatus::Completed, answers) << delay.count();
        plat::VirtualTime::Advance(1ms);
        ASSERT_TRUE(plat::test::PumpUntil([&] { return op.Status() != plat::AsyncStatus::Started; }, 2s));
        EXPECT_EQ(op.Status(), answers ? plat::AsyncStatus::Completed : plat::AsyncStatus::Error) << delay.count();
    }
}

TEST_F(DeviceInformationTest, TheSystemQueryAnswersOrFailsWithoutACrash)
{
    // Whatever this machine has (often nothing): each list comes back, or the
    // query fails as the system's did; the Qt module itself always loads.
    for (DeviceClass c : {DeviceClass::AudioCapture, DeviceClass::VideoCapture, DeviceClass::AudioRender}) {
        try {
            // Ten seconds outlast the query's own limit, so a backend that hangs ends in the
            // PlatformError caught below.
            const auto devices = plat::test::RunUntilComplete(DeviceInformation::FindAllAsync(c), 10s);
            std::printf("class %d: %zu devices\n", static_cast<int>(c), devices.size());
            for (const auto& d : devices) EXPECT_FALSE(d.Id().empty());
        } catch (const plat::PlatformError& e) {
            // The text says that the media module cannot be loaded, the one failure not accepted
            // here.
            EXPECT_NE(e.Message(), u"无法加载媒体模块");
        }
    }
}

}  // namespace
