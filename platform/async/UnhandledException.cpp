/*
 * Keeps one process-wide handler behind a mutex and passes exceptions to it, falling back to
 * printing and ending the process when none is set or the handler itself throws.
 */
#include "platform/async/UnhandledException.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace plat {
namespace {

std::mutex& HandlerMutex()
{
    static std::mutex mutex;
    return mutex;
}

UnhandledExceptionHandler& Handler()
{
    // Built on first use, so a report during static initialization finds a constructed handler.
    static UnhandledExceptionHandler handler;
    return handler;
}

void DefaultHandler(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "unhandled exception in asynchronous code: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "unhandled exception in asynchronous code (not a std::exception)\n");
    }
    std::fflush(stderr);
    std::terminate();
}

}  // namespace

UnhandledExceptionHandler SetUnhandledExceptionHandler(UnhandledExceptionHandler handler)
{
    std::lock_guard lock(HandlerMutex());
    return std::exchange(Handler(), std::move(handler));
}

void ReportUnhandledException(std::exception_ptr error) noexcept
{
    UnhandledExceptionHandler handler;
    {
        std::lock_guard lock(HandlerMutex());
        // Copied so that the call happens outside the lock: a handler that installs another or
        // reports again would otherwise deadlock on this mutex.
        handler = Handler();
    }
    if (!handler) {
        DefaultHandler(error);
        return;
    }
    try {
        handler(error);
    } catch (...) {
        // A handler that throws leaves nobody else to tell.
        DefaultHandler(std::current_exception());
    }
}

}  // namespace plat
