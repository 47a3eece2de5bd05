#pragma once
// Windows.Media.Playback's MediaPlayer, as far as the client plays sounds:
// a URI source, Play and Pause, heard only (no surface). Qt Multimedia lives
// in a module loaded at the first real player, so a start maps none of it.
//
// A fake player records its source and state and plays nothing: tests choose
// it, and so does VELTRA_MEDIA_DEVICES=fake on a machine without devices (or
// a module that cannot be loaded).
//
// Use on the GUI thread only.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace plat::media {

enum class MediaPlaybackState { None, Playing, Paused };

class MediaPlayer {
public:
    MediaPlayer();
    ~MediaPlayer();
    MediaPlayer(const MediaPlayer&) = delete;
    MediaPlayer& operator=(const MediaPlayer&) = delete;

    // The URI to play (http(s) or file); a new one replaces what was playing.
    // An empty one stops and unloads.
    void Source(const std::u16string& uri);
    const std::u16string& Source() const noexcept { return m_source; }
    void Play();
    void Pause();
    MediaPlaybackState PlaybackState() const;
    // How far the source has played; 0 for the fake.
    std::int64_t PositionMs() const;
    // The backend's error code for the source, 0 for none.
    int Error() const;
    bool IsFake() const noexcept { return m_player == nullptr; }

    // Whether the system has an audio output a real player could use (false
    // when the module cannot be loaded).
    static bool HasAudioOutput();

private:
    void* m_player = nullptr;  // the module's player; null for the fake
    std::u16string m_source;
    MediaPlaybackState m_fakeState = MediaPlaybackState::None;
};

// Tests: true makes new players fake, false real (when the module loads),
// nothing restores the environment's choice.
void SetMediaPlayerFakeForTesting(std::optional<bool> fake);
// Tests: how many times fake players began a source from its start (a
// resume after Pause is no start).
std::size_t FakePlaybackStartsForTesting();

}  // namespace plat::media
