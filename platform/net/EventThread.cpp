#include "platform/net/EventThread.h"

#include "platform/async/HandOver.h"
#include "platform/async/ProgramEnd.h"
#include "platform/async/UnhandledException.h"

#include <QDeadlineTimer>
#include <QMetaObject>
#include <QThread>

#include <algorithm>

#include <unistd.h>

namespace plat::detail {

namespace {

// Exit is not held up forever by a work item that never returns.
constexpr int kStopLimitMs = 5000;

}  // namespace

EventThread::EventThread(const QString& name, const std::function<void(QObject& context)>& warmUp,
                         std::function<void(QObject& context)> stop)
    : m_name(name.toStdString()), m_stop(std::move(stop)), m_process(::getpid())
{
    m_thread = new QThread;
    m_thread->setObjectName(name);
    m_thread->start();
    m_context = new QObject;
    m_context->moveToThread(m_thread);
    if (warmUp) {
        // Work crosses to the thread and back through Qt's queue and
        // semaphore; the marks say so to a thread sanitizer.
        HandingOver(this);
        {
            BuildingHandOver building;
            QMetaObject::invokeMethod(
                m_context,
                [this, &warmUp] {
                    TakingOver(this);
                    warmUp(*m_context);
                    HandingOver(this);
                },
                Qt::BlockingQueuedConnection);
        }
        TakingOver(this);
    }
    // Stopped before the program's end deletes the GUI application; the
    // exit handler stays for a program that never calls that end.
    AtProgramEnd(
        m_name.c_str(), [this] { AskToStop(); },
        [this](std::chrono::steady_clock::time_point deadline) { return WaitStopped(deadline); });
}

void EventThread::Post(std::function<void()> work)
{
    std::lock_guard lock(m_mutex);
    if (m_stopped) return;
    HandingOver(this);
    BuildingHandOver building;
    QMetaObject::invokeMethod(
        m_context,
        [this, work = std::move(work)] {
            TakingOver(this);
            try {
                work();
            } catch (...) {
                ReportUnhandledException(std::current_exception());
            }
        },
        Qt::QueuedConnection);
}

void EventThread::Stop()
{
    AskToStop();
    WaitStopped(std::chrono::steady_clock::now() + std::chrono::milliseconds(kStopLimitMs));
}

void EventThread::AskToStop()
{
    // A forked child exiting has no such thread to stop.
    if (::getpid() != m_process) return;
    {
        std::lock_guard lock(m_mutex);
        if (std::exchange(m_stopped, true)) return;
        // Behind every item already queued: those run first.
        HandingOver(this);
        BuildingHandOver building;
        QMetaObject::invokeMethod(
            m_context,
            [this] {
                TakingOver(this);
                try {
                    if (m_stop) m_stop(*m_context);
                } catch (...) {
                    ReportUnhandledException(std::current_exception());
                }
                delete m_context;
                m_context = nullptr;
                m_thread->quit();
            },
            Qt::QueuedConnection);
    }
}

bool EventThread::WaitStopped(std::chrono::steady_clock::time_point deadline)
{
    // Exit called from work on the thread itself: the loop ends when that work returns.
    if (::getpid() != m_process || QThread::currentThread() == m_thread) return true;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return m_thread->wait(QDeadlineTimer(std::max<qint64>(left.count(), 0)));
}

}  // namespace plat::detail
