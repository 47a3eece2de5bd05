#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plat {

// An environment variable, or nothing when unset.
std::optional<std::u16string> GetEnv(std::u16string_view name);
void SetEnv(std::u16string_view name, std::u16string_view value);
void UnsetEnv(std::u16string_view name);

// "The local application-data directory": $LOCALAPPDATA when set, else
// $XDG_DATA_HOME, else ~/.local/share. Paths use '/'.
std::u16string LocalAppDataFolder();
// The user's configuration directory: $XDG_CONFIG_HOME, else ~/.config; when
// $LOCALAPPDATA redirects the application data (tests do), it follows to
// $LOCALAPPDATA/.config.
std::u16string UserConfigFolder();
// $TMPDIR or /tmp, with a trailing '/', as the platform's temporary path query gives it.
std::u16string TempFolder();
// The user the process runs as (its effective user id).
std::uint32_t CurrentUserId();
// The folder of the running executable (notif.log and Assets live beside it).
std::u16string ExecutableFolder();

}  // namespace plat
