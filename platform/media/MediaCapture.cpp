/*
 * Records sound or video through functions fetched from the media module, or through a fake that
 * only writes a few bytes. With the real recorder, initialising, starting and stopping each wrap
 * one request in a Step, hand the call to the GUI thread and resume when the recorder's answer or
 * the time limit finishes that step. A shared State carries the flags from one call to the next
 * and outlives the MediaCapture while queued work still needs it. A capture is initialised once,
 * may then start and stop in turn, and can be closed at any point.
 */
#include "platform/media/MediaCapture.h"

#include <QCoreApplication>
#include <chrono>
#include <coroutine>
#include <cstdio>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/async/ThreadPoolTimer.h"
#include "platform/core/Environment.h"
#include "platform/core/PlatformError.h"
#include "platform/core/StorageFile.h"
#include "platform/core/Text.h"
#include "platform/media/MediaBackend.h"
#include "platform/media/MediaModule.h"
#include "platform/media/QtRecorder.h"

namespace plat::media {

namespace {

using namespace std::chrono_literals;

// A device that has not opened (or a recorder that has not answered) by then never will.
constexpr TimeSpan kStepLimit = 5s;

// One step's answer, given once: by the recorder, the fake's release or the time limit.
struct Step {
    std::mutex mutex;
    bool done = false;
    bool ok = false;
    std::coroutine_handle<> waiter;
    ThreadPoolTimer limit;

    void Finish(bool success)
    {
        {
            std::lock_guard lock(mutex);
            // The first answer wins: a recorder that answers after the limit has failed the step
            // changes nothing.
            if (done) return;
            done = true;
            ok = success;
        }
        limit.Cancel();
        // Runs the waiting coroutine on this very thread, so the lock is given up first; the
        // coroutine may free its awaiter before resume returns.
        waiter.resume();
    }
};

// Waits for the step that `begin` starts. begin must hand the step on
// without answering it before it returns (the answer may free this awaiter).
// Awaited as a named object: a temporary in a co_await expression is
// destroyed twice by this compiler.
struct StepAwaiter {
    std::function<void(std::shared_ptr<Step>)> begin;
    // False only for a held fake initialisation, which waits for its release however long that
    // takes.
    bool limited = true;
    std::shared_ptr<Step> step = std::make_shared<Step>();

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h)
    {
        step->waiter = h;
        if (limited) {
            std::lock_guard lock(step->mutex);
            // The step owns the timer, so the timer's callback holds the step weakly; a strong
            // reference would make a cycle.
            step->limit = ThreadPoolTimer::CreateTimer(
                [weak = std::weak_ptr<Step>(step)](const ThreadPoolTimer&) {
                    if (auto s = weak.lock()) s->Finish(false);
                },
                kStepLimit);
        }
        auto s = step;
        begin(std::move(s));
    }
    bool await_resume() const noexcept { return step->ok; }
};

// The module's answer reaches the step through a context it owns until answered.
void AnswerStep(void* context, bool ok)
{
    // One answer per context: a second call would use a deleted one. The delete comes last so that
    // the step lives through Finish.
    auto* step = static_cast<std::shared_ptr<Step>*>(context);
    (*step)->Finish(ok);
    delete step;
}

void* StepContext(std::shared_ptr<Step> step)
{
    return new std::shared_ptr<Step>(std::move(step));
}

const VeltraRecorderFns* Recorder()
{
    // Looked up once per process; a failed lookup is kept too and not tried again.
    static const VeltraRecorderFns* fns = [] {
        auto get = reinterpret_cast<VeltraRecorderFnsGetter>(detail::MediaModuleSymbol("VeltraRecorderFunctions"));
        return get ? get() : nullptr;
    }();
    return fns;
}

// Qt Multimedia's objects live on the GUI thread; without an application the work runs here.
void OnGuiThread(std::function<void()> work)
{
    // Queued even when called on the GUI thread itself, so the work cannot answer the step while
    // begin is still running.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
    else work();
}

// ---- the fake recorder ----

std::mutex g_fakeMutex;
std::optional<MediaCaptureFake> g_fake;
bool g_fakeChosen = false;  // by a test; else the environment decides
MediaCaptureFakeLog g_log;
std::vector<std::shared_ptr<Step>> g_held;

std::optional<MediaCaptureFake> CurrentFake()
{
    std::lock_guard lock(g_fakeMutex);
    // A test's choice comes before the environment; setting no fake hands the decision back to
    // VELTRA_MEDIA_DEVICES.
    if (g_fakeChosen) return g_fake;
    if (GetEnv(u"VELTRA_MEDIA_DEVICES") == std::u16string(u"fake")) return MediaCaptureFake{};
    return std::nullopt;
}

// The few bytes a fake clip holds: an MPEG-4 file-type box, then one more box per step.
void AppendFakeBytes(const std::u16string& path, const char (&box)[9])
{
    if (std::FILE* f = std::fopen(Utf16ToUtf8(path).c_str(), "ab")) {
        // The ninth char is the literal's NUL and is not written. A box size of 8 covers just the
        // size field and the type, so the box is empty; a start and a stop add 16 bytes.
        std::fwrite(box, 1, 8, f);
        std::fclose(f);
    }
}

}  // namespace

