#pragma once
// The client's own folders. The stores (auth.json, settings.json,
// chat-prefs.json, favorites) live in "VeltraIM" under the local
// application-data directory, or in the private temporary folder when that
// path is 260 characters or longer (too long for the stores' path buffers).
#include <string>
#include <string_view>

namespace veltra {

// The client's private temporary folder: "VeltraIM-<uid>" in the temporary
// directory, created owner-only and used only while it is a real folder of
// this user with mode 0700; otherwise (someone else made it, opened it up or
// put a link there) a fresh folder of this process's own. Downloads, pasted
// images, prepared uploads and recordings go in its sub-folders. Throws
// PlatformError when not even a fresh folder can be made.
std::u16string PrivateTempFolder();

// Creates the folder (owner-only) when it is missing; a failure to create it
// is left to the write that follows.
std::u16string AppFolder();
// AppFolder() joined with the file name.
std::u16string AppFilePath(std::u16string_view fileName);

}  // namespace veltra
