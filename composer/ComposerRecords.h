#pragma once
// The composer's attachment tray and the bubbles that show an upload's progress.
#include <cstdint>
#include <memory>
#include <string>

namespace plat::ui {
class Border;
class ProgressRing;
class TextBlock;
}  // namespace plat::ui

namespace winrt::VeltraIM::implementation {

// One file waiting in the attachment tray; its path is its identity.
struct PendingAttachment {
    bool isImage = false;  // sent as an image, else as a file message
    std::u16string path;
    std::u16string displayName;  // shown on a file's tile
    std::uint64_t size = 0;  // bytes; 0 when unknown
};

// The parts of an uploading bubble that its upload updates: the progress
// ring, the progress text and the overlay that holds both.
struct UploadView {
    std::shared_ptr<plat::ui::ProgressRing> ring;
    std::shared_ptr<plat::ui::TextBlock> text;
    std::shared_ptr<plat::ui::Border> overlay;
};

// How the pictures of one image-set send (or resend) came out, shared by its
// picture tasks; only the UI thread reads or changes it.
struct ImageSetTally {
    int done = 0;
    int ok = 0;
    std::u16string firstError;  // in the order the pictures ended
};

}  // namespace winrt::VeltraIM::implementation
