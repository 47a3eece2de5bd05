#include "platform/net/NetworkInformation.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "DesktopTestSupport.h"
#include "platform/async/ThreadPool.h"

namespace plat {
namespace {

// What a handler saw: whether it ran on the pool and the level it then read.
struct Seen {
    bool onPool;
    std::optional<NetworkConnectivityLevel> level;
};

class NetworkInformationTest : public ::testing::Test {
protected:
    void SetUp() override { desktop::testing_support::EnsureGuiApp(); }
    void TearDown() override
    {
        for (EventToken token : m_tokens) NetworkInformation::NetworkStatusChanged(token);
        NetworkInformation::EndFakeForTesting();
    }

    EventToken Record(std::vector<Seen>& into)
    {
        EventToken token = NetworkInformation::NetworkStatusChanged([this, &into] {
            auto profile = NetworkInformation::GetInternetConnectionProfile();
            std::lock_guard lock(m_mutex);
            into.push_back({ThreadPool::IsPoolThread(),
                            profile ? std::optional(profile->GetNetworkConnectivityLevel()) : std::nullopt});
            m_changed.notify_all();
        });
        m_tokens.push_back(token);
        return token;
    }

    // Waits for the pool to run the handlers (a real thread, not a timer).
    bool WaitFor(const std::vector<Seen>& seen, std::size_t count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return seen.size() >= count; });
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<EventToken> m_tokens;
};

TEST_F(NetworkInformationTest, FakeLevelIsReportedByTheProfile)
{
    struct Case {
        NetworkConnectivityLevel level;
        bool hasProfile;
    };
    for (const Case c :
         {Case{NetworkConnectivityLevel::InternetAccess, true}, Case{NetworkConnectivityLevel::LocalAccess, true},
          Case{NetworkConnectivityLevel::ConstrainedInternetAccess, true},
          Case{NetworkConnectivityLevel::None, false}}) {
        NetworkInformation::SetFakeForTesting(c.level);
        auto profile = NetworkInformation::GetInternetConnectionProfile();
        ASSERT_EQ(profile != nullptr, c.hasProfile) << static_cast<int>(c.level);
        if (profile) {
            EXPECT_EQ(profile->GetNetworkConnectivityLevel(), c.level);
        }
    }
}

TEST_F(NetworkInformationTest, FakeChangeRunsEveryHandlerOnThePool)
{
    NetworkInformation::SetFakeForTesting(NetworkConnectivityLevel::None);
    std::vector<Seen> first, second;
    Record(first);
    const EventToken secondToken = Record(second);

    NetworkInformation::FakeChange(NetworkConnectivityLevel::InternetAccess);
    ASSERT_TRUE(WaitFor(first, 1));
    ASSERT_TRUE(WaitFor(second, 1));
    {
        std::lock_guard lock(m_mutex);
        EXPECT_TRUE(first[0].onPool);
        EXPECT_TRUE(second[0].onPool);
        EXPECT_EQ(first[0].level, NetworkConnectivityLevel::InternetAccess);
    }

    // A removed handler hears nothing of the next change.
    NetworkInformation::NetworkStatusChanged(secondToken);
    NetworkInformation::FakeChange(NetworkConnectivityLevel::None);
    ASSERT_TRUE(WaitFor(first, 2));
    std::lock_guard lock(m_mutex);
    EXPECT_EQ(first[1].level, std::nullopt);
    EXPECT_EQ(second.size(), 1u);
}

TEST_F(NetworkInformationTest, RealBackendGivesAProfileOrNone)
{
    // Whatever the machine has: without a backend the answer is InternetAccess.
    auto profile = NetworkInformation::GetInternetConnectionProfile();
    if (profile) {
        EXPECT_NE(profile->GetNetworkConnectivityLevel(), NetworkConnectivityLevel::None);
    }
}

}  // namespace
}  // namespace plat
