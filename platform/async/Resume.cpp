/*
 * Hands suspended coroutines to the pool, its bulk worker, the timers or a queue as plain
 * callbacks. Copies of a callback share one Hold, whose destructor abandons the frame if none of
 * them ran.
 */
#include "platform/async/Resume.h"

#include "platform/async/ThreadPool.h"
#include "platform/async/TimerQueue.h"

#include <utility>

namespace plat::detail {

struct Resumption::Hold {
    explicit Hold(Suspended s) noexcept : suspended(s) {}
    ~Hold() { Abandon(suspended); }
    Suspended suspended;
};

Resumption::Resumption(Suspended suspended) : m_hold(std::make_shared<Hold>(suspended))
{}

std::function<void()> Resumption::Callback() const
{
    return [hold = m_hold] {
        // Emptied before resuming, so a second call does nothing and ~Hold does not abandon a
        // frame already resumed.
        if (Suspended s = std::exchange(hold->suspended, {})) s.handle.resume();
    };
}

void Resumption::Disarm() noexcept
{
    m_hold->suspended = {};
}

void Abandon(Suspended suspended) noexcept
{
    if (suspended && suspended.abandon) suspended.abandon(suspended.handle);
}

void ResumeOnPool(Suspended suspended)
{
    ThreadPool::Run(Resumption(suspended).Callback());
}

void ResumeOnBulkWorker(Suspended suspended)
{
    ThreadPool::RunOnBulkWorker(Resumption(suspended).Callback());
}

void ResumeOnPoolAfter(Suspended suspended, TimeSpan delay)
{
    TimerQueue::Instance().Schedule(delay, std::chrono::nanoseconds(0), TimerQueue::Dispatch::Pool,
                                    Resumption(suspended).Callback());
}

bool ResumeOnQueue(const DispatcherQueue& queue, Suspended suspended)
{
    Resumption resumption(suspended);
    if (queue.TryEnqueue(resumption.Callback())) return true;
    // The caller goes on in this frame after a refusal; without this, the last Hold reference
    // going would abandon it.
    resumption.Disarm();
    return false;
}

}  // namespace plat::detail
