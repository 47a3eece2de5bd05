#pragma once
// Measuring and emptying a folder without ever going through a symbolic link.
// Both work from directory descriptors (each folder opened with O_NOFOLLOW
// relative to its parent, entries examined with AT_SYMLINK_NOFOLLOW, files
// removed with unlinkat), so a name swapped for a link while the walk runs
// cannot lead it anywhere else. A folder given as a link is refused whole.
#include <cstdint>
#include <functional>
#include <string_view>

namespace plat {

// The total size of the regular files below the folder, in all its
// sub-folders. Links are neither followed nor counted; a folder that denies
// access counts as empty; entries that vanish meanwhile are skipped; any other
// error ends the walk with the total summed so far. A missing or refused
// folder gives 0.
std::uint64_t FolderFilesSize(std::u16string_view folder);

// Removes the regular files in the folder and all its sub-folders (never a
// folder, a link or what a link points at), except those for which keep(path)
// is true; path is the folder joined with the file's place below it
// ("<folder>/up/a.jpg"). A removal that fails is skipped; a failure to read a
// folder ends the pass with what was removed by then. What FolderFilesSize
// counts is what this removes. Returns how many files were removed.
std::size_t RemoveFilesBelow(std::u16string_view folder, const std::function<bool(std::u16string_view path)>& keep);

}  // namespace plat
