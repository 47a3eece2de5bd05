// Voice and video clips through the fake recorder: the card, the clock, the
// send to the chat of the press, and every way a recording ends, each
// leaving the device closed and no stray file.
#include <filesystem>

#include "common/AppFolder.h"
#include "platform/media/MediaCapture.h"
#include "platform/ui/Brush.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/Grid.h"
#include "tests/composer/ComposerFixture.h"
#include "tests/support/ElementTree.h"

namespace veltra::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using plat::media::MediaCaptureFake;
using plat::ui::Button;
using plat::ui::TextBlock;

constexpr char16_t kOpening[] = u"正在初始化设备…";
constexpr char16_t kVoiceRecording[] = u"正在录制语音…";
constexpr char16_t kVideoRecording[] = u"正在录制视频…（盲录，点停止发送）";

class RecordingTest : public ComposerFixture {
protected:
    void SetUp() override
    {
        ComposerFixture::SetUp();
        plat::media::SetMediaCaptureFakeForTesting(MediaCaptureFake{});
        // The private folder outlives a test: start without earlier clips.
        std::error_code ec;
        fs::remove_all(RecFolder(), ec);
    }
    void TearDown() override
    {
        plat::media::ReleaseHeldCaptureInitializations();
        ComposerFixture::TearDown();
        plat::media::SetMediaCaptureFakeForTesting(std::nullopt);
    }

    void Press(bool video) { (video ? W().VideoButton() : W().VoiceButton())->RaiseClick(); }
    // The card in the overlay, or null when the overlay shows nothing.
    plat::ui::UIElement* Card()
    {
        auto host = W().OverlayHost();
        if (host->Visibility() != plat::ui::Visibility::Visible || host->Children().Size() == 0) return nullptr;
        return host->Children().GetAt(0).get();
    }
    // The card's texts: title, time, status.
    TextBlock* Text(int i) { return AllIn<TextBlock>(*Card()).at(i); }
    std::u16string Status() { return Card() ? Text(2)->Text() : u""; }
    Button* CancelButton() { return AllIn<Button>(*Card()).at(0); }
    Button* StopButton() { return AllIn<Button>(*Card()).at(1); }
    // Presses the button and waits until the recorder writes.
    void StartClip(bool video)
    {
        Press(video);
        ASSERT_NE(Card(), nullptr);
        ASSERT_TRUE(PumpUntil([&] { return Status() == (video ? kVideoRecording : kVoiceRecording); }));
    }
    // Lets n seconds of the clock pass.
    void Seconds(int n)
    {
        const int expected = W().m_recSeconds + n;
        plat::VirtualTime::Advance(std::chrono::seconds(n));
        ASSERT_TRUE(PumpUntil([&] { return W().m_recSeconds >= expected || !W().m_recActive; }));
    }
    static fs::path RecFolder() { return fs::path(plat::Utf16ToUtf8(veltra::PrivateTempFolder())) / "rec"; }
    // The clips of the recordings folder.
    std::vector<fs::path> Clips()
    {
        std::vector<fs::path> out;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(RecFolder(), ec)) out.push_back(e.path());
        return out;
    }
    // Idle again: no card, device closed, nothing left open, a new press possible.
    void ExpectIdle()
    {
        EXPECT_TRUE(PumpUntil([&] { return plat::media::MediaCaptureFakeLogForTesting().open == 0; }));
        EXPECT_EQ(Card(), nullptr);
        EXPECT_FALSE(W().m_recActive);
        EXPECT_EQ(W().m_recCapture, nullptr);
        EXPECT_EQ(W().m_recFile, nullptr);
        EXPECT_EQ(W().m_recConvIndex, -1);
    }
    std::size_t PostsOf(const char16_t* type)
    {
        std::size_t n = 0;
        for (const auto& b : Posts()) n += b.GetNamedString(u"messageType", u"") == type;
        return n;
    }
};

TEST_F(RecordingTest, StopAndSendPostsTheVoiceClipWithItsSeconds)
{
    MainWindow& w = OpenChat(kZhangwei);
    StartClip(false);
    EXPECT_EQ(Text(0)->Text(), u"语音消息");
    EXPECT_TRUE(StopButton()->IsEnabled());
    Seconds(7);
    EXPECT_EQ(Text(1)->Text(), u"0:07");
    StopButton()->RaiseClick();
    EXPECT_EQ(Card(), nullptr);
    ASSERT_TRUE(PumpUntil([&] { return PostsOf(u"voice") == 1; }));
    plat::JsonObject body;
    for (const auto& b : Posts())
        if (b.GetNamedString(u"messageType", u"") == u"voice") body = b;
    EXPECT_EQ(body.GetNamedNumber(u"mediaDuration", 0), 7);
    EXPECT_EQ(veltra::JsonGetInt64Any(body, {u"receiverId"}), kZhangwei);
    // The sent clip stays, in the recordings folder under its own name.
    const auto clips = Clips();
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_TRUE(clips[0].filename().string().starts_with("voice-"));
    EXPECT_EQ(clips[0].extension(), ".m4a");
    EXPECT_GT(fs::file_size(clips[0]), 0u);
    ExpectIdle();
    EXPECT_EQ(w.m_convs[w.FindConv(kZhangwei, false)].preview, u"[语音]");
}

