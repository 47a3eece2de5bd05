#pragma once
// The work queue of a UI thread. Any thread may post to it; the callbacks run
// on the owning thread's Qt event loop in the order they were posted. Posts
// are batched: one Qt event wakes the loop, which drains the queue, a long
// backlog in slices of a few milliseconds with the loop's own events between.
//
// The thread that runs the Qt application object gets its queue on demand
// (GetForCurrentThread creates it the first time it is asked; it lives as long
// as the application object). Another thread with a Qt event loop can own one
// through DispatcherQueueController::CreateOnCurrentThread.
#include <functional>
#include <memory>

namespace plat {

namespace detail {
struct DispatcherQueueImpl;
}

class DispatcherQueue {
public:
    DispatcherQueue() noexcept = default;
    DispatcherQueue(std::nullptr_t) noexcept {}

    // The queue of the calling thread, or a null queue on a thread that has
    // none (thread-pool threads, plain threads).
    static DispatcherQueue GetForCurrentThread();

    // Callable from any thread. Returns false, and drops the callback, once
    // the queue has been shut down. An exception escaping the callback goes
    // to ReportUnhandledException.
    bool TryEnqueue(std::function<void()> callback) const;

    // True when called on the queue's own thread.
    bool HasThreadAccess() const noexcept;

    explicit operator bool() const noexcept { return m_impl != nullptr; }
    friend bool operator==(const DispatcherQueue&, const DispatcherQueue&) = default;

private:
    friend class DispatcherQueueController;
    explicit DispatcherQueue(std::shared_ptr<detail::DispatcherQueueImpl> impl) noexcept : m_impl(std::move(impl)) {}
    std::shared_ptr<detail::DispatcherQueueImpl> m_impl;
};

// Owns a queue for a thread that runs a Qt event loop (a Qt application object
// must exist). Destroying the controller, or ShutdownQueue, shuts the queue
// down: later posts are refused, callbacks still waiting are dropped. Both must
// happen on the queue's thread.
class DispatcherQueueController {
public:
    DispatcherQueueController() noexcept = default;
    DispatcherQueueController(std::nullptr_t) noexcept {}
    static DispatcherQueueController CreateOnCurrentThread();

    DispatcherQueueController(DispatcherQueueController&&) noexcept = default;
    DispatcherQueueController& operator=(DispatcherQueueController&& other) noexcept;
    ~DispatcherQueueController();

    plat::DispatcherQueue DispatcherQueue() const noexcept { return plat::DispatcherQueue(m_impl); }
    void ShutdownQueue();

private:
    std::shared_ptr<detail::DispatcherQueueImpl> m_impl;
};

}  // namespace plat
