// The network layer's event thread stops in order, as it does at exit: the
// work already posted runs, then the stop work, then the thread's objects are
// deleted on the thread, all before Stop returns.
#include "platform/async/TestLoop.h"
#include "platform/net/EventThread.h"

#include <gtest/gtest.h>

#include <QObject>

#include <latch>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(EventThreadTest, StopFinishesThePostedWorkAndDeletesTheObjectsOnTheThread)
{
    plat::test::EnsureUiThread();
    std::mutex mutex;
    std::vector<std::string> log;
    auto record = [&](std::string entry) {
        std::lock_guard lock(mutex);
        log.push_back(std::move(entry));
    };
    std::thread::id threadId;
    // Never destroyed, like the network layer's own (and, like it, held
    // where the leak check at exit finds it).
    static plat::detail::EventThread* thread = nullptr;
    thread = new plat::detail::EventThread(
        QStringLiteral("veltra-test"),
        [&](QObject& context) {
            threadId = std::this_thread::get_id();
            auto* child = new QObject(&context);
            QObject::connect(child, &QObject::destroyed, [&] {
                record(std::this_thread::get_id() == threadId ? "deleted on the thread" : "deleted elsewhere");
            });
        },
        [&](QObject&) { record("stop"); });

    // Under way when Stop is called: Stop waits for it.
    std::latch release(1);
    thread->Post([&] {
        release.wait();
        record("work");
    });
    thread->Post([&] { record("queued work"); });
    release.count_down();
    thread->Stop();
    std::lock_guard lock(mutex);
    EXPECT_EQ(log, (std::vector<std::string>{"work", "queued work", "stop", "deleted on the thread"}));
}

}  // namespace
