/*
 * Timers built on one shared state, held by the handle and by an action in the timer queue, which
 * checks a cancel flag before it calls the handler.
 */
#include "platform/async/ThreadPoolTimer.h"

#include "platform/async/TimerQueue.h"

#include <atomic>
#include <mutex>

namespace plat {

struct ThreadPoolTimer::Impl {
    Handler handler;
    std::atomic<bool> cancelled{false};
    std::mutex mutex;  // guards timerId while Create stores it
    detail::TimerQueue::Id timerId = 0;
};

ThreadPoolTimer ThreadPoolTimer::Create(Handler handler, TimeSpan delay, TimeSpan period)
{
    auto impl = std::make_shared<Impl>();
    impl->handler = std::move(handler);
    // The queue's action holds the timer: it lives while it may still fire.
    auto fire = [impl] {
        if (!impl->cancelled.load()) impl->handler(ThreadPoolTimer(impl));
    };
    // Held across Schedule: the handler may already run on a pool thread and call Cancel, which
    // must wait for the real id instead of reading 0.
    std::lock_guard lock(impl->mutex);
    impl->timerId =
        detail::TimerQueue::Instance().Schedule(delay, period, detail::TimerQueue::Dispatch::Pool, std::move(fire));
    return ThreadPoolTimer(impl);
}

ThreadPoolTimer ThreadPoolTimer::CreateTimer(Handler handler, TimeSpan delay)
{
    return Create(std::move(handler), delay, TimeSpan::zero());
}

ThreadPoolTimer ThreadPoolTimer::CreatePeriodicTimer(Handler handler, TimeSpan period)
{
    return Create(std::move(handler), period, period);
}

void ThreadPoolTimer::Cancel() const
{
    if (!m_impl) return;
    // Set first: the queue cannot take back a firing already handed to the pool, but the flag
    // still stops it.
    m_impl->cancelled.store(true);
    detail::TimerQueue::Id id;
    {
        std::lock_guard lock(m_impl->mutex);
        id = m_impl->timerId;
    }
    detail::TimerQueue::Instance().Cancel(id);
}

}  // namespace plat
