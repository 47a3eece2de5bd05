#pragma once
// The key file behind ProtectForUser; a separate unit so that tests can race
// its creation without the in-memory cache in the way.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace plat::detail {

using UserKey = std::array<std::uint8_t, 32>;

// The key held in the file at path (UTF-8); nothing when the file does not
// exist or does not hold exactly one key. Throws PlatformError on other
// errors of the file system.
std::optional<UserKey> ReadUserKeyFile(const std::string& path);

// The key in the file at path; a missing file is created (0600) with a new
// random key, a damaged one replaced. Threads and processes that do this at
// once all end with the one key that is on disk. The folder must exist.
// Throws PlatformError.
UserKey LoadOrCreateUserKeyFile(const std::string& path);

}  // namespace plat::detail