struct MediaCapture::State {
    // Taken at initialisation and kept, so replacing the fake later does not alter this capture's
    // start and stop.
    std::optional<MediaCaptureFake> fake;
    bool counted = false;  // in the fake log's open count
    bool video = false;
    bool initialized = false;
    bool recording = false;
    bool closed = false;
    void* recorder = nullptr;  // the module's, touched on the GUI thread only
    std::shared_ptr<StorageFile> file;
};

MediaCapture::MediaCapture() : m_state(std::make_shared<State>())
{}

MediaCapture::~MediaCapture()
{
    Close();
}

IAsyncAction MediaCapture::InitializeAsync(MediaCaptureInitializationSettings settings)
{
    // The coroutine keeps its own reference, because the MediaCapture may be destroyed while it
    // waits; after a co_await only state may be touched, not this.
    auto state = m_state;
    if (state->closed || state->initialized) throw PlatformError(u"设备已初始化或已关闭");
    state->video = settings.StreamingCaptureMode() != StreamingCaptureMode::Audio;
    state->fake = CurrentFake();
    bool ok = false;
    if (state->fake) {
        {
            std::lock_guard lock(g_fakeMutex);
            // Counted before the outcome is known: a failed initialisation stays open in the log
            // until Close.
            ++g_log.open;
            state->counted = true;
        }
        if (state->fake->holdInitialize) {
            StepAwaiter step{[](std::shared_ptr<Step> step) {
                                 std::lock_guard lock(g_fakeMutex);
                                 g_held.push_back(std::move(step));
                             },
                             false};
            ok = co_await step;
            // The fake as it is at the release decides.
            if (ok) ok = !CurrentFake().value_or(MediaCaptureFake{}).failInitialize;
        } else {
            ok = !state->fake->failInitialize;
        }
    } else {
        const VeltraRecorderFns* fns = Recorder();
        if (!fns) throw PlatformError(u"无法加载媒体模块");
        UseMediaBackend();
        const bool video = state->video;
        StepAwaiter step{[state, fns, video](std::shared_ptr<Step> step) {
            OnGuiThread([state, fns, video, context = StepContext(std::move(step))] {
                // Closed before the device was asked for: nothing opens.
                if (state->closed) return AnswerStep(context, false);
                // Kept even when the opening then fails or runs out of time, so that Close can
                // release it.
                state->recorder = fns->open(video, &AnswerStep, context);
            });
        }};
        ok = co_await step;
    }
    // Checked again, as Close may have run during the wait; its queued work then releases what was
    // opened.
    if (!ok || state->closed) throw PlatformError(state->video ? u"无法打开摄像头或麦克风" : u"无法打开麦克风");
    state->initialized = true;
    if (state->fake) {
        std::lock_guard lock(g_fakeMutex);
        ++g_log.initialized;
    }
}

