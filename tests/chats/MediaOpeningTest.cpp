// Opening file messages and playing voice messages: local copies, downloads
// into the client's private folder under clean unique names, failures that
// leave nothing, files that must never run, and the window's one player.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "chats/DownloadNames.h"
#include "common/AppFolder.h"
#include "common/Dialogs.h"
#include "common/TempFileHold.h"
#include "platform/async/DispatcherQueue.h"
#include "platform/desktop/Launcher.h"
#include "platform/media/MediaPlayer.h"
#include "platform/ui/Automation.h"
#include "platform/ui/ContentDialog.h"
#include "platform/ui/ScrollViewer.h"
#include "tests/chats/OpenChatFixture.h"
#include "tests/support/ScopedFileSizeLimit.h"

using namespace plat::ui;
using namespace veltra::test;
namespace fs = std::filesystem;
using plat::media::MediaPlaybackState;
using winrt::VeltraIM::implementation::NumberedName;

namespace {

class MediaOpeningTest : public OpenChatFixture {
protected:
    void SetUp() override
    {
        OpenChatFixture::SetUp();
        // A temporary directory of this test's own: the download folder is in it.
        m_oldTmp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
        ::setenv("TMPDIR", m_root.c_str(), 1);
        plat::desktop::Launcher::SetSinkForTesting([this](plat::desktop::LaunchKind, const std::u16string& target) {
            m_launched.push_back(target);
            return true;
        });
        plat::media::SetMediaPlayerFakeForTesting(true);
        veltra::SetInfoDialogObserverForTesting([this](const std::shared_ptr<ContentDialog>& d) {
            m_dialogs.push_back(unbox_value_or<std::u16string>(d->Content()));
            // Closed once shown, so that the next notice can show.
            plat::DispatcherQueue::GetForCurrentThread().TryEnqueue([d] { d->Hide(); });
        });
    }
    void TearDown() override
    {
        veltra::SetInfoDialogObserverForTesting({});
        plat::media::SetMediaPlayerFakeForTesting(std::nullopt);
        plat::desktop::Launcher::SetSinkForTesting({});
        if (m_oldTmp.empty()) ::unsetenv("TMPDIR");
        else ::setenv("TMPDIR", m_oldTmp.c_str(), 1);
        OpenChatFixture::TearDown();
    }

    fs::path Files() const { return fs::path(plat::Utf16ToUtf8(veltra::PrivateTempFolder())) / "files"; }

    // A file message from 王芳 at the end of her open chat; its index.
    int AddFile(const std::u16string& name, const std::string& genQuery)
    {
        MainWindow& w = W();
        if (m_chat < 0) {
            m_chat = w.FindConv(kWangfang, false);
            w.OpenConversation(m_chat);
            EXPECT_TRUE(PumpUntil([&] { return w.m_convs[m_chat].historyLoaded; }));
        }
        UiMsg m;
        m.type = u"file";
        m.fileName = m.text = name;
        m.senderId = kWangfang;
        m.mediaUrl = m_svc->BaseUrl() + u"/gen/f?" + plat::Utf8ToUtf16(genQuery);
        w.m_convs[m_chat].messages.push_back(m);
        w.RenderMessages();
        return static_cast<int>(w.m_convs[m_chat].messages.size()) - 1;
    }
    UiMsg& Msg(int at) { return W().m_convs[m_chat].messages[at]; }
    void Open(int at)
    {
        const UiMsg& m = Msg(at);
        W().OpenFileAttachment(m_chat, m.rowKey, m.localPath, m.mediaUrl, m.fileName);
    }
    void OpenAndWait(int at)
    {
        Open(at);
        ASSERT_TRUE(PumpUntil([&] { return !Msg(at).downloading && W().m_downloadsRunning.empty(); }));
    }
    int Gets() { return Count("/gen/f"); }

