#pragma once
// Sets the process's time zone for one scope and puts the previous one back,
// so a suite pinned to a zone does not change it for the suites after it.
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace veltra::test {

class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone)
    {
        if (const char* old = std::getenv("TZ")) m_previous = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ScopedTimeZone()
    {
        if (m_previous) ::setenv("TZ", m_previous->c_str(), 1);
        else ::unsetenv("TZ");
        ::tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<std::string> m_previous;
};

}  // namespace veltra::test
