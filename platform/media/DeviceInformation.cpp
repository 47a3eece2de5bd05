#include "platform/media/DeviceInformation.h"

#include <QAudioDevice>
#include <QCameraDevice>
#include <QCoreApplication>
#include <QMediaDevices>
#include <QThread>
#include <cerrno>
#include <chrono>
#include <coroutine>
#include <exception>
#include <memory>
#include <mutex>

#include "platform/async/ThreadPoolTimer.h"
#include "platform/core/Environment.h"
#include "platform/core/PlatformError.h"
#include "platform/media/MediaBackend.h"
#include "platform/qt/QtText.h"

namespace plat::media {

namespace {

using namespace std::chrono_literals;
using Devices = std::vector<DeviceInformation>;

constexpr TimeSpan kAnswerLimit = 5s;

std::mutex g_fakeMutex;
std::optional<DeviceFake> g_fake;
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
    std::lock_guard lock(g_fakeMutex);
    if (!g_envChecked) {
        g_envChecked = true;
        if (!g_fake && GetEnv(u"VELTRA_MEDIA_DEVICES") == std::u16string(u"fake")) g_fake = EnvironmentFake();
    }
    return g_fake;
}

Devices QueryQt(DeviceClass deviceClass)
{
    UseMediaBackend();
    Devices out;
    auto audio = [&](const QList<QAudioDevice>& list) {
        for (const QAudioDevice& d : list)
            out.emplace_back(qt::FromQString(QString::fromUtf8(d.id())), qt::FromQString(d.description()));
    };
    switch (deviceClass) {
    case DeviceClass::AudioCapture: audio(QMediaDevices::audioInputs()); break;
    case DeviceClass::AudioRender: audio(QMediaDevices::audioOutputs()); break;
    case DeviceClass::VideoCapture:
        for (const QCameraDevice& d : QMediaDevices::videoInputs())
            out.emplace_back(qt::FromQString(QString::fromUtf8(d.id())), qt::FromQString(d.description()));
        break;
    }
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
        pending->waiter = h;
        {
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
        auto query = [p = pending, c = deviceClass] {
            try {
                p->Finish(QueryQt(c), nullptr);
            } catch (...) {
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
    if (pending->error) std::rethrow_exception(pending->error);
    co_return std::move(pending->devices);
}

void SetDeviceFakeForTesting(std::optional<DeviceFake> fake)
{
    std::lock_guard lock(g_fakeMutex);
    g_envChecked = true;
    g_fake = std::move(fake);
}

}  // namespace plat::media
