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

// One file waiting in the attachment tray.
struct PendingAttachment {
    std::u16string path;
    std::u16string name;
    std::uint64_t sizeBytes = 0;
    bool isImage = false;
};

// The parts of an uploading bubble that its upload updates: the progress
// ring, the progress text and the overlay that holds both.
struct UploadView {
    std::shared_ptr<plat::ui::ProgressRing> ring;
    std::shared_ptr<plat::ui::TextBlock> text;
    std::shared_ptr<plat::ui::Border> overlay;
};

}  // namespace winrt::VeltraIM::implementation
