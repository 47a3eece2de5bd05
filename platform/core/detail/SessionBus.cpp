/*
 * Finds the session bus address: a non-empty DBUS_SESSION_BUS_ADDRESS wins, then "bus" under
 * XDG_RUNTIME_DIR if stat succeeds on it, else the result is empty.
 */
#include "platform/core/detail/SessionBus.h"

#include <sys/stat.h>
#include <cstdlib>

namespace plat::detail {

std::string SessionBusAddress()
{
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return address;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return {};
    const std::string socket = std::string(runtime) + "/bus";
    struct stat st {};
    return ::stat(socket.c_str(), &st) == 0 ? "unix:path=" + socket : std::string();
}

}  // namespace plat::detail
