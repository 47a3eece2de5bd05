// The storage page: its size text, measuring and clearing the client's own
// temporary folder (never the stores' files, never through a link, never a
// folder that overlaps the application data), and the download folder.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <fstream>

#include "common/AppFolder.h"
#include "common/TempFileHold.h"
#include "platform/async/TestLoop.h"
#include "platform/core/Environment.h"
#include "platform/core/PlatformError.h"
#include "platform/core/StorageFile.h"
#include "platform/desktop/Pickers.h"
#include "settings/TempCache.h"
#include "tests/settings/SettingsFixture.h"

using namespace plat::ui;
using namespace std::chrono_literals;
namespace au = plat::ui::automation;
namespace fs = std::filesystem;

namespace {

void Put(const fs::path& p, std::size_t bytes)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << std::string(bytes, 'x');
}

class StoragePageTest : public veltra::test::SettingsFixture {
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        // A temporary directory of this test's own, beside (not inside) its application data.
        m_tmp = fs::path(m_root.string() + "-tmp");
        fs::remove_all(m_tmp);
        fs::create_directories(m_tmp);
        m_oldTmp = plat::GetEnv(u"TMPDIR");
        plat::SetEnv(u"TMPDIR", plat::Utf8ToUtf16(m_tmp.string()));
    }
    void TearDown() override
    {
        plat::desktop::SetPickerFakeForTesting({});
        if (m_oldTmp) plat::SetEnv(u"TMPDIR", *m_oldTmp);
        else plat::UnsetEnv(u"TMPDIR");
        SettingsFixture::TearDown();
        std::error_code ignored;
        fs::remove_all(m_tmp, ignored);
    }
    fs::path Shared() const { return m_tmp / ("VeltraIM-" + std::to_string(::geteuid())); }
    fs::path Own() const { return fs::path(plat::Utf16ToUtf8(veltra::PrivateTempFolder())); }

    MainWindow& OpenStorage()
    {
        OpenSettings();
        Tap(CategoryRow(u"存储与同步"));
        return W();
    }
    bool WaitMeasured()
    {
        return plat::test::PumpUntil([&] { return W().m_cacheBytes >= 0; }, 5s);
    }
    void ClearAndWait()
    {
        // A figure no measurement here gives: the clearing drops it, the new measurement replaces it.
        constexpr std::int64_t kStale = 123456789;
        W().m_cacheBytes = kStale;
        PageButton(u"清理临时文件")->RaiseClick();
        ASSERT_TRUE(plat::test::PumpUntil([&] { return W().m_cacheBytes >= 0 && W().m_cacheBytes != kStale; }, 5s));
    }

    fs::path m_tmp;
    std::optional<std::u16string> m_oldTmp;
};

TEST_F(StoragePageTest, SizeText)
{
    using winrt::VeltraIM::implementation::CacheSizeText;
    const std::pair<std::int64_t, const char16_t*> cases[] = {
        {-1, u"计算中…"},      {0, u"0 B"},        {1023, u"1023 B"},        {1024, u"1 KB"},
        {1048575, u"1023 KB"}, {1048576, u"1 MB"}, {5368709120, u"5120 MB"},
    };
    for (auto [bytes, text] : cases) EXPECT_EQ(CacheSizeText(bytes), text) << bytes;
}

