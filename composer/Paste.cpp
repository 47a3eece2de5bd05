// Pasting into the composer: copied files and images go into the attachment
// tray instead of the text; a copied picture is first saved as a PNG file in
// the client's private temporary folder. Plain text pastes as text.
#include "app/MainWindow.h"
#include "common/AppFolder.h"
#include "composer/Sending.h"
#include "platform/core/File.h"
#include "platform/core/Guid.h"
#include "platform/core/StorageFile.h"
#include "platform/desktop/Clipboard.h"
#include "platform/ui/TextInputs.h"

namespace winrt::VeltraIM::implementation {

using plat::desktop::Clipboard;
using plat::desktop::DataPackageView;
using plat::desktop::StandardDataFormat;

namespace {

// The picture saved in the paste folder; nothing, and no file left, when any step fails.
plat::IAsyncOperation<std::shared_ptr<plat::StorageFile>> SaveBitmapAsync(std::shared_ptr<DataPackageView> content)
{
    std::shared_ptr<plat::StorageFile> file;
    try {
        const std::u16string folderPath = plat::JoinPath(veltra::PrivateTempFolder(), u"paste");
        plat::CreateDirectories(folderPath);
        const std::u16string braced = plat::Guid::NewGuid().ToBracedString();
        const auto folder = co_await plat::StorageFolder::GetFolderFromPathAsync(folderPath);
        file = co_await folder->CreateFileAsync(braced.substr(1, 36) + u".png",
                                                plat::CreationCollisionOption::GenerateUniqueName);
        auto stream = co_await file->OpenAsync(plat::FileAccessMode::ReadWrite);
        // Encoded straight into the file: a screen-sized picture is never
        // held encoded in memory. Written through to the system, not forced to
        // the disk: a copy for this session, and a disk flush of a
        // screen-sized picture costs more than the paste.
        co_await content->WriteBitmapAsync(stream);
        stream->Close();
        co_return file;
    } catch (...) {
        // A partial file is removed below (no co_await inside a handler).
    }
    if (file) {
        try {
            co_await file->DeleteAsync();
        } catch (...) {
            // Left behind in the private folder: the storage page clears it.
        }
    }
    co_return nullptr;
}

}  // namespace

void MainWindow::OnComposerPaste(const Sender&, const plat::ui::TextControlPasteEventArgs& args)
{
    try {
        const auto content = Clipboard::GetContent();
        if (!content) return;
        if (!content->Contains(StandardDataFormat::Bitmap) && !content->Contains(StandardDataFormat::StorageItems))
            return;
        args.Handled(true);
        PasteToTray();
    } catch (...) {
        // The text box pastes as usual.
    }
}

plat::fire_and_forget MainWindow::PasteToTray()
{
    auto strong = shared_from_this();
    std::shared_ptr<DataPackageView> content;
    try {
        content = Clipboard::GetContent();
    } catch (...) {
        content = nullptr;
    }
    if (!content) co_return;
    bool added = false;

    if (content->Contains(StandardDataFormat::StorageItems)) {
        std::vector<std::shared_ptr<plat::StorageItem>> items;
        try {
            items = co_await content->GetStorageItemsAsync();
        } catch (...) {
            items.clear();
        }
        for (const auto& item : items) {
            auto file = std::dynamic_pointer_cast<plat::StorageFile>(item);
            if (!file) continue;  // folders stay out
            std::u16string type;
            try {
                type = file->ContentType();
            } catch (...) {
                type.clear();
            }
            const std::uint64_t size = co_await composer::SizeOrZero(file);
            // Exactly "image/" in lower case: the content type as the desktop reports it.
            if (type.size() >= 6 && type.compare(0, 6, u"image/") == 0) AddTrayImage(file->Path(), size);
            else AddTrayFile(file->Path(), file->Name(), size);
            added = true;
        }
    } else if (content->Contains(StandardDataFormat::Bitmap)) {
        if (auto file = co_await SaveBitmapAsync(content)) {
            const std::uint64_t size = co_await composer::SizeOrZero(file);
            AddTrayImage(file->Path(), size);
            added = true;
        }
    }
    if (added) RenderAttachTray();
}

}  // namespace winrt::VeltraIM::implementation
