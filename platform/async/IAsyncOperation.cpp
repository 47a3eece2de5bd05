#include "platform/async/IAsyncOperation.h"

#include "platform/async/ThreadPool.h"
#include "platform/async/UnhandledException.h"

namespace plat::detail {

std::coroutine_handle<> ResumeIn(const DispatcherQueue& context, Suspended awaiter) noexcept
{
    if (context) {
        if (context.HasThreadAccess()) return awaiter.handle;
        // A refused post means the UI loop is gone (the program is ending):
        // the awaiting coroutine is let go with the resumption.
        context.TryEnqueue(Resumption(awaiter).Callback());
        return std::noop_coroutine();
    }
    if (ThreadPool::IsPoolThread()) return awaiter.handle;
    ThreadPool::Run(Resumption(awaiter).Callback());
    return std::noop_coroutine();
}

void RequireBlockingAllowed()
{
    if (DispatcherQueue::GetForCurrentThread())
        throw std::logic_error("IAsyncOperation::get() would block a UI thread; co_await it instead");
}

std::coroutine_handle<> AsyncPromiseBase::Complete(std::coroutine_handle<> self) noexcept
{
    Suspended awaiter;
    DispatcherQueue context;
    std::function<void()> completed;
    {
        std::lock_guard lock(m_mutex);
        m_done.store(true, std::memory_order_release);
        awaiter = m_awaiter;
        context = std::move(m_context);
        completed = std::move(m_completed);
    }
    m_doneCv.notify_all();
    if (completed) {
        InvokeReporting(completed);
        completed = nullptr;
    }
    std::coroutine_handle<> next = awaiter ? ResumeIn(context, awaiter) : std::noop_coroutine();
    // Nothing of this frame may be touched once the reference is gone.
    if (Release()) self.destroy();
    return next;
}

void AsyncPromiseBase::Abandon(std::coroutine_handle<> self) noexcept
{
    Suspended awaiter;
    std::function<void()> completed;
    {
        std::lock_guard lock(m_mutex);
        awaiter = std::exchange(m_awaiter, {});
        m_context = nullptr;
        completed = std::move(m_completed);
    }
    completed = nullptr;
    detail::Abandon(awaiter);
    if (Release()) self.destroy();
}

}  // namespace plat::detail
