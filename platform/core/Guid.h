#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace plat {

struct Guid {
    std::array<std::uint8_t, 16> bytes{};
    // A random (version 4, RFC 4122 variant) GUID from the system's CSPRNG.
    static Guid NewGuid();
    // "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}", lower-case hexadecimal.
    std::u16string ToBracedString() const;
};

}  // namespace plat
