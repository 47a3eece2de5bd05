#include "common/AvatarBitmapCache.h"

#include <algorithm>

#include "platform/core/Clock.h"
#include "platform/core/Uri.h"
#include "platform/ui/BitmapImage.h"

namespace veltra {

AvatarBitmapCache& AvatarBitmapCache::Instance()
{
    static AvatarBitmapCache cache;
    return cache;
}

std::shared_ptr<plat::ui::BitmapImage> AvatarBitmapCache::Get(const std::u16string& url, std::int32_t wantedWidth)
{
    const std::int32_t width = std::max(wantedWidth, kMinDecodeWidth);
    if (auto it = m_entries.find(url); it != m_entries.end() && it->second.decodeWidth >= width)
        return it->second.bitmap;

    // The platform's URI parser decides what is a picture address; a rejected
    // one raises here, before anything is cached.
    plat::Uri checked(url);
    (void)checked;

    auto bitmap = std::make_shared<plat::ui::BitmapImage>();
    bitmap->DecodePixelWidth(width);  // before the source, which starts the decode on the pool
    bitmap->UriSource(url);
    m_entries[url] = Entry{bitmap, plat::SteadyNowNs(), width};
    if (m_entries.size() > kMaxEntries) {
        // Rows still showing the oldest keep their bitmaps; the cache only forgets them.
        // The entry just made is never the one to go, even when made in the same instant.
        const auto older = [&url](const auto& a, const auto& b) {
            return b.first == url || (a.first != url && a.second.created < b.second.created);
        };
        auto oldest = std::min_element(m_entries.begin(), m_entries.end(), older);
        m_entries.erase(oldest);
    }
    return bitmap;
}

void AvatarBitmapCache::Evict(const std::u16string& url)
{
    if (!url.empty()) m_entries.erase(url);
}

void AvatarBitmapCache::Clear()
{
    m_entries.clear();
}

void AvatarBitmapCache::Purge()
{
    const std::int64_t now = plat::SteadyNowNs();
    std::erase_if(m_entries, [now](const auto& item) { return now - item.second.created > kMaxAgeNs; });
}

const AvatarBitmapCache::Entry* AvatarBitmapCache::Find(const std::u16string& url) const
{
    auto it = m_entries.find(url);
    return it == m_entries.end() ? nullptr : &it->second;
}

std::shared_ptr<plat::ui::BitmapImage> GetAvatarBitmap(const std::u16string& url, std::int32_t wantedWidth)
{
    return AvatarBitmapCache::Instance().Get(url, wantedWidth);
}

void EvictAvatarBitmap(const std::u16string& url)
{
    AvatarBitmapCache::Instance().Evict(url);
}
void ClearAvatarBitmapCache()
{
    AvatarBitmapCache::Instance().Clear();
}
void PurgeAvatarBitmapCache()
{
    AvatarBitmapCache::Instance().Purge();
}

}  // namespace veltra
