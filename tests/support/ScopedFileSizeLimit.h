#pragma once
// A full disk for one scope: no file of this process may grow past the limit
// (writes beyond it fail with EFBIG instead of raising SIGXFSZ), and the
// previous limit and signal action come back at its end. A read-only folder
// would not do: the tests may run as root.
#include <signal.h>
#include <sys/resource.h>

namespace veltra::test {

class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        m_previous = ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit tight = m_saved;
        tight.rlim_cur = bytes;
        m_set = ::setrlimit(RLIMIT_FSIZE, &tight) == 0;
    }
    ~ScopedFileSizeLimit() { Release(); }
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

    // Whether the limit took effect.
    bool Set() const { return m_set; }
    // Puts the previous limit back before the scope ends.
    void Release()
    {
        if (m_released) return;
        m_released = true;
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        ::signal(SIGXFSZ, m_previous);
    }

private:
    struct rlimit m_saved {};
    sighandler_t m_previous = SIG_DFL;
    bool m_set = false;
    bool m_released = false;
};

}  // namespace veltra::test
