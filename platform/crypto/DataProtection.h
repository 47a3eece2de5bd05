#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "platform/crypto/Bytes.h"

namespace plat {

// Protection of secrets for the current user: authenticated encryption
// (AES-256-GCM, a fresh random IV per value) under a random 32-byte key that is
// created on first use and kept in an owner-only file in the application
// folder. A value protected under another key (another user or machine), cut
// short or altered never unprotects.

// Name of the key file inside the application folder.
inline constexpr std::u16string_view kUserKeyFileName = u".userkey";

// The application folder ("VeltraIM" under the local application-data
// directory) joined with kUserKeyFileName.
std::u16string UserKeyFilePath();

// Creates the key on first use. Throws PlatformError when the key cannot be
// read or created, or the cipher fails.
Bytes ProtectForUser(ByteView secret);

// The secret, or nothing when the value cannot be unprotected: not made by
// ProtectForUser, made under another key, truncated or tampered with, or no key
// exists. Never creates a key.
std::optional<Bytes> UnprotectForUser(ByteView protectedValue);

// Drops the key held in memory, so that the next use reads the key file anew
// (tests point the application folder elsewhere between uses).
void ForgetUserKeyForTesting();

}  // namespace plat
