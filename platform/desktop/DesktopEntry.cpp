/*
 * Reads, edits and writes desktop entry files as an ordered list of key and value pairs. To change
 * a file, ReadDesktopEntry loads the list, SetDesktopEntryValue edits it and WriteDesktopEntry
 * replaces the file from it. Values stay escaped in the list; only SetDesktopEntryValue escapes,
 * so plain text has to enter through it. The read keeps neither comments nor other groups, so they
 * are gone after a rewrite.
 */
#include "platform/desktop/DesktopEntry.h"

#include <filesystem>
#include <system_error>

#include "platform/core/Environment.h"
#include "platform/core/File.h"
#include "platform/core/Text.h"

namespace plat::desktop {

std::u16string ApplicationsFolder()
{
    // A relative XDG_DATA_HOME is passed over just like an unset one, and HOME decides.
    if (auto data = GetEnv(u"XDG_DATA_HOME"); data && !data->empty() && (*data)[0] == u'/')
        return JoinPath(*data, u"applications");
    if (auto home = GetEnv(u"HOME"); home && !home->empty()) return JoinPath(*home, u".local/share/applications");
    return {};
}

std::u16string RunningExecutablePath()
{
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::u16string() : Utf8ToUtf16(exe.string());
}

std::u16string QuoteExecArgument(std::u16string_view argument)
{
    static constexpr std::u16string_view kReserved = u" \t\n\"'\\><~|&;$*?#()`";
    // An empty argument is quoted too: without the "" it would vanish from the command line.
    const bool quote = argument.empty() || argument.find_first_of(kReserved) != std::u16string_view::npos;
    std::u16string out;
    if (quote) out += u'"';
    // For example, 50% $x holds a space and a $, so it becomes "50%% \$x". The % is doubled with
    // or without quotes.
    for (char16_t c : argument) {
        if (quote && (c == u'"' || c == u'`' || c == u'$' || c == u'\\')) out += u'\\';
        if (c == u'%') out += u'%';
        out += c;
    }
    if (quote) out += u'"';
    return out;
}

std::u16string EscapeDesktopValue(std::u16string_view value)
{
    std::u16string out;
    for (char16_t c : value) {
        switch (c) {
        case u'\\': out += u"\\\\"; break;
        case u'\n': out += u"\\n"; break;
        case u'\t': out += u"\\t"; break;
        case u'\r': out += u"\\r"; break;
        default: out += c;
        }
    }
    return out;
}

DesktopEntryKeys ReadDesktopEntry(std::u16string_view path)
{
    DesktopEntryKeys keys;
    std::string bytes;
    try {
        bytes = ReadFileBytes(path);
    } catch (...) {
        return keys;
    }
    bool inGroup = false;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        const std::string line = bytes.substr(start, end - start);
        start = end + 1;
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            inGroup = line == "[Desktop Entry]";
            continue;
        }
        // The first '=' splits the line, so Exec=app --x=1 gives the value "app --x=1".
        const std::size_t eq = line.find('=');
        if (!inGroup || eq == std::string::npos) continue;
        keys.emplace_back(Utf8ToUtf16(line.substr(0, eq)), Utf8ToUtf16(line.substr(eq + 1)));
    }
    return keys;
}

void WriteDesktopEntry(std::u16string_view path, const DesktopEntryKeys& keys)
{
    std::string text = "[Desktop Entry]\n";
    for (const auto& [key, value] : keys) text += Utf16ToUtf8(key) + "=" + Utf16ToUtf8(value) + "\n";
    const std::u16string p(path);
    const std::size_t slash = p.rfind(u'/');
    // A path with its only slash at the front, such as /a.desktop, has no folder to create.
    if (slash != std::u16string::npos && slash > 0) CreateDirectories(p.substr(0, slash));
    WriteFileAtomic(path, text);
}

void SetDesktopEntryValue(DesktopEntryKeys& keys, std::u16string_view key, std::u16string_view value)
{
    const std::u16string escaped = EscapeDesktopValue(value);
    // Only the first pair with this key changes; a later duplicate keeps its value.
    for (auto& [k, v] : keys) {
        if (k != key) continue;
        v = escaped;
        return;
    }
    keys.emplace_back(std::u16string(key), escaped);
}

}  // namespace plat::desktop
