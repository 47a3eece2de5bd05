#pragma once
// Internal to platform/media: the face of the module's recorder over Qt
// Multimedia. Every function runs on the GUI thread; each step answers its
// `done` once, later, on the GUI thread (closing answers the pending ones
// with false).
#include <cstddef>

extern "C" {
using VeltraRecorderDone = void (*)(void* context, bool ok);
struct VeltraRecorderFns {
    // Opens the default microphone, and with video the default camera.
    void* (*open)(bool video, VeltraRecorderDone done, void* context);
    // Records into the file at path: M4A, or MP4 with video.
    void (*start)(void* recorder, const char16_t* path, std::size_t length, bool video, VeltraRecorderDone done,
                  void* context);
    // Ends the recording once the file is complete.
    void (*stop)(void* recorder, VeltraRecorderDone done, void* context);
    void (*close)(void* recorder);
};
using VeltraRecorderFnsGetter = const VeltraRecorderFns* (*)();
}
