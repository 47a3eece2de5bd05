#pragma once
// The system clipboard of the desktop session. Every member must be called on
// the UI thread (the thread of the GUI application object) and throws
// PlatformError elsewhere or when no GUI application exists; callers that
// must not fail catch it. What is set stays on the clipboard only while this
// process runs (nothing is flushed to a clipboard manager).
#include "platform/async/EventToken.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace plat::desktop {

class Clipboard {
public:
    // Replaces the clipboard's content with the text alone.
    static void SetText(const std::u16string& text);
    // The clipboard's text, or nothing when it holds none.
    static std::optional<std::u16string> GetText();

    // An image put there by another program (a screenshot, "copy image").
    static bool HasBitmap();
    // The image as PNG bytes: the clipboard's own PNG data when it offers it,
    // else the image encoded as PNG. Empty when there is no readable image.
    static std::vector<std::uint8_t> GetBitmapPng();

    // Files copied in a file manager (text/uri-list with local file URLs).
    static bool HasFiles();
    // Their local paths, in clipboard order; URLs that name no local file are
    // left out. Folders are listed like files: callers tell them apart.
    static std::vector<std::u16string> GetFiles();

    // Raised on the UI thread whenever the clipboard's content changes (by
    // this program or another). Removing the token stops the handler.
    static EventToken ContentChanged(std::function<void()> handler);
    static void ContentChanged(EventToken token);
};

}  // namespace plat::desktop
