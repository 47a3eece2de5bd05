#include "common/AppFolder.h"

#include <mutex>
#include <optional>

#include "platform/core/Environment.h"
#include "platform/core/File.h"
#include "platform/core/PlatformError.h"
#include "platform/core/Text.h"

namespace veltra {

namespace {

std::mutex g_ownTempMutex;
std::optional<std::u16string> g_ownTempFolder;

// The fallback folder of this process, made once (again if it was removed).
std::u16string OwnTempFolder(const std::u16string& sharedPath)
{
    std::lock_guard lock(g_ownTempMutex);
    if (!g_ownTempFolder || !plat::IsPrivateFolder(*g_ownTempFolder)) {
        g_ownTempFolder = plat::CreateUniqueFolder(sharedPath + u"-");
    }
    return *g_ownTempFolder;
}

}  // namespace

std::u16string PrivateTempFolder()
{
    const std::u16string path =
        plat::TempFolder() + u"VeltraIM-" + plat::Utf8ToUtf16(std::to_string(plat::CurrentUserId()));
    try {
        plat::CreateDirectories(path);
    } catch (const plat::PlatformError&) {
        // Something else holds the name; the check below turns it down.
    }
    if (plat::IsPrivateFolder(path)) return path;
    return OwnTempFolder(path);
}

std::u16string AppFolder()
{
    const std::u16string base = plat::LocalAppDataFolder();
    if (base.empty() || base.size() >= 260) {
        try {
            return PrivateTempFolder();
        } catch (const plat::PlatformError&) {
            // No temporary folder of ours either: the long path is still usable on this system.
        }
    }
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
