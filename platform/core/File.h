#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// Whole-file reads and writes. Paths are UTF-16 with '/' separators.
// Reading throws PlatformError with the system's message when the file cannot be read.
std::string ReadFileBytes(std::u16string_view path);
// Writes through a temporary file in the same folder that is flushed and then
// renamed over the target: a reader sees the old file or the new one, never a
// torn one; the folder is flushed too, so the rename survives a crash. New
// files are owner-only (0600). Temporaries that killed writers left beside the
// same target ("<name>.tmp-" and 8 hex digits, regular files of this user that
// no writer holds) are removed first. Throws PlatformError.
void WriteFileAtomic(std::u16string_view path, std::string_view bytes);
// Removes from the folder (not below it) the temporaries that killed writers
// left beside any target, under the same rules as WriteFileAtomic's own
// sweep of one target's. Best effort.
void RemoveStaleWriteTemporaries(std::u16string_view folder) noexcept;

bool FileExists(std::u16string_view path);
bool DirectoryExists(std::u16string_view path);
// Creates the folder and missing parents (new folders 0700). Throws PlatformError.
void CreateDirectories(std::u16string_view path);
// True when the path itself (not a link to it) is a folder owned by the
// current user that only that user may enter (mode 0700).
bool IsPrivateFolder(std::u16string_view path);
// A new folder named prefix + 6 random characters, owner-only; returns its
// path. Throws PlatformError.
std::u16string CreateUniqueFolder(std::u16string_view prefix);
bool RemoveFile(std::u16string_view path) noexcept;
// Moves a file to a new name in the same file system, replacing what was there.
bool RenameFile(std::u16string_view from, std::u16string_view to) noexcept;
// The same, but only while nothing (not even a link or folder) has the new
// name: false, and the file unmoved, otherwise.
bool RenameFileNoReplace(std::u16string_view from, std::u16string_view to) noexcept;
std::optional<std::uint64_t> FileSize(std::u16string_view path);
// a + '/' + b, with no doubled separator.
std::u16string JoinPath(std::u16string_view a, std::u16string_view b);

}  // namespace plat
