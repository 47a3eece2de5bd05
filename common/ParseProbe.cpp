#include "common/ParseProbe.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace veltra {

namespace {

// Set once by a test and read by every reply on any thread: swapped whole
// under the lock, and looked at without it only to see whether there is one.
std::atomic<bool> g_observed{false};
std::mutex g_lock;
std::shared_ptr<const std::function<void(ParseSite)>> g_observer;

}  // namespace

void NoteParse(ParseSite site)
{
    if (!g_observed.load(std::memory_order_acquire)) return;
    std::shared_ptr<const std::function<void(ParseSite)>> observer;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        observer = g_observer;
    }
    if (observer) (*observer)(site);
}

void SetParseObserverForTesting(std::function<void(ParseSite)> observer)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_observer = observer ? std::make_shared<const std::function<void(ParseSite)>>(std::move(observer)) : nullptr;
    g_observed.store(static_cast<bool>(g_observer), std::memory_order_release);
}

}  // namespace veltra
