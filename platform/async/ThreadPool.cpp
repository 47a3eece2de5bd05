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

#include <pthread.h>

namespace plat {
namespace {

thread_local bool t_isPoolThread = false;

class Pool {
public:
    // The workers take the name, which the program's end looks for.
    Pool(unsigned workers, const char* name) : m_workerCount(workers)
    {
        for (unsigned i = 0; i < m_workerCount; ++i)
            std::thread([this, name] {
                ::pthread_setname_np(::pthread_self(), name);
                WorkLoop();
            }).detach();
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
    // nothing more: the idle workers leave, one still running leaves when its
    // work returns, and what is queued later stays in the queue, never run.
    bool Close(std::chrono::steady_clock::time_point deadline)
    {
        bool idle;
        {
            std::unique_lock lock(m_mutex);
            m_idle.wait_until(lock, deadline, [this] { return m_queue.empty() && m_running == 0; });
            m_closed = true;
            idle = m_running == 0;
        }
        m_wake.notify_all();
        return idle;
    }

    // What was queued after the close; the caller destroys it.
    std::deque<std::function<void()>> TakeQueued()
    {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_queue, {});
    }

private:
    void WorkLoop()
    {
        t_isPoolThread = true;
        for (;;) {
            std::function<void()> work;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_closed || !m_queue.empty(); });
                if (m_closed) return;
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

std::atomic<Pool*> g_pool{nullptr};
std::atomic<Pool*> g_bulkWorker{nullptr};

// Never destroyed: a worker still running work at the end's bound runs on
// while the process ends, so the pool must outlive it.
Pool& Instance()
{
    static Pool* pool = g_pool = new Pool(std::max(4u, std::thread::hardware_concurrency()), "veltra-pool");
    return *pool;
}

Pool& BulkWorker()
{
    static Pool* pool = g_bulkWorker = new Pool(1, "veltra-bulk");
    return *pool;
}

}  // namespace

bool detail::StopThreadPool(std::chrono::steady_clock::time_point deadline)
{
    bool idle = true;
    // The bulk worker's reads hand their results on to the pool: closed first.
    if (Pool* bulk = g_bulkWorker.load()) idle = bulk->Close(deadline);
    if (Pool* pool = g_pool.load()) idle = pool->Close(deadline) && idle;
    return idle;
}

void detail::LetGoOfPool()
{
    for (Pool* pool : {g_bulkWorker.load(), g_pool.load()}) {
        // Again until none is left: destroying work may queue more.
        while (pool) {
            auto queued = pool->TakeQueued();
            if (queued.empty()) break;
            queued.clear();
        }
    }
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
