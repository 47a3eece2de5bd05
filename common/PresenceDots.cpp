/*
 * Keeps weak references to avatars by user id and recolours them when that person's presence
 * changes. Show erases the dead entries it meets under its own id, while Add sweeps the whole map
 * at a threshold.
 */
#include "common/PresenceDots.h"

#include <algorithm>

#include "common/Avatar.h"
#include "platform/ui/Grid.h"

namespace veltra {

void PresenceDots::Add(std::int64_t userId, const std::shared_ptr<plat::ui::Grid>& avatar)
{
    if (userId <= 0 || !avatar) return;
    if (m_avatars.size() >= m_sweepAt) {
        std::erase_if(m_avatars, [](const auto& entry) { return entry.second.expired(); });
        // With 300 left the next sweep comes at 600; with 10 left it waits for 256.
        m_sweepAt = std::max<std::size_t>(256, m_avatars.size() * 2);
    }
    m_avatars.emplace(userId, avatar);
}

void PresenceDots::Show(std::int64_t userId, bool online)
{
    auto [it, end] = m_avatars.equal_range(userId);
    while (it != end) {
        if (auto avatar = it->second.lock()) {
            SetAvatarPresence(*avatar, online);
            ++it;
        } else {
            it = m_avatars.erase(it);
        }
    }
}

}  // namespace veltra