TEST_F(StoragePageTest, ClearsWhatItMeasuredButTheStoresAndWhatWorkInProgressHolds)
{
    const fs::path dir = Own();
    const fs::path outside = m_tmp / "outside";
    Put(dir / "stray.png", 1000);
    Put(dir / "临时 文件.jpg", 24);
    Put(dir / "paste" / "a.png", 2048);
    Put(dir / "files" / "deep" / "b.bin", 1000000);
    Put(dir / "files" / "settings.json", 10);  // a download named as a store is no store
    Put(dir / "up" / "sending.jpg", 300);
    Put(dir / "files" / "coming.pdf", 400);
    Put(dir / "rec" / "voice-1.m4a", 500);
    // The stores' files, as they lie here when the application folder falls back to this one.
    const char* stores[] = {
        "auth.json", "settings.json",       "chat-prefs.json",          "favorites.10001.json",
        ".userkey",  "chat-prefs.json.bad", "favorites.10001.json.bad", "settings.json.tmp-0a1b2c3d",
        "settings.json.bad.10"};
    for (const char* store : stores) Put(dir / store, 1);
    Put(outside / "keep.bin", 70000);
    Put(outside / "folder" / "keep2.bin", 80000);
    fs::create_symlink(outside / "keep.bin", dir / "link-file");
    fs::create_symlink(outside / "folder", dir / "link-folder");

    OpenStorage();
    EXPECT_EQ(LinkValue(u"缓存文件占用"), u"计算中…");
    ASSERT_TRUE(WaitMeasured());
    const std::int64_t held = 300 + 400 + 500, kept = static_cast<std::int64_t>(std::size(stores)) + held;
    EXPECT_EQ(W().m_cacheBytes, 1000 + 24 + 2048 + 1000000 + 10 + kept);
    EXPECT_EQ(LinkValue(u"缓存文件占用"), u"980 KB");

    {
        // An upload and a download under way, and the recording.
        const veltra::TempFileHold upload(plat::Utf8ToUtf16((dir / "up" / "sending.jpg").string()));
        const veltra::TempFileHold download(plat::Utf8ToUtf16((dir / "files" / "coming.pdf").string()));
        W().m_recFile = std::make_shared<plat::StorageFile>(plat::Utf8ToUtf16((dir / "rec" / "voice-1.m4a").string()));
        ClearAndWait();
        W().m_recFile = nullptr;
    }
    EXPECT_EQ(W().m_cacheBytes, kept) << "the size shown is what is left";
    EXPECT_EQ(LinkValue(u"缓存文件占用"), u"1 KB");
    for (const char* gone : {"stray.png", "临时 文件.jpg", "paste/a.png", "files/deep/b.bin", "files/settings.json"})
        EXPECT_FALSE(fs::exists(dir / gone)) << gone;
    for (const char* store : stores) EXPECT_TRUE(fs::exists(dir / store)) << store;
    for (const char* busy : {"up/sending.jpg", "files/coming.pdf", "rec/voice-1.m4a"})
        EXPECT_TRUE(fs::exists(dir / busy)) << busy;
    // The folders stay for the work that writes into them.
    EXPECT_TRUE(fs::is_directory(dir / "files" / "deep"));
    EXPECT_TRUE(fs::is_symlink(dir / "link-file"));
    EXPECT_TRUE(fs::exists(outside / "keep.bin"));
    EXPECT_TRUE(fs::exists(outside / "folder" / "keep2.bin"));

    // Once the work has ended, its files go with the next clearing.
    ClearAndWait();
    EXPECT_EQ(W().m_cacheBytes, static_cast<std::int64_t>(std::size(stores)));
}

TEST_F(StoragePageTest, ALinkPlantedAtTheSharedPathIsNeitherMeasuredNorCleared)
{
    const fs::path victim = m_tmp / "victim";
    Put(victim / "document.txt", 5000);
    fs::create_symlink(victim, Shared());
    OpenStorage();
    ASSERT_TRUE(WaitMeasured());
    EXPECT_EQ(W().m_cacheBytes, 0);
    ClearAndWait();
    EXPECT_TRUE(fs::exists(victim / "document.txt"));
    EXPECT_TRUE(fs::is_symlink(Shared()));
}

TEST_F(StoragePageTest, NothingIsDoneWhenTheTemporaryFolderOverlapsTheApplicationData)
{
    // Temporary directory inside the application data, and application data inside the temporary folder.
    for (int overlap = 0; overlap < 2; ++overlap) {
        const fs::path tmp = overlap == 0 ? m_root / "t" : m_tmp;
        plat::SetEnv(u"TMPDIR", plat::Utf8ToUtf16(tmp.string()));
        const fs::path dir = Own();
        if (overlap == 1) plat::SetEnv(u"LOCALAPPDATA", plat::Utf8ToUtf16((dir / "data").string()));
        Put(dir / "x.bin", 4096);
        // A window of its own per case: work still running for the last one
        // reads the folders as they were then, and must not answer for this one.
        m_window.reset();
        OpenStorage();
        ASSERT_TRUE(WaitMeasured());
        EXPECT_EQ(W().m_cacheBytes, 0) << overlap;
        ClearAndWait();
        EXPECT_EQ(W().m_cacheBytes, 0) << overlap;
        EXPECT_TRUE(fs::exists(dir / "x.bin")) << overlap;
    }
}

TEST_F(StoragePageTest, TheFirstVisitMeasuresOnceAndRebuildsOnlyWhileTheCategoryIsSelected)
{
    Put(Own() / "a.bin", 2048);
    OpenStorage();
    ASSERT_TRUE(WaitMeasured());
    EXPECT_EQ(LinkValue(u"缓存文件占用"), u"2 KB");

    // A later visit shows the kept figure without measuring again.
    Put(Own() / "b.bin", 4096);
    Tap(CategoryRow(u"隐私"));
    Tap(CategoryRow(u"存储与同步"));
    EXPECT_EQ(LinkValue(u"缓存文件占用"), u"2 KB");
    plat::test::PumpUiFor(30ms);
    EXPECT_EQ(W().m_cacheBytes, 2048);

    // A measurement that ends while another category is selected rebuilds nothing.
    Tap(CategoryRow(u"隐私"));
    auto page = Page();
    W().ComputeCacheSize();
    ASSERT_TRUE(plat::test::PumpUntil([&] { return W().m_cacheBytes == 6144; }, 5s));
    EXPECT_EQ(Page(), page);
}

