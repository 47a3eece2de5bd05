#include "platform/core/Clock.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

namespace plat {
namespace {

std::int64_t RealSteadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::int64_t RealSystemMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Division that rounds toward negative infinity, so a wall clock set before
// 1970 still reads whole milliseconds correctly.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b)
{
    std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

struct VirtualClock {
    std::atomic<bool> active{false};
    std::atomic<std::int64_t> steadyNs{0};
    // The wall clock moves with the steady clock: wall = systemBaseMs + (steady - steadyBaseNs).
    std::atomic<std::int64_t> systemBaseMs{0};
    std::atomic<std::int64_t> steadyBaseNs{0};

    std::mutex listenerMutex;
    std::vector<std::pair<int, VirtualTime::Listener>> listeners;
    int nextToken = 1;
};

VirtualClock& Virtual()
{
    // Never destroyed: the timer thread and the network threads read the
    // clock until the very end of the process, after static destructors run.
    static VirtualClock* clock = new VirtualClock;
    return *clock;
}

}  // namespace

std::int64_t SystemNowMs()
{
    VirtualClock& v = Virtual();
    if (v.active.load(std::memory_order_acquire)) {
        std::int64_t elapsedNs = v.steadyNs.load() - v.steadyBaseNs.load();
        return v.systemBaseMs.load() + FloorDiv(elapsedNs, 1'000'000);
    }
    return RealSystemMs();
}

std::int64_t SteadyNowNs()
{
    VirtualClock& v = Virtual();
    if (v.active.load(std::memory_order_acquire)) return v.steadyNs.load();
    return RealSteadyNs();
}

void VirtualTime::Install(std::int64_t systemMs)
{
    VirtualClock& v = Virtual();
    std::int64_t steady = v.active.load() ? v.steadyNs.load() : RealSteadyNs();
    std::int64_t wall = systemMs >= 0 ? systemMs : SystemNowMs();
    v.steadyNs.store(steady);
    v.steadyBaseNs.store(steady);
    v.systemBaseMs.store(wall);
    v.active.store(true, std::memory_order_release);
}

void VirtualTime::Uninstall()
{
    Virtual().active.store(false, std::memory_order_release);
}

bool VirtualTime::Active() noexcept
{
    return Virtual().active.load(std::memory_order_acquire);
}

void VirtualTime::Advance(std::chrono::nanoseconds by)
{
    VirtualClock& v = Virtual();
    if (!v.active.load()) return;
    std::int64_t target = v.steadyNs.load() + std::max<std::int64_t>(by.count(), 0);

    std::vector<Listener> listeners;
    {
        std::lock_guard lock(v.listenerMutex);
        for (auto& entry : v.listeners) listeners.push_back(entry.second);
    }
    // Listeners step the clock through the deadlines they fire; whatever is
    // left of the interval is covered here.
    for (auto& listener : listeners) listener(target);
    SetSteadyNs(target);
}

int VirtualTime::AddListener(Listener listener)
{
    VirtualClock& v = Virtual();
    std::lock_guard lock(v.listenerMutex);
    int token = v.nextToken++;
    v.listeners.emplace_back(token, std::move(listener));
    return token;
}

void VirtualTime::RemoveListener(int token)
{
    VirtualClock& v = Virtual();
    std::lock_guard lock(v.listenerMutex);
    std::erase_if(v.listeners, [token](const auto& entry) { return entry.first == token; });
}

void VirtualTime::SetSteadyNs(std::int64_t steadyNs)
{
    // The clock never runs backwards, whoever sets it.
    std::atomic<std::int64_t>& clock = Virtual().steadyNs;
    std::int64_t current = clock.load();
    while (current < steadyNs && !clock.compare_exchange_weak(current, steadyNs)) {}
}

}  // namespace plat
