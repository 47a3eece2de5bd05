#pragma once
// The window's cache of decoded message pictures, by key ("f:" and a local
// path, "u:" and a URL): a picture is decoded once and shared by every row
// that shows it. The decoded pixels it counts stay under a bound: beyond it
// the least recently used entries leave the cache and release their pixels,
// which are decoded again when a row still showing them is drawn (and then
// come back as the most recent entry). UI thread only.
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>

namespace plat::ui {
class BitmapImage;
}

namespace veltra {

class BitmapCache {
public:
    // Some dozen bubbles' pictures, more than a window shows; with the
    // decodes under way and the viewer's picture, pictures stay under 100 MB.
    static constexpr std::uint64_t kDefaultMaxBytes = 24ull * 1024 * 1024;

    explicit BitmapCache(std::uint64_t maxBytes = kDefaultMaxBytes);
    ~BitmapCache();
    BitmapCache(const BitmapCache&) = delete;
    BitmapCache& operator=(const BitmapCache&) = delete;

    // The bitmap under key, now the most recently used; null when there is none.
    std::shared_ptr<plat::ui::BitmapImage> Find(const std::u16string& key);
    // Stores bitmap under key as the most recently used, replacing what was
    // there. Its pixels count from the moment they are decoded.
    void Put(const std::u16string& key, std::shared_ptr<plat::ui::BitmapImage> bitmap);
    // Sign-out: every entry goes (rows still showing a picture keep it).
    void Clear();

    std::size_t Size() const;
    // Decoded bytes of the pictures in the cache.
    std::uint64_t Bytes() const;
    std::uint64_t MaxBytes() const;

private:
    struct State;
    std::shared_ptr<State> m_state;  // held weakly by the bitmaps' handlers
};

}  // namespace veltra
