#include "common/StoreFiles.h"

#include <string>

#include "common/AppFolder.h"
#include "platform/core/File.h"
#include "platform/core/Text.h"

namespace veltra {

bool KeepDamagedStoreAside(std::u16string_view path, bool& damaged) noexcept
{
    if (!damaged) return true;
    try {
        // A file the user cannot read here is someone's data all the same:
        // an earlier damaged copy is never written over but by the last one kept.
        const std::u16string bad = std::u16string(path) + u".bad";
        for (int n = 1; n <= kDamagedStoreCopies && damaged; ++n) {
            const std::u16string name = n == 1 ? bad : bad + u"." + plat::Int64ToText(n);
            if (n < kDamagedStoreCopies ? plat::RenameFileNoReplace(path, name) : plat::RenameFile(path, name))
                damaged = false;
        }
        if (!plat::FileExists(path)) damaged = false;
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
