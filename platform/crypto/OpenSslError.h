#pragma once
// Private to platform/crypto: turns the library's error queue into the
// platform's error.
#include <string_view>

namespace plat::detail {

// Throws PlatformError: "<what>: <the library's last error>".
[[noreturn]] void ThrowOpenSslError(std::string_view what);

}  // namespace plat::detail
