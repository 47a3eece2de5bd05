#pragma once
// Opens a URI or a local file with the desktop's default application. Nothing
// goes through a shell: the target reaches the opener as one argument. Which
// targets the client may open is the caller's policy; this layer launches what
// it is given once it is well formed.
#include <functional>
#include <string>

namespace plat {
class Uri;
}

namespace plat::desktop {

enum class LaunchKind { Uri, File };

class Launcher {
public:
    // True when the desktop accepted the request (an opener was started); the
    // application it picks may still fail later. Call on the UI thread when a
    // GUI application runs; without one (or when its platform plugin cannot
    // open URLs), `xdg-open` is started directly.
    static bool LaunchUri(const Uri& uri);
    // An absolute path of an existing file or folder; anything else gives
    // false and launches nothing.
    static bool LaunchFile(const std::u16string& path);

    // Tests: while a sink is set, every accepted request goes to it instead of
    // the desktop (with the URI text or the path) and its answer is returned.
    // An empty sink restores the desktop.
    using Sink = std::function<bool(LaunchKind kind, const std::u16string& target)>;
    static void SetSinkForTesting(Sink sink);
};

}  // namespace plat::desktop
