#pragma once
// The desktop's light/dark preference for applications, read once per process
// and cached (Refresh reads it again). Sources, first answer wins:
//   1. the settings portal, org.freedesktop.appearance color-scheme over the
//      session bus (1 dark, 2 light, 0 no preference);
//   2. GTK_THEME naming a ":dark" variant;
//   3. gsettings org.gnome.desktop.interface color-scheme, asked only when the
//      portal gave no answer at all ("prefer-dark", "prefer-light").
// Each step is bounded (no bus activation, short time limits), so a read stays
// fast even on a session without a portal; BeginRead lets it run beside other
// work. Unknown means no preference was found: callers treat it as light.
// Callable from any thread.
#include <chrono>
#include <optional>

namespace plat::desktop {

enum class ColorScheme { Unknown, Light, Dark };

class SystemColorScheme {
public:
    // The cached preference (read on first use, or the answer of BeginRead,
    // waited for).
    static ColorScheme Current();
    // Starts reading the preference on a worker thread, so that the caller's
    // own work goes on while the desktop answers. Nothing happens when it is
    // cached, overridden or being read already.
    static void BeginRead();
    // Reads the preference again, caches and returns it.
    static ColorScheme Refresh();

    // Tests: a set value is returned by Current and Refresh without reading
    // anything; nullopt removes the override (the cache is read afresh next).
    static void SetOverrideForTesting(std::optional<ColorScheme> scheme);
    // Tests: one time limit for the portal's answer and for gsettings in place
    // of their short ones (a test's fake portal and gsettings under a sanitizer
    // on a busy machine answer slower than a desktop); nullopt restores them.
    static void SetTimeLimitForTesting(std::optional<std::chrono::milliseconds> limit);
};

}  // namespace plat::desktop
