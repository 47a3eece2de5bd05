/*
 * Forwards the player's calls to a function table from the media module, or keeps a small playback
 * state of its own when there is no module player. The constructor makes that choice once: a null
 * m_player marks the fake for the object's whole life. The table is fetched once and shared by the
 * players, and the first real one also registers the stop of the module's thread for the program's
 * end.
 */
#include "platform/media/MediaPlayer.h"

#include "platform/async/ProgramEnd.h"
#include "platform/core/Environment.h"
#include "platform/core/Text.h"
#include "platform/media/MediaBackend.h"
#include "platform/media/MediaModule.h"
#include "platform/media/QtPlayer.h"

namespace plat::media {

namespace {

std::optional<bool> g_fakeForTesting;
std::size_t g_fakeStarts = 0;

const VeltraPlayerFns* LoadPlayer()
{
    // A module that fails to load leaves null here for good.
    static const VeltraPlayerFns* fns = [] {
        auto get = reinterpret_cast<VeltraPlayerFnsGetter>(detail::MediaModuleSymbol("VeltraPlayerFunctions"));
        return get ? get() : nullptr;
    }();
    return fns;
}

bool UseFake()
{
    if (g_fakeForTesting) return *g_fakeForTesting;
    return GetEnv(u"VELTRA_MEDIA_DEVICES") == std::u16string(u"fake");
}

// The player thread stops before the libraries it uses go.
void StopWithProgram(const VeltraPlayerFns* fns)
{
    // Past the deadline the count is negative, which the module's wait treats as zero.
    const auto stopped = [fns](std::chrono::steady_clock::time_point deadline) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        return fns->stopped(left.count());
    };
    AtProgramEnd(
        "the player thread", [fns] { fns->stop(); }, stopped);
}

}  // namespace

MediaPlayer::MediaPlayer()
{
    if (UseFake()) return;
    // Without a table m_player stays null, so the player behaves as a fake.
    if (const VeltraPlayerFns* fns = LoadPlayer()) {
        UseMediaBackend();
        m_player = fns->create();
        // A static initialiser runs once, so the stop is registered once however many players are
        // made.
        static const bool ends = (StopWithProgram(fns), true);
        (void)ends;
    }
}

MediaPlayer::~MediaPlayer()
{
    if (m_player) LoadPlayer()->destroy(m_player);
}

void MediaPlayer::Source(const std::u16string& uri)
{
    m_source = uri;
    m_fakeState = MediaPlaybackState::None;
    if (m_player) LoadPlayer()->setSource(m_player, uri.data(), uri.size());
}

void MediaPlayer::Play()
{
    if (m_source.empty()) return;
    // Source, Play, Pause, Play counts one start, as the state is Paused at the second Play;
    // setting Source again returns it to None, so the next Play counts.
    if (!m_player && m_fakeState == MediaPlaybackState::None) ++g_fakeStarts;
    m_fakeState = MediaPlaybackState::Playing;
    if (m_player) LoadPlayer()->play(m_player);
}

void MediaPlayer::Pause()
{
    if (m_fakeState == MediaPlaybackState::Playing) m_fakeState = MediaPlaybackState::Paused;
    if (m_player) LoadPlayer()->pause(m_player);
}

MediaPlaybackState MediaPlayer::PlaybackState() const
{
    if (!m_player) return m_fakeState;
    switch (LoadPlayer()->state(m_player)) {
    case 1: return MediaPlaybackState::Playing;
    case 2: return MediaPlaybackState::Paused;
    default: return MediaPlaybackState::None;
    }
}

std::int64_t MediaPlayer::PositionMs() const
{
    return m_player ? LoadPlayer()->positionMs(m_player) : 0;
}

int MediaPlayer::Error() const
{
    return m_player ? LoadPlayer()->error(m_player) : 0;
}

bool MediaPlayer::HasAudioOutput()
{
    const VeltraPlayerFns* fns = LoadPlayer();
    if (!fns) return false;
    UseMediaBackend();
    return fns->hasAudioOutput();
}

void SetMediaPlayerFakeForTesting(std::optional<bool> fake)
{
    g_fakeForTesting = fake;
}

std::size_t FakePlaybackStartsForTesting()
{
    return g_fakeStarts;
}

}  // namespace plat::media
