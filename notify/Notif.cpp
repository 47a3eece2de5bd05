#include "notify/Notif.h"

#include <algorithm>

namespace veltra {

Notif& Notif::Instance()
{
    static Notif instance;
    return instance;
}

void Notif::SetBadge(std::int32_t count)
{
    m_badge = std::max(0, count);
}

}  // namespace veltra
