#pragma once
// The one folder of the client's local stores (auth.json, settings.json,
// chat-prefs.json, favorites): "VeltraIM" under the local application-data
// directory, or under the temporary directory when that path is 260 characters
// or longer (too long for the stores' path buffers).
#include <string>
#include <string_view>

namespace veltra {

// Creates the folder (owner-only) when it is missing; a failure to create it
// is left to the write that follows.
std::u16string AppFolder();
// AppFolder() joined with the file name.
std::u16string AppFilePath(std::u16string_view fileName);

}  // namespace veltra
