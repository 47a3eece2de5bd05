// The image and file buttons: the desktop's file-open dialog, and what it
// gives into the attachment tray. Nothing is sent here.
#include "platform/desktop/Pickers.h"
#include "app/MainWindow.h"
#include "composer/Sending.h"
#include "platform/core/StorageFile.h"

namespace winrt::VeltraIM::implementation {

using plat::desktop::FileOpenPicker;
using plat::desktop::PickerLocationId;
using plat::desktop::PickerViewMode;

namespace {

// The picker of the image or the file button, or nothing when it fails.
plat::IAsyncOperation<std::optional<std::vector<std::shared_ptr<plat::StorageFile>>>> Pick(std::uintptr_t window,
                                                                                           bool images)
{
    FileOpenPicker picker;
    // A desktop process has no implicit owner window for the dialog, so the handle must be set
    // before the pick call.
    picker.InitializeWithWindow(window);
    picker.ViewMode(images ? PickerViewMode::Thumbnail : PickerViewMode::List);
    picker.SuggestedStartLocation(images ? PickerLocationId::PicturesLibrary : PickerLocationId::DocumentsLibrary);
    // The picker needs at least one filter entry; "*" lets every file type through.
    if (images)
        for (const char16_t* ext : {u".png", u".jpg", u".jpeg", u".gif", u".bmp", u".webp"})
            picker.FileTypeFilter().push_back(ext);
    else picker.FileTypeFilter().push_back(u"*");
    // Empty optional means the dialog failed; a list with no files is a normal result, and the
    // callers tell the two apart.
    std::optional<std::vector<std::shared_ptr<plat::StorageFile>>> files;
    try {
        files = co_await picker.PickMultipleFilesAsync();
    } catch (...) {
        files.reset();
    }
    co_return files;
}

}  // namespace

plat::fire_and_forget MainWindow::PickImagesToTray()
{
    // Keeps the window alive while the dialog is open and during the size lookups, since members
    // are used after each wait.
    auto strong = shared_from_this();
    const auto files = co_await Pick(m_hwnd, true);
    if (!files) co_return;
    for (const auto& file : *files) {
        // Awaited one file at a time, so the files enter the tray in the picker's order.
        const std::uint64_t size = co_await composer::SizeOrZero(file);
        AddTrayImage(file->Path(), size);
    }
    // Drawn once after the loop, not once per file.
    RenderAttachTray();
}

plat::fire_and_forget MainWindow::PickFilesToTray()
{
    auto strong = shared_from_this();
    const auto files = co_await Pick(m_hwnd, false);
    if (!files) co_return;
    for (const auto& file : *files) {
        const std::uint64_t size = co_await composer::SizeOrZero(file);
        // Unlike the image path, the file's name goes along with its path and size.
        AddTrayFile(file->Path(), file->Name(), size);
    }
    RenderAttachTray();
}

}  // namespace winrt::VeltraIM::implementation
