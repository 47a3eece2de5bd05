#pragma once
// Windows.Media.Capture's MediaCapture, as far as the client records clips:
// the default microphone (and camera) opened without a preview, one
// recording into a file, stopped and closed. Over Qt Multimedia's capture
// session and media recorder in the module loaded at first use: AAC in
// MPEG-4 audio for M4A, H.264 and AAC in MPEG-4 for MP4.
//
// A fake recorder writes a small file and can fail or hold any step: tests
// choose it, and so does VELTRA_MEDIA_DEVICES=fake on a machine without
// devices. Use from the UI thread; the operations resume their awaiter there.
#include <memory>
#include <optional>

#include "platform/async/IAsyncOperation.h"

namespace plat {
class StorageFile;
}

namespace plat::media {

enum class StreamingCaptureMode { AudioAndVideo = 0, Audio = 1, Video = 2 };

class MediaCaptureInitializationSettings {
public:
    media::StreamingCaptureMode StreamingCaptureMode() const noexcept { return m_mode; }
    void StreamingCaptureMode(media::StreamingCaptureMode mode) noexcept { m_mode = mode; }

private:
    media::StreamingCaptureMode m_mode = media::StreamingCaptureMode::AudioAndVideo;
};

enum class AudioEncodingQuality { Auto = 0 };
enum class VideoEncodingQuality { Auto = 0 };

// What a recording writes: M4A (AAC in MPEG-4 audio) or MP4 (H.264 and AAC).
class MediaEncodingProfile {
public:
    static MediaEncodingProfile CreateM4a(AudioEncodingQuality) { return MediaEncodingProfile(false); }
    static MediaEncodingProfile CreateMp4(VideoEncodingQuality) { return MediaEncodingProfile(true); }
    bool HasVideo() const noexcept { return m_video; }

private:
    explicit MediaEncodingProfile(bool video) : m_video(video) {}
    bool m_video;
};

class MediaCapture {
public:
    MediaCapture();
    ~MediaCapture();
    MediaCapture(const MediaCapture&) = delete;
    MediaCapture& operator=(const MediaCapture&) = delete;

    // Opens the default devices of the mode. Throws PlatformError when one is
    // missing, refused or does not open within 5 s.
    IAsyncAction InitializeAsync(MediaCaptureInitializationSettings settings);
    // Starts writing the file. Throws PlatformError (not initialised, closed,
    // the recorder refused).
    IAsyncAction StartRecordToStorageFileAsync(MediaEncodingProfile profile, std::shared_ptr<StorageFile> file);
    // Ends the recording and finishes the file. Throws PlatformError.
    IAsyncAction StopRecordAsync();
    // Releases the devices; later calls do nothing.
    void Close() noexcept;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

// The fake recorder's behaviour. Each step fails with PlatformError on request;
// a held initialisation waits until ReleaseHeldCaptureInitializations.
struct MediaCaptureFake {
    bool failInitialize = false;
    bool failStart = false;
    bool failStop = false;
    bool holdInitialize = false;
};
// What fake recorders did, counted since the fake was set.
struct MediaCaptureFakeLog {
    int initialized = 0;  // initialisations that succeeded
    int started = 0;
    int stopped = 0;
    int open = 0;  // initialised (or held) and not closed yet
};
// nullopt restores the environment's choice.
void SetMediaCaptureFakeForTesting(std::optional<MediaCaptureFake> fake);
MediaCaptureFakeLog MediaCaptureFakeLogForTesting();
// Lets every held initialisation finish as the fake now says.
void ReleaseHeldCaptureInitializations();

}  // namespace plat::media
