// The backup export through the fake save picker: the file's JSON, writing
// over a longer file, a cancel, and a failure that leaves the old file.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>

#include "common/Dialogs.h"
#include "platform/async/TestLoop.h"
#include "platform/desktop/Pickers.h"
#include "platform/ui/ContentDialog.h"
#include "tests/settings/SettingsFixture.h"

using namespace plat::ui;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

using winrt::VeltraIM::implementation::ConvItem;
using winrt::VeltraIM::implementation::UiMsg;

// A file that cannot be opened reads as an empty string, the same as an empty file, so the tests
// compare with text that is not empty.
std::string Read(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Sets or clears the folder's immutable flag: nothing can be created, renamed
// or removed in it, not even by root. False when the file system has no such flag.
bool SetImmutable(const fs::path& folder, bool on)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        // The flags were read first so that just this one bit changes and the folder's others are
        // written back as they were.
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

class BackupTest : public veltra::test::SettingsFixture {
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        // The name has Chinese characters and a space, so each export also takes such a path
        // through the UTF-8 and UTF-16 conversions.
        m_out = m_root / "导出 目录";
        fs::create_directories(m_out);
        m_target = m_out / "VeltraIM_backup.json";
        veltra::SetInfoDialogObserverForTesting([this](const std::shared_ptr<ContentDialog>& d) {
            m_dialogs.push_back(unbox_value_or<std::u16string>(d->Content()));
            d->Hide();
        });
        plat::desktop::SetPickerFakeForTesting(
            [this](const plat::desktop::PickerRequest& r) -> std::optional<std::u16string> {
                m_request = r;
                // Counted after the request is stored: whoever sees the new count can read the
                // whole request.
                ++m_picks;
                if (m_cancel) return std::nullopt;
                return plat::Utf8ToUtf16(m_target.string());
            });
    }
    void TearDown() override
    {
        // Done first and for every test: a test that stopped early with the flag set would leave a
        // folder that cannot be emptied. Where the flag is not supported the call returns false,
        // which does not matter here.
        SetImmutable(m_out, false);
        plat::desktop::SetPickerFakeForTesting({});
        veltra::SetInfoDialogObserverForTesting({});
        SettingsFixture::TearDown();
    }
    // Exports from the backup page and waits for the dialog (or, on a cancel, for the picker's answer).
    void Export()
    {
        OpenSettings();
        Tap(CategoryRow(u"聊天备份"));
        W().Activate();
        // Both counts are taken before the click, so an earlier export's dialog or pick cannot end
        // the wait.
        const std::size_t dialogs = m_dialogs.size();
        const int picks = m_picks;
        PageButton(u"导出聊天备份")->RaiseClick();
        if (m_cancel) {
            // A failed ASSERT in this helper leaves Export, not the test that called it, so the
            // test's own checks still run.
            ASSERT_TRUE(plat::test::PumpUntil([&] { return m_picks > picks; }, 5s));
            // The pick is counted before its answer gets back to the page. The extra time lets a
            // dialog that should not come appear and be recorded.
            plat::test::PumpUiFor(50ms);
        } else {
            ASSERT_TRUE(plat::test::PumpUntil([&] { return m_dialogs.size() > dialogs; }, 5s));
        }
    }
    std::vector<std::u16string> Leftovers() const
    {
        std::vector<std::u16string> names;
        for (const auto& e : fs::directory_iterator(m_out))
            if (e.path() != m_target) names.push_back(plat::Utf8ToUtf16(e.path().filename().string()));
        return names;
    }

    fs::path m_out, m_target;
    // The fake runs on the picker's thread: m_request is read once m_picks has counted it.
    plat::desktop::PickerRequest m_request;
    std::atomic<int> m_picks = 0;
    std::atomic<bool> m_cancel = false;
    std::vector<std::u16string> m_dialogs;
};

TEST_F(BackupTest, NoConversationsGiveAnEmptyArray)
{
    Build().m_convs.clear();
    Export();
    EXPECT_EQ(Read(m_target), "[]");
    ASSERT_EQ(m_dialogs.size(), 1u);
    EXPECT_EQ(m_dialogs[0], u"已导出到：" + plat::Utf8ToUtf16(m_target.string()));
    EXPECT_EQ(m_request.kind, plat::desktop::PickerRequest::Kind::SaveFile);
    EXPECT_EQ(m_request.suggestedFileName, u"VeltraIM_backup");
    ASSERT_EQ(m_request.fileTypes.size(), 1u);
    EXPECT_EQ(m_request.fileTypes[0].name, u"JSON 备份");
    EXPECT_EQ(m_request.fileTypes[0].extensions, std::vector<std::u16string>{u".json"});
    EXPECT_EQ(m_request.ownerWindow, W().m_hwnd);
}

