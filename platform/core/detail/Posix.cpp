/*
 * Wraps POSIX descriptor calls so that failures surface as PlatformError with the path and the
 * errno value. Interrupted reads and writes are retried; other errors go through ThrowErrno.
 */
#include "platform/core/detail/Posix.h"

#include <unistd.h>
#include <cerrno>
#include <cstring>

#include "platform/core/PlatformError.h"
#include "platform/core/Text.h"

namespace plat::detail {

UniqueFd::~UniqueFd()
{
    if (m_fd >= 0) ::close(m_fd);
}

int UniqueFd::Release() noexcept
{
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

void UniqueFd::Close(const std::string& path)
{
    // Release comes first, so the destructor cannot close the same number again after a throw,
    // when it might already belong to another file.
    if (::close(Release()) != 0) ThrowErrno("cannot close", path, errno);
}

// The error number is passed in because building the message could change errno.
void ThrowErrno(std::string_view what, const std::string& path, int err)
{
    std::string message(what);
    message += ' ';
    message += path;
    message += ": ";
    message += std::strerror(err);
    throw PlatformError(Utf8ToUtf16(message), err);
}

void WriteAll(int fd, std::string_view bytes, const std::string& path)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            ThrowErrno("cannot write", path, errno);
        }
        done += static_cast<std::size_t>(n);
    }
}

std::size_t ReadUpTo(int fd, void* buffer, std::size_t size, const std::string& path)
{
    auto* bytes = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, bytes + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            ThrowErrno("cannot read", path, errno);
        }
        // Zero means end of file, not failure, so the count returned may be less than size.
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

}  // namespace plat::detail
