/*
 * Wraps the process environment and a few POSIX queries for callers that hold UTF-16 text,
 * converting to UTF-8 for each system call and back for the result. The folder queries treat a
 * variable set to an empty string as unset and fall back step by step to a fixed path. They only
 * build path text and do not check that the folder exists.
 */
#include "platform/core/Environment.h"

#include <pwd.h>
#include <unistd.h>
#include <climits>
#include <cstdlib>

#include "platform/core/Text.h"

namespace plat {

std::optional<std::u16string> GetEnv(std::u16string_view name)
{
    const char* value = std::getenv(Utf16ToUtf8(name).c_str());
    if (!value) return std::nullopt;
    // Converted at once, because a later setenv or unsetenv may invalidate getenv's pointer. A
    // variable set to nothing gives an empty string, not nullopt.
    return Utf8ToUtf16(value);
}

void SetEnv(std::u16string_view name, std::u16string_view value)
{
    ::setenv(Utf16ToUtf8(name).c_str(), Utf16ToUtf8(value).c_str(), 1);
}

void UnsetEnv(std::u16string_view name)
{
    ::unsetenv(Utf16ToUtf8(name).c_str());
}

namespace {

std::u16string NonEmptyEnv(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value ? Utf8ToUtf16(value) : std::u16string();
}

std::u16string HomeFolder()
{
    if (auto home = NonEmptyEnv("HOME"); !home.empty()) return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return Utf8ToUtf16(pw->pw_dir);
    return u"/tmp";
}

}  // namespace

std::u16string LocalAppDataFolder()
{
    if (auto v = NonEmptyEnv("LOCALAPPDATA"); !v.empty()) return v;
    if (auto v = NonEmptyEnv("XDG_DATA_HOME"); !v.empty()) return v;
    return HomeFolder() + u"/.local/share";
}

std::u16string UserConfigFolder()
{
    if (auto v = NonEmptyEnv("LOCALAPPDATA"); !v.empty()) return v + u"/.config";
    if (auto v = NonEmptyEnv("XDG_CONFIG_HOME"); !v.empty()) return v;
    return HomeFolder() + u"/.config";
}

std::u16string TempFolder()
{
    std::u16string dir = NonEmptyEnv("TMPDIR");
    if (dir.empty()) dir = u"/tmp";
    // back() is valid because dir was given a value above if it was empty.
    if (dir.back() != u'/') dir.push_back(u'/');
    return dir;
}

std::uint32_t CurrentUserId()
{
    return static_cast<std::uint32_t>(::geteuid());
}

std::u16string ExecutableFolder()
{
    char buf[PATH_MAX];
    // readlink adds no terminator, so the string is built from n.
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return u".";
    std::string path(buf, static_cast<size_t>(n));
    const auto slash = path.rfind('/');
    return Utf8ToUtf16(slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash));
}

}  // namespace plat
