#include "common/External.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>

#include "common/AppFolder.h"
#include "common/Urls.h"
#include "platform/core/Environment.h"
#include "platform/core/PlatformError.h"
#include "platform/core/Text.h"
#include "platform/core/Uri.h"
#include "platform/desktop/Clipboard.h"
#include "platform/desktop/Launcher.h"

namespace veltra {

namespace fs = std::filesystem;

namespace {

// File types that desktops run or install rather than show, whatever their mode bits.
constexpr std::array<std::u16string_view, 30> kLaunchableExtensions{
    u".desktop", u".sh",  u".bash", u".zsh", u".csh", u".ksh", u".fish", u".run", u".bin",  u".appimage",
    u".exe",     u".msi", u".bat",  u".cmd", u".com", u".scr", u".pif",  u".ps1", u".vbs",  u".js",
    u".jar",     u".py",  u".pl",   u".rb",  u".deb", u".rpm", u".lnk",  u".url", u".jnlp", u".flatpakref",
};

int HexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// Percent-escapes of a file URI's path back to text (over UTF-8 bytes).
// False for a broken escape or an escaped NUL.
bool PercentDecode(std::u16string_view text, std::u16string& out)
{
    std::string bytes = plat::Utf16ToUtf8(text), decoded;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '%') {
            decoded.push_back(bytes[i]);
            continue;
        }
        if (i + 2 >= bytes.size()) return false;
        const int hi = HexValue(static_cast<char16_t>(bytes[i + 1])),
                  lo = HexValue(static_cast<char16_t>(bytes[i + 2]));
        if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) return false;
        decoded.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
    }
    out = plat::Utf8ToUtf16(decoded);
    return true;
}

fs::path ToPath(const std::u16string& text)
{
    return fs::path(plat::Utf16ToUtf8(text));
}

bool IsInside(const fs::path& file, const fs::path& folder)
{
    auto f = file.begin();
    for (auto part = folder.begin(); part != folder.end(); ++part, ++f) {
        if (part->empty()) continue;  // a trailing separator
        if (f == file.end() || *f != *part) return false;
    }
    return f != file.end();
}

bool LooksLaunchable(const fs::path& file)
{
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return true;
    if (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) return true;
    const std::u16string extension = plat::AsciiLower(plat::Utf8ToUtf16(file.extension().string()));
    return std::find(kLaunchableExtensions.begin(), kLaunchableExtensions.end(), extension) !=
           kLaunchableExtensions.end();
}

ExternalTarget ClassifyFile(const std::u16string& path, const std::vector<std::u16string>& savedFolders)
{
    if (path.empty() || path.front() != u'/') return {};
    std::error_code error;
    const fs::path resolved = fs::weakly_canonical(ToPath(path), error);
    if (error || !fs::is_regular_file(resolved, error)) return {};
    const bool saved = std::any_of(savedFolders.begin(), savedFolders.end(), [&](const std::u16string& folder) {
        std::error_code ignored;
        const fs::path root = fs::weakly_canonical(ToPath(folder), ignored);
        return !folder.empty() && !ignored && IsInside(resolved, root);
    });
    if (!saved || LooksLaunchable(resolved)) return {};
    return {ExternalTargetKind::File, plat::Utf8ToUtf16(resolved.string())};
}

std::optional<plat::Uri> TryMakeUri(std::u16string_view target)
{
    try {
        return MakeUri(target);
    } catch (const plat::PlatformError&) {
        return std::nullopt;
    }
}

}  // namespace

void CopyTextToClipboard(const std::u16string& text)
{
    try {
        plat::desktop::Clipboard::SetText(text);
    } catch (...) {
        // Nothing to tell the user: the copy simply did not happen.
    }
}

std::vector<std::u16string> ClientSavedFolders()
{
    try {
        return {PrivateTempFolder()};
    } catch (const plat::PlatformError&) {
        return {};  // no folder of ours: no file opens
    }
}

ExternalTarget ClassifyExternalTarget(std::u16string_view target, const std::vector<std::u16string>& savedFolders)
{
    if (target.empty()) return {};
    const std::optional<plat::Uri> parsed = TryMakeUri(target);
    if (!parsed) return {};
    const plat::Uri& uri = *parsed;
    const std::u16string& scheme = uri.SchemeName();
    if (scheme == u"http" || scheme == u"https") return {ExternalTargetKind::Web, uri.AbsoluteUri()};
    if (scheme != u"file" || !(uri.Host().empty() || uri.Host() == u"localhost") || !uri.Query().empty()) return {};
    std::u16string path;
    if (!PercentDecode(uri.Path(), path)) return {};
    return ClassifyFile(path, savedFolders);
}

void OpenExternal(std::u16string target)
{
    try {
        const ExternalTarget allowed = ClassifyExternalTarget(target, ClientSavedFolders());
        if (allowed.kind == ExternalTargetKind::Web) plat::desktop::Launcher::LaunchUri(plat::Uri(allowed.target));
        else if (allowed.kind == ExternalTargetKind::File) plat::desktop::Launcher::LaunchFile(allowed.target);
    } catch (...) {
        // Every failure ends the request silently, as a refusal does.
    }
}

bool OpenLocalFile(const std::u16string& path, const std::vector<std::u16string>& folders)
{
    try {
        const ExternalTarget allowed = ClassifyFile(path, folders);
        return allowed.kind == ExternalTargetKind::File && plat::desktop::Launcher::LaunchFile(allowed.target);
    } catch (...) {
        return false;
    }
}

}  // namespace veltra
