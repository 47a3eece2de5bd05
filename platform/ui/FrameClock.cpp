/*
 * Keeps one process-wide set of frame callbacks, keyed by token, and runs them from Tick with one
 * shared timestamp. Subscribing asks the installed requester for a frame, but ticking requests
 * none, so the driver must keep ticking while HasSubscribers is true.
 */
#include "platform/ui/FrameClock.h"

#include <map>

#include "platform/core/Clock.h"

namespace plat::ui {

namespace {
struct ClockState {
    std::map<int, FrameClock::Callback> subscribers;
    int lastToken = 0;
    std::function<void()> requester;
};
ClockState& State()
{
    static ClockState s;
    return s;
}
}  // namespace

int FrameClock::Subscribe(Callback callback)
{
    auto& s = State();
    // Tokens count up from 1 and are not reused after an unsubscribe.
    s.subscribers.emplace(++s.lastToken, std::move(callback));
    RequestFrame();
    return s.lastToken;
}

void FrameClock::Unsubscribe(int token)
{
    State().subscribers.erase(token);
}

bool FrameClock::HasSubscribers()
{
    return !State().subscribers.empty();
}

void FrameClock::Tick()
{
    const std::int64_t now = SteadyNowNs();
    // Callbacks may subscribe or unsubscribe: walk a snapshot of the tokens.
    std::vector<int> tokens;
    for (auto& [token, cb] : State().subscribers) tokens.push_back(token);
    for (int token : tokens) {
        auto& subs = State().subscribers;
        auto it = subs.find(token);
        // An earlier callback in this tick may have removed this one.
        if (it == subs.end()) continue;
        auto callback = it->second;  // may unsubscribe itself while running
        // Erased by token, since the callback may already have unsubscribed itself and left the
        // iterator dangling.
        if (!callback(now)) State().subscribers.erase(token);
    }
}

void FrameClock::Advance(std::chrono::milliseconds by)
{
    using namespace std::chrono_literals;
    if (!VirtualTime::Active() || by <= 0ms) {
        Tick();
        return;
    }
    // 40 ms runs as steps of 16, 16 and 8, with three ticks.
    for (auto left = by; left > 0ms;) {
        const auto step = std::min<std::chrono::milliseconds>(left, 16ms);
        VirtualTime::Advance(step);
        left -= step;
        Tick();
    }
}

void FrameClock::SetFrameRequester(std::function<void()> requester)
{
    State().requester = std::move(requester);
}

void FrameClock::RequestFrame()
{
    if (State().requester) State().requester();
}

}  // namespace plat::ui
