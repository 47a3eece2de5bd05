/*
 * Checks the coroutine return types from the caller's side: when a body starts, which thread it
 * resumes on, who gets its exception and how long its frame lives. The tests run on the thread
 * that EnsureUiThread prepares, while small coroutines hop to the pool or the UI queue and report
 * what they saw. A resumption on the UI thread needs its loop, so a test starts an operation first
 * and then pumps until it is done. The frame test moves a virtual clock instead.
 */
#include "platform/async/FireAndForget.h"
#include "platform/async/IAsyncOperation.h"
#include "platform/async/Resume.h"
#include "platform/async/TestLoop.h"
#include "platform/async/ThreadPool.h"
#include "platform/core/Clock.h"
#include "tests/platform/async/AsyncTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

using namespace std::chrono_literals;
using plat::AsyncStatus;
using plat::IAsyncAction;
using plat::IAsyncOperation;

namespace {

class AsyncOperationTest : public ::testing::Test {
protected:
    void SetUp() override { m_ui = plat::test::EnsureUiThread(); }
    plat::DispatcherQueue m_ui;
};

IAsyncOperation<std::thread::id> PoolThreadId()
{
    co_await plat::resume_background();
    co_return std::this_thread::get_id();
}

// The message is taken by value, so the frame owns it when the throw runs on the pool.
IAsyncOperation<int> ThrowOnPool(std::string message)
{
    co_await plat::resume_background();
    throw std::runtime_error(message);
}

TEST_F(AsyncOperationTest, BodyRunsUpToItsFirstSuspensionInsideTheCall)
{
    bool started = false;
    // The closure is a temporary that dies with this statement. The body may use its captures only
    // before the first suspension; after the hop it touches none.
    auto op = [&]() -> IAsyncOperation<int> {
        started = true;
        co_await plat::resume_background();
        co_return 7;
    }();
    EXPECT_TRUE(started);

    bool forgotStarted = false;
    [&]() -> plat::fire_and_forget {
        forgotStarted = true;
        co_return;
    }();
    EXPECT_TRUE(forgotStarted);
    EXPECT_EQ(plat::test::RunUntilComplete(op), 7);
}

TEST_F(AsyncOperationTest, UiCoroutineAwaitingPoolWorkResumesOnTheUiThread)
{
    auto op = []() -> IAsyncOperation<std::pair<std::thread::id, std::thread::id>> {
        // PoolThreadId finishes on a worker, but the await must bring this body back to the thread
        // it left, so the two ids in the pair differ.
        std::thread::id pool = co_await PoolThreadId();
        co_return std::pair{pool, std::this_thread::get_id()};
    }();
    auto [pool, after] = plat::test::RunUntilComplete(op);
    EXPECT_NE(pool, std::this_thread::get_id());
    EXPECT_EQ(after, std::this_thread::get_id());
}

IAsyncOperation<std::thread::id> UiThreadId(plat::DispatcherQueue ui)
{
    co_await plat::resume_foreground(ui);
    co_return std::this_thread::get_id();
}

TEST_F(AsyncOperationTest, PoolCoroutineAwaitingUiWorkStaysOffTheUiThread)
{
    // Coroutine lambdas take what they need as parameters: captures would
    // die with the closure at the first suspension.
    auto op = [](plat::DispatcherQueue ui) -> IAsyncOperation<std::pair<std::thread::id, bool>> {
        co_await plat::resume_background();
        std::thread::id uiId = co_await UiThreadId(ui);
        // Another worker than before the await is fine: the check asks for a pool thread, not for
        // the same one.
        co_return std::pair{uiId, plat::ThreadPool::IsPoolThread() && std::this_thread::get_id() != uiId};
    }(m_ui);
    auto [uiId, offUi] = plat::test::RunUntilComplete(op);
    EXPECT_EQ(uiId, std::this_thread::get_id());
    EXPECT_TRUE(offUi);
}

TEST_F(AsyncOperationTest, ExceptionsReachEveryKindOfWaiter)
{
    // co_await inside another coroutine
    auto caught = []() -> IAsyncOperation<std::string> {
        try {
            co_await ThrowOnPool("awaited");
        } catch (const std::runtime_error& e) {
            co_return e.what();
        }
        co_return "nothing thrown";
    }();
    EXPECT_EQ(plat::test::RunUntilComplete(caught), "awaited");

    // the UI loop helper
    EXPECT_THROW(plat::test::RunUntilComplete(ThrowOnPool("pumped")), std::runtime_error);

    // a blocking get() on a plain thread
    std::string fromGet;
    // A blocking get() throws on the UI thread, so it needs a thread of its own. The join makes
    // fromGet readable without a lock.
    std::thread([&] {
        try {
            ThrowOnPool("blocking").get();
        } catch (const std::runtime_error& e) {
            fromGet = e.what();
        }
    }).join();
    EXPECT_EQ(fromGet, "blocking");

    // a body that throws before its first suspension
    auto early = []() -> IAsyncAction {
        throw std::runtime_error("early");
        // Never reached, but it makes the lambda a coroutine. Without it the exception would leave
        // the call itself instead of being kept in the action.
        co_return;
    }();
    EXPECT_EQ(early.Status(), AsyncStatus::Error);
    EXPECT_THROW(early.GetResults(), std::runtime_error);
}

TEST_F(AsyncOperationTest, AnOperationHasOneAwaiter)
{
    auto op = PoolThreadId();
    auto awaitIt = [](IAsyncOperation<std::thread::id> op) -> IAsyncAction { co_await op; };
    auto first = awaitIt(op);
    // The await in first has taken the only place for a waiter, so a handler is refused at once.
    EXPECT_THROW(op.Completed([](auto&&, auto) {}), std::logic_error);
    auto second = awaitIt(op);
    // The refusal is thrown inside the body of second, so it is stored there and appears only when
    // second is waited for.
    EXPECT_THROW(plat::test::RunUntilComplete(second), std::logic_error);
    plat::test::RunUntilComplete(first);
}

TEST_F(AsyncOperationTest, CompletedHandlerRunsOnceWithTheResult)
{
    struct Case {
        const char* name;
        bool completeFirst;
    };
    for (Case c : {Case{"set while running", false}, Case{"set after completion", true}}) {
        SCOPED_TRACE(c.name);
        auto op = []() -> IAsyncOperation<int> {
            co_await plat::resume_background();
            co_return 5;
        }();
        // This wait leaves the handler's place free: Completed is still accepted afterwards.
        if (c.completeFirst) plat::test::RunUntilComplete(op);
        std::atomic<int> calls{0};
        std::atomic<int> value{0};
        std::atomic<bool> statusOk{false};
        op.Completed([&](const IAsyncOperation<int>& sender, AsyncStatus status) {
            statusOk = status == AsyncStatus::Completed;
            value = sender.GetResults();
            // Raised last, because the wait below ends on calls and then reads value and statusOk.
            ++calls;
        });
        ASSERT_TRUE(plat::test::PumpUntil([&] { return calls.load() > 0; }, 5s));
        EXPECT_EQ(calls.load(), 1);
        EXPECT_EQ(value.load(), 5);
        EXPECT_TRUE(statusOk.load());
    }
}

TEST_F(AsyncOperationTest, BlockingGetIsRefusedOnTheUiThread)
{
    auto op = PoolThreadId();
    // The refusal leaves the operation intact, and pumping still brings it to its end.
    EXPECT_THROW(op.get(), std::logic_error);
    plat::test::RunUntilComplete(op);
}

// Counts destructions of its copies: the coroutine parameter's copy dies with the frame.
struct FrameProbe {
    // The parameter hides the member and has been moved from, so the count must be reached through
    // this->alive.
    explicit FrameProbe(std::shared_ptr<std::atomic<int>> alive) : alive(std::move(alive)) { ++*this->alive; }
    // Declaring the copy constructor leaves the class without a move constructor, so moves are
    // counted as copies too and the number stays that of the probes alive.
    FrameProbe(const FrameProbe& other) : alive(other.alive) { ++*alive; }
    ~FrameProbe() { --*alive; }
    std::shared_ptr<std::atomic<int>> alive;
};

TEST_F(AsyncOperationTest, FrameLivesUntilBothCompletionAndRelease)
{
    plat::VirtualTime::Install();
    auto alive = std::make_shared<std::atomic<int>>(0);
    auto waitASecond = [](FrameProbe) -> IAsyncAction { co_await plat::resume_after(1s); };

    // Abandoned before completion: the frame finishes its work, then goes.
    {
        FrameProbe probe(alive);
        // The returned action is dropped at once and probe goes at the brace, so the one probe
        // still counted is the copy in the suspended frame.
        waitASecond(probe);
    }
    EXPECT_EQ(alive->load(), 1);
    plat::VirtualTime::Advance(1s);
    EXPECT_EQ(alive->load(), 0);

    // Completed before release: the frame stays for its result.
    std::optional<IAsyncAction> held;
    {
        FrameProbe probe(alive);
        held = waitASecond(probe);
    }
    plat::VirtualTime::Advance(1s);
    EXPECT_EQ(held->Status(), AsyncStatus::Completed);
    EXPECT_EQ(alive->load(), 1);
    // The handle was all that kept the finished frame, so the count falls from 1 to 0 here.
    held.reset();
    EXPECT_EQ(alive->load(), 0);
    plat::VirtualTime::Uninstall();
}

TEST_F(AsyncOperationTest, EscapingFireAndForgetExceptionIsReported)
{
    // Installed before either coroutine starts, since the first one throws inside its own call.
    // That also fixes the order of the two messages.
    plat::testing_support::CaughtUnhandled caught;
    []() -> plat::fire_and_forget {
        throw std::runtime_error("at once");
        co_return;
    }();
    []() -> plat::fire_and_forget {
        co_await plat::resume_background();
        throw std::runtime_error("on the pool");
    }();
    ASSERT_TRUE(plat::test::PumpUntil([&] { return caught.Messages().size() == 2; }, 5s));
    auto messages = caught.Messages();
    EXPECT_EQ(messages[0], "at once");
    EXPECT_EQ(messages[1], "on the pool");
}

TEST(UnhandledExceptionDeathTest, DefaultHandlerPrintsAndEndsTheProcess)
{
    // This style runs the test program afresh for the child instead of only forking, which matters
    // when earlier tests have left threads running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(([]() -> plat::fire_and_forget {
                     throw std::runtime_error("lost flow");
                     co_return;
                 }()),
                 "lost flow");
}

}  // namespace
