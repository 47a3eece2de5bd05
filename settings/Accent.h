#pragma once
// The accent colour setting, "#RRGGBB", as the appearance page reads it.
#include <cstdint>
#include <string>

#include "platform/ui/Types.h"

namespace winrt::VeltraIM::implementation {

// Two hex digits as one byte; a unit that is no hex digit counts as 0.
std::uint8_t HexPairToByte(char16_t hi, char16_t lo);

// The opaque colour of "#RRGGBB" (no other check: bad digits count as 0);
// the default accent (15, 108, 189) for any text of another shape.
plat::ui::Color AccentColor(const std::u16string& accent);

}  // namespace winrt::VeltraIM::implementation
