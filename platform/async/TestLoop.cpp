#include "platform/async/TestLoop.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace plat::test {

DispatcherQueue EnsureUiThread()
{
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "veltra-test";
        static char* argv[] = {name, nullptr};
        // Never destroyed: queues and timers may refer to it until exit.
        new QCoreApplication(argc, argv);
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

void PumpUiFor(std::chrono::milliseconds duration)
{
    PumpUntil([] { return false; }, duration);
}

}  // namespace plat::test
