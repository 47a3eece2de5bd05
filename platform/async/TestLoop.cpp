#include "platform/async/TestLoop.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <memory>

#include "platform/async/ProgramEnd.h"

namespace plat::test {

DispatcherQueue EnsureUiThread()
{
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "veltra-test";
        static char* argv[] = {name, nullptr};
        // Deleted as the program ends, after the threads that post to it.
        new QCoreApplication(argc, argv);
        AtProgramEnd(EndPhase::Libraries, [] { delete QCoreApplication::instance(); });
    }
    return DispatcherQueue::GetForCurrentThread();
}

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    EnsureUiThread();
    auto deadline = std::chrono::steady_clock::now() + timeout;
    // A short heartbeat wakes the loop, so work that finishes on other threads
    // without posting anything is noticed too.
    QEventLoop loop;
    QTimer heartbeat;
    heartbeat.setInterval(2);
    heartbeat.start();
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        loop.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

bool PumpUntilPostedRan(std::chrono::milliseconds timeout)
{
    // The marker holds its flag: when the wait gives up, it still runs on harmlessly.
    auto ran = std::make_shared<bool>(false);
    if (!EnsureUiThread().TryEnqueue([ran] { *ran = true; })) return true;
    return PumpUntil([&] { return *ran; }, timeout);
}

void PumpUiFor(std::chrono::milliseconds duration)
{
    PumpUntil([] { return false; }, duration);
}

}  // namespace plat::test
