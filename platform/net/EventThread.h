#pragma once
// A Qt event loop on a thread of its own, for the network layer's threads.
// Internal to platform/net.
//
// The thread is stopped in order at the program's end (ProgramEnd.h), or
// else when the process exits: work still queued
// runs, then the thread's Qt objects are deleted on it and it is joined,
// before the libraries it uses (OpenSSL, Qt's own statics) are torn down.
// Exit handlers run newest first, so the handler is registered only after
// the thread has touched those libraries once: their teardown, registered on
// first use, then comes after the thread has stopped.
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>

class QThread;

namespace plat::detail {

class EventThread {
public:
    // Starts the thread and runs `warmUp` on it before returning. `stop` runs
    // on the thread at exit, before the objects parented to Context() are
    // deleted. Never destroyed: make one with new and keep it for the process.
    EventThread(const QString& name, const std::function<void(QObject& context)>& warmUp,
                std::function<void(QObject& context)> stop);
    EventThread(const EventThread&) = delete;
    EventThread& operator=(const EventThread&) = delete;

    // Runs the work on the thread, in the order posted. Work posted once the
    // process is exiting is dropped.
    void Post(std::function<void()> work);

    // Lives on the thread: the parent of the thread's long-lived objects.
    QObject& Context() const { return *m_context; }

    // Runs the stop work, deletes the context and joins the thread (waiting
    // at most a few seconds for work under way). Called at exit.
    void Stop();
    // Stop in two halves, as the program's end stops its threads side by
    // side: the stop work is queued behind what is queued, then the thread
    // is waited for until the deadline (true once it has ended).
    void AskToStop();
    bool WaitStopped(std::chrono::steady_clock::time_point deadline);

private:
    QThread* m_thread = nullptr;
    std::string m_name;
    QObject* m_context = nullptr;
    std::function<void(QObject& context)> m_stop;
    int m_process = 0;  // the process that started the thread
    std::mutex m_mutex;  // orders Post against Stop
    bool m_stopped = false;
};

}  // namespace plat::detail
