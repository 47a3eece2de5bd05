#pragma once
// IAsyncOperation<T> and IAsyncAction: the return types of asynchronous
// methods, written as C++20 coroutines.
//
//   IAsyncOperation<int> CountAsync()
//   {
//       co_await plat::resume_background();
//       co_return 42;
//   }
//   int n = co_await CountAsync();
//
// They are eager: calling the coroutine runs its body up to its first
// suspension before the call returns, so work starts even if nobody awaits.
//
// An operation is awaited at most once, by one awaiter (co_await or a
// Completed handler; a second one throws std::logic_error). The awaiting
// coroutine continues where it awaited: on a UI thread (a thread with a
// DispatcherQueue) through that queue, elsewhere on a thread-pool thread.
// A value or an exception from the body comes out of the co_await.
//
// Handles are reference-counted; the coroutine frame lives until its body has
// finished and the last handle is gone, so dropping a handle is always safe.
// A body whose resumption is dropped as the program ends never finishes: it
// lets go of its frame's hold instead, and of the coroutine awaiting it.
#include "platform/async/DispatcherQueue.h"
#include "platform/async/detail/Suspended.h"

#include <atomic>
#include <condition_variable>
#include <coroutine>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>

namespace plat {

enum class AsyncStatus { Started = 0, Completed = 1, Canceled = 2, Error = 3 };

template <class T>
class IAsyncOperation;
using IAsyncAction = IAsyncOperation<void>;

namespace detail {

// Where an awaiting coroutine continues once the awaited operation is done:
// returns the handle to transfer to when that can happen on this thread, or
// posts it and returns a no-op handle.
std::coroutine_handle<> ResumeIn(const DispatcherQueue& context, Suspended awaiter) noexcept;
// Blocking on a UI thread would stall its loop, and deadlock when the
// operation needs that loop; throws std::logic_error there.
void RequireBlockingAllowed();

class AsyncPromiseBase {
public:
    std::suspend_never initial_suspend() noexcept { return {}; }

    struct FinalAwaiter {
        AsyncPromiseBase& promise;
        bool await_ready() noexcept { return false; }
        std::coroutine_handle<> await_suspend(std::coroutine_handle<> self) noexcept { return promise.Complete(self); }
        void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return FinalAwaiter{*this}; }

    void unhandled_exception() noexcept { m_error = std::current_exception(); }

    bool IsDone() const noexcept { return m_done.load(std::memory_order_acquire); }
    AsyncStatus Status() const noexcept
    {
        if (!IsDone()) return AsyncStatus::Started;
        return m_error ? AsyncStatus::Error : AsyncStatus::Completed;
    }

    void AddRef() noexcept { m_refs.fetch_add(1, std::memory_order_relaxed); }
    // True when this was the last reference: the caller destroys the frame.
    bool Release() noexcept { return m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1; }

    // Marks the one permitted awaiter as taken.
    void Claim()
    {
        if (m_claimed.exchange(true)) throw std::logic_error("IAsyncOperation: an operation can be awaited only once");
    }

    // False when the operation is already done: the awaiter continues inline.
    bool SetAwaiter(Suspended awaiter)
    {
        DispatcherQueue context = DispatcherQueue::GetForCurrentThread();
        std::lock_guard lock(m_mutex);
        if (IsDone()) return false;
        m_awaiter = awaiter;
        m_context = std::move(context);
        return true;
    }

    // Runs the handler on the completing thread, or at once when already done.
    void SetCompleted(std::function<void()> handler)
    {
        {
            std::lock_guard lock(m_mutex);
            if (!IsDone()) {
                m_completed = std::move(handler);
                return;
            }
        }
        handler();
    }

    // A condition variable rather than atomic<bool>::wait, which can miss its
    // wake-up in this standard library.
    void Wait() const noexcept
    {
        std::unique_lock lock(m_mutex);
        m_doneCv.wait(lock, [this] { return IsDone(); });
    }

    void RethrowIfError() const
    {
        if (m_error) std::rethrow_exception(m_error);
    }
    void RequireDone() const
    {
        if (!IsDone()) throw std::logic_error("IAsyncOperation: the operation has not completed");
    }

    // The body will never be resumed: the coroutine awaiting it is let go,
    // then the body's hold on the frame.
    void Abandon(std::coroutine_handle<> self) noexcept;

private:
    std::coroutine_handle<> Complete(std::coroutine_handle<> self) noexcept;

