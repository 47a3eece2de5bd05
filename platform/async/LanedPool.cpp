#include "platform/async/LanedPool.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/async/UnhandledException.h"

namespace plat {

struct LanedPool::State {
    unsigned workers = 2;
    unsigned heavyWorkers = 1;
    std::function<void()> drained;
    std::mutex mutex;
    std::condition_variable wake;  // work queued, a heavy worker free, or stopping
    std::condition_variable idle;  // nothing runs or waits
    std::deque<std::function<void()>> light, heavy;
    unsigned running = 0, heavyRunning = 0;
    bool stopping = false;
    std::vector<std::thread> threads;

    bool Idle() const { return light.empty() && heavy.empty() && running == 0; }

    void WorkLoop()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [&] {
                return stopping || !light.empty() || (!heavy.empty() && heavyRunning < heavyWorkers);
            });
            if (stopping) return;
            const bool isHeavy = light.empty();
            std::deque<std::function<void()>>& lane = isHeavy ? heavy : light;
            std::function<void()> work = std::move(lane.front());
            lane.pop_front();
            ++running;
            if (isHeavy) ++heavyRunning;
            lock.unlock();
            InvokeReporting(work);
            work = nullptr;  // what it holds is let go before the pool counts it done
            lock.lock();
            --running;
            if (isHeavy) {
                --heavyRunning;
                if (!heavy.empty()) wake.notify_one();
            }
            if (Idle() && drained) {
                ++running;  // counted as work, so that WaitForDone waits for it too
                lock.unlock();
                InvokeReporting(drained);
                lock.lock();
                --running;
            }
            if (Idle()) idle.notify_all();
        }
    }
};

LanedPool::LanedPool(unsigned workers, std::function<void()> drained) : m_state(std::make_shared<State>())
{
    m_state->workers = std::max(2u, workers);
    m_state->heavyWorkers = m_state->workers - 1;
    m_state->drained = std::move(drained);
    for (unsigned i = 0; i < m_state->workers; ++i)
        m_state->threads.emplace_back([state = m_state.get()] { state->WorkLoop(); });
}

LanedPool::~LanedPool()
{
    Clear();
    {
        std::lock_guard lock(m_state->mutex);
        m_state->stopping = true;
    }
    m_state->wake.notify_all();
    for (std::thread& t : m_state->threads)
        if (t.joinable()) t.join();
}

void LanedPool::Run(std::function<void()> work)
{
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->stopping) return;
        m_state->light.push_back(std::move(work));
    }
    m_state->wake.notify_one();
}

void LanedPool::RunHeavy(std::function<void()> work)
{
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->stopping) return;
        m_state->heavy.push_back(std::move(work));
    }
    // A worker woken while the heavy lane is full would sleep again: wake all.
    m_state->wake.notify_all();
}

void LanedPool::Clear()
{
    std::deque<std::function<void()>> light, heavy;
    {
        std::lock_guard lock(m_state->mutex);
        light.swap(m_state->light);
        heavy.swap(m_state->heavy);
        if (m_state->Idle()) m_state->idle.notify_all();
    }
    // Freed outside the lock: what the work holds may take time to let go.
}

void LanedPool::WaitForDone()
{
    std::unique_lock lock(m_state->mutex);
    m_state->idle.wait(lock, [&] { return m_state->Idle(); });
}

bool LanedPool::WaitForDone(std::chrono::milliseconds limit)
{
    std::unique_lock lock(m_state->mutex);
    return m_state->idle.wait_for(lock, limit, [&] { return m_state->Idle(); });
}

void LanedPool::Close()
{
    Clear();
    {
        std::lock_guard lock(m_state->mutex);
        m_state->stopping = true;
    }
    m_state->wake.notify_all();
    // Detached: a worker still running work leaves when it returns, and
    // the threads of a pool never destroyed have nobody to join them.
    for (std::thread& t : m_state->threads)
        if (t.joinable()) t.detach();
}

unsigned LanedPool::Workers() const
{
    return m_state->workers;
}

unsigned LanedPool::HeavyWorkers() const
{
    return m_state->heavyWorkers;
}

}  // namespace plat
