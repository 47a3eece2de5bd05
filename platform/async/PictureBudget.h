#pragma once
// The bytes that peers' pictures hold at once share one budget: downloads
// under way (counted at the most they may receive until their length is
// known), downloaded bytes waiting for their decode, and the decodes' peaks.
// A chat of any number of large pictures then takes about the budget, not
// the sum of its pictures.
//
// Decodes wait for room on their own thread; what they hold is given back
// when they end, so they come first: one decode alone always runs, however
// much waiting bytes hold, and nothing else is taken while a decode waits.
// Downloads never wait on a thread: they ask (TryTake) and are asked again
// when bytes are given back (OnGiven). Nothing alone in the budget is ever
// refused, so every picture has its turn.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

namespace plat {

class PictureBudget {
public:
    static constexpr std::uint64_t kAllPictures = 48ull << 20;

    explicit PictureBudget(std::uint64_t capacity = kAllPictures) : m_capacity(capacity) {}
    PictureBudget(const PictureBudget&) = delete;
    PictureBudget& operator=(const PictureBudget&) = delete;

    // A share of the budget, given back when it goes (on any way out).
    class Lease {
    public:
        Lease() = default;
        // A decode's share: waits until it fits or no other decode runs.
        Lease(PictureBudget& budget, std::uint64_t bytes);
        Lease(Lease&& other) noexcept { *this = std::move(other); }
        Lease& operator=(Lease&& other) noexcept;
        ~Lease() { Release(); }

        std::uint64_t Bytes() const { return m_bytes; }
        // Gives back what is held beyond `bytes` (a download whose length is now known).
        void ShrinkTo(std::uint64_t bytes);
        void Release();

    private:
        friend class PictureBudget;
        Lease(PictureBudget* budget, std::uint64_t bytes, bool decode)
            : m_budget(budget), m_bytes(bytes), m_decode(decode)
        {}
        PictureBudget* m_budget = nullptr;
        std::uint64_t m_bytes = 0;
        bool m_decode = false;
    };

    // A share for bytes that do not wait on a thread (a download, bytes kept
    // for a decode): nothing when it does not fit now or a decode waits for room.
    std::optional<Lease> TryTake(std::uint64_t bytes);

    // Called, on the thread that gave them back and outside the budget's
    // locks, each time bytes are given back, until the returned id is passed
    // to StopTelling.
    std::uint64_t OnGiven(std::function<void()> listener);
    void StopTelling(std::uint64_t id);

    std::uint64_t InUse();
    // The most held at once since the last ResetPeak (for tests and benchmarks).
    std::uint64_t Peak();
    void ResetPeak();

private:
    void TakeForDecode(std::uint64_t bytes);
    void Give(std::uint64_t bytes, bool decode);

    const std::uint64_t m_capacity;
    std::mutex m_mutex;  // the fields below
    std::condition_variable m_free;
    std::uint64_t m_inUse = 0, m_peak = 0;
    int m_decodes = 0, m_decodesWaiting = 0;

    std::mutex m_listenersMutex;
    std::map<std::uint64_t, std::function<void()>> m_listeners;
    std::uint64_t m_lastListener = 0;
};

// The budget of every peer's picture in the process.
PictureBudget& SharedPictureBudget();

}  // namespace plat
