#include "common/StoreFiles.h"

#include <string>

#include "common/AppFolder.h"
#include "platform/core/File.h"

namespace veltra {

bool KeepDamagedStoreAside(std::u16string_view path, bool& damaged) noexcept
{
    if (!damaged) return true;
    try {
        const std::u16string bad = std::u16string(path) + u".bad";
        // A file the user cannot read here is someone's data all the same.
        if (plat::RenameFile(path, bad) || !plat::FileExists(path)) damaged = false;
    } catch (...) {
        // Out of memory for the name: the damaged file stays where it is, unwritten.
    }
    return !damaged;
}

void RemoveStaleStoreTemporaries() noexcept
{
    try {
        plat::RemoveStaleWriteTemporaries(AppFolder());
    } catch (...) {
        // No application folder to look in: nothing is left there either.
    }
}

}  // namespace veltra
