#pragma once
// The state of one call screen. Its card owns it (the card's Tag); the clock's
// tick, the hang-up button and the card's Unloaded hold it weakly, so that it
// ends with the card however the card leaves the overlay.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/async/DispatcherTimer.h"

namespace plat::ui {
class TextBlock;
}

namespace winrt::VeltraIM::implementation {

struct CallScreen {
    plat::DispatcherTimer clock{nullptr};
    bool connected = false;  // set by the first tick
    std::int32_t seconds = 0;  // counted after the first tick
    bool ended = false;  // hung up, or the card left the overlay
    std::weak_ptr<plat::ui::TextBlock> statusLine;
    std::int64_t peerId = 0;
    std::u16string callType;  // "video" or "audio"

    CallScreen() = default;
    CallScreen(const CallScreen&) = delete;
    CallScreen& operator=(const CallScreen&) = delete;
    // A running timer keeps itself alive: it must not outlive the screen.
    ~CallScreen()
    {
        if (clock) clock.Stop();
    }
};

// The status line of a connected call: "通话中 01:05"; minutes go past 59.
std::u16string FormatCallClock(std::int32_t seconds);

}  // namespace winrt::VeltraIM::implementation