TEST_F(RecordingTest, AVideoEndsItselfAtOneMinuteAndPostsSixty)
{
    OpenChat(kZhangwei);
    StartClip(true);
    EXPECT_EQ(Text(0)->Text(), u"视频消息");
    Seconds(59);
    ASSERT_NE(Card(), nullptr);
    EXPECT_EQ(Text(1)->Text(), u"0:59");
    Seconds(1);
    EXPECT_EQ(Card(), nullptr);
    ASSERT_TRUE(PumpUntil([&] { return PostsOf(u"video") == 1; }));
    for (const auto& b : Posts())
        if (b.GetNamedString(u"messageType", u"") == u"video") {
            EXPECT_EQ(b.GetNamedNumber(u"mediaDuration", 0), 60);
        }
    ASSERT_EQ(Clips().size(), 1u);
    EXPECT_EQ(Clips()[0].extension(), ".mp4");
    ExpectIdle();
}

TEST_F(RecordingTest, AVoiceClipHasNoLimitAndCountsMinutesPastSixty)
{
    OpenChat(kZhangwei);
    StartClip(false);
    Seconds(3665);
    EXPECT_EQ(Text(1)->Text(), u"61:05");
    EXPECT_TRUE(W().m_recActive);
}

TEST_F(RecordingTest, TheClipGoesToTheChatOfThePressAfterTheListMoves)
{
    MainWindow& w = OpenChat(kZhangwei);
    StartClip(false);
    Seconds(3);
    // Another chat opened and the list reordered: the press's index now names another chat.
    const int before = w.FindConv(kZhangwei, false);
    MoveToEnd(before);
    ASSERT_NE(w.FindConv(kZhangwei, false), before);
    StopButton()->RaiseClick();
    ASSERT_TRUE(PumpUntil([&] { return PostsOf(u"voice") == 1; }));
    for (const auto& b : Posts())
        if (b.GetNamedString(u"messageType", u"") == u"voice") {
            EXPECT_EQ(veltra::JsonGetInt64Any(b, {u"receiverId"}), kZhangwei);
        }
    const auto& msgs = w.m_convs[w.FindConv(kZhangwei, false)].messages;
    ASSERT_TRUE(PumpUntil([&] { return !msgs.empty() && msgs.back().type == u"voice"; }));
    EXPECT_EQ(msgs.back().durationSec, 3);
}

TEST_F(RecordingTest, AClipWhoseChatIsGoneIsNotSent)
{
    MainWindow& w = OpenChat(kZhangwei);
    StartClip(false);
    Seconds(2);
    const int index = w.FindConv(kZhangwei, false);
    w.m_convs.erase(w.m_convs.begin() + index);
    w.m_activeConv = 0;
    StopButton()->RaiseClick();
    ExpectIdle();
    plat::test::PumpUiFor(100ms);
    EXPECT_EQ(PostsOf(u"voice"), 0u);
    EXPECT_EQ(Uploads(), 0);
}

