// The screenshot button through the fake capture: the window steps aside for
// 280 ms and always comes back, the file lands in the private folder under
// its own name, and the picture goes to the chat of the press.
#include <atomic>
#include <filesystem>
#include <future>
#include <set>

#include "common/AppFolder.h"
#include "composer/Screenshot.h"
#include "platform/core/File.h"
#include "platform/media/ScreenCapture.h"
#include "tests/composer/ComposerFixture.h"

namespace veltra::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
namespace composer = winrt::VeltraIM::implementation::composer;

struct HandOff {
    std::u16string path;
    int index = -1;
};

class ScreenshotTest : public ComposerFixture {
protected:
    void SetUp() override
    {
        ComposerFixture::SetUp();
        // The private folder outlives a test: start without earlier screenshots.
        std::error_code ec;
        fs::remove_all(fs::path(plat::Utf16ToUtf8(veltra::PrivateTempFolder())) / "shot", ec);
        composer::SetScreenshotHandOffForTesting([this](const std::u16string& path, int index) {
            m_handOffs.push_back({path, index});
        });
        Capture([] { return plat::media::SolidPng(64, 32, 0xff2080c0); });
    }
    void TearDown() override
    {
        ComposerFixture::TearDown();
        composer::SetScreenshotHandOffForTesting(nullptr);
        plat::media::SetScreenCaptureFakeForTesting(nullptr);
    }
    // The fake desktop; it notes each capture and whether the window was away then.
    void Capture(std::function<std::vector<std::uint8_t>()> picture)
    {
        plat::media::SetScreenCaptureFakeForTesting([this, picture = std::move(picture)] {
            m_windowAwayAtCapture = Away();
            ++m_captures;
            return picture();
        });
    }
    // Minimised (offscreen, the desktop minimises; a bare X display hides instead).
    bool Away() { return W().AppWindow().IsMinimized(); }
    // Presses the button and lets the wait pass; true once the window is back.
    void Shoot()
    {
        const int before = m_captures;
        W().ScreenshotButton()->RaiseClick();
        plat::VirtualTime::Advance(280ms);
        ASSERT_TRUE(PumpUntil([&] { return m_captures == before + 1 && !Away(); }));
        plat::test::PumpUiFor(30ms);
    }

    std::vector<HandOff> m_handOffs;
    std::atomic<int> m_captures{0};
    std::atomic<bool> m_windowAwayAtCapture{false};
};

TEST_F(ScreenshotTest, TheWindowStepsAsideForTheCaptureAndThePictureIsHandedOn)
{
    MainWindow& w = OpenChat(kZhangwei);
    ASSERT_NE(w.m_hwnd, 0u);
    w.ScreenshotButton()->RaiseClick();
    EXPECT_TRUE(Away());
    // Not before 280 ms.
    plat::VirtualTime::Advance(279ms);
    plat::test::PumpUiFor(50ms);
    EXPECT_EQ(m_captures, 0);
    plat::VirtualTime::Advance(1ms);
    ASSERT_TRUE(PumpUntil([&] { return m_handOffs.size() == 1; }));
    EXPECT_TRUE(m_windowAwayAtCapture);
    EXPECT_FALSE(Away());
    EXPECT_EQ(m_handOffs[0].index, w.FindConv(kZhangwei, false));

    // The file: a PNG of the capture, in the private folder's "shot", named by the time.
    const fs::path path(plat::Utf16ToUtf8(m_handOffs[0].path));
    EXPECT_EQ(path.parent_path(), fs::path(plat::Utf16ToUtf8(veltra::PrivateTempFolder())) / "shot");
    EXPECT_EQ(path.filename().string(), "veltra-shot-" + std::to_string(plat::SystemNowMs()) + ".png");
    EXPECT_EQ(plat::ReadFileBytes(m_handOffs[0].path),
              std::string(reinterpret_cast<const char*>(plat::media::SolidPng(64, 32, 0xff2080c0).data()),
                          plat::media::SolidPng(64, 32, 0xff2080c0).size()));
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    // The single-image sender takes it from there: uploaded and posted as an image to the chat.
    ASSERT_TRUE(PumpUntil([&] {
        const auto posts = Posts();
        return !posts.empty() && posts.back().GetNamedString(u"messageType") == u"image";
    }));
    EXPECT_EQ(Posts().back().GetNamedNumber(u"targetId"), static_cast<double>(kZhangwei));
}

