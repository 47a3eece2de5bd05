#pragma once
// The presence dots the pages show, by the person they show: one change of a
// person's presence recolours every dot of theirs still on screen, wherever
// it was drawn. UI thread only.
#include <cstdint>
#include <memory>
#include <unordered_map>

namespace plat::ui {
class Grid;
}  // namespace plat::ui

namespace veltra {

class PresenceDots {
public:
    // An avatar with a presence dot that shows the person userId.
    void Add(std::int64_t userId, const std::shared_ptr<plat::ui::Grid>& avatar);
    // Recolours every dot of userId still held by the tree; forgets the gone.
    void Show(std::int64_t userId, bool online);
    void Clear() { m_avatars.clear(); }
    std::size_t SizeForTesting() const { return m_avatars.size(); }

private:
    std::unordered_multimap<std::int64_t, std::weak_ptr<plat::ui::Grid>> m_avatars;
    // Pages are built again and again: avatars gone with their rows are
    // dropped once the map has doubled since the last sweep.
    std::size_t m_sweepAt = 256;
};

}  // namespace veltra
