#pragma once
// Time as the client reads it. Tests install virtual time: every clock reading
// and every timer of platform/async follows it, and nothing sleeps.
#include <chrono>
#include <cstdint>
#include <functional>

namespace plat {

// Wall clock: milliseconds since 1970-01-01 UTC.
std::int64_t SystemNowMs();
// Monotonic clock, for throttles, ages and timers.
std::int64_t SteadyNowNs();
inline std::int64_t SteadyNowMs()
{
    return SteadyNowNs() / 1'000'000;
}

class VirtualTime {
public:
    // Freezes both clocks at their present readings (or at systemMs for the
    // wall clock when given); from then on only Advance moves them.
    static void Install(std::int64_t systemMs = -1);
    static void Uninstall();
    static bool Active() noexcept;

    // Moves both clocks forward. Timers that fall due fire in deadline order,
    // each seeing the clock at its own deadline.
    static void Advance(std::chrono::nanoseconds by);

    // The timer queue of platform/async listens so that it can fire what fell
    // due. Returns a token for RemoveListener.
    using Listener = std::function<void(std::int64_t targetSteadyNs)>;
    static int AddListener(Listener listener);
    static void RemoveListener(int token);

    // Used by the timer queue while it steps through due timers.
    static void SetSteadyNs(std::int64_t steadyNs);
};

// Local time and time-zone queries live in platform/core/LocalTime.h.

}  // namespace plat