// Every way of ending without Stop-and-send: nothing sent, no file, device closed,
// and the next press records. A card shown over the recording's stays.
TEST_F(RecordingTest, EveryCancelClosesTheDeviceAndDeletesTheClip)
{
    struct Case {
        const char* name;
        bool holdOpening;  // ends while the device is still opening
        std::function<void()> end;
    } cases[] = {
        {"Cancel while recording", false, [this] { CancelButton()->RaiseClick(); }},
        {"backdrop tap while recording", false, [this] { Tap(W().OverlayHost()); }},
        {"another card over the recording", false,
         [this] {
             auto other = plat::ui::make<plat::ui::Grid>();
             W().ShowOverlay(other);
             EXPECT_TRUE(PumpUntil([&] { return plat::media::MediaCaptureFakeLogForTesting().open == 0; }));
             EXPECT_EQ(Card(), other.get());
         }},
        {"Cancel while opening", true, [this] { CancelButton()->RaiseClick(); }},
        {"backdrop tap while opening", true, [this] { Tap(W().OverlayHost()); }},
    };
    OpenChat(kZhangwei);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plat::media::SetMediaCaptureFakeForTesting(MediaCaptureFake{.holdInitialize = c.holdOpening});
        if (c.holdOpening) {
            Press(false);
            ASSERT_EQ(Status(), kOpening);
            EXPECT_FALSE(StopButton()->IsEnabled());
        } else {
            StartClip(false);
            Seconds(2);
        }
        c.end();
        // A held device opens only now, after the end: the start must not go on.
        plat::media::ReleaseHeldCaptureInitializations();
        W().HideOverlay();
        ExpectIdle();
        plat::test::PumpUiFor(50ms);
        EXPECT_FALSE(W().m_recActive);
        EXPECT_TRUE(Clips().empty());
        EXPECT_EQ(PostsOf(u"voice"), 0u);
        // Recording again works, and its timer is the new one's alone.
        plat::media::SetMediaCaptureFakeForTesting(MediaCaptureFake{});
        StartClip(false);
        Seconds(1);
        EXPECT_EQ(Text(1)->Text(), u"0:01");
        CancelButton()->RaiseClick();
        ExpectIdle();
        EXPECT_TRUE(PumpUntil([&] { return Clips().empty(); }));
    }
    EXPECT_EQ(Uploads(), 0);
}

TEST_F(RecordingTest, SigningOutCancelsARecording)
{
    OpenChat(kZhangwei);
    StartClip(false);
    Seconds(4);
    W().ResetToSignIn();
    ExpectIdle();
    EXPECT_TRUE(PumpUntil([&] { return Clips().empty(); }));
    EXPECT_EQ(PostsOf(u"voice"), 0u);
}

TEST_F(RecordingTest, ADeviceFailureShowsRedTextUntilCancel)
{
    struct Case {
        const char* name;
        bool video;
        MediaCaptureFake fake;
        const char16_t* text;
    } cases[] = {
        {"no microphone", false, {.failInitialize = true}, u"无法访问麦克风"},
        {"no camera", true, {.failInitialize = true}, u"无法访问摄像头/麦克风"},
        // The file was made before the recorder refused: it goes with the failure.
        {"recorder refuses to start", false, {.failStart = true}, u"无法访问麦克风"},
    };
    OpenChat(kZhangwei);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plat::media::SetMediaCaptureFakeForTesting(c.fake);
        Press(c.video);
        ASSERT_TRUE(PumpUntil([&] { return Status() == c.text; }));
        const auto brush = std::dynamic_pointer_cast<plat::ui::SolidColorBrush>(Text(2)->Foreground());
        ASSERT_NE(brush, nullptr);
        EXPECT_EQ(brush->Color(), (plat::ui::Color{255, 224, 79, 95}));
        EXPECT_FALSE(StopButton()->IsEnabled());
        EXPECT_EQ(W().m_recCapture, nullptr);
        EXPECT_EQ(W().m_recFile, nullptr);
        EXPECT_TRUE(PumpUntil([&] { return plat::media::MediaCaptureFakeLogForTesting().open == 0; }));
        EXPECT_TRUE(PumpUntil([&] { return Clips().empty(); }));
        // The card waits for Cancel; Cancel closes it.
        ASSERT_NE(Card(), nullptr);
        CancelButton()->RaiseClick();
        ExpectIdle();
    }
    EXPECT_EQ(Uploads(), 0);
}

TEST_F(RecordingTest, ARealBackendWithoutDevicesFailsPromptly)
{
    OpenChat(kZhangwei);
    // No fake: the system's default devices, of which this machine has none.
    plat::media::SetMediaCaptureFakeForTesting(std::nullopt);
    Press(false);
    ASSERT_TRUE(plat::test::PumpUntil([&] { return Status() != kOpening; }, 5s));
    EXPECT_EQ(Status(), u"无法访问麦克风");
    CancelButton()->RaiseClick();
    EXPECT_EQ(Card(), nullptr);
}

TEST_F(RecordingTest, PressesWithoutAChatTargetOrDuringARecordingDoNothing)
{
    MainWindow& w = OpenChat(kZhangwei);
    StartClip(false);
    const auto card = W().OverlayHost()->Children().GetAt(0);
    w.StartRecording(true, w.m_activeConv);
    EXPECT_EQ(W().OverlayHost()->Children().GetAt(0), card);
    EXPECT_FALSE(w.m_recIsVideo);
    CancelButton()->RaiseClick();
    ExpectIdle();
    w.m_convs[w.m_activeConv].targetId = 0;
    Press(false);
    EXPECT_EQ(Card(), nullptr);
    EXPECT_EQ(plat::media::MediaCaptureFakeLogForTesting().initialized, 1);
}

}  // namespace
}  // namespace veltra::test
