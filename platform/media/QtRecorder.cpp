// The recorder over Qt Multimedia, in the module the client loads on first
// use (MediaCapture.cpp): a capture session with the default microphone (and
// camera, without a preview) and a media recorder.
#include <QAudioDevice>
#include <QAudioInput>
#include <QCamera>
#include <QCameraDevice>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaRecorder>
#include <QUrl>
#include <memory>

#include "platform/media/QtRecorder.h"

namespace {

// A step's answer, given at most once.
struct Pending {
    VeltraRecorderDone done = nullptr;
    void* context = nullptr;

    void Set(VeltraRecorderDone d, void* c)
    {
        Answer(false);  // a step left waiting is over
        done = d;
        context = c;
    }
    void Answer(bool ok)
    {
        if (!done) return;
        const VeltraRecorderDone d = done;
        // Cleared before the call, so a callback that leads back to this step finds nothing
        // waiting and the answer is not given twice.
        done = nullptr;
        d(context, ok);
    }
};

// The session holds plain pointers to the input, camera and recorder, which this struct owns.
// Members go in reverse order, so the session is destroyed last.
struct Recorder {
    QMediaCaptureSession session;
    std::unique_ptr<QAudioInput> audio;
    std::unique_ptr<QCamera> camera;
    QMediaRecorder recorder;
    Pending opening, starting, stopping;

    Recorder()
    {
        session.setRecorder(&recorder);
        QObject::connect(&recorder, &QMediaRecorder::recorderStateChanged, [this](QMediaRecorder::RecorderState s) {
            if (s == QMediaRecorder::RecordingState) starting.Answer(true);
            if (s == QMediaRecorder::StoppedState) {
                // A stop while the start still waits means recording never began. Once the start
                // has been answered, this line does nothing.
                starting.Answer(false);
                stopping.Answer(true);
            }
        });
        QObject::connect(&recorder, &QMediaRecorder::errorOccurred, [this](QMediaRecorder::Error, const QString&) {
            // The error answers whichever step is waiting; a StoppedState that follows finds
            // nothing left and cannot turn the failure into success.
            starting.Answer(false);
            stopping.Answer(false);
        });
    }
    ~Recorder()
    {
        // Steps still waiting are told false, so their callers are not left without an answer.
        opening.Answer(false);
        starting.Answer(false);
        stopping.Answer(false);
    }
};

Recorder* Of(void* r)
{
    return static_cast<Recorder*>(r);
}

void* Open(bool video, VeltraRecorderDone done, void* context)
{
    auto* r = new Recorder;
    r->opening.Set(done, context);
    // No default device: none is there, or access to every one is refused.
    const QAudioDevice microphone = QMediaDevices::defaultAudioInput();
    if (microphone.isNull()) {
        // The recorder is returned even when opening fails, so the caller still has to close it.
        r->opening.Answer(false);
        return r;
    }
    r->audio = std::make_unique<QAudioInput>(microphone);
    r->session.setAudioInput(r->audio.get());
    if (!video) {
        // Audio alone has no activation to wait for, so the answer is given before Open returns.
        r->opening.Answer(true);
        return r;
    }
    const QCameraDevice camera = QMediaDevices::defaultVideoInput();
    if (camera.isNull()) {
        r->opening.Answer(false);
        return r;
    }
    r->camera = std::make_unique<QCamera>(camera);
    // The camera's opening is answered by its first activation or error, whichever comes first.
    // Both are connected before start() so that neither can be missed.
    QObject::connect(r->camera.get(), &QCamera::activeChanged, [r](bool active) {
        if (active) r->opening.Answer(true);
    });
    QObject::connect(r->camera.get(), &QCamera::errorOccurred,
                     [r](QCamera::Error, const QString&) { r->opening.Answer(false); });
    r->session.setCamera(r->camera.get());
    r->camera->start();
    return r;
}

void Start(void* recorder, const char16_t* path, std::size_t length, bool video, VeltraRecorderDone done, void* context)
{
    Recorder* r = Of(recorder);
    // Set before record(), so a state change or error raised inside that call already finds its
    // callback.
    r->starting.Set(done, context);
    QMediaFormat format(video ? QMediaFormat::MPEG4 : QMediaFormat::Mpeg4Audio);
    format.setAudioCodec(QMediaFormat::AudioCodec::AAC);
    if (video) format.setVideoCodec(QMediaFormat::VideoCodec::H264);
    r->recorder.setMediaFormat(format);
    r->recorder.setQuality(QMediaRecorder::NormalQuality);
    r->recorder.setEncodingMode(QMediaRecorder::ConstantQualityEncoding);
    r->recorder.setOutputLocation(QUrl::fromLocalFile(QString::fromUtf16(path, static_cast<qsizetype>(length))));
    r->recorder.record();
}

void Stop(void* recorder, VeltraRecorderDone done, void* context)
{
    Recorder* r = Of(recorder);
    r->stopping.Set(done, context);
    // An already stopped recorder would send no state change, so the step is answered here instead
    // of waiting forever.
    if (r->recorder.recorderState() == QMediaRecorder::StoppedState) return r->stopping.Answer(true);
    r->recorder.stop();
}

void Close(void* recorder)
{
    Recorder* r = Of(recorder);
    // Deactivating the camera answers nothing, since the handler reacts to activation only; an
    // opening still pending gets false from the destructor.
    if (r->camera) r->camera->stop();
    delete r;
}

const VeltraRecorderFns kFns{&Open, &Start, &Stop, &Close};

}  // namespace

extern "C" __attribute__((visibility("default"))) const VeltraRecorderFns* VeltraRecorderFunctions()
{
    return &kFns;
}
