#pragma once
// Where exceptions go that nobody can catch: those escaping a fire_and_forget
// coroutine, a thread-pool work item, a timer handler or a dispatcher-queue
// callback. They are programming errors, so the default handler prints what()
// to stderr and ends the process; the application may install its own.
#include <exception>
#include <functional>
#include <utility>

namespace plat {

using UnhandledExceptionHandler = std::function<void(std::exception_ptr)>;

// Installs a handler for the whole process and returns the previous one. An
// empty handler restores the default (print, then std::terminate).
UnhandledExceptionHandler SetUnhandledExceptionHandler(UnhandledExceptionHandler handler);

// Hands the exception to the installed handler. Never throws.
void ReportUnhandledException(std::exception_ptr error) noexcept;

// Runs a callback that nobody above can catch for (a queued work item, a timer
// action, an event handler); what escapes it goes to ReportUnhandledException.
template <class F>
void InvokeReporting(F&& callback) noexcept
{
    try {
        std::forward<F>(callback)();
    } catch (...) {
        ReportUnhandledException(std::current_exception());
    }
}

}  // namespace plat
