/*
 * Lists media devices asynchronously, from the real backend or from a fake set by a test or the
 * environment. FindAllAsync suspends on AnswerAwaiter, which arms a five-second timer and then
 * starts the query on the Qt application's thread, or a timer that delivers the fake. Whichever
 * finishes first calls Pending::Finish, which stores the result and resumes the coroutine; later
 * answers are dropped. The coroutine then returns the devices or rethrows the stored error.
 */
#include "platform/media/DeviceInformation.h"
#include <QCoreApplication>
#include <cerrno>
#include <chrono>
#include <coroutine>
#include <exception>
#include <memory>
#include <mutex>

#include "platform/async/ThreadPoolTimer.h"
#include "platform/core/Environment.h"
#include "platform/core/PlatformError.h"
#include "platform/core/Text.h"
#include "platform/media/MediaBackend.h"
#include "platform/media/MediaModule.h"
#include "platform/media/QtDevices.h"

namespace plat::media {

namespace {

using namespace std::chrono_literals;
using Devices = std::vector<DeviceInformation>;

constexpr TimeSpan kAnswerLimit = 5s;

std::mutex g_fakeMutex;
std::optional<DeviceFake> g_fake;
// Set once the environment has been looked at or a test has made its choice; guarded by
// g_fakeMutex like g_fake.
bool g_envChecked = false;

// The devices of VELTRA_MEDIA_DEVICES=fake: a machine without devices still shows lists.
DeviceFake EnvironmentFake()
{
    DeviceFake fake;
    fake.lists[0] = {{u"fake-mic-1", u"内置麦克风"}, {u"fake-mic-2", u"USB 麦克风"}};
    fake.lists[1] = {{u"fake-cam-1", u"集成摄像头"}};
    fake.lists[2] = {{u"fake-spk-1", u"扬声器 (内置)"}, {u"fake-spk-2", u"耳机"}};
    return fake;
}

std::optional<DeviceFake> CurrentFake()
{
    // Returns a copy, so a query under way keeps the fake it started with even if a test replaces
    // it.
    std::lock_guard lock(g_fakeMutex);
    if (!g_envChecked) {
        g_envChecked = true;
        if (!g_fake && GetEnv(u"VELTRA_MEDIA_DEVICES") == std::u16string(u"fake")) g_fake = EnvironmentFake();
    }
    return g_fake;
}

VeltraQueryDevicesFn LoadQuery()
{
    // Looked up on the first call and kept, a failed lookup included.
    static const auto query = reinterpret_cast<VeltraQueryDevicesFn>(detail::MediaModuleSymbol("VeltraQueryDevices"));
    return query;
}

Devices QueryQt(DeviceClass deviceClass)
{
    const VeltraQueryDevicesFn query = LoadQuery();
    if (!query) throw PlatformError(u"无法加载媒体模块");
    UseMediaBackend();
    Devices out;
    // The callback receives `out` by address, so it has to run before query returns. It copies
    // each text by its given length.
    query(
        static_cast<int>(deviceClass),
        [](void* context, const char16_t* id, std::size_t idLength, const char16_t* name, std::size_t nameLength) {
            static_cast<Devices*>(context)->emplace_back(std::u16string(id, idLength),
                                                         std::u16string(name, nameLength));
        },
        &out);
    return out;
}

// One answer, given once: by the query, or by the time limit.
struct Pending {
    std::mutex mutex;
    bool done = false;
    std::coroutine_handle<> waiter;
    Devices devices;
    std::exception_ptr error;
    ThreadPoolTimer limit;

    // The first caller wins; a late answer finds `done` set and leaves the stored result alone.
    void Finish(Devices found, std::exception_ptr failure)
    {
        {
            std::lock_guard lock(mutex);
            if (done) return;
            done = true;
            devices = std::move(found);
            error = std::move(failure);
        }
        limit.Cancel();
        // Resumed outside the lock, since the coroutine runs on in this thread and should not do
        // so with the mutex held.
        waiter.resume();
    }
};

struct AnswerAwaiter {
    std::shared_ptr<Pending> pending;
    DeviceClass deviceClass;
    std::optional<DeviceFake> fake;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h)
    {
        // Stored before any timer or query starts, because Finish resumes this handle.
        pending->waiter = h;
        {
            // Held while the timer is assigned, so that a Finish on another thread waits here and
            // cannot reach `limit` half written.
            std::lock_guard lock(pending->mutex);
            pending->limit = ThreadPoolTimer::CreateTimer(
                // Weak: the pending answer holds its timer.
                [weak = std::weak_ptr<Pending>(pending)](const ThreadPoolTimer&) {
                    if (auto p = weak.lock())
                        p->Finish({}, std::make_exception_ptr(PlatformError(u"设备查询超时，已取消", ECANCELED)));
                },
                kAnswerLimit);
        }
        if (fake) {
            AnswerFake();
            return;
        }
        QCoreApplication* app = QCoreApplication::instance();
        // Owns a share of the pending answer, so a query that ends after the time limit still has
        // a valid object to report to.
        auto query = [p = pending, c = deviceClass] {
            try {
                p->Finish(QueryQt(c), nullptr);
            } catch (...) {
                // An exception from the query is carried to the coroutine, which rethrows it to
                // whoever awaits the operation.
                p->Finish({}, std::current_exception());
            }
        };
        // Without an application there is no GUI thread to go to: ask here.
        if (!app) query();
        else QMetaObject::invokeMethod(app, query, Qt::QueuedConnection);
    }
    void AnswerFake()
    {
        const bool fails = fake->failing == deviceClass;
        // The numeric value of the device class is the index into `lists`. The list is copied
        // because the answer outlives this call.
        Devices devices = fake->lists[static_cast<int>(deviceClass)];
        auto answer = [p = pending, fails, devices = std::move(devices)](const ThreadPoolTimer&) mutable {
            if (fails) p->Finish({}, std::make_exception_ptr(PlatformError(u"设备查询失败")));
            else p->Finish(std::move(devices), nullptr);
        };
        if (fake->delay >= kAnswerLimit) return;  // the limit answers
        ThreadPoolTimer::CreateTimer(std::move(answer), fake->delay);
    }
    void await_resume() const {}
};

}  // namespace

IAsyncOperation<std::vector<DeviceInformation>> DeviceInformation::FindAllAsync(DeviceClass deviceClass)
{
    auto pending = std::make_shared<Pending>();
    AnswerAwaiter answer{pending, deviceClass, CurrentFake()};
    co_await answer;
    // Read without the lock: Finish filled both fields before resuming, and `done` stops any later
    // write.
    if (pending->error) std::rethrow_exception(pending->error);
    co_return std::move(pending->devices);
}

void SetDeviceFakeForTesting(std::optional<DeviceFake> fake)
{
    std::lock_guard lock(g_fakeMutex);
    // Also set when `fake` is empty, so that clearing the fake leads to the real devices and the
    // environment is not consulted afterwards.
    g_envChecked = true;
    g_fake = std::move(fake);
}

}  // namespace plat::media
