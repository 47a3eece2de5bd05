#include "platform/async/TimerQueue.h"

#include "platform/async/ThreadPool.h"
#include "platform/async/UnhandledException.h"
#include "platform/async/detail/EndOfThreads.h"
#include "platform/core/Clock.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

#include <pthread.h>

namespace plat::detail {
namespace {

using Action = std::shared_ptr<std::function<void()>>;

struct Key {
    std::int64_t deadlineNs;
    std::uint64_t seq;  // equal deadlines fire in the order they were scheduled
    bool operator<(const Key& other) const
    {
        return deadlineNs != other.deadlineNs ? deadlineNs < other.deadlineNs : seq < other.seq;
    }
};

struct Entry {
    TimerQueue::Id id;
    std::int64_t periodNs;
    TimerQueue::Dispatch dispatch;
    Action action;
};

// The shortest period a periodic timer gets, so a zero interval cannot spin.
constexpr std::int64_t kMinPeriodNs = 1'000'000;
// How often the timer thread looks whether virtual time was uninstalled.
constexpr auto kVirtualPoll = std::chrono::milliseconds(50);

void RunOnPoolAndWait(const Action& action)
{
    if (ThreadPool::IsPoolThread()) {
        InvokeReporting(*action);
        return;
    }
    // A mutex and condition variable, not atomic<bool>::wait: the latter can
    // miss its wake-up in this standard library and hang the timer thread.
    struct Done {
        std::mutex mutex;
        std::condition_variable cv;
        bool done = false;
    };
    auto done = std::make_shared<Done>();
    ThreadPool::Run([action, done] {
        InvokeReporting(*action);
        std::lock_guard lock(done->mutex);
        done->done = true;
        done->cv.notify_all();
    });
    std::unique_lock lock(done->mutex);
    done->cv.wait(lock, [&] { return done->done; });
}

}  // namespace

std::atomic<TimerQueue*> g_queue{nullptr};

struct TimerQueue::State {
    std::mutex mutex;
    std::condition_variable wake;
    std::map<Key, Entry> entries;
    std::unordered_map<Id, Key> index;
    std::uint64_t nextSeq = 1;
    Id nextId = 1;
    bool stopping = false;  // the program ends: the thread leaves
    bool stopped = false;  // it has left
    std::condition_variable left;

    void Insert(Key key, Entry entry)
    {
        index[entry.id] = key;
        entries.emplace(key, std::move(entry));
    }

    // Takes the earliest entry if it is due at `now`; a periodic one goes back
    // in for its next deadline. Caller holds the mutex.
    bool PopDue(std::int64_t now, bool exactPeriods, Key& key, Entry& entry)
    {
        auto it = entries.begin();
        if (it == entries.end() || it->first.deadlineNs > now) return false;
        key = it->first;
        entry = it->second;
        entries.erase(it);
        if (entry.periodNs <= 0) {
            index.erase(entry.id);
            return true;
        }
        std::int64_t next = key.deadlineNs + entry.periodNs;
        // A late real-time timer skips the periods it missed instead of
        // firing them in a burst; virtual time fires every period.
        if (!exactPeriods && next <= now) next = now + entry.periodNs;
        Insert(Key{next, nextSeq++}, entry);
        return true;
    }

    void Fire(const Entry& entry, bool waitForPool)
    {
        if (entry.dispatch == Dispatch::Inline) InvokeReporting(*entry.action);
        else if (waitForPool) RunOnPoolAndWait(entry.action);
        else ThreadPool::Run([action = entry.action] { InvokeReporting(*action); });
    }

    void TimerThread()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            if (stopping) {
                stopped = true;
                left.notify_all();
                return;
            }
            if (VirtualTime::Active()) {
                wake.wait_for(lock, kVirtualPoll);
                continue;
            }
            if (entries.empty()) {
                wake.wait(lock);
                continue;
            }
            std::int64_t now = SteadyNowNs();
            Key key;
            Entry entry;
            if (PopDue(now, false, key, entry)) {
                lock.unlock();
                Fire(entry, false);
                lock.lock();
                continue;
            }
            std::int64_t waitNs = entries.begin()->first.deadlineNs - now;
            wake.wait_for(lock, std::chrono::nanoseconds(std::min<std::int64_t>(waitNs, 3'600'000'000'000)));
        }
    }

    void AdvanceTo(std::int64_t targetNs)
    {
        for (;;) {
            Key key;
            Entry entry;
            {
                std::lock_guard lock(mutex);
                if (!PopDue(targetNs, true, key, entry)) {
                    // Set under the lock so that a timer scheduled from now on
                    // counts from the new time.
                    VirtualTime::SetSteadyNs(targetNs);
                    return;
                }
            }
            VirtualTime::SetSteadyNs(key.deadlineNs);
            Fire(entry, true);
        }
    }
};

TimerQueue::TimerQueue() : m_state(new State)
{
    State* state = m_state;
    g_queue = this;
    VirtualTime::AddListener([state](std::int64_t targetNs) { state->AdvanceTo(targetNs); });
    std::thread([state] {
        ::pthread_setname_np(::pthread_self(), "veltra-timer");
        state->TimerThread();
    }).detach();
}

// Never destroyed, like the thread pool: its thread runs until the program's end stops it.
TimerQueue& TimerQueue::Instance()
{
    static TimerQueue* queue = new TimerQueue;
    return *queue;
}

bool StopTimers(std::chrono::steady_clock::time_point deadline)
{
    TimerQueue* queue = g_queue.load();
    return !queue || queue->Stop(deadline);
}

bool TimerQueue::Stop(std::chrono::steady_clock::time_point deadline)
{
    State* state = m_state;
    std::unique_lock lock(state->mutex);
    state->stopping = true;
    state->wake.notify_all();
    return state->left.wait_until(lock, deadline, [state] { return state->stopped; });
}

void LetGoOfTimers()
{
    TimerQueue* queue = g_queue.load();
    if (!queue) return;
    std::map<Key, Entry> entries;
    {
        std::lock_guard lock(queue->m_state->mutex);
        entries.swap(queue->m_state->entries);
        queue->m_state->index.clear();
    }
    // Outside the lock: a frame let go may schedule again (kept, never fired).
    entries.clear();
}

TimerQueue::Id TimerQueue::Schedule(std::chrono::nanoseconds delay, std::chrono::nanoseconds period, Dispatch dispatch,
                                    std::function<void()> action)
{
    std::int64_t periodNs = period.count() > 0 ? std::max(period.count(), kMinPeriodNs) : 0;
    Id id;
    {
        std::lock_guard lock(m_state->mutex);
        std::int64_t deadline = SteadyNowNs() + std::max<std::int64_t>(delay.count(), 0);
        id = m_state->nextId++;
        m_state->Insert(Key{deadline, m_state->nextSeq++},
                        Entry{id, periodNs, dispatch, std::make_shared<std::function<void()>>(std::move(action))});
    }
    m_state->wake.notify_one();
    return id;
}

void TimerQueue::Cancel(Id id)
{
    std::lock_guard lock(m_state->mutex);
    auto it = m_state->index.find(id);
    if (it == m_state->index.end()) return;
    m_state->entries.erase(it->second);
    m_state->index.erase(it);
}

}  // namespace plat::detail
