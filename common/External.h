#pragma once
// Handing things to the desktop: text to the clipboard, and links or files to
// their default application. What may be opened is decided here: web links
// (http, https), and regular files of a type on the allow-list (documents,
// pictures, audio, video, archives) whose content fits that type, found inside
// the client's own temporary folder (downloads, pasted images, uploads) or,
// for a file the user picked, wherever it is. Anything else (other schemes,
// files elsewhere, programs, scripts and launchers) is refused and nothing is
// started: a message from another user must not be able to run something on
// this machine. Every refusal and every failed launch is told to the user.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace plat::ui {
class UIElement;
}

namespace veltra {

// Puts the text on the system clipboard; errors are swallowed (nothing is reported).
void CopyTextToClipboard(const std::u16string& text);

enum class ExternalTargetKind { Refused, Web, File };

// Why a target was refused.
enum class ExternalRefusal {
    None,
    NotOpenable,  // no web link and no local file: another scheme, or no address at all
    Missing,  // no regular file there
    OutsideFolders,  // a file, but not inside the folders it may open from
    TypeNotAllowed,  // its name's type is not on the allow-list
    ContentMismatch,  // its content is not what its type says
    Runnable,  // marked executable, a script, a desktop entry or a program
};

struct ExternalTarget {
    ExternalTargetKind kind = ExternalTargetKind::Refused;
    // Web: the URI text to launch. File: the resolved absolute path.
    std::u16string target;
    ExternalRefusal refusal = ExternalRefusal::NotOpenable;
    // The file's path as far as it is known (refused files too); empty for links.
    std::u16string path;
};

// The folders whose files OpenExternal may open: the client's private
// temporary folder (PrivateTempFolder) with its sub-folders.
std::vector<std::u16string> ClientSavedFolders();

// Whether a file's type may be opened, judged by its name (trailing dots and
// blanks ignored) and the first bytes of its content: None when it may.
ExternalRefusal JudgeFileType(const std::u16string& path);

// The policy of OpenExternal: what a target text (a URL, a file URI or an
// absolute path) opens, if anything. A file must exist, resolve (after
// symbolic links and "..") to a regular file inside one of savedFolders ("/"
// for anywhere), not be marked executable and pass JudgeFileType.
ExternalTarget ClassifyExternalTarget(std::u16string_view target, const std::vector<std::u16string>& savedFolders);

// What the dialog says of a refused target, or of an allowed one whose launch failed.
std::u16string ExternalFailureText(const ExternalTarget& target, bool launchFailed);

// Where a file to open comes from: saved by the client (downloads, pasted or
// received pictures), or picked by the user, who may keep it anywhere.
enum class FileOrigin { ClientSaved, UserPicked };

// Opens the target with the desktop's default application when the policy
// allows it. A refusal or a failed launch shows an information dialog over the
// window of windowContent saying why and where the file is; an empty target
// does nothing.
void OpenExternal(std::u16string target, const std::shared_ptr<plat::ui::UIElement>& windowContent,
                  FileOrigin origin = FileOrigin::ClientSaved);

// The same for a local file given as an absolute path (read as it is, not as
// a URI), opened when it lies inside one of folders ("/" for anywhere, as for
// a file the user chose). True when the desktop took it.
bool OpenLocalFile(const std::u16string& path, const std::vector<std::u16string>& folders,
                   const std::shared_ptr<plat::ui::UIElement>& windowContent);

}  // namespace veltra
