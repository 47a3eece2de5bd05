#pragma once
// Private to platform/: the file-descriptor and errno chores that the file,
// key-file and stream-content code share. Not for code outside platform/.
#include <cstddef>
#include <string>
#include <string_view>

namespace plat::detail {

// Owns a file descriptor and closes it.
class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) noexcept : m_fd(fd) {}
    ~UniqueFd();
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int Get() const noexcept { return m_fd; }
    explicit operator bool() const noexcept { return m_fd >= 0; }
    // Gives up ownership; the caller closes the descriptor.
    int Release() noexcept;
    // Closes now, reporting close()'s own failure: data written may not have
    // reached the file. Throws PlatformError.
    void Close(const std::string& path);

private:
    int m_fd;
};

// PlatformError "<what> <path>: <the system's message>" carrying err.
[[noreturn]] void ThrowErrno(std::string_view what, const std::string& path, int err);

// Writes every byte, through short writes and interruptions. Throws PlatformError.
void WriteAll(int fd, std::string_view bytes, const std::string& path);

// Reads until `size` bytes or the end of the file, through short reads and
// interruptions; returns how many were read. Throws PlatformError.
std::size_t ReadUpTo(int fd, void* buffer, std::size_t size, const std::string& path);

}  // namespace plat::detail