TEST_F(ScreenshotTest, TheWindowComesBackWhateverTheCaptureGave)
{
    struct Case {
        const char* name;
        std::function<std::vector<std::uint8_t>()> picture;
    } cases[] = {
        {"nothing captured", [] { return std::vector<std::uint8_t>{}; }},
        {"the capture threw", []() -> std::vector<std::uint8_t> { throw std::runtime_error("no display"); }},
    };
    OpenChat(kZhangwei);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Capture(c.picture);
        Shoot();
        EXPECT_TRUE(m_windowAwayAtCapture);
        EXPECT_FALSE(Away());
    }
    EXPECT_TRUE(m_handOffs.empty());
    const fs::path shots = fs::path(plat::Utf16ToUtf8(veltra::PrivateTempFolder())) / "shot";
    EXPECT_TRUE(!fs::exists(shots) || fs::is_empty(shots));
}

TEST_F(ScreenshotTest, NoChatWithATargetMeansNoMinimiseAndNoCapture)
{
    MainWindow& w = OpenChat(kZhangwei);
    for (int variant = 0; variant < 2; ++variant) {
        if (variant == 0) w.m_convs[w.m_activeConv].targetId = 0;
        else w.m_activeConv = -1;
        w.ScreenshotButton()->RaiseClick();
        EXPECT_FALSE(Away());
        plat::VirtualTime::Advance(1s);
        plat::test::PumpUiFor(50ms);
        EXPECT_EQ(m_captures, 0);
    }
    EXPECT_TRUE(m_handOffs.empty());
}

TEST_F(ScreenshotTest, ThePictureGoesToTheChatOfThePressAfterAReload)
{
    MainWindow& w = OpenChat(kZhangwei);
    const int before = w.FindConv(kZhangwei, false);
    w.ScreenshotButton()->RaiseClick();
    // The list reloads during the wait and the chat moves.
    MoveToEnd(before);
    ASSERT_NE(w.FindConv(kZhangwei, false), before);
    plat::VirtualTime::Advance(280ms);
    ASSERT_TRUE(PumpUntil([&] { return m_handOffs.size() == 1; }));
    EXPECT_EQ(m_handOffs[0].index, w.FindConv(kZhangwei, false));

    // Gone by the time the picture is ready: nothing is handed on.
    w.ScreenshotButton()->RaiseClick();
    w.m_convs.erase(w.m_convs.begin() + w.FindConv(kZhangwei, false));
    w.m_activeConv = -1;
    plat::VirtualTime::Advance(280ms);
    ASSERT_TRUE(PumpUntil([&] { return m_captures == 2 && !Away(); }));
    plat::test::PumpUiFor(50ms);
    EXPECT_EQ(m_handOffs.size(), 1u);
}

TEST_F(ScreenshotTest, SigningOutDuringTheWaitSendsNothing)
{
    MainWindow& w = OpenChat(kZhangwei);
    w.ScreenshotButton()->RaiseClick();
    w.ResetToSignIn();
    plat::VirtualTime::Advance(280ms);
    ASSERT_TRUE(PumpUntil([&] { return m_captures == 1 && !Away(); }));
    plat::test::PumpUiFor(50ms);
    EXPECT_TRUE(m_handOffs.empty());
}

TEST_F(ScreenshotTest, TwoScreenshotsInOneMillisecondGiveTwoFiles)
{
    OpenChat(kZhangwei);
    // The clock stands still: both captures read the same millisecond.
    auto first = std::async(std::launch::async, [] { return composer::CaptureScreen(); });
    auto second = std::async(std::launch::async, [] { return composer::CaptureScreen(); });
    const std::u16string a = first.get(), b = second.get();
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    EXPECT_NE(a, b);
    const std::string stem = "veltra-shot-" + std::to_string(plat::SystemNowMs());
    std::set<std::string> names{fs::path(plat::Utf16ToUtf8(a)).filename().string(),
                                fs::path(plat::Utf16ToUtf8(b)).filename().string()};
    EXPECT_EQ(names, (std::set<std::string>{stem + ".png", stem + " (2).png"}));
    EXPECT_FALSE(plat::ReadFileBytes(a).empty());
    EXPECT_FALSE(plat::ReadFileBytes(b).empty());
}

}  // namespace
}  // namespace veltra::test
