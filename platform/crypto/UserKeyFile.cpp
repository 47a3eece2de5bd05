#include "platform/crypto/UserKeyFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

#include <openssl/crypto.h>

#include "platform/core/detail/Posix.h"
#include "platform/crypto/Random.h"

namespace plat::detail {

namespace {

// The whole content when it is at most one byte longer than a key: enough to
// tell a key from anything else.
std::optional<UserKey> ReadKey(int fd, const std::string& path)
{
    std::uint8_t buffer[sizeof(UserKey) + 1];
    const std::size_t size = ReadUpTo(fd, buffer, sizeof buffer, path);
    std::optional<UserKey> key;
    if (size == sizeof(UserKey)) {
        key.emplace();
        std::memcpy(key->data(), buffer, key->size());
    }
    OPENSSL_cleanse(buffer, sizeof buffer);
    return key;
}

// A new random key in a new owner-only file beside path; returns its name.
std::string WriteNewKeyFile(const std::string& path)
{
    std::string tempPath = path + ".new-XXXXXX";
    UniqueFd fd(::mkostemp(tempPath.data(), O_CLOEXEC));  // 0600, O_EXCL
    if (!fd) ThrowErrno("cannot create", tempPath, errno);
    Bytes key = RandomBytes(sizeof(UserKey));
    try {
        WriteAll(fd.Get(), std::string_view(reinterpret_cast<const char*>(key.data()), key.size()), tempPath);
        if (::fsync(fd.Get()) != 0) ThrowErrno("cannot flush", tempPath, errno);
        fd.Close(tempPath);
    } catch (...) {
        OPENSSL_cleanse(key.data(), key.size());
        ::unlink(tempPath.c_str());
        throw;
    }
    OPENSSL_cleanse(key.data(), key.size());
    return tempPath;
}

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Replaces the damaged file open as fd, unless another thread or process
// already did. The exclusive lock on the damaged file makes the check and the
// replacement one step for every repairer.
void ReplaceDamagedKeyFile(int fd, const std::string& path)
{
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) ThrowErrno("cannot lock", path, errno);
    }
    struct stat opened {
    }, current{};
    if (::fstat(fd, &opened) != 0) ThrowErrno("cannot inspect", path, errno);
    if (::lstat(path.c_str(), &current) != 0 || !SameFile(opened, current)) return;
    const std::string tempPath = WriteNewKeyFile(path);
    if (::rename(tempPath.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(tempPath.c_str());
        ThrowErrno("cannot replace", path, err);
    }
}

// Puts a new key at path unless a file is there already (link() fails with
// EEXIST rather than overwrite, so the first creator wins).
void CreateKeyFile(const std::string& path)
{
    const std::string tempPath = WriteNewKeyFile(path);
    const int linked = ::link(tempPath.c_str(), path.c_str());
    const int err = errno;
    ::unlink(tempPath.c_str());
    if (linked != 0 && err != EEXIST) ThrowErrno("cannot create", path, err);
}

}  // namespace

std::optional<UserKey> ReadUserKeyFile(const std::string& path)
{
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
        if (errno == ENOENT) return std::nullopt;
        ThrowErrno("cannot open", path, errno);
    }
    return ReadKey(fd.Get(), path);
}

UserKey LoadOrCreateUserKeyFile(const std::string& path)
{
    // Every pass ends by reading the file again, so each caller returns the
    // key that is on disk, whoever wrote it. Only outside interference keeps
    // the file changing for long.
    for (int pass = 0; pass < 16; ++pass) {
        UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!fd) {
            if (errno != ENOENT) ThrowErrno("cannot open", path, errno);
            CreateKeyFile(path);
            continue;
        }
        if (const std::optional<UserKey> key = ReadKey(fd.Get(), path)) return *key;
        ReplaceDamagedKeyFile(fd.Get(), path);
    }
    ThrowErrno("cannot settle", path, EAGAIN);
}

}  // namespace plat::detail
