/*
 * Keeps bitmaps in a list ordered by use, with an index from key to list node and a running byte
 * total, all in one shared State. Put stores a bitmap and hooks its ImageOpened event; when a
 * decode ends, Decoded corrects the count, makes the entry the newest and trims. List, index and
 * total must change together, so removals go through Erase.
 */
#include "common/BitmapCache.h"

#include <utility>

#include "platform/ui/BitmapImage.h"

namespace veltra {

struct BitmapCache::State {
    struct Entry {
        std::u16string key;
        std::shared_ptr<plat::ui::BitmapImage> bitmap;
        std::uint64_t bytes = 0;  // as counted into total
    };
    using List = std::list<Entry>;  // most recently used first

    std::uint64_t maxBytes = 0;
    std::uint64_t total = 0;
    List lru;
    std::unordered_map<std::u16string, List::iterator> index;

    // The index entry goes first, because its key is read from the node that lru.erase destroys.
    void Erase(List::iterator it)
    {
        total -= it->bytes;
        index.erase(it->key);
        lru.erase(it);
    }

    // Keeps the newest entry whatever its size: a picture larger than the
    // bound is still shown.
    void Trim()
    {
        while (total > maxBytes && lru.size() > 1) {
            auto victim = std::prev(lru.end());
            // This copy keeps the bitmap alive once Erase has destroyed its node. With a bound of
            // 100 and entries of 60 (newest) and 50, the 50 goes and total falls from 110 to 60.
            auto bitmap = victim->bitmap;
            Erase(victim);
            bitmap->ReleasePixels();
        }
    }

    void Insert(const std::u16string& key, std::shared_ptr<plat::ui::BitmapImage> bitmap)
    {
        if (auto found = index.find(key); found != index.end()) Erase(found->second);
        const std::uint64_t bytes = bitmap->DecodedBytes();
        lru.push_front(Entry{key, std::move(bitmap), bytes});
        index[key] = lru.begin();
        total += bytes;
        Trim();
    }

    // A picture of ours finished decoding: count it, or bring it back when
    // a row drew it again after it had left the cache.
    void Decoded(const std::u16string& key, const std::shared_ptr<plat::ui::BitmapImage>& bitmap)
    {
        auto found = index.find(key);
        if (found == index.end()) {
            Insert(key, bitmap);
            return;
        }
        auto it = found->second;
        if (it->bitmap != bitmap) return;  // replaced under its key meanwhile
        // Swaps the old count for the new one, so a picture decoded again is not counted twice.
        total -= it->bytes;
        it->bytes = bitmap->DecodedBytes();
        total += it->bytes;
        lru.splice(lru.begin(), lru, it);
        Trim();
    }
};

BitmapCache::BitmapCache(std::uint64_t maxBytes) : m_state(std::make_shared<State>())
{
    m_state->maxBytes = maxBytes;
}

BitmapCache::~BitmapCache() = default;

std::shared_ptr<plat::ui::BitmapImage> BitmapCache::Find(const std::u16string& key)
{
    auto found = m_state->index.find(key);
    if (found == m_state->index.end()) return nullptr;
    m_state->lru.splice(m_state->lru.begin(), m_state->lru, found->second);
    return found->second->bitmap;
}

void BitmapCache::Put(const std::u16string& key, std::shared_ptr<plat::ui::BitmapImage> bitmap)
{
    if (!bitmap) return;
    // The bitmap holds the handler, so a strong reference to itself in there would keep it alive
    // for good.
    std::weak_ptr<State> weakState = m_state;
    std::weak_ptr<plat::ui::BitmapImage> weakBitmap = bitmap;
    bitmap->ImageOpened([weakState, weakBitmap, key](const auto&, const auto&) {
        auto state = weakState.lock();
        auto self = weakBitmap.lock();
        if (state && self && self->IsLoaded()) state->Decoded(key, self);
    });
    m_state->Insert(key, std::move(bitmap));
}

void BitmapCache::Clear()
{
    const std::uint64_t maxBytes = m_state->maxBytes;
    // A fresh State, not an emptied one: handlers of earlier bitmaps point weakly at the old one,
    // so a late decode finds it gone and adds nothing here.
    m_state = std::make_shared<State>();
    m_state->maxBytes = maxBytes;
}

std::size_t BitmapCache::Size() const
{
    return m_state->lru.size();
}
std::uint64_t BitmapCache::Bytes() const
{
    return m_state->total;
}
std::uint64_t BitmapCache::MaxBytes() const
{
    return m_state->maxBytes;
}

}  // namespace veltra
