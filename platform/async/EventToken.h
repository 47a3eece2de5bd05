#pragma once
#include <cstdint>

namespace plat {

// Returned when a handler is added to an event; hand it back to remove that handler.
struct EventToken {
    std::int64_t value = 0;
    explicit operator bool() const noexcept { return value != 0; }
    friend bool operator==(const EventToken&, const EventToken&) = default;
};

}  // namespace plat