IAsyncAction MediaCapture::StartRecordToStorageFileAsync(MediaEncodingProfile profile,
                                                         std::shared_ptr<StorageFile> file)
{
    auto state = m_state;
    if (!state->initialized || state->closed || state->recording || !file) throw PlatformError(u"录制无法开始");
    bool ok = false;
    if (state->fake) {
        ok = !state->fake->failStart;
        // The literal is split because a hex escape takes in every hex digit after it, and the f
        // of ftyp is one.
        if (ok)
            AppendFakeBytes(file->Path(),
                            "\0\0\0\x08"
                            "ftyp");
    } else {
        const VeltraRecorderFns* fns = Recorder();
        const std::u16string path = file->Path();
        const bool video = profile.HasVideo();
        StepAwaiter step{[state, fns, path, video](std::shared_ptr<Step> step) {
            OnGuiThread([state, fns, path, video, context = StepContext(std::move(step))] {
                if (!state->recorder) return AnswerStep(context, false);
                fns->start(state->recorder, path.data(), path.size(), video, &AnswerStep, context);
            });
        }};
        ok = co_await step;
    }
    if (!ok || state->closed) throw PlatformError(u"录制无法开始");
    // Set only after success, so a failed start may be tried again.
    state->recording = true;
    state->file = std::move(file);
    if (state->fake) {
        std::lock_guard lock(g_fakeMutex);
        ++g_log.started;
    }
}

IAsyncAction MediaCapture::StopRecordAsync()
{
    auto state = m_state;
    if (!state->recording) throw PlatformError(u"没有正在进行的录制");
    // Cleared before the wait: a second stop is refused meanwhile, and a failed stop still ends
    // the recording here.
    state->recording = false;
    bool ok = false;
    if (state->fake) {
        ok = !state->fake->failStop;
        if (ok)
            AppendFakeBytes(state->file->Path(),
                            "\0\0\0\x08"
                            "free");
        std::lock_guard lock(g_fakeMutex);
        if (ok) ++g_log.stopped;
    } else {
        const VeltraRecorderFns* fns = Recorder();
        StepAwaiter step{[state, fns](std::shared_ptr<Step> step) {
            OnGuiThread([state, fns, context = StepContext(std::move(step))] {
                if (!state->recorder) return AnswerStep(context, false);
                fns->stop(state->recorder, &AnswerStep, context);
            });
        }};
        ok = co_await step;
    }
    if (!ok) throw PlatformError(u"录制未能正常结束");
}

void MediaCapture::Close() noexcept
{
    auto state = m_state;
    if (state->closed) return;
    state->closed = true;
    state->recording = false;
    if (state->fake) {
        std::lock_guard lock(g_fakeMutex);
        if (state->counted) --g_log.open;
        return;
    }
    if (const VeltraRecorderFns* fns = Recorder()) {
        try {
            // Queued after an open already posted, so whatever that open stored is closed here.
            // Clearing the pointer makes later start and stop work answer false.
            OnGuiThread([state, fns] {
                if (state->recorder) fns->close(state->recorder);
                state->recorder = nullptr;
            });
        } catch (...) {
            // Released with the process.
        }
    }
}

void SetMediaCaptureFakeForTesting(std::optional<MediaCaptureFake> fake)
{
    std::lock_guard lock(g_fakeMutex);
    g_fakeChosen = fake.has_value();
    g_fake = fake;
    g_log = {};
}

MediaCaptureFakeLog MediaCaptureFakeLogForTesting()
{
    std::lock_guard lock(g_fakeMutex);
    return g_log;
}

void ReleaseHeldCaptureInitializations()
{
    std::vector<std::shared_ptr<Step>> held;
    {
        std::lock_guard lock(g_fakeMutex);
        // Taken out under the lock but finished outside it: Finish resumes the coroutine on this
        // thread, which locks g_fakeMutex again in CurrentFake and would deadlock.
        held.swap(g_held);
    }
    for (auto& step : held) step->Finish(true);
}

}  // namespace plat::media
