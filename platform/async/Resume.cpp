#include "platform/async/Resume.h"

#include "platform/async/ThreadPool.h"
#include "platform/async/TimerQueue.h"

namespace plat::detail {

void ResumeOnPool(std::coroutine_handle<> handle)
{
    ThreadPool::Run([handle] { handle.resume(); });
}

void ResumeOnBulkWorker(std::coroutine_handle<> handle)
{
    ThreadPool::RunOnBulkWorker([handle] { handle.resume(); });
}

void ResumeOnPoolAfter(std::coroutine_handle<> handle, TimeSpan delay)
{
    TimerQueue::Instance().Schedule(delay, std::chrono::nanoseconds(0), TimerQueue::Dispatch::Pool,
                                    [handle] { handle.resume(); });
}

}  // namespace plat::detail
