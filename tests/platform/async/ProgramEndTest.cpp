// The program's end: coroutines whose resumption is dropped go with it, the
// program's threads are stopped side by side under one bound, and a thread
// that outlives it ends the process as it is. Each case ends the program, so
// it runs in a child of its own.
#include "platform/async/FireAndForget.h"
#include "platform/async/IAsyncOperation.h"
#include "platform/async/ProgramEnd.h"
#include "platform/async/Resume.h"
#include "platform/async/TestLoop.h"
#include "platform/async/ThreadPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include <pthread.h>

using namespace std::chrono_literals;

namespace {

// What a frame holds; gone once the frame is destroyed.
using Witness = std::shared_ptr<int>;

plat::IAsyncOperation<int> Delayed(Witness held)
{
    co_await plat::resume_after(1h);
    co_return *held;
}

plat::fire_and_forget AwaitDelayed(Witness held)
{
    const int value = co_await Delayed(held);
    std::printf("resumed after the end: %d\n", value);
}

plat::fire_and_forget BackOnTheUiThread(plat::DispatcherQueue ui, Witness held)
{
    co_await plat::resume_background();
    co_await plat::resume_foreground(ui);
    std::printf("resumed after the end: %d\n", *held);
}

// Exits 0 when every frame suspended at the end was destroyed with it.
void EndWithSuspendedFrames()
{
    const plat::DispatcherQueue ui = plat::test::EnsureUiThread();
    auto timed = std::make_shared<int>(1), queued = std::make_shared<int>(2);
    const std::weak_ptr<int> timedSeen = timed, queuedSeen = queued;
    // A timer an hour away, awaited through an operation.
    AwaitDelayed(std::move(timed));
    // A resumption posted to the UI queue, whose loop never runs again (the
    // end lets the pool's work finish first, so it is posted by then).
    BackOnTheUiThread(ui, std::move(queued));
    plat::EndProgram();
    std::exit((timedSeen.expired() ? 0 : 1) | (queuedSeen.expired() ? 0 : 2));
}

TEST(ProgramEndDeathTest, FramesSuspendedAtTheEndAreDestroyedWithTheFramesAwaitingThem)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(EndWithSuspendedFrames(), testing::ExitedWithCode(0), "");
}

// Two threads whose stops depend on each other end only when both are asked
// before either is waited for.
void EndThreadsThatStopTogether()
{
    auto asked = std::make_shared<std::atomic<int>>(0);
    for (const char* name : {"first", "second"}) {
        plat::AtProgramEnd(
            name, [asked] { ++*asked; },
            [asked](std::chrono::steady_clock::time_point deadline) {
                while (*asked < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
                return *asked == 2;
            });
    }
    plat::EndProgram(3);
    std::exit(0);
}

TEST(ProgramEndDeathTest, ThreadsAreAskedToStopTogether)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(EndThreadsThatStopTogether(), testing::ExitedWithCode(0), "");
}

// A thread that never stops: the end gives up at its bound, says so, and
// ends the process with the status it was given, before the libraries' steps.
void EndWithAStuckThread()
{
    plat::AtProgramEnd(plat::EndPhase::Libraries, [] { std::_Exit(4); });
    plat::AtProgramEnd(
        "a stuck worker", [] {},
        [](std::chrono::steady_clock::time_point deadline) {
            std::this_thread::sleep_until(deadline);
            return false;
        });
    plat::EndProgram(3);
    std::exit(0);
}

TEST(ProgramEndDeathTest, AThreadThatOutlivesTheBoundEndsTheProcessAsItIs)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(EndWithAStuckThread(), testing::ExitedWithCode(3), "the end: a stuck worker still ran [0-9]+ ms");
}

// A thread of the program's own that no step stops (it only took the
// program's name) still holds the libraries back: the end waits for it to
// leave until the bound, then ends the process as it is.
void EndWithAStrayThread()
{
    plat::AtProgramEnd(plat::EndPhase::Libraries, [] { std::_Exit(4); });
    std::atomic<int> named{0};
    std::thread([&named] {
        ::pthread_setname_np(::pthread_self(), "veltra-stray");
        ++named;
        for (;;) std::this_thread::sleep_for(1h);
    }).detach();
    // A thread of its own that leaves as the end begins is waited for, not named.
    std::thread([&named] {
        ::pthread_setname_np(::pthread_self(), "veltra-leaving");
        ++named;
        while (!plat::ProgramEnding()) std::this_thread::sleep_for(1ms);
        std::this_thread::sleep_for(50ms);
    }).detach();
    while (named < 2) std::this_thread::sleep_for(1ms);
    plat::EndProgram(3);
    std::exit(0);
}

TEST(ProgramEndDeathTest, AnUnregisteredThreadOfTheProgramsOwnIsWaitedForUnderTheBound)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(EndWithAStrayThread(), testing::ExitedWithCode(3), "the end: veltra-stray still ran [0-9]+ ms");
}

// What was made last ends first within a phase (a window before the
// application that holds it), and the phases come in their order, the
// threads stopped between them, whatever order they were registered in.
void EndRecordingTheOrder()
{
    auto order = std::make_shared<std::string>();
    const auto step = [order](char c) { return [order, c] { *order += c; }; };
    plat::AtProgramEnd(plat::EndPhase::Libraries, step('L'));
    plat::AtProgramEnd(plat::EndPhase::Work, step('a'));
    plat::AtProgramEnd(plat::EndPhase::Work, step('b'));
    plat::AtProgramEnd("a worker", step('T'), [](auto) { return true; });
    plat::EndProgram();
    std::exit(*order == "baTL" ? 0 : 1);
}

TEST(ProgramEndDeathTest, StepsEndNewestFirstPhaseByPhase)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(EndRecordingTheOrder(), testing::ExitedWithCode(0), "");
}

}  // namespace
