#include "platform/async/ThreadPool.h"

#include "platform/async/UnhandledException.h"
#include "platform/async/detail/EndOfThreads.h"

#include <algorithm>
#include <atomic>
#include <chrono>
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

    // Lets what is queued and running finish until the deadline, then takes
    // nothing more: the workers wait for good, touching nothing exit tears
    // down, and what is queued later stays in the queue, never run.
    void Close(std::chrono::steady_clock::time_point deadline)
    {
        std::unique_lock lock(m_mutex);
        m_idle.wait_until(lock, deadline, [this] { return m_queue.empty() && m_running == 0; });
        m_closed = true;
    }

private:
    void WorkLoop()
    {
        t_isPoolThread = true;
        for (;;) {
            std::function<void()> work;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return !m_closed && !m_queue.empty(); });
                work = std::move(m_queue.front());
                m_queue.pop_front();
                ++m_running;
            }
            InvokeReporting(work);
            work = nullptr;  // what it holds is let go before it counts as done
            std::lock_guard lock(m_mutex);
            if (--m_running == 0 && m_queue.empty()) m_idle.notify_all();
        }
    }

    unsigned m_workerCount = 0;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;  // nothing queued or running
    std::deque<std::function<void()>> m_queue;
    unsigned m_running = 0;
    bool m_closed = false;
};

// How long the end waits for the pool's work: what runs there is short, and
// the end of the program must not wait for work that hangs.
constexpr std::chrono::milliseconds kCloseLimit{1000};

std::atomic<Pool*> g_pool{nullptr};
std::atomic<Pool*> g_bulkWorker{nullptr};

// Never destroyed: workers may still be running while static objects are
// torn down at exit, so the pool must outlive them all.
Pool& Instance()
{
    static Pool* pool = g_pool = new Pool(std::max(4u, std::thread::hardware_concurrency()));
    return *pool;
}

Pool& BulkWorker()
{
    static Pool* pool = g_bulkWorker = new Pool(1);
    return *pool;
}

}  // namespace

void detail::StopThreadPool()
{
    const auto deadline = std::chrono::steady_clock::now() + kCloseLimit;
    // The bulk worker's reads hand their results on to the pool: closed first.
    if (Pool* bulk = g_bulkWorker.load()) bulk->Close(deadline);
    if (Pool* pool = g_pool.load()) pool->Close(deadline);
}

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
