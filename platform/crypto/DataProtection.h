#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/crypto/Bytes.h"

namespace plat {

// Protection of secrets for the current user on this machine: authenticated
// encryption (AES-256-GCM, a fresh random IV per value) under a key derived
// (HKDF-SHA256) from a random 32-byte secret together with the machine id and
// the user id. The secret is created on first use and kept by the desktop's
// Secret Service when one answers (and the application data is not redirected
// by $LOCALAPPDATA), else in an owner-only file outside the application
// folder; a secret that exists in either place is used before one is made, so
// the key in use stays the same. Neither a copied
// application folder nor a copied secret opens values on another machine or
// for another user. A value protected under another key, cut short or altered
// never unprotects.

// Name of the file that holds the stored secret.
inline constexpr std::u16string_view kUserKeyFileName = u".userkey";

// Where the stored secret lives: "VeltraIM" (0700) in the user's
// configuration directory (UserConfigFolder).
std::u16string UserKeyFilePath();

// Creates the key on first use. Throws PlatformError when the key cannot be
// read or created, or the cipher fails.
Bytes ProtectForUser(ByteView secret);

// The secret, or nothing when the value cannot be unprotected: not made by
// ProtectForUser, made under another key, truncated or tampered with, or no key
// exists. Never creates a key.
std::optional<Bytes> UnprotectForUser(ByteView protectedValue);

// Derives the key as on a machine with this id (nothing: the real one,
// /etc/machine-id or else /var/lib/dbus/machine-id) for this user id (nothing:
// the real one), and drops the key held in memory.
void BindUserKeyForTesting(std::optional<std::string> machineId, std::optional<std::uint32_t> userId);

// Whether the Secret Service is asked (nothing: as the environment decides),
// and drops the key held in memory.
void UseSecretServiceForTesting(std::optional<bool> use);

// Drops the key held in memory, so that the next use reads the key file anew
// (tests point the application folder elsewhere between uses).
void ForgetUserKeyForTesting();

}  // namespace plat
