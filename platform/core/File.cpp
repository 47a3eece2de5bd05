#include "platform/core/File.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/Guid.h"
#include "platform/core/PlatformError.h"
#include "platform/core/Text.h"
#include "platform/core/detail/Posix.h"

namespace plat {

using detail::ThrowErrno;
using detail::UniqueFd;

std::string ReadFileBytes(std::u16string_view path16)
{
    const std::string path = Utf16ToUtf8(path16);
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) ThrowErrno("cannot open", path, errno);
    std::string data;
    struct stat st {};
    if (::fstat(fd.Get(), &st) == 0 && st.st_size > 0) data.reserve(static_cast<size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        const std::size_t n = detail::ReadUpTo(fd.Get(), buf, sizeof buf, path);
        data.append(buf, n);
        if (n < sizeof buf) return data;
    }
}

void WriteFileAtomic(std::u16string_view path16, std::string_view bytes)
{
    const std::string path = Utf16ToUtf8(path16);
    // A unique name in the same folder, so that rename() stays on one file system.
    const std::string tmp = path + ".tmp-" + Utf16ToUtf8(Guid::NewGuid().ToBracedString().substr(1, 8));
    UniqueFd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!fd) ThrowErrno("cannot create", tmp, errno);
    try {
        detail::WriteAll(fd.Get(), bytes, tmp);
        if (::fsync(fd.Get()) != 0) ThrowErrno("cannot flush", tmp, errno);
        fd.Close(tmp);
        if (::rename(tmp.c_str(), path.c_str()) != 0) ThrowErrno("cannot replace", path, errno);
    } catch (...) {
        ::unlink(tmp.c_str());
        throw;
    }
}

bool FileExists(std::u16string_view path)
{
    struct stat st {};
    return ::stat(Utf16ToUtf8(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(std::u16string_view path)
{
    struct stat st {};
    return ::stat(Utf16ToUtf8(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void CreateDirectories(std::u16string_view path16)
{
    const std::string path = Utf16ToUtf8(path16);
    if (path.empty()) return;
    for (size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos != path.size() && path[pos] != '/') continue;
        const std::string prefix = path.substr(0, pos);
        if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) ThrowErrno("cannot create folder", prefix, errno);
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) ThrowErrno("not a folder", path, ENOTDIR);
}

bool RemoveFile(std::u16string_view path) noexcept
{
    return ::unlink(Utf16ToUtf8(path).c_str()) == 0;
}

std::optional<std::uint64_t> FileSize(std::u16string_view path)
{
    struct stat st {};
    if (::stat(Utf16ToUtf8(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
}

std::u16string JoinPath(std::u16string_view a, std::u16string_view b)
{
    std::u16string out(a);
    if (!out.empty() && out.back() != u'/' && !b.empty() && b.front() != u'/') out.push_back(u'/');
    if (!out.empty() && out.back() == u'/' && !b.empty() && b.front() == u'/') b.remove_prefix(1);
    out.append(b);
    return out;
}

}  // namespace plat
