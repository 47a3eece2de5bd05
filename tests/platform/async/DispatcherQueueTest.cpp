#include "platform/async/DispatcherQueue.h"
#include "platform/async/IAsyncOperation.h"
#include "platform/async/Resume.h"
#include "platform/async/TestLoop.h"
#include "platform/async/ThreadPool.h"
#include "tests/platform/async/AsyncTestSupport.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <atomic>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

class DispatcherQueueTest : public ::testing::Test {
protected:
    void SetUp() override { m_ui = plat::test::EnsureUiThread(); }
    plat::DispatcherQueue m_ui;
};

TEST_F(DispatcherQueueTest, OnlyUiThreadsHaveAQueue)
{
    ASSERT_TRUE(m_ui);
    EXPECT_EQ(plat::DispatcherQueue::GetForCurrentThread(), m_ui);
    EXPECT_TRUE(m_ui.HasThreadAccess());

    bool plainHasQueue = true, plainHasAccess = true;
    std::thread([&] {
        plainHasQueue = static_cast<bool>(plat::DispatcherQueue::GetForCurrentThread());
        plainHasAccess = m_ui.HasThreadAccess();
    }).join();
    EXPECT_FALSE(plainHasQueue);
    EXPECT_FALSE(plainHasAccess);

    std::promise<bool> poolHasQueue;
    plat::ThreadPool::Run(
        [&] { poolHasQueue.set_value(static_cast<bool>(plat::DispatcherQueue::GetForCurrentThread())); });
    EXPECT_FALSE(poolHasQueue.get_future().get());
}

TEST_F(DispatcherQueueTest, EightThreadsPostingAtOnceLoseNothingAndKeepTheirOrder)
{
    constexpr int kThreads = 8;
    constexpr int kPerThread = 5000;
    // Touched on the UI thread only; shared, since a test that gives up leaves callbacks queued.
    const auto received = std::make_shared<std::vector<std::vector<int>>>(kThreads);
    std::atomic<int> ready{0};
    std::atomic<bool> allPosted{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ++ready;
            while (ready.load() < kThreads) {}
            for (int i = 0; i < kPerThread; ++i)
                EXPECT_TRUE(m_ui.TryEnqueue([received, t, i] { (*received)[t].push_back(i); }));
        });
    }
    std::size_t total = 0;
    bool done = plat::test::PumpUntil(
        [&] {
            total = 0;
            for (auto& r : *received) total += r.size();
            return total == std::size_t(kThreads) * kPerThread;
        },
        20s);
    for (auto& thread : threads) thread.join();
    ASSERT_TRUE(done) << total << " of " << kThreads * kPerThread << " arrived";
    for (int t = 0; t < kThreads; ++t) {
        std::vector<int> expected(kPerThread);
        for (int i = 0; i < kPerThread; ++i) expected[i] = i;
        EXPECT_EQ((*received)[t], expected) << "thread " << t;
    }
}

// A backlog that takes long to run leaves the loop between slices, so a
// timer (a paint, a key) is not held up behind all of it.
TEST_F(DispatcherQueueTest, ALongBacklogRunsInSlicesWithTheLoopBetween)
{
    constexpr int kItems = 60;
    const auto ran = std::make_shared<std::vector<int>>();
    for (int i = 0; i < kItems; ++i)
        m_ui.TryEnqueue([ran, i] {
            std::this_thread::sleep_for(1ms);
            ran->push_back(i);
        });
    const auto ranWhenTimerFired = std::make_shared<int>(-1);
    QTimer::singleShot(0, [ran, ranWhenTimerFired] { *ranWhenTimerFired = static_cast<int>(ran->size()); });
    ASSERT_TRUE(plat::test::PumpUntil([&] { return ran->size() == kItems && *ranWhenTimerFired >= 0; }, 60s));
    EXPECT_GT(*ranWhenTimerFired, 0);
    EXPECT_LT(*ranWhenTimerFired, kItems / 2);
    for (int i = 0; i < kItems; ++i) EXPECT_EQ((*ran)[i], i);
}

TEST_F(DispatcherQueueTest, AThrowingCallbackIsReportedAndTheRestStillRun)
{
    plat::testing_support::CaughtUnhandled caught;
    const auto ran = std::make_shared<std::vector<int>>();
    m_ui.TryEnqueue([ran] { ran->push_back(1); });
    m_ui.TryEnqueue([] { throw std::runtime_error("bad callback"); });
    m_ui.TryEnqueue([ran] { ran->push_back(3); });
    ASSERT_TRUE(plat::test::PumpUntilPostedRan());
    EXPECT_EQ(*ran, (std::vector<int>{1, 3}));
    EXPECT_EQ(caught.Messages(), std::vector<std::string>{"bad callback"});
}

// A wait for posted work that gives up (here at once) leaves its marker queued
// behind it: the marker runs after the wait has returned, reaching nothing of
// the wait's ended frame, and a later wait still waits for what came before it.
TEST_F(DispatcherQueueTest, AWaitForPostedWorkThatGaveUpLeavesAMarkerThatRunsHarmlessly)
{
    EXPECT_FALSE(plat::test::PumpUntilPostedRan(0ms));
    const auto ran = std::make_shared<int>(0);
    m_ui.TryEnqueue([ran] { ++*ran; });
    EXPECT_TRUE(plat::test::PumpUntilPostedRan());
    EXPECT_EQ(*ran, 1);
}

plat::IAsyncOperation<std::thread::id> OnThePool()
{
    co_await plat::resume_background();
    co_return std::this_thread::get_id();
}

plat::IAsyncOperation<bool> ResumesWhereItStarted()
{
    std::thread::id start = std::this_thread::get_id();
    std::thread::id pool = co_await OnThePool();
    co_return pool != start&& std::this_thread::get_id() == start;
}

// A second UI thread with its own controller: coroutines started there come
// back there, and once the queue is shut down posts are refused and whatever
// was still waiting is dropped.
TEST_F(DispatcherQueueTest, ControllerOwnsAQueueOnItsThreadUntilShutDown)
{
    std::promise<plat::DispatcherQueue> queuePromise;
    std::atomic<bool> stop{false};
    std::atomic<bool> resumedHere{false};
    std::thread::id uiB;
    std::thread thread([&] {
        uiB = std::this_thread::get_id();
        auto controller = plat::DispatcherQueueController::CreateOnCurrentThread();
        queuePromise.set_value(controller.DispatcherQueue());
        resumedHere = plat::test::RunUntilComplete(ResumesWhereItStarted());
        plat::test::PumpUntil([&] { return stop.load(); }, 20s);
        controller.ShutdownQueue();
    });
    plat::DispatcherQueue queueB = queuePromise.get_future().get();
    EXPECT_FALSE(queueB.HasThreadAccess());

    std::atomic<bool> ranOnB{false};
    EXPECT_TRUE(queueB.TryEnqueue([&] { ranOnB = std::this_thread::get_id() == uiB; }));
    auto outcome = [](plat::DispatcherQueue q) -> plat::IAsyncOperation<bool> {
        co_await plat::resume_background();
        bool queued = co_await plat::resume_foreground(q);
        co_return queued;
    };
    EXPECT_TRUE(plat::test::RunUntilComplete(outcome(queueB)));
    ASSERT_TRUE(plat::test::PumpUntil([&] { return ranOnB.load(); }, 5s));

    stop = true;
    thread.join();
    EXPECT_TRUE(resumedHere.load());
    EXPECT_FALSE(queueB.TryEnqueue([] {}));
    EXPECT_FALSE(plat::test::RunUntilComplete(outcome(queueB)));
}

}  // namespace
