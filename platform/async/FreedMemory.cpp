#include "platform/async/FreedMemory.h"

#include <algorithm>
#include <atomic>
#include <chrono>

#include "platform/async/ThreadPoolTimer.h"
#include "platform/core/Clock.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace plat {
namespace {

// What one burst frees is given back together, once it is over: the heaps
// are walked when asks have stopped for a second, and at the latest ten
// seconds after the first ask. Walking them holds each heap's lock, the UI
// thread's among them, for as long as that takes.
constexpr std::int64_t kQuietNs = 1'000'000'000;
constexpr std::int64_t kLatestNs = 10'000'000'000;

#if defined(__GLIBC__)
// The C library's limits stay fixed. Left to itself glibc raises, after
// each big block freed, the size from which blocks are mapped on their own
// and the free space a heap keeps at its top (up to 32 and 64 MB): the
// parses and copies of texts of megabytes then came from the pool threads'
// heaps and what they left stayed there, tens of megabytes that walking the
// heaps did not give back. Blocks of 16 MB and more are still mapped on
// their own; mapping smaller ones too costs their page faults on every use.
// Set while the program loads, before any thread allocates.
[[maybe_unused]] const bool g_limitsFixed = ::mallopt(M_MMAP_THRESHOLD, 16 << 20) == 1;
#endif

std::atomic<bool> g_waiting{false};
std::atomic<std::int64_t> g_firstAskNs{0}, g_lastAskNs{0};
std::atomic<std::uint64_t> g_asked{0};
std::atomic<std::uint64_t> g_returned{0};

void ReturnAfter(std::int64_t delayNs)
{
    ThreadPoolTimer::CreateTimer(
        [](const ThreadPoolTimer&) {
            const std::int64_t now = SteadyNowNs();
            const std::int64_t due = std::min(g_lastAskNs.load() + kQuietNs, g_firstAskNs.load() + kLatestNs);
            if (now < due) return ReturnAfter(due - now);
            // Cleared first: what is freed while the heaps are walked asks again.
            g_waiting = false;
            ReturnFreedMemory();
        },
        std::chrono::ceil<TimeSpan>(std::chrono::nanoseconds(delayNs)));
}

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
    const std::int64_t now = SteadyNowNs();
    g_lastAskNs = now;
    if (g_waiting.exchange(true)) return;
    g_firstAskNs = now;
    ReturnAfter(kQuietNs);
}

FreedMemoryCounts FreedMemoryReturns() noexcept
{
    return {g_asked.load(std::memory_order_relaxed), g_returned.load(std::memory_order_relaxed)};
}

}  // namespace plat
