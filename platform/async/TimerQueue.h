#pragma once
// The one timer queue behind DispatcherTimer, ThreadPoolTimer and resume_after.
// In real time a dedicated thread sleeps until the earliest deadline; under
// VirtualTime nothing fires until VirtualTime::Advance, which fires what fell
// due in deadline order, setting the clock to each deadline as it goes, and
// waits for pool callbacks to finish so tests can check right after Advance.
// So a pool callback must not wait for the thread that calls Advance (a
// blocking get() of work that needs the UI thread would never return).
// Internal to platform/async.
#include <chrono>
#include <cstdint>
#include <functional>

namespace plat::detail {

class TimerQueue {
public:
    enum class Dispatch {
        Pool,  // the action runs on a thread-pool thread
        Inline,  // the action runs on the timer thread (or the one calling Advance); it must be quick
    };
    using Id = std::uint64_t;

    static TimerQueue& Instance();

    // Fires first after `delay`, then every `period` when it is positive.
    Id Schedule(std::chrono::nanoseconds delay, std::chrono::nanoseconds period, Dispatch dispatch,
                std::function<void()> action);
    // The timer is not fired again; an action already handed out may still run.
    void Cancel(Id id);

    TimerQueue(const TimerQueue&) = delete;
    TimerQueue& operator=(const TimerQueue&) = delete;

private:
    friend bool StopTimers(std::chrono::steady_clock::time_point deadline);
    friend void LetGoOfTimers();
    TimerQueue();
    // The thread fires nothing more and leaves (EndOfThreads.h).
    bool Stop(std::chrono::steady_clock::time_point deadline);
    struct State;
    State* m_state;
};

}  // namespace plat::detail
