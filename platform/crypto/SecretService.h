#pragma once
// The desktop's Secret Service (freedesktop, over the session bus) as the
// keeper of the user key's stored secret; a separate unit so that the key's
// other home, the key file, does not depend on D-Bus.
#include <optional>

#include "platform/crypto/UserKeyFile.h"

namespace plat::detail {

// The stored secret kept by the Secret Service; with create, a missing one is
// made (a new random secret in the default collection), and processes that
// create at once settle on one item. Nothing when there is no session bus, no
// service on it or no answer in time, when the item or the collection is
// locked (unlocking would ask the user), or when no item exists and create is
// false. Never throws.
std::optional<UserKey> SecretServiceUserKey(bool create);

}  // namespace plat::detail
