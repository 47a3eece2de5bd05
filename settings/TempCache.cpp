/*
 * Decides where clearing of temporary files may work and which files it must leave.
 * ClearableTempFolder comes first and yields a folder only if its resolved path neither holds nor
 * lies in the application data. KeepsTempFile then judges one path at a time below that folder,
 * using IsStoreFileName for files at its top. CacheSizeText stands apart and only words a byte
 * count.
 */
#include "settings/TempCache.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "common/AppFolder.h"
#include "common/TempFileHold.h"
#include "platform/core/Environment.h"
#include "platform/core/PlatformError.h"
#include "platform/core/Text.h"
#include "platform/crypto/DataProtection.h"

namespace winrt::VeltraIM::implementation {

namespace {

// Whole path components: "/a/b" holds "/a/b/c" but not "/a/bc".
bool Holds(const std::filesystem::path& outer, const std::filesystem::path& inner)
{
    auto o = outer.begin(), i = inner.begin();
    for (; o != outer.end(); ++o, ++i) {
        if (o->empty()) continue;  // a trailing separator
        // The end test must come before the dereference. An inner path that runs out first is the
        // shorter one, so "/a/b" does not hold "/a".
        if (i == inner.end() || *o != *i) return false;
    }
    return true;
}

std::filesystem::path Resolved(const std::u16string& path)
{
    std::error_code ec;
    auto resolved = std::filesystem::weakly_canonical(std::filesystem::path(plat::Utf16ToUtf8(path)), ec);
    // Resolving follows symbolic links in the part of the path that exists; if it fails, the path
    // is only tidied as text.
    return ec ? std::filesystem::path(plat::Utf16ToUtf8(path)).lexically_normal() : resolved;
}

}  // namespace

std::u16string CacheSizeText(std::int64_t bytes)
{
    if (bytes < 0) return u"计算中…";
    if (bytes < 1024) return plat::Int64ToText(bytes) + u" B";
    if (bytes < 1048576) return plat::Int64ToText(bytes / 1024) + u" KB";
    return plat::Int64ToText(bytes / 1048576) + u" MB";
}

std::optional<std::u16string> ClearableTempFolder()
{
    std::u16string folder;
    try {
        folder = veltra::PrivateTempFolder();
    } catch (const plat::PlatformError&) {
        return std::nullopt;
    }
    const std::u16string appData = plat::LocalAppDataFolder();
    if (!appData.empty()) {
        const auto temp = Resolved(folder), data = Resolved(appData);
        // Both directions count because clearing descends into sub-folders. Equal paths already
        // satisfy the first test.
        if (Holds(temp, data) || Holds(data, temp)) return std::nullopt;
    }
    return folder;
}

bool IsStoreFileName(std::u16string_view name)
{
    // Marks come off from the outside in: "auth.json.bad.2" becomes "auth.json.bad" and then
    // "auth.json".
    if (const auto tmp = name.find(u".tmp-"); tmp != std::u16string_view::npos) name = name.substr(0, tmp);
    // A numbered damaged copy: "<name>.bad.2" and on.
    if (const auto bad = name.rfind(u".bad."); bad != std::u16string_view::npos && bad + 5 < name.size() &&
                                               std::all_of(name.begin() + bad + 5, name.end(),
                                                           [](char16_t c) { return c >= u'0' && c <= u'9'; }))
        name = name.substr(0, bad + 4);
    if (name.ends_with(u".bad")) name.remove_suffix(4);
    if (name == u"auth.json" || name == u"settings.json" || name == u"chat-prefs.json" ||
        name == plat::kUserKeyFileName)
        return true;
    // The prefix has 10 characters and the ending 5, so more than 15 demands something between
    // them: "favorites..json" is refused.
    return name.size() > 15 && name.starts_with(u"favorites.") && name.ends_with(u".json");
}

bool KeepsTempFile(std::u16string_view folder, std::u16string_view path, std::u16string_view recording)
{
    if ((!recording.empty() && path == recording) || veltra::IsTempFileHeld(path)) return true;
    // The stores lie at the top of the folder only; a download may bear a store's name.
    if (path.size() <= folder.size() + 1 || !path.starts_with(folder)) return false;
    const std::u16string_view name = path.substr(folder.size() + 1);
    return name.find(u'/') == std::u16string_view::npos && IsStoreFileName(name);
}

}  // namespace winrt::VeltraIM::implementation
