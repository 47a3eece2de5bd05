#include "platform/async/DispatcherTimer.h"

#include "platform/async/DispatcherQueue.h"
#include "platform/async/TimerQueue.h"

#include "platform/core/Clock.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <stdexcept>
#include <vector>

namespace plat {

struct DispatcherTimer::Impl : std::enable_shared_from_this<Impl> {
    DispatcherQueue queue;
    TimeSpan interval{0};
    std::map<std::int64_t, std::function<void()>> handlers;
    std::int64_t nextToken = 1;
    bool enabled = false;
    // Each Start opens a new run; ticks posted by an earlier run are dropped.
    std::uint64_t run = 0;
    detail::TimerQueue::Id timerId = 0;
    std::atomic<bool> tickPending{false};

    void Schedule()
    {
        // Runs on the timer thread: it only posts, and touches nothing but
        // the queue, the pending flag and the run number it was given. In
        // real time a busy UI thread gets one waiting tick, not a burst;
        // virtual time posts every period so tests can count them.
        auto fire = [self = shared_from_this(), run = run] {
            if (!VirtualTime::Active() && self->tickPending.exchange(true)) return;
            self->queue.TryEnqueue([self, run] {
                self->tickPending = false;
                if (self->enabled && self->run == run) self->RaiseTick();
            });
        };
        // A zero interval still repeats, as fast as the queue allows; a zero
        // period would make the queue fire once and leave the timer enabled
        // but silent.
        const TimeSpan period = std::max(interval, TimeSpan{1});
        timerId = detail::TimerQueue::Instance().Schedule(interval, period, detail::TimerQueue::Dispatch::Inline,
                                                          std::move(fire));
    }

    void Unschedule()
    {
        if (timerId != 0) detail::TimerQueue::Instance().Cancel(timerId);
        timerId = 0;
        ++run;
    }

    void RaiseTick()
    {
        // A copy, so a handler may add or remove handlers.
        std::vector<std::function<void()>> current;
        for (auto& entry : handlers) current.push_back(entry.second);
        for (auto& handler : current) handler();
    }
};

DispatcherTimer::DispatcherTimer() : m_impl(std::make_shared<Impl>())
{
    m_impl->queue = DispatcherQueue::GetForCurrentThread();
    if (!m_impl->queue) throw std::logic_error("DispatcherTimer: create it on a UI thread");
}

TimeSpan DispatcherTimer::Interval() const
{
    return m_impl->interval;
}

void DispatcherTimer::Interval(TimeSpan interval)
{
    m_impl->interval = interval;
    if (m_impl->enabled) Start();
}

EventToken DispatcherTimer::Tick(std::function<void()> handler)
{
    EventToken token{m_impl->nextToken++};
    m_impl->handlers.emplace(token.value, std::move(handler));
    return token;
}

void DispatcherTimer::Tick(EventToken token)
{
    m_impl->handlers.erase(token.value);
}

void DispatcherTimer::Start()
{
    m_impl->Unschedule();
    m_impl->enabled = true;
    m_impl->Schedule();
}

void DispatcherTimer::Stop()
{
    m_impl->Unschedule();
    m_impl->enabled = false;
}

bool DispatcherTimer::IsEnabled() const
{
    return m_impl->enabled;
}

}  // namespace plat
