#pragma once
// The UI loop's frame clock. Animations, smooth scrolling, the caret blink,
// spinning rings and the tooltip delay subscribe to it. Time is read from
// plat::SteadyNowNs, so under VirtualTime nothing moves until a test advances
// it: in a live window the clock ticks once per frame; tests call Advance.
#include <chrono>
#include <cstdint>
#include <functional>

namespace plat::ui {

class FrameClock {
public:
    // Returns whether the subscriber wants further frames; false unsubscribes it.
    using Callback = std::function<bool(std::int64_t nowNs)>;
    static int Subscribe(Callback callback);
    static void Unsubscribe(int token);
    static bool HasSubscribers();

    // Runs every subscriber once with the current time (windows call it per frame).
    static void Tick();
    // Moves virtual time forward in frame-sized steps (16 ms), ticking after each
    // step; without virtual time it only ticks. Windows paint what changed.
    static void Advance(std::chrono::milliseconds by);

    // Set by the window system: asked for a frame whenever a subscriber is added.
    static void SetFrameRequester(std::function<void()> requester);
    static void RequestFrame();
};

}  // namespace plat::ui
