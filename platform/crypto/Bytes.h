#pragma once
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace plat {

// Raw bytes: keys, digests, random values, protected secrets.
using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

// Views the bytes of a std::string (UTF-8 text, file contents) without copying.
inline ByteView AsBytes(std::string_view text) noexcept
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace plat
