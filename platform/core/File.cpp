#include "platform/core/File.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <set>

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

namespace {

// Temporaries are "<target>.tmp-" + 8 hex digits, beside the target; a writer
// killed before its rename leaves one, which the next write of that target
// removes.
constexpr std::string_view kTempInfix = ".tmp-";
constexpr std::size_t kTempSuffixSize = 8;

// Temporaries this process is writing now, which no cleaning may touch. The
// writer's lock already keeps them on a local disk; on a network file system
// locks are per process, so this process's own writers need this list.
std::mutex g_liveMutex;
std::set<std::string> g_liveTemporaries;

class LiveTemporary {
public:
    explicit LiveTemporary(const std::string& path)
    {
        for (;;) {
            m_path = path + std::string(kTempInfix) +
                     Utf16ToUtf8(Guid::NewGuid().ToBracedString().substr(1, kTempSuffixSize));
            std::lock_guard lock(g_liveMutex);
            if (g_liveTemporaries.insert(m_path).second) return;
        }
    }
    ~LiveTemporary()
    {
        std::lock_guard lock(g_liveMutex);
        g_liveTemporaries.erase(m_path);
    }
    LiveTemporary(const LiveTemporary&) = delete;
    LiveTemporary& operator=(const LiveTemporary&) = delete;

    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

bool IsLive(const std::string& path)
{
    std::lock_guard lock(g_liveMutex);
    return g_liveTemporaries.contains(path);
}

// Whether name is a temporary of the target; of any target when target is null.
bool IsTemporaryName(std::string_view name, const std::string_view* target)
{
    const std::size_t tail = kTempInfix.size() + kTempSuffixSize;
    if (target ? name.size() != target->size() + tail || !name.starts_with(*target) : name.size() <= tail) return false;
    name.remove_prefix(name.size() - tail);
    if (!name.starts_with(kTempInfix)) return false;
    name.remove_prefix(kTempInfix.size());
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Removes the temporaries of the target (of any target when null) that no
// writer holds: regular files of ours that are not live in this process, and
// not locked by a writer in another. Best effort: a file that cannot be
// checked stays.
void RemoveStaleTemporaries(const std::string& folder, const std::string_view* target) noexcept
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    const uid_t uid = ::geteuid();
    while (const dirent* entry = ::readdir(dir)) {
        if (!IsTemporaryName(entry->d_name, target)) continue;
        const std::string path = folder + "/" + entry->d_name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != uid || IsLive(path)) continue;
        UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!fd || ::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) continue;
        // Unlinked while locked, so a writer that opened it just now sees it gone and starts over.
        struct stat opened {};
        if (::fstat(fd.Get(), &opened) == 0 && opened.st_ino == st.st_ino && opened.st_dev == st.st_dev) {
            ::unlink(path.c_str());
        }
    }
    ::closedir(dir);
}

// Creates the temporary, locked against cleaners in other processes (where the
// file system locks at all: without locks a write still goes ahead). A cleaner
// may remove it between the open and the lock; then it is created again.
// Returns the open descriptor.
int CreateLockedTemporary(const std::string& tmp)
{
    for (;;) {
        UniqueFd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (!fd) ThrowErrno("cannot create", tmp, errno);
        while (::flock(fd.Get(), LOCK_EX) != 0 && errno == EINTR) {}
        struct stat st {};
        if (::fstat(fd.Get(), &st) != 0) ThrowErrno("cannot inspect", tmp, errno);
        if (st.st_nlink > 0) return fd.Release();
    }
}

// Makes the rename itself durable: without this a crash can bring back the
// old file, or none, after the new one was reported written.
void SyncFolder(const std::string& folder)
{
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) return;  // a folder we may write but not read; nothing more to do
    if (::fsync(fd.Get()) != 0 && errno != EINVAL) ThrowErrno("cannot flush folder", folder, errno);
}

}  // namespace

void WriteFileAtomic(std::u16string_view path16, std::string_view bytes)
{
    const std::string path = Utf16ToUtf8(path16);
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string_view name =
        slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1);
    RemoveStaleTemporaries(folder, &name);

    // In the same folder, so that rename() stays on one file system.
    const LiveTemporary live(path);
    const std::string& tmp = live.Path();
    UniqueFd fd(CreateLockedTemporary(tmp));
    try {
        detail::WriteAll(fd.Get(), bytes, tmp);
        if (::fsync(fd.Get()) != 0) ThrowErrno("cannot flush", tmp, errno);
        if (::rename(tmp.c_str(), path.c_str()) != 0) ThrowErrno("cannot replace", path, errno);
        fd.Close(path);
    } catch (...) {
        ::unlink(tmp.c_str());
        throw;
    }
    SyncFolder(folder);
}

void RemoveStaleWriteTemporaries(std::u16string_view folder) noexcept
{
    try {
        RemoveStaleTemporaries(Utf16ToUtf8(folder), nullptr);
    } catch (...) {
        // Out of memory for the path: nothing is swept.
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

bool IsPrivateFolder(std::u16string_view path)
{
    struct stat st {};
    return ::lstat(Utf16ToUtf8(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 07777) == 0700;
}

std::u16string CreateUniqueFolder(std::u16string_view prefix)
{
    std::string path = Utf16ToUtf8(prefix) + "XXXXXX";
    if (!::mkdtemp(path.data())) ThrowErrno("cannot create folder", path, errno);
    // mkdtemp's 0700 passes through the umask; the folder must be exactly owner-only.
    if (::chmod(path.c_str(), 0700) != 0) {
        const int err = errno;
        ::rmdir(path.c_str());
        ThrowErrno("cannot protect folder", path, err);
    }
    return Utf8ToUtf16(path);
}

bool RemoveFile(std::u16string_view path) noexcept
{
    return ::unlink(Utf16ToUtf8(path).c_str()) == 0;
}

bool RenameFile(std::u16string_view from, std::u16string_view to) noexcept
{
    return ::rename(Utf16ToUtf8(from).c_str(), Utf16ToUtf8(to).c_str()) == 0;
}

bool RenameFileNoReplace(std::u16string_view from, std::u16string_view to) noexcept
{
    try {
        const std::string source = Utf16ToUtf8(from), target = Utf16ToUtf8(to);
        if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return true;
        if (errno != EINVAL && errno != ENOSYS) return false;
        // A file system without the flag: a hard link is refused just as well when the name is taken.
        if (::link(source.c_str(), target.c_str()) != 0) return false;
        ::unlink(source.c_str());
        return true;
    } catch (...) {
        return false;
    }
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