    std::exception_ptr m_error;
    std::atomic<int> m_refs{1};  // the running body holds one; every handle one more
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_claimed{false};
    mutable std::mutex m_mutex;  // orders completion against SetAwaiter / SetCompleted / Wait
    mutable std::condition_variable m_doneCv;
    Suspended m_awaiter;
    DispatcherQueue m_context;
    std::function<void()> m_completed;
};

template <class T>
class AsyncPromise : public AsyncPromiseBase {
public:
    IAsyncOperation<T> get_return_object() noexcept;
    void return_value(T value) { m_value.emplace(std::move(value)); }

    T TakeResult()
    {
        RethrowIfError();
        return std::move(*m_value);
    }
    T CopyResult() const
    {
        RethrowIfError();
        return *m_value;
    }

private:
    std::optional<T> m_value;
};

template <>
class AsyncPromise<void> : public AsyncPromiseBase {
public:
    IAsyncOperation<void> get_return_object() noexcept;
    void return_void() noexcept {}
    void TakeResult() const { RethrowIfError(); }
    void CopyResult() const { RethrowIfError(); }
};

}  // namespace detail

template <class T>
class IAsyncOperation {
public:
    using promise_type = detail::AsyncPromise<T>;
    using Handle = std::coroutine_handle<promise_type>;
    // The handler gets the operation and its final status; it runs on the
    // thread that completed the operation.
    using CompletedHandler = std::function<void(const IAsyncOperation& sender, AsyncStatus status)>;

    IAsyncOperation() noexcept = default;
    IAsyncOperation(std::nullptr_t) noexcept {}
    IAsyncOperation(const IAsyncOperation& other) noexcept : m_handle(other.m_handle)
    {
        if (m_handle) m_handle.promise().AddRef();
    }
    IAsyncOperation(IAsyncOperation&& other) noexcept : m_handle(std::exchange(other.m_handle, nullptr)) {}
    IAsyncOperation& operator=(IAsyncOperation other) noexcept
    {
        std::swap(m_handle, other.m_handle);
        return *this;
    }
    ~IAsyncOperation()
    {
        if (m_handle && m_handle.promise().Release()) m_handle.destroy();
    }

    explicit operator bool() const noexcept { return static_cast<bool>(m_handle); }

    AsyncStatus Status() const { return Promise().Status(); }

    // Takes the place of an awaiter: either co_await or Completed, once.
    void Completed(CompletedHandler handler) const
    {
        Promise().Claim();
        Handle handle = m_handle;
        Promise().SetCompleted([handle, handler = std::move(handler)] {
            // The body still holds the frame while this runs.
            handle.promise().AddRef();
            IAsyncOperation sender(handle);
            handler(sender, sender.Status());
        });
    }

    // The result of a completed operation (throws std::logic_error while it
    // runs); the body's exception is rethrown.
    T GetResults() const
    {
        Promise().RequireDone();
        return Promise().CopyResult();
    }

    // Blocks until done; for tools, tests and pool threads, never a UI thread.
    T get() const
    {
        detail::RequireBlockingAllowed();
        Promise().Wait();
        return Promise().CopyResult();
    }

    struct Awaiter {
        IAsyncOperation operation;
        bool await_ready() const noexcept { return operation.m_handle.promise().IsDone(); }
        template <class P>
        bool await_suspend(std::coroutine_handle<P> awaiter)
        {
            return operation.m_handle.promise().SetAwaiter(detail::Suspended::Of(awaiter));
        }
        T await_resume() { return operation.m_handle.promise().TakeResult(); }
    };
    Awaiter operator co_await() const
    {
        Promise().Claim();
        return Awaiter{*this};
    }

private:
    friend class detail::AsyncPromise<T>;
    explicit IAsyncOperation(Handle handle) noexcept : m_handle(handle) {}
    promise_type& Promise() const
    {
        if (!m_handle) throw std::logic_error("IAsyncOperation: the operation is null");
        return m_handle.promise();
    }
    Handle m_handle;
};

namespace detail {

template <class T>
IAsyncOperation<T> AsyncPromise<T>::get_return_object() noexcept
{
    AddRef();
    return IAsyncOperation<T>(IAsyncOperation<T>::Handle::from_promise(*this));
}

inline IAsyncOperation<void> AsyncPromise<void>::get_return_object() noexcept
{
    AddRef();
    return IAsyncOperation<void>(IAsyncOperation<void>::Handle::from_promise(*this));
}

}  // namespace detail
}  // namespace plat
