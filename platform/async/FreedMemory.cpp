#include "platform/async/FreedMemory.h"

#include <atomic>
#include <chrono>

#include "platform/async/ThreadPoolTimer.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace plat {
namespace {

// What is freed in the same burst is given back together: one walk of the
// heaps at most this often.
constexpr auto kGatherFor = std::chrono::seconds(1);

std::atomic<bool> g_waiting{false};
std::atomic<std::uint64_t> g_asked{0};
std::atomic<std::uint64_t> g_returned{0};

}  // namespace

void ReturnFreedMemory() noexcept
{
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
    g_returned.fetch_add(1, std::memory_order_relaxed);
}

void ReturnFreedMemorySoon()
{
    g_asked.fetch_add(1, std::memory_order_relaxed);
    if (g_waiting.exchange(true)) return;
    ThreadPoolTimer::CreateTimer(
        [](const ThreadPoolTimer&) {
            // Cleared first: what is freed while the heaps are walked asks again.
            g_waiting = false;
            ReturnFreedMemory();
        },
        kGatherFor);
}

FreedMemoryCounts FreedMemoryReturns() noexcept
{
    return {g_asked.load(std::memory_order_relaxed), g_returned.load(std::memory_order_relaxed)};
}

}  // namespace plat
