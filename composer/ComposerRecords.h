#pragma once
// The composer's attachment tray and the bubbles that show an upload's progress.
#include <cstdint>
#include <memory>
#include <string>

namespace plat::ui {
class Border;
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

// The parts of a bubble that an upload in progress updates.
struct UploadView {
    std::shared_ptr<plat::ui::Border> bubble;
    std::shared_ptr<plat::ui::TextBlock> percentText;
};

}  // namespace winrt::VeltraIM::implementation
