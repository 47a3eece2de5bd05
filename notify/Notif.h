#pragma once
// The process's notification service. Only the taskbar badge is kept so far.
#include <cstdint>

namespace veltra {

class Notif {
public:
    static Notif& Instance();
    Notif(const Notif&) = delete;
    Notif& operator=(const Notif&) = delete;

    // A count of 0 or less removes the badge.
    void SetBadge(std::int32_t count);
    std::int32_t Badge() const { return m_badge; }

private:
    Notif() = default;
    std::int32_t m_badge = 0;
};

}  // namespace veltra
