#pragma once
#include <chrono>
#include <cstdint>

namespace plat {

// The platform's duration type: 100-nanosecond ticks. std::chrono literals
// (60s, 250ms) convert to it implicitly.
using TimeSpan = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;

}  // namespace plat
