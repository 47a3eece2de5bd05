#pragma once
// Code page 936 (GBK), as the desktop's multi-byte conversion gives it.
#include <string>

namespace plat::desktop {

// The bytes of one UTF-16 unit in code page 936: one byte for ASCII, two for a
// character GBK holds, none for a unit it cannot convert (a surrogate half, a
// character outside GBK). The converter is opened on first use and kept;
// UI thread only.
std::string ToCodePage936(char16_t unit);

}  // namespace plat::desktop
