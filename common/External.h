#pragma once
// Handing things to the desktop: text to the clipboard, and links or files the
// client saved to their default application. What may be opened is decided
// here: web links (http, https) and regular, non-executable files inside the
// client's own temporary folder (downloads, pasted images, uploads). Anything
// else (other schemes, files elsewhere, programs and launchers) is refused and
// nothing is started: a message from another user must not be able to run
// something on this machine.
#include <string>
#include <string_view>
#include <vector>

namespace veltra {

// Puts the text on the system clipboard; errors are swallowed (nothing is reported).
void CopyTextToClipboard(const std::u16string& text);

enum class ExternalTargetKind { Refused, Web, File };

struct ExternalTarget {
    ExternalTargetKind kind = ExternalTargetKind::Refused;
    // Web: the URI text to launch. File: the resolved absolute path.
    std::u16string target;
};

// The folders whose files OpenExternal may open: the client's private
// temporary folder (PrivateTempFolder) with its sub-folders.
std::vector<std::u16string> ClientSavedFolders();

// The policy of OpenExternal: what a target text (a URL, a file URI or an
// absolute path) opens, if anything. A file must exist, resolve (after
// symbolic links and "..") to a regular file inside one of savedFolders, and
// be neither marked executable nor of a type the desktop runs.
ExternalTarget ClassifyExternalTarget(std::u16string_view target, const std::vector<std::u16string>& savedFolders);

// Opens the target with the desktop's default application when the policy
// allows it; a refused target, an invalid one and a failed launch all end
// silently.
void OpenExternal(std::u16string target);

// The same policy for a local file given as an absolute path (read as it is,
// not as a URI): opened when it is a regular file inside one of folders
// ("/" for anywhere, as for a file the user chose) that is neither marked
// executable nor of a type the desktop runs. True when the desktop took it.
bool OpenLocalFile(const std::u16string& path, const std::vector<std::u16string>& folders);

}  // namespace veltra
