#pragma once
// The process-wide avatar bitmap cache: each picture URL is decoded once, at
// the widest width asked so far, and the one bitmap is shared by every avatar
// that shows it, for up to 600 seconds and among the newest kMaxEntries. UI
// thread only (no lock). Ages follow the monotonic clock.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

namespace plat::ui {
class BitmapImage;
}

namespace veltra {

class AvatarBitmapCache {
public:
    struct Entry {
        std::shared_ptr<plat::ui::BitmapImage> bitmap;
        std::int64_t created = 0;  // monotonic nanoseconds; not renewed on reuse
        std::int32_t decodeWidth = 0;
    };

    // Entries older than this are dropped by Purge (an entry exactly this old stays).
    static constexpr std::int64_t kMaxAgeNs = 600'000'000'000;
    // At most this many entries: beyond it the oldest made go, as they would
    // with age, so a long session's stream of new pictures (the detail
    // panel's shared pictures are asked here too) keeps none of the old ones.
    // More than one screen of avatars and tiles.
    static constexpr std::size_t kMaxEntries = 128;
    // Narrower requests are decoded at this width, so small and larger avatars share a bitmap.
    static constexpr std::int32_t kMinDecodeWidth = 96;

    static AvatarBitmapCache& Instance();

    // Throws plat::PlatformError for a URL that is not an absolute URI (nothing is cached then).
    std::shared_ptr<plat::ui::BitmapImage> Get(const std::u16string& url, std::int32_t wantedWidth);
    void Evict(const std::u16string& url);
    void Clear();
    // Removes the entries made more than kMaxAgeNs before now.
    void Purge();

    const Entry* Find(const std::u16string& url) const;
    std::size_t Size() const { return m_entries.size(); }

private:
    std::unordered_map<std::u16string, Entry> m_entries;
};

// The shared bitmap of url, decoded at least max(wantedWidth, 96) pixels wide.
std::shared_ptr<plat::ui::BitmapImage> GetAvatarBitmap(const std::u16string& url, std::int32_t wantedWidth);
// Drops url's entry (an empty url is ignored), so a changed picture is fetched anew.
void EvictAvatarBitmap(const std::u16string& url);
// Sign-out: every entry goes.
void ClearAvatarBitmapCache();
// Periodic refresh: entries older than 600 seconds go.
void PurgeAvatarBitmapCache();

}  // namespace veltra
