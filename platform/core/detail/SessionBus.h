#pragma once
// Private to platform/: where the desktop session's message bus listens, for
// the parts that ask the desktop over D-Bus (settings portal, Secret Service).
#include <string>

namespace plat::detail {

// The session bus address as libdbus would find it ($DBUS_SESSION_BUS_ADDRESS,
// else the bus socket in $XDG_RUNTIME_DIR), read afresh each time (libdbus
// remembers the first one it saw for the process); empty when there is none.
std::string SessionBusAddress();

}  // namespace plat::detail