TEST_F(BackupTest, EveryConversationInListOrderWithItsHeldMessagesServerIdOnlyAboveZero)
{
    MainWindow& w = Build();
    w.m_convs.clear();
    ConvItem opened;
    opened.title = u"产品群 \"A\"";
    opened.isGroup = true;
    // This is 2^53 - 1, up to which a double holds every integer exactly; the export has to print
    // all 16 digits.
    opened.targetId = 9007199254740991;
    UiMsg confirmed;
    confirmed.text = u"你好\n第二行";
    confirmed.mine = true;
    confirmed.meta = u"10:02 · 已送达";
    // The three messages cover the id rule: 42 is written, the pending one has no id set and the
    // system line has -5, and both of these go out without the serverId key.
    confirmed.serverId = 42;
    UiMsg pending;
    pending.text = u"";
    pending.mine = true;
    pending.meta = u"10:03 · 发送中";
    UiMsg line;
    line.isSystem = true;
    line.text = u"张三 加入了群聊";
    line.serverId = -5;
    opened.messages = {confirmed, pending, line};
    ConvItem never;
    never.title = u"李四";
    never.targetId = 10002;
    w.m_convs = {opened, never};

    Export();
    // The whole text is compared, so key order and spacing count too. In the raw strings \n is a
    // backslash and an n: the line break must be escaped, while Chinese text stays as plain UTF-8.
    EXPECT_EQ(Read(m_target),
              R"([{"name":"产品群 \"A\"","isGroup":true,"targetId":9007199254740991,"messages":[)"
              R"({"text":"你好\n第二行","mine":true,"system":false,"meta":"10:02 · 已送达","serverId":42},)"
              R"({"text":"","mine":true,"system":false,"meta":"10:03 · 发送中"},)"
              R"({"text":"张三 加入了群聊","mine":false,"system":true,"meta":""}]},)"
              R"({"name":"李四","isGroup":false,"targetId":10002,"messages":[]}])");
}

TEST_F(BackupTest, OverALongerFileOnlyTheNewTextRemains)
{
    // The new text is 2 bytes long. Written over the old file without cutting it, it would be
    // followed by 99998 of the z characters.
    std::ofstream(m_target, std::ios::binary) << std::string(100000, 'z');
    Build().m_convs.clear();
    Export();
    EXPECT_EQ(Read(m_target), "[]");
    EXPECT_TRUE(Leftovers().empty());
}

TEST_F(BackupTest, ACancelShowsNothingAndWritesNothing)
{
    m_cancel = true;
    Build();
    Export();
    EXPECT_TRUE(m_dialogs.empty());
    EXPECT_FALSE(fs::exists(m_target));
}

TEST_F(BackupTest, AFailedWriteShowsOneFailureDialogAndKeepsTheOldFile)
{
    // Tests run as root, which any folder mode lets through: the folder is made
    // immutable instead (nothing can be created or renamed in it).
    std::ofstream(m_target, std::ios::binary) << "old backup";
    // The old file had to be written before this, as the flag keeps new files out of the folder.
    if (!SetImmutable(m_out, true)) GTEST_SKIP() << "no immutable flag on this file system";
    Build();
    Export();
    ASSERT_EQ(m_dialogs.size(), 1u);
    EXPECT_TRUE(m_dialogs[0].starts_with(u"导出失败：")) << plat::Utf16ToUtf8(m_dialogs[0]);
    EXPECT_GT(m_dialogs[0].size(), std::u16string(u"导出失败：").size());
    SetImmutable(m_out, false);
    EXPECT_EQ(Read(m_target), "old backup");
    EXPECT_TRUE(Leftovers().empty());
}

TEST_F(BackupTest, AFolderInPlaceOfTheFileFailsAndStaysAsItWas)
{
    // A folder under the target's name makes the write fail without the immutable flag, so this
    // failure is also tested where the test above is skipped.
    fs::create_directories(m_target);
    std::ofstream(m_target / "inside.txt") << "kept";
    Build();
    Export();
    ASSERT_EQ(m_dialogs.size(), 1u);
    EXPECT_TRUE(m_dialogs[0].starts_with(u"导出失败："));
    EXPECT_EQ(Read(m_target / "inside.txt"), "kept");
    // Unlike in the test above, the folder can be written to here, so a helper file left by the
    // failed export would show.
    EXPECT_TRUE(Leftovers().empty());
}

}  // namespace
