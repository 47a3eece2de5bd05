#pragma once
// A timer that ticks on the UI thread that created it. When the UI thread is
// busy, a late tick waits and the ones after it are skipped, not queued up.
// Under virtual time, VirtualTime::Advance posts one tick per interval that
// passed; pump the UI loop to run them (they see the clock as Advance left it).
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
