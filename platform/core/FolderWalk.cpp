#include "platform/core/FolderWalk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/core/Text.h"
#include "platform/core/detail/Posix.h"

namespace plat {

namespace {

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// Deeper trees end the walk rather than the process's descriptors.
constexpr int kMaxDepth = 128;

enum class Step { Go, Stop };

// Reads a folder opened as fd (taking ownership); calls visit per entry name.
// A failure to read on ends the listing with Stop.
template <class Visit>
Step ForEachEntry(int fd, Visit&& visit)
{
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return Step::Stop;
    }
    Step result = Step::Go;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            if (errno != 0) result = Step::Stop;
            break;
        }
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        if (visit(::dirfd(dir), name) == Step::Stop) {
            result = Step::Stop;
            break;
        }
    }
    ::closedir(dir);
    return result;
}

Step SumFolder(int fd, int depth, std::uint64_t& total)
{
    return ForEachEntry(fd, [&](int parent, const char* name) {
        struct stat st {};
        if (::fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? Step::Go : Step::Stop;
        if (S_ISREG(st.st_mode)) {
            total += static_cast<std::uint64_t>(st.st_size);
            return Step::Go;
        }
        if (!S_ISDIR(st.st_mode)) return Step::Go;  // links, sockets, devices add nothing
        if (depth >= kMaxDepth) return Step::Stop;
        const int child = ::openat(parent, name, kDirFlags);
        if (child < 0) {
            // Vanished, now a link or no folder any more, or closed to us: nothing to count.
            if (errno == ENOENT || errno == ELOOP || errno == ENOTDIR || errno == EACCES || errno == EPERM)
                return Step::Go;
            return Step::Stop;
        }
        struct stat opened {};
        if (::fstat(child, &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino) {
            ::close(child);  // swapped for another folder between the two looks
            return Step::Go;
        }
        return SumFolder(child, depth + 1, total);
    });
}

// Opens the sub-folder name of parent, as it was when st was taken; -1 when it
// vanished, became a link or another folder, or is closed to us.
int OpenChildFolder(int parent, const char* name, const struct stat& st)
{
    const int child = ::openat(parent, name, kDirFlags);
    if (child < 0) return -1;
    struct stat opened {};
    if (::fstat(child, &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino) {
        ::close(child);
        return -1;
    }
    return child;
}

Step RemoveBelow(int fd, int depth, const std::string& path, const std::function<bool(std::u16string_view)>& keep,
                 std::size_t& removed)
{
    return ForEachEntry(fd, [&](int parent, const char* name) {
        struct stat st {};
        if (::fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? Step::Go : Step::Stop;
        const std::string inner = path + "/" + name;
        if (S_ISDIR(st.st_mode)) {
            if (depth >= kMaxDepth) return Step::Stop;
            const int child = OpenChildFolder(parent, name, st);
            // A folder that cannot be opened holds nothing this pass can reach; the others go on.
            if (child >= 0) RemoveBelow(child, depth + 1, inner, keep, removed);
            return Step::Go;
        }
        if (!S_ISREG(st.st_mode)) return Step::Go;
        if (keep && keep(Utf8ToUtf16(inner))) return Step::Go;
        // unlinkat never follows a link: a name swapped meanwhile loses only that name.
        if (::unlinkat(parent, name, 0) == 0) ++removed;
        return Step::Go;
    });
}

int OpenTop(std::u16string_view folder)
{
    if (folder.empty()) return -1;
    return ::open(Utf16ToUtf8(folder).c_str(), kDirFlags);
}

}  // namespace

std::uint64_t FolderFilesSize(std::u16string_view folder)
{
    std::uint64_t total = 0;
    const int fd = OpenTop(folder);
    if (fd >= 0) SumFolder(fd, 0, total);
    return total;
}

std::size_t RemoveFilesBelow(std::u16string_view folder, const std::function<bool(std::u16string_view path)>& keep)
{
    std::size_t removed = 0;
    const int fd = OpenTop(folder);
    if (fd < 0) return 0;
    std::string top = Utf16ToUtf8(folder);
    while (top.size() > 1 && top.back() == '/') top.pop_back();
    RemoveBelow(fd, 0, top, keep, removed);
    return removed;
}

}  // namespace plat
