#pragma once
// fire_and_forget: the return type of user-interface flows that nobody awaits.
// The body starts at once and runs on its own; it must catch the exceptions it
// expects. One that escapes is a programming error and goes to
// ReportUnhandledException (by default: printed, then the process ends).
#include "platform/async/UnhandledException.h"

#include <coroutine>

namespace plat {

struct fire_and_forget {
    struct promise_type {
        fire_and_forget get_return_object() const noexcept { return {}; }
        std::suspend_never initial_suspend() const noexcept { return {}; }
        std::suspend_never final_suspend() const noexcept { return {}; }
        void return_void() const noexcept {}
        void unhandled_exception() const noexcept { ReportUnhandledException(std::current_exception()); }
        // Its resumption was dropped as the program ends: nobody holds the frame.
        void Abandon(std::coroutine_handle<promise_type> self) const noexcept { self.destroy(); }
    };
};

}  // namespace plat
