#include "platform/async/ThreadPool.h"

#include "platform/async/UnhandledException.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace plat {
namespace {

thread_local bool t_isPoolThread = false;

class Pool {
public:
    explicit Pool(unsigned workers) : m_workerCount(workers)
    {
        for (unsigned i = 0; i < m_workerCount; ++i) std::thread([this] { WorkLoop(); }).detach();
    }

    void Run(std::function<void()> work)
    {
        {
            std::lock_guard lock(m_mutex);
            m_queue.push_back(std::move(work));
        }
        m_wake.notify_one();
    }

    unsigned WorkerCount() const { return m_workerCount; }

private:
    void WorkLoop()
    {
        t_isPoolThread = true;
        for (;;) {
            std::function<void()> work;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return !m_queue.empty(); });
                work = std::move(m_queue.front());
                m_queue.pop_front();
            }
            InvokeReporting(work);
        }
    }

    unsigned m_workerCount = 0;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_queue;
};

// Never destroyed: workers may still be running while static objects are
// torn down at exit, so the pool must outlive them all.
Pool& Instance()
{
    static Pool* pool = new Pool(std::max(4u, std::thread::hardware_concurrency()));
    return *pool;
}

Pool& BulkWorker()
{
    static Pool* pool = new Pool(1);
    return *pool;
}

}  // namespace

void ThreadPool::Run(std::function<void()> work)
{
    Instance().Run(std::move(work));
}

void ThreadPool::RunOnBulkWorker(std::function<void()> work)
{
    BulkWorker().Run(std::move(work));
}

bool ThreadPool::IsPoolThread() noexcept
{
    return t_isPoolThread;
}

unsigned ThreadPool::WorkerCount()
{
    return Instance().WorkerCount();
}

}  // namespace plat
