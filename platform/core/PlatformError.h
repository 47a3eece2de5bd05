#pragma once
#include <stdexcept>
#include <string>

namespace plat {

// The one error type of the platform layer: it carries the platform's own
// message text, which callers show after "网络错误：" and similar prefixes.
class PlatformError : public std::runtime_error {
public:
    explicit PlatformError(std::u16string message, int code = 0);
    const std::u16string& Message() const noexcept { return m_message; }
    int Code() const noexcept { return m_code; }

private:
    std::u16string m_message;
    int m_code;
};

}  // namespace plat
