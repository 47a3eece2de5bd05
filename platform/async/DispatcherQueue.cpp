#include "platform/async/DispatcherQueue.h"

#include "platform/async/HandOver.h"
#include "platform/async/ProgramEnd.h"
#include "platform/async/ThreadPool.h"
#include "platform/async/UnhandledException.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QThread>

#include <chrono>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

namespace plat {
namespace detail {

namespace {

constexpr std::chrono::milliseconds kDrainSlice{8};

QEvent::Type WakeEventType()
{
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

class QueueReceiver;

}  // namespace

struct DispatcherQueueImpl {
    std::mutex mutex;
    std::deque<std::function<void()>> items;
    bool wakePosted = false;
    bool shutDown = false;
    QObject* receiver = nullptr;  // lives on the owning thread; null once shut down
    std::thread::id ownerThread = std::this_thread::get_id();

    bool Enqueue(std::function<void()> callback);
    void Drain();
    // Asks the loop for one drain unless one is asked for already. Called
    // under the mutex, so the receiver cannot be destroyed meanwhile.
    void PostWakeLocked();
    // Called on the owning thread; returns the callbacks that will never run.
    std::deque<std::function<void()>> ShutDown();
};

namespace {

class QueueReceiver : public QObject {
public:
    QueueReceiver(std::shared_ptr<DispatcherQueueImpl> impl, QObject* parent) : QObject(parent), m_impl(std::move(impl))
    {}
    ~QueueReceiver() override
    {
        // Destroyed with the application object (on-demand queue) or by the
        // controller: either way no post may reach this object any more.
        if (m_impl) m_impl->ShutDown();
    }
    void Detach() { m_impl.reset(); }

    bool event(QEvent* e) override
    {
        TakingOver(e);
        if (e->type() != WakeEventType()) return QObject::event(e);
        m_impl->Drain();
        return true;
    }

private:
    std::shared_ptr<DispatcherQueueImpl> m_impl;
};

}  // namespace

bool DispatcherQueueImpl::Enqueue(std::function<void()> callback)
{
    std::lock_guard lock(mutex);
    if (shutDown) return false;
    items.push_back(std::move(callback));
    PostWakeLocked();
    return true;
}

void DispatcherQueueImpl::PostWakeLocked()
{
    if (wakePosted || !receiver) return;
    wakePosted = true;
    auto* wake = new QEvent(WakeEventType());
    HandingOver(wake);
    QCoreApplication::postEvent(receiver, wake);
}

void DispatcherQueueImpl::Drain()
{
    // Posts that arrive while draining ask for a new wake event, so a nested
    // event loop inside a callback still sees them; items are always taken
    // from the front, which keeps their order.
    std::size_t count;
    {
        std::lock_guard lock(mutex);
        wakePosted = false;
        count = items.size();
    }
    // A long backlog (a burst of pushed messages) is run in slices, so that
    // painting and input get their turn between them.
    const auto deadline = std::chrono::steady_clock::now() + kDrainSlice;
    for (std::size_t i = 0; i < count; ++i) {
        std::function<void()> callback;
        {
            std::lock_guard lock(mutex);
            if (items.empty()) return;
            if (i > 0 && std::chrono::steady_clock::now() >= deadline) {
                PostWakeLocked();
                return;
            }
            callback = std::move(items.front());
            items.pop_front();
        }
        InvokeReporting(callback);
    }
}

std::deque<std::function<void()>> DispatcherQueueImpl::ShutDown()
{
    std::deque<std::function<void()>> dropped;
    std::lock_guard lock(mutex);
    shutDown = true;
    receiver = nullptr;
    dropped.swap(items);
    return dropped;
}

}  // namespace detail

namespace {

thread_local std::shared_ptr<detail::DispatcherQueueImpl> t_queue;

std::shared_ptr<detail::DispatcherQueueImpl> CreateImpl(QObject* parent)
{
    if (!QCoreApplication::instance())
        throw std::logic_error("DispatcherQueue: create the Qt application object first");
    // A thread that Qt did not start gets its event dispatcher this way.
    {
        QEventLoop ensureDispatcher;
    }
    auto impl = std::make_shared<detail::DispatcherQueueImpl>();
    impl->receiver = new detail::QueueReceiver(impl, parent);
    t_queue = impl;
    return impl;
}

bool IsShutDown(const std::shared_ptr<detail::DispatcherQueueImpl>& impl)
{
    std::lock_guard lock(impl->mutex);
    return impl->shutDown;
}

}  // namespace

DispatcherQueue DispatcherQueue::GetForCurrentThread()
{
    if (t_queue && !IsShutDown(t_queue)) return DispatcherQueue(t_queue);
    if (ThreadPool::IsPoolThread()) return {};
    QCoreApplication* app = QCoreApplication::instance();
    if (app && app->thread() == QThread::currentThread()) {
        // The application's thread: the queue is a child of the application
        // object and shuts down when it is destroyed. Before that, as the
        // program ends, once no thread can post any more: what waits in it
        // is let go here, while the windowing library still lives, not
        // among the application object's children.
        auto impl = CreateImpl(app);
        AtProgramEnd(EndPhase::Libraries, [weak = std::weak_ptr(impl)] {
            if (auto queue = weak.lock()) queue->ShutDown().clear();
        });
        return DispatcherQueue(std::move(impl));
    }
    return {};
}

bool DispatcherQueue::TryEnqueue(std::function<void()> callback) const
{
    return m_impl && m_impl->Enqueue(std::move(callback));
}

bool DispatcherQueue::HasThreadAccess() const noexcept
{
    return m_impl && m_impl->ownerThread == std::this_thread::get_id();
}

DispatcherQueueController DispatcherQueueController::CreateOnCurrentThread()
{
    if (t_queue && !IsShutDown(t_queue))
        throw std::logic_error("DispatcherQueueController: this thread already has a queue");
    DispatcherQueueController controller;
    controller.m_impl = CreateImpl(nullptr);
    return controller;
}

DispatcherQueueController& DispatcherQueueController::operator=(DispatcherQueueController&& other) noexcept
{
    if (this != &other) {
        ShutdownQueue();
        m_impl = std::move(other.m_impl);
    }
    return *this;
}

DispatcherQueueController::~DispatcherQueueController()
{
    ShutdownQueue();
}

void DispatcherQueueController::ShutdownQueue()
{
    if (!m_impl) return;
    QObject* receiver;
    {
        std::lock_guard lock(m_impl->mutex);
        receiver = m_impl->receiver;
    }
    // The callbacks are destroyed outside the lock: their captures may post again.
    auto dropped = m_impl->ShutDown();
    if (auto* r = static_cast<detail::QueueReceiver*>(receiver)) {
        r->Detach();
        delete r;
    }
    dropped.clear();
    if (t_queue == m_impl) t_queue.reset();
    m_impl.reset();
}

}  // namespace plat
