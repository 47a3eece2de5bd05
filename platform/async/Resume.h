#pragma once
// Awaitables that move a coroutine to another thread.
//
//   co_await plat::resume_background();          // continue on a thread-pool thread
//   co_await plat::resume_bulk_worker();         // continue on the pool's bulk worker
//   co_await plat::resume_after(2s);             // continue on the pool after 2 s (virtual time aware)
//   co_await plat::resume_foreground(queue);     // continue on the queue's UI thread
#include "platform/async/DispatcherQueue.h"
#include "platform/async/TimeSpan.h"
#include "platform/async/detail/Suspended.h"

#include <coroutine>

namespace plat {

// A resumption that never comes (the program ends with it queued or timed)
// lets the coroutine's frame go, with the frames waiting on it.
namespace detail {
void ResumeOnPool(Suspended suspended);
void ResumeOnBulkWorker(Suspended suspended);
void ResumeOnPoolAfter(Suspended suspended, TimeSpan delay);
// False, with the frame as it was, when the queue refuses the post.
bool ResumeOnQueue(const DispatcherQueue& queue, Suspended suspended);
}  // namespace detail

struct resume_background {
    bool await_ready() const noexcept { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> handle) const
    {
        detail::ResumeOnPool(detail::Suspended::Of(handle));
    }
    void await_resume() const noexcept {}
};

// See ThreadPool::RunOnBulkWorker.
struct resume_bulk_worker {
    bool await_ready() const noexcept { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> handle) const
    {
        detail::ResumeOnBulkWorker(detail::Suspended::Of(handle));
    }
    void await_resume() const noexcept {}
};

// A delay of zero or less continues at once, on the same thread.
struct resume_after {
    explicit resume_after(TimeSpan delay) noexcept : m_delay(delay) {}
    bool await_ready() const noexcept { return m_delay.count() <= 0; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> handle) const
    {
        detail::ResumeOnPoolAfter(detail::Suspended::Of(handle), m_delay);
    }
    void await_resume() const noexcept {}

private:
    TimeSpan m_delay;
};

// Always posts, also when already on that thread. Yields true once on the
// queue's thread; false when the queue is shut down (or null), and then
// the coroutine continues where it was.
struct resume_foreground {
    explicit resume_foreground(DispatcherQueue queue) noexcept : m_queue(std::move(queue)) {}
    bool await_ready() const noexcept { return false; }
    template <class P>
    bool await_suspend(std::coroutine_handle<P> handle)
    {
        // Set before posting: once posted the coroutine may already run elsewhere.
        m_queued = true;
        if (detail::ResumeOnQueue(m_queue, detail::Suspended::Of(handle))) return true;
        m_queued = false;
        return false;
    }
    bool await_resume() const noexcept { return m_queued; }

private:
    DispatcherQueue m_queue;
    bool m_queued = false;
};

}  // namespace plat
