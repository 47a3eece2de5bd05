#pragma once
// Downloads the pictures that http(s) image sources name (avatars, pictures
// in chats): a plain GET that carries no token, signature or cookie. At most
// kMaxInFlight downloads hold a turn at once; further URLs wait their turn in
// the order asked. Everyone who asks for a URL while its download waits or
// runs shares that one download and hears the same answer. A body over
// kMaxBytes, or one not whole kDeadline after the download started, is
// abandoned as a failure. Slow servers never hold the turns: while URLs wait,
// a download that has received less than kProgressBytes in the last kStillFor
// gives its turn up and runs on beside the turns (at most kMaxAside of them);
// when that many run aside already and every turn is held by a slow one, the
// oldest slow one is abandoned instead.
//
// Each asker's done runs exactly once, on the thread it asked from when that
// thread has a DispatcherQueue (the UI thread), and never inside Load there.
// Every asker of a download is handed the one body, shared and read-only: a
// picture of 20 MiB is neither copied nor walked on the window's thread.
//
// What pictures hold at once is bounded too: a download takes its share of
// the picture budget (kMaxBytes until its reply declares its length) before
// it starts, and its body keeps that share until the last asker lets go of
// it, once decoded. A URL waits its turn until its share fits.
//
//   plat::ImageLoader::Shared().Load(url, [](bool ok, plat::ImageLoader::Bytes bytes) { ... });
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/async/PictureBudget.h"

namespace plat {

class ImageLoader {
public:
    // Never null; empty when the download failed.
    using Bytes = std::shared_ptr<const std::string>;
    using Done = std::function<void(bool ok, Bytes bytes)>;

    static constexpr std::size_t kMaxInFlight = 4;
    static constexpr std::uint64_t kMaxBytes = 20ull * 1024 * 1024;
    // Measured on the platform clock (virtual in tests).
    static constexpr std::chrono::seconds kDeadline{60};
    static constexpr std::chrono::milliseconds kStillFor{1000};
    static constexpr std::uint64_t kProgressBytes = 16 * 1024;
    // With the turns, as many as Qt connects to one host at once.
    static constexpr std::size_t kMaxAside = 2;

    // The budget outlives the loader and the last steps of its downloads.
    explicit ImageLoader(PictureBudget& budget = SharedPictureBudget());
    ImageLoader(const ImageLoader&) = delete;
    ImageLoader& operator=(const ImageLoader&) = delete;

    // The process's loader, made on first use and never destroyed. Making it
    // touches no network: the network thread starts with the first download.
    static ImageLoader& Shared();

    // ok is true for a 2xx reply, with its body; false for any other status,
    // a network failure, a body over kMaxBytes, a download past kDeadline or
    // given up for being slow, or a URL that is not an absolute http(s) URL.
    void Load(const std::u16string& url, Done done);
    // A URL still waiting for its turn goes before the others (a picture
    // that has come into view).
    void Hurry(const std::u16string& url);

    // Downloads under way (slow ones aside included), those of them running
    // aside, and URLs waiting for a turn.
    std::size_t InFlight() const;
    std::size_t Aside() const;
    std::size_t Waiting() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

}  // namespace plat