TEST_F(StoragePageTest, ThePickedFolderIsShownAndSavedACancelOrAFailureLeavesTheSetting)
{
    struct Case {
        const char* name;
        int answer;  // 0 a path, 1 cancel, 2 a failure
    };
    for (Case c : {Case{"cancel", 1}, Case{"failure", 2}, Case{"path", 0}}) {
        std::atomic<std::uintptr_t> owner = 1;  // set on the picker's thread
        plat::desktop::SetPickerFakeForTesting(
            [&](const plat::desktop::PickerRequest& r) -> std::optional<std::u16string> {
                owner = r.ownerWindow;
                if (c.answer == 2) throw plat::PlatformError(u"对话框无法显示");
                if (c.answer == 1) return std::nullopt;
                return u"/home/测试 用户/我的 下载";
            });
        if (!m_window) OpenStorage();
        const int writes = SettingsWrites();
        Tap(LinkRow(u"下载文件夹"));
        ASSERT_TRUE(plat::test::PumpUntil([&] { return owner != 1; }, 5s)) << c.name;
        plat::test::PumpUiFor(20ms);
        EXPECT_EQ(owner.load(), W().m_hwnd) << c.name;
        if (c.answer == 0) {
            EXPECT_EQ(LinkValue(u"下载文件夹"), u"/home/测试 用户/我的 下载");
            EXPECT_EQ(SettingsFile().GetNamedString(u"downloadDir"), u"/home/测试 用户/我的 下载");
            EXPECT_EQ(SettingsWrites(), writes + 1);
        } else {
            EXPECT_EQ(LinkValue(u"下载文件夹"), u"系统默认") << c.name;
            EXPECT_EQ(SettingsWrites(), writes) << c.name;
        }
    }
}

// A click anywhere along the row opens the picker, which starts in the
// user's Downloads folder and follows the window's theme.
TEST_F(StoragePageTest, TheWholeDownloadFolderRowOpensThePickerInDownloads)
{
    // The fake runs on the picker's thread.
    std::mutex mutex;
    std::vector<plat::desktop::PickerRequest> asked;
    plat::desktop::SetPickerFakeForTesting([&](const plat::desktop::PickerRequest& r) -> std::optional<std::u16string> {
        std::lock_guard lock(mutex);
        asked.push_back(r);
        return std::nullopt;
    });
    const auto count = [&] {
        std::lock_guard lock(mutex);
        return asked.size();
    };
    MainWindow& w = OpenStorage();
    W().LoginOverlay()->Visibility(Visibility::Collapsed);  // clicks reach the page as they do once signed in
    w.UpdateNow();
    auto row = LinkRow(u"下载文件夹");
    const Point centre = au::CenterOf(w, *row);
    const double half = row->ActualWidth() / 2;
    for (double x : {centre.X - half + 4, centre.X, centre.X + half - 4}) {
        SCOPED_TRACE(x);
        const std::size_t before = count();
        au::Click(w, Point{x, centre.Y});
        ASSERT_TRUE(plat::test::PumpUntil([&] { return count() == before + 1; }, 5s));
        std::lock_guard lock(mutex);
        EXPECT_EQ(asked.back().kind, plat::desktop::PickerRequest::Kind::Folder);
        EXPECT_EQ(asked.back().startFolder, plat::desktop::XdgUserFolder(u"DOWNLOAD"));
        EXPECT_FALSE(asked.back().startFolder.empty());
        EXPECT_FALSE(asked.back().dark);
    }
    w.m_isDark = true;
    au::Click(w, centre);
    ASSERT_TRUE(plat::test::PumpUntil([&] { return count() == 4; }, 5s));
    EXPECT_TRUE(asked.back().dark);
}

TEST_F(StoragePageTest, TheDownloadSwitchWritesSettingsAtOnceWithoutARebuild)
{
    OpenStorage();
    auto page = Page();
    Switch(u"自动下载收到的图片 / 文件")->IsOn(false);
    EXPECT_FALSE(SettingsFile().GetNamedBoolean(u"autoDownload"));
    EXPECT_EQ(SettingsWrites(), 1);
    EXPECT_EQ(Page(), page);
}

}  // namespace
