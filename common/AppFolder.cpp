#include "common/AppFolder.h"

#include "platform/core/Environment.h"
#include "platform/core/File.h"

namespace veltra {

std::u16string AppFolder()
{
    std::u16string base = plat::LocalAppDataFolder();
    if (base.empty() || base.size() >= 260) base = plat::TempFolder();
    std::u16string folder = plat::JoinPath(base, u"VeltraIM");
    try {
        plat::CreateDirectories(folder);
    } catch (...) {
        // The store's own read or write reports nothing either; it keeps its defaults.
    }
    return folder;
}

std::u16string AppFilePath(std::u16string_view fileName)
{
    return plat::JoinPath(AppFolder(), fileName);
}

}  // namespace veltra
