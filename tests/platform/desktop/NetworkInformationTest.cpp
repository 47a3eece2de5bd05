#include "platform/net/NetworkInformation.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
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

// What one handler saw, shared with it: removing a handler does not wait for
// a run already under way, which may end after the test.
class Recorder {
public:
    void Add(Seen seen)
    {
        std::lock_guard lock(m_mutex);
        m_seen.push_back(seen);
        m_changed.notify_all();
    }
    // Waits for the pool to run the handler (a real thread, not a timer).
    bool WaitFor(std::size_t count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_seen.size() >= count; });
    }
    std::vector<Seen> All()
    {
        std::lock_guard lock(m_mutex);
        return m_seen;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Seen> m_seen;
};

class NetworkInformationTest : public ::testing::Test {
protected:
    void SetUp() override { desktop::testing_support::EnsureGuiApp(); }
    void TearDown() override
    {
        for (EventToken token : m_tokens) NetworkInformation::NetworkStatusChanged(token);
        NetworkInformation::EndFakeForTesting();
    }

    std::shared_ptr<Recorder> Record(EventToken* token = nullptr)
    {
        auto recorder = std::make_shared<Recorder>();
        EventToken added = NetworkInformation::NetworkStatusChanged([recorder] {
            auto profile = NetworkInformation::GetInternetConnectionProfile();
            recorder->Add({ThreadPool::IsPoolThread(),
                           profile ? std::optional(profile->GetNetworkConnectivityLevel()) : std::nullopt});
        });
        m_tokens.push_back(added);
        if (token) *token = added;
        return recorder;
    }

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
    EventToken secondToken;
    auto first = Record();
    auto second = Record(&secondToken);

    NetworkInformation::FakeChange(NetworkConnectivityLevel::InternetAccess);
    ASSERT_TRUE(first->WaitFor(1));
    ASSERT_TRUE(second->WaitFor(1));
    EXPECT_TRUE(first->All()[0].onPool);
    EXPECT_TRUE(second->All()[0].onPool);
    EXPECT_EQ(first->All()[0].level, NetworkConnectivityLevel::InternetAccess);

    // A removed handler hears nothing of the next change.
    NetworkInformation::NetworkStatusChanged(secondToken);
    NetworkInformation::FakeChange(NetworkConnectivityLevel::None);
    ASSERT_TRUE(first->WaitFor(2));
    EXPECT_EQ(first->All()[1].level, std::nullopt);
    EXPECT_EQ(second->All().size(), 1u);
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
