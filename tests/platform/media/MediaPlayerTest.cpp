// The sound player: the fake's record of playback starts, and the real
// player's calls returning while its server has not answered yet.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/async/TestLoop.h"
#include "platform/media/MediaPlayer.h"
#include "tests/support/RawHttpServer.h"

namespace {

using namespace std::chrono_literals;
using plat::media::MediaPlaybackState;
using plat::media::MediaPlayer;

class MediaPlayerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { plat::test::EnsureUiThread(); }
    void TearDown() override { plat::media::SetMediaPlayerFakeForTesting(std::nullopt); }
};

TEST_F(MediaPlayerTest, TheFakeCountsStartsFromTheBeginningOnly)
{
    plat::media::SetMediaPlayerFakeForTesting(true);
    MediaPlayer player;
    ASSERT_TRUE(player.IsFake());
    const std::size_t before = plat::media::FakePlaybackStartsForTesting();
    auto starts = [&] { return plat::media::FakePlaybackStartsForTesting() - before; };
    player.Play();  // no source
    EXPECT_EQ(starts(), 0u);
    player.Source(u"http://h/a.wav");
    player.Play();
    player.Play();  // already playing
    EXPECT_EQ(starts(), 1u);
    player.Pause();
    EXPECT_EQ(player.PlaybackState(), MediaPlaybackState::Paused);
    player.Play();  // a resume
    EXPECT_EQ(starts(), 1u);
    player.Source(u"http://h/a.wav");  // the same source again starts over
    player.Play();
    EXPECT_EQ(starts(), 2u);
}

// The backend opens a source when it is set (connects, reads the header): a
// server that takes its time must not hold the caller, the GUI thread.
TEST_F(MediaPlayerTest, CallsReturnBeforeTheServerAnswers)
{
    plat::media::SetMediaPlayerFakeForTesting(false);
    std::atomic<bool> release{false}, answered{false};
    veltra::test::RawHttpServer server([&](const veltra::test::RawRequest&) {
        // Held until the test lets go; a caller held with it gets the answer after 20 s.
        for (int i = 0; i < 2000 && !release; ++i) std::this_thread::sleep_for(10ms);
        answered = true;
        return veltra::test::RawAction::Reply(404, "gone", "text/plain");
    });
    MediaPlayer player;
    if (player.IsFake()) GTEST_SKIP() << "the media module cannot be loaded here";
    player.Source(server.BaseUrl() + u"/voice.wav");
    player.Play();
    EXPECT_EQ(player.PlaybackState(), MediaPlaybackState::Playing);
    EXPECT_FALSE(answered) << "the caller waited for the server";
    release = true;
    // The refusal reaches the caller's side as the player's error.
    EXPECT_TRUE(plat::test::PumpUntil([&] { return player.Error() != 0; }, 10s));
}

}  // namespace
