#pragma once
// A suspended coroutine and how to let its frame go. What would resume a
// coroutine (a post to a queue, a timer, the pool) may be dropped as the
// program ends; the frame then goes with it, and the frames waiting on that
// coroutine with it. Internal to platform/async.
#include <coroutine>
#include <functional>
#include <memory>

namespace plat::detail {

// Lets go of a suspended frame whose resumption will never come.
using AbandonFn = void (*)(std::coroutine_handle<>) noexcept;

// Coroutine types that can be let go say so with a member Abandon(handle):
// an operation's frame releases its body's hold, a fire-and-forget one is
// destroyed. Others (a test's own coroutine types) stay suspended.
template <class P>
constexpr AbandonFn AbandonOf() noexcept
{
    if constexpr (requires(P & p, std::coroutine_handle<P> h) { p.Abandon(h); }) {
        return [](std::coroutine_handle<> h) noexcept {
            auto typed = std::coroutine_handle<P>::from_address(h.address());
            typed.promise().Abandon(typed);
        };
    } else {
        return nullptr;
    }
}

struct Suspended {
    std::coroutine_handle<> handle;
    AbandonFn abandon = nullptr;

    template <class P>
    static Suspended Of(std::coroutine_handle<P> h) noexcept
    {
        return Suspended{h, AbandonOf<P>()};
    }
    explicit operator bool() const noexcept { return static_cast<bool>(handle); }
};

// The callback that resumes the coroutine, to hand to a queue. When every
// copy is destroyed without one having run, the frame is let go, unless the
// resumption was disarmed (the caller resumes the coroutine itself).
class Resumption {
public:
    explicit Resumption(Suspended suspended);
    std::function<void()> Callback() const;
    void Disarm() noexcept;

private:
    struct Hold;
    std::shared_ptr<Hold> m_hold;
};

// Lets the frame go at once (nothing when it cannot be let go).
void Abandon(Suspended suspended) noexcept;

}  // namespace plat::detail