    std::string m_oldTmp;
    std::vector<std::u16string> m_launched;
    std::vector<std::u16string> m_dialogs;
    int m_chat = -1;
};

TEST_F(MediaOpeningTest, ALocalCopyOpensWithoutARequest)
{
    SignInQuietly();
    const int at = AddFile(u"sent.pdf", "bytes=10");
    const fs::path sent = m_root / "我发的.pdf";
    std::ofstream(sent) << "%PDF-1.4\n";
    Msg(at).localPath = plat::Utf8ToUtf16(sent.string());
    Open(at);
    plat::test::PumpUiFor(std::chrono::milliseconds(50));
    ASSERT_EQ(m_launched.size(), 1u);
    EXPECT_EQ(m_launched[0], plat::Utf8ToUtf16(sent.string()));
    EXPECT_EQ(Gets(), 0);

    // Sent or not, a program never opens.
    const fs::path script = m_root / "tool.sh";
    std::ofstream(script) << "#!/bin/sh";
    Msg(at).localPath = plat::Utf8ToUtf16(script.string());
    Open(at);
    plat::test::PumpUiFor(std::chrono::milliseconds(50));
    EXPECT_EQ(m_launched.size(), 1u);
}

TEST_F(MediaOpeningTest, ADownloadLandsUnderACleanUniqueNameAndIsKept)
{
    MainWindow& w = SignInQuietly();
    fs::create_directories(Files());
    std::ofstream(Files() / "b_c_.txt") << "someone else's";
    const int at = AddFile(u"a/b:c?.txt", "bytes=3000&chunk=512&delayMs=30");
    // The reader is somewhere up the chat: only the file's row changes.
    w.m_atBottom = false;
    auto other = w.MessagePanel()->Children().GetAt(0);
    Open(at);
    // Busy meanwhile, and a second tap starts nothing.
    ASSERT_TRUE(Msg(at).downloading);
    EXPECT_TRUE(automation::FindByText(w, u"正在下载…") != nullptr || automation::FindAllIf(w, [](UIElement& e) {
                                                                          auto* t = dynamic_cast<TextBlock*>(&e);
                                                                          return t && t->Text().find(u"正在下载…") !=
                                                                                          std::u16string::npos;
                                                                      }).size() == 1);
    Open(at);
    // Held while it comes in: clearing the temporary files passes it by.
    const std::u16string coming = plat::Utf8ToUtf16((Files() / "b_c_ (2).txt").string());
    bool held = false;
    ASSERT_TRUE(PumpUntil([&] {
        held = held || veltra::IsTempFileHeld(coming);
        return !Msg(at).downloading;
    }));
    EXPECT_TRUE(held);
    EXPECT_FALSE(veltra::IsTempFileHeld(coming));
    EXPECT_EQ(Gets(), 1);
    EXPECT_EQ(w.MessagePanel()->Children().GetAt(0), other);

    const fs::path saved = Files() / "b_c_ (2).txt";
    ASSERT_TRUE(fs::exists(saved));
    EXPECT_EQ(fs::file_size(saved), 3000u);
    struct stat info {};
    ::stat(saved.c_str(), &info);
    EXPECT_EQ(info.st_mode & 0111, 0u) << "no download is executable";
    std::ifstream old(Files() / "b_c_.txt");
    std::string first;
    std::getline(old, first);
    EXPECT_EQ(first, "someone else's");
    EXPECT_EQ(Msg(at).localPath, plat::Utf8ToUtf16(saved.string()));
    ASSERT_EQ(m_launched.size(), 1u);
    EXPECT_EQ(m_launched[0], plat::Utf8ToUtf16(fs::canonical(saved).string()));

    // The next open uses the copy.
    Open(at);
    plat::test::PumpUiFor(std::chrono::milliseconds(50));
    EXPECT_EQ(Gets(), 1);
    EXPECT_EQ(m_launched.size(), 2u);
}

TEST_F(MediaOpeningTest, ADownloadFindsItsMessageAfterTheListShifted)
{
    MainWindow& w = SignInQuietly();
    const int at = AddFile(u"shifted.txt", "bytes=2000&chunk=256&delayMs=30");
    Open(at);
    ASSERT_TRUE(Msg(at).downloading);
    // A chat made at the top meanwhile moves 王芳 one place down.
    w.OpenOrCreateChat(10007, u"赵磊", u"", false, u"", u"");
    ASSERT_EQ(w.FindConv(kWangfang, false), m_chat + 1);
    ASSERT_TRUE(PumpUntil([&] { return w.m_downloadsRunning.empty(); }));
    const UiMsg& file = w.m_convs[m_chat + 1].messages[at];
    EXPECT_FALSE(file.downloading);
    EXPECT_EQ(file.localPath, plat::Utf8ToUtf16((Files() / "shifted.txt").string()));
}

// A download still coming in when its sign-in ends no longer counts as
// running once it is done.
TEST_F(MediaOpeningTest, ADownloadThatOutlivesItsSignInStopsCountingAsRunning)
{
    MainWindow& w = SignInQuietly();
    const int at = AddFile(u"again.txt", "bytes=3000&chunk=256&delayMs=30");
    Open(at);
    ASSERT_TRUE(Msg(at).downloading);
    w.ResetToSignIn();
    SignIn();
    EXPECT_TRUE(PumpUntil([&] { return Gets() == 1 && w.m_downloadsRunning.empty(); }))
        << w.m_downloadsRunning.size() << " still marked running";
}

TEST_F(MediaOpeningTest, FailedDownloadsLeaveNothingSayWhyAndProgramsNeverOpen)
{
    MainWindow& w = SignInQuietly();
    w.m_downloadLimitBytes = 4000;
    // Every name the download could take is in use.
    fs::create_directories(Files());
    for (int n = 1; n <= 1000; ++n)
        std::ofstream(Files() / plat::Utf16ToUtf8(NumberedName(u"full.txt", n))) << "kept";
    struct Case {
        std::u16string name;
        std::string query;
        bool kept;  // saved, yet not opened
        std::u16string failure;  // what the notice says, after "文件下载失败："; "*" for any reason
    };
    const std::vector<Case> cases = {
        {u"missing.pdf", "status=404", false, u"服务器返回 404"},
        {u"refused.pdf", "status=503", false, u"服务器返回 503"},
        {u"large.bin", "bytes=5000", false, u"*"},
        {u"large-undeclared.bin", "bytes=5000&length=none", false, u"*"},
        {u"full.txt", "bytes=100", false, u"下载文件夹里同名的文件太多"},
        {u"run.sh", "bytes=100", true, u""},
        {u"launcher.desktop", "bytes=100", true, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(plat::Utf16ToUtf8(c.name));
        m_dialogs.clear();
        const int at = AddFile(c.name, c.query);
        OpenAndWait(at);
        EXPECT_FALSE(Msg(at).downloading);
        EXPECT_TRUE(m_launched.empty());
        if (c.name != u"full.txt") {
            EXPECT_EQ(fs::exists(Files() / plat::Utf16ToUtf8(c.name)), c.kept);
        }
        EXPECT_EQ(Msg(at).localPath.empty(), !c.kept);
        plat::test::PumpUiFor(std::chrono::milliseconds(20));
        std::vector<std::u16string> failures;
        for (const std::u16string& d : m_dialogs)
            if (d.starts_with(u"文件下载失败：")) failures.push_back(d.substr(7));
        if (c.failure.empty()) {
            EXPECT_TRUE(failures.empty());
        } else {
            ASSERT_EQ(failures.size(), 1u);
            if (c.failure == u"*") {
                EXPECT_FALSE(failures[0].empty());
            } else {
                EXPECT_EQ(failures[0], c.failure);
            }
        }
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(Files()), fs::directory_iterator()), 1000 + 2);
}

// Tapped twice, a received file comes down once: the second tap on its card
// opens the copy the first left, for as long as that copy is there.
TEST_F(MediaOpeningTest, ASecondTapOnTheCardOpensTheDownloadedCopy)
{
    MainWindow& w = SignInQuietly();
    const int at = AddFile(u"notes.txt", "bytes=100");
    const auto tapCard = [&] {
        plat::VirtualTime::Advance(std::chrono::milliseconds(600));  // a tap of its own, not half of a double tap
        w.UpdateNow();
        auto name = automation::FindByText(w, u"notes.txt");
        ASSERT_NE(name, nullptr);
        automation::Click(w, *name);
        ASSERT_TRUE(PumpUntil([&] { return !Msg(at).downloading && w.m_downloadsRunning.empty(); }));
        plat::test::PumpUiFor(std::chrono::milliseconds(50));
    };
    tapCard();
    tapCard();
    EXPECT_EQ(Gets(), 1);
    EXPECT_EQ(m_launched.size(), 2u);
    EXPECT_EQ(std::distance(fs::directory_iterator(Files()), fs::directory_iterator()), 1);
    // Gone from the folder, it comes down again under its own name.
    fs::remove(Files() / "notes.txt");
    tapCard();
    EXPECT_EQ(Gets(), 2);
    EXPECT_TRUE(fs::exists(Files() / "notes.txt"));
    EXPECT_EQ(m_launched.size(), 3u);
}

// A name longer than the file system holds is shortened and the download
// kept; a file the disk refuses says so instead of vanishing.
TEST_F(MediaOpeningTest, ALongNameIsShortenedAndAnUnwritableDownloadSaysWhy)
{
    SignInQuietly();
    const std::u16string longName = std::u16string(300, u'长') + u".pdf";
    const int at = AddFile(longName, "bytes=100");
    OpenAndWait(at);
    ASSERT_FALSE(Msg(at).localPath.empty());
    const fs::path saved(plat::Utf16ToUtf8(Msg(at).localPath));
    EXPECT_TRUE(fs::exists(saved));
    EXPECT_LE(saved.filename().string().size(), 255u);
    EXPECT_EQ(saved.extension(), ".pdf");
    // Its opening is the opening policy's business: only download failures count here.
    const auto failures = [&] {
        return std::count_if(m_dialogs.begin(), m_dialogs.end(),
                             [](const std::u16string& d) { return d.starts_with(u"文件下载失败："); });
    };
    EXPECT_EQ(failures(), 0);

    const int full = AddFile(u"big.bin", "bytes=5000");
    {
        ScopedFileSizeLimit disk(1024);
        ASSERT_TRUE(disk.Set());
        OpenAndWait(full);
    }
    EXPECT_TRUE(Msg(full).localPath.empty());
    EXPECT_FALSE(fs::exists(Files() / "big.bin"));
    EXPECT_TRUE(PumpUntil([&] { return failures() == 1; }));
}

TEST_F(MediaOpeningTest, PathsFromUrlsOpenOnlyInsideTheClientsFolder)
{
    SignInQuietly();
    const int at = AddFile(u"x.txt", "bytes=1");
    fs::create_directories(Files());
    const fs::path inside = Files() / "inside.txt", outside = m_root / "outside.txt";
    std::ofstream(inside) << "in";
    std::ofstream(outside) << "out";
    for (const fs::path& p : {outside, inside}) {
        Msg(at).mediaUrl = u"file://" + plat::Utf8ToUtf16(p.string());
        Open(at);
    }
    plat::test::PumpUiFor(std::chrono::milliseconds(50));
    ASSERT_EQ(m_launched.size(), 1u);
    EXPECT_NE(m_launched[0].find(u"inside.txt"), std::u16string::npos);
}

TEST_F(MediaOpeningTest, TheFakePlayerRecordsAndSignOutStopsIt)
{
    MainWindow& w = SignInQuietly();
    w.PlayMedia(u"");
    EXPECT_EQ(w.m_mediaPlayer, nullptr);
    const std::u16string first = m_svc->BaseUrl() + u"/uploads/seed/voice-1.wav";
    w.PlayMedia(first);
    ASSERT_TRUE(w.m_mediaPlayer && w.m_mediaPlayer->IsFake());
    EXPECT_EQ(w.m_mediaPlayer->Source(), first);
    EXPECT_EQ(w.m_mediaPlayer->PlaybackState(), MediaPlaybackState::Playing);
    const std::u16string second = m_svc->BaseUrl() + u"/uploads/seed/voice-2.wav";
    auto player = w.m_mediaPlayer;
    w.PlayMedia(second);
    EXPECT_EQ(w.m_mediaPlayer, player) << "one player for the window";
    EXPECT_EQ(w.m_mediaPlayer->Source(), second);
    EXPECT_EQ(w.m_mediaPlayer->PlaybackState(), MediaPlaybackState::Playing);
    w.ResetToSignIn();
    EXPECT_EQ(w.m_mediaPlayer->PlaybackState(), MediaPlaybackState::None);
    EXPECT_TRUE(w.m_mediaPlayer->Source().empty());
}

TEST_F(MediaOpeningTest, TheRealPlayerPlaysTheServicesWav)
{
    plat::media::SetMediaPlayerFakeForTesting(false);
    if (!plat::media::MediaPlayer::HasAudioOutput()) GTEST_SKIP() << "this machine has no audio output to play to";
    MainWindow& w = SignInQuietly();
    w.PlayMedia(m_svc->BaseUrl() + u"/uploads/seed/voice-1.wav");
    ASSERT_TRUE(w.m_mediaPlayer && !w.m_mediaPlayer->IsFake());
    // The real backend opens and decodes on its own thread: under a sanitizer
    // on a busy machine that takes tens of seconds.
    EXPECT_TRUE(plat::test::PumpUntil(
        [&] {
            plat::VirtualTime::Advance(std::chrono::milliseconds(10));
            return w.m_mediaPlayer->PositionMs() > 0;
        },
        std::chrono::seconds(120)))
        << "error " << w.m_mediaPlayer->Error();
    w.StopMediaPlayback();
}

}  // namespace
