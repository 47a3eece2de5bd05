#pragma once
// Helpers for test executables: the calling thread becomes the UI thread, and
// its loop is pumped until something happens, always within a time limit
// (real time, whatever VirtualTime says).
//
//   plat::test::EnsureUiThread();
//   int n = plat::test::RunUntilComplete(CountAsync());
//   bool seen = plat::test::PumpUntil([&] { return done; }, 2s);
#include "platform/async/DispatcherQueue.h"
#include "platform/async/IAsyncOperation.h"

#include <chrono>
#include <functional>
#include <stdexcept>

namespace plat::test {

// Creates a QCoreApplication unless a Qt application object already exists (a
// QGuiApplication made by the UI tests is used as it is); it is kept until the
// process ends. Returns the calling thread's DispatcherQueue.
DispatcherQueue EnsureUiThread();

// Runs the UI loop for the given real time.
void PumpUiFor(std::chrono::milliseconds duration);

// Runs the UI loop until `done` returns true (checked after every batch of
// events and every few milliseconds) or the limit passes; returns `done`'s
// last answer.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

// Runs the UI loop until the work posted to this thread's queue before the
// call has run (the queue runs in order: a marker posted now runs after it);
// false when the limit passes.
bool PumpUntilPostedRan(std::chrono::milliseconds timeout = std::chrono::seconds(60));

// Runs the UI loop until the operation completes; returns its result or
// rethrows its exception. Throws std::runtime_error when the limit passes.
template <class T>
T RunUntilComplete(const IAsyncOperation<T>& operation, std::chrono::milliseconds timeout = std::chrono::seconds(10))
{
    if (!PumpUntil([&] { return operation.Status() != AsyncStatus::Started; }, timeout))
        throw std::runtime_error("RunUntilComplete: the operation did not complete in time");
    return operation.GetResults();
}

}  // namespace plat::test
