#pragma once
// The file-open, folder and save-file pickers: the desktop's own chooser through Qt's
// file dialog (the XDG portal or the desktop's dialog where the platform theme
// offers one, Qt's own dialog elsewhere). The dialog runs in a small helper
// process of ours, so the client itself never loads Qt's widget library; it is
// kept above the window given to InitializeWithWindow.
//
// A picker that cannot be shown (the helper is missing or fails) answers as if
// the user had cancelled: nothing, never an error.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/async/IAsyncOperation.h"
#include "platform/core/StorageFile.h"

namespace plat::desktop {

// One entry of a save picker's type list: "JSON 备份" with {".json"}.
struct FileTypeChoice {
    std::u16string name;
    std::vector<std::u16string> extensions;
};

enum class PickerViewMode { List, Thumbnail };
enum class PickerLocationId { DocumentsLibrary, PicturesLibrary, Downloads };

// What a picker asks of the desktop; tests read it through the fake.
struct PickerRequest {
    enum class Kind { Folder, SaveFile, OpenFiles };
    Kind kind = Kind::Folder;
    std::uintptr_t ownerWindow = 0;
    std::u16string suggestedFileName;  // save only
    std::vector<FileTypeChoice> fileTypes;  // save only
    std::vector<std::u16string> typeFilter;  // folder and open (".png" or "*")
    PickerViewMode viewMode = PickerViewMode::List;  // open only
    std::u16string startFolder;  // the folder the dialog starts in
    bool dark = false;  // the window's theme is dark: so is the dialog we draw

    // The window as the desktop portal names a parent ("x11:" and the id in
    // hexadecimal); empty without a window.
    std::u16string PortalParentWindow() const;
};

class PickerBase {
public:
    // The window the dialog belongs to (its native id).
    void InitializeWithWindow(std::uintptr_t window) noexcept { m_request.ownerWindow = window; }
    // The dialog follows the window's theme where it is ours to draw (a
    // desktop's own dialog follows the desktop).
    void DarkTheme(bool dark) noexcept { m_request.dark = dark; }

protected:
    explicit PickerBase(PickerRequest::Kind kind) { m_request.kind = kind; }
    // The chosen path, or nothing when cancelled or not shown.
    IAsyncOperation<std::optional<std::u16string>> PickPathAsync();

    PickerRequest m_request;
};

class FolderPicker : public PickerBase {
public:
    FolderPicker() : PickerBase(PickerRequest::Kind::Folder) {}
    // The XDG folder of that place where the dialog starts (the home folder
    // when the desktop names none that exists).
    void SuggestedStartLocation(PickerLocationId location);
    std::vector<std::u16string>& FileTypeFilter() noexcept { return m_request.typeFilter; }
    // nullptr when the user cancelled.
    IAsyncOperation<std::shared_ptr<StorageFolder>> PickSingleFolderAsync();
};

// Several existing local files. The filter's extensions match ignoring case;
// "*" lets every file through.
class FileOpenPicker : public PickerBase {
public:
    FileOpenPicker() : PickerBase(PickerRequest::Kind::OpenFiles) {}
    PickerViewMode ViewMode() const noexcept { return m_request.viewMode; }
    void ViewMode(PickerViewMode mode) noexcept { m_request.viewMode = mode; }
    // The XDG Pictures or Documents folder of the user (the home folder when
    // the desktop names none that exists).
    void SuggestedStartLocation(PickerLocationId location);
    std::vector<std::u16string>& FileTypeFilter() noexcept { return m_request.typeFilter; }
    // The chosen files in the dialog's order; empty when the user cancelled.
    // Only local regular files that pass the filter are given.
    IAsyncOperation<std::vector<std::shared_ptr<StorageFile>>> PickMultipleFilesAsync();
};

// The folder of the XDG user directory of that name ("PICTURES",
// "DOCUMENTS", "DOWNLOAD") from user-dirs.dirs, when it exists; else the home folder.
std::u16string XdgUserFolder(std::u16string_view name);

// The picked file is not created: writing it is the caller's business. The
// dialog starts in the user's Downloads folder.
class FileSavePicker : public PickerBase {
public:
    FileSavePicker();
    void SuggestedFileName(std::u16string name) { m_request.suggestedFileName = std::move(name); }
    std::vector<FileTypeChoice>& FileTypeChoices() noexcept { return m_request.fileTypes; }
    // nullptr when the user cancelled.
    IAsyncOperation<std::shared_ptr<StorageFile>> PickSaveFileAsync();
};

// Tests: while a fake is set, every picker asks it instead of the desktop.
// Its answer is a path (chosen; for a file-open picker the paths one a line,
// as the dialog gives them), nothing (cancelled) or a PlatformError it throws
// (a picker that failed, which the picker turns into a cancel).
// An empty fake restores the desktop.
using PickerFake = std::function<std::optional<std::u16string>(const PickerRequest&)>;
void SetPickerFakeForTesting(PickerFake fake);

}  // namespace plat::desktop
