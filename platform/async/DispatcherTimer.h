#pragma once
// A timer that ticks on the UI thread that created it. It follows virtual time
// when that is installed (ticks are then posted to the UI queue by
// VirtualTime::Advance; pump the UI loop to run them).
//
//   plat::DispatcherTimer timer;
//   timer.Interval(60s);
//   auto token = timer.Tick([] { ... });
//   timer.Start();
//
// Copies share one timer. A running timer keeps itself alive until Stop.
// Every method belongs to the owning UI thread.
#include "platform/async/EventToken.h"
#include "platform/async/TimeSpan.h"

#include <functional>
#include <memory>

namespace plat {

class DispatcherTimer {
public:
    // A new, stopped timer for the calling UI thread (std::logic_error on a
    // thread without a DispatcherQueue).
    DispatcherTimer();
    DispatcherTimer(std::nullptr_t) noexcept {}

    TimeSpan Interval() const;
    // Takes effect at once: a running timer restarts with the new interval.
    void Interval(TimeSpan interval);

    EventToken Tick(std::function<void()> handler);
    void Tick(EventToken token);

    // Starts, or restarts the interval when already running.
    void Start();
    // No tick runs after Stop, including ticks already posted.
    void Stop();
    bool IsEnabled() const;

    explicit operator bool() const noexcept { return m_impl != nullptr; }

    struct Impl;

private:
    std::shared_ptr<Impl> m_impl;
};

}  // namespace plat
