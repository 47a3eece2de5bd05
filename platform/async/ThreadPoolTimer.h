#pragma once
// Timers whose handler runs on a thread-pool thread. They follow virtual time
// when it is installed.
//
//   auto timer = plat::ThreadPoolTimer::CreatePeriodicTimer(
//       [](const plat::ThreadPoolTimer&) { ... }, 5s);
//   timer.Cancel();
#include "platform/async/TimeSpan.h"

#include <functional>
#include <memory>

namespace plat {

class ThreadPoolTimer {
public:
    using Handler = std::function<void(const ThreadPoolTimer& timer)>;

    ThreadPoolTimer() noexcept = default;
    ThreadPoolTimer(std::nullptr_t) noexcept {}

    // Runs the handler once, after `delay`.
    static ThreadPoolTimer CreateTimer(Handler handler, TimeSpan delay);
    // Runs the handler every `period` until cancelled. A running periodic
    // timer keeps itself alive; dropping the handle does not stop it.
    static ThreadPoolTimer CreatePeriodicTimer(Handler handler, TimeSpan period);

    // After Cancel returns, the handler is not started again (a call already
    // under way finishes). Safe from inside the handler.
    void Cancel() const;

    explicit operator bool() const noexcept { return m_impl != nullptr; }

    struct Impl;

private:
    explicit ThreadPoolTimer(std::shared_ptr<Impl> impl) noexcept : m_impl(std::move(impl)) {}
    static ThreadPoolTimer Create(Handler handler, TimeSpan delay, TimeSpan period);
    std::shared_ptr<Impl> m_impl;
};

}  // namespace plat
