#pragma once
// freedesktop desktop entries (.desktop files): where they live, how their
// values and Exec arguments are written, and rewriting one whole.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plat::desktop {

// "applications" under $XDG_DATA_HOME, else under ~/.local/share; empty when
// neither that variable nor HOME is set.
std::u16string ApplicationsFolder();

// The running executable's full path (what /proc/self/exe names).
std::u16string RunningExecutablePath();

// One Exec argument: quoted in double quotes, with ", `, $ and \ escaped, when
// it holds a reserved character; every % doubled (it starts field codes).
std::u16string QuoteExecArgument(std::u16string_view argument);

// A value as the file holds it: \ as \\, and line breaks, tabs and carriage
// returns as \n, \t and \r.
std::u16string EscapeDesktopValue(std::u16string_view value);

// The keys of the [Desktop Entry] group, as written (escaped) in the file, in
// file order; empty when the file is missing or unreadable.
using DesktopEntryKeys = std::vector<std::pair<std::u16string, std::u16string>>;
DesktopEntryKeys ReadDesktopEntry(std::u16string_view path);

// Replaces the file whole and atomically with one [Desktop Entry] group of
// these keys (values already escaped). Creates the folder; throws
// PlatformError on failure.
void WriteDesktopEntry(std::u16string_view path, const DesktopEntryKeys& keys);

// Sets a key (value escaped here), keeping its place, or appends it.
void SetDesktopEntryValue(DesktopEntryKeys& keys, std::u16string_view key, std::u16string_view value);

}  // namespace plat::desktop
