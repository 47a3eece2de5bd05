/*
 * Checks which folder AppFilePath picks for the client's files, and that the fallback from
 * PrivateTempFolder is a real directory with mode 0700. The fixture points TMPDIR at a new folder;
 * the tests then set LOCALAPPDATA or plant something at the fallback's expected name, and inspect
 * the returned path on disk. Both variables belong to the whole process, so they are saved before
 * SetUp and put back in TearDown.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <functional>

#include "common/AppFolder.h"
#include "platform/core/Environment.h"
#include "platform/core/File.h"
#include "platform/core/Text.h"

using namespace veltra;
namespace fs = std::filesystem;

namespace {

// Points the local application-data and temporary directories into a fresh folder.
class AppFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This must run before TMPDIR is changed, because temp_directory_path reads it. mkdtemp
        // fills in the X characters in place, so the pattern has to be a writable string.
        std::string pattern = fs::temp_directory_path() / "veltra-appfolder-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        m_tmp = m_root + "/tmp";
        fs::create_directories(m_tmp);
        plat::SetEnv(u"TMPDIR", plat::Utf8ToUtf16(m_tmp));
        m_shared = m_tmp + "/VeltraIM-" + std::to_string(::geteuid());
    }
    void TearDown() override
    {
        m_savedLocal ? plat::SetEnv(u"LOCALAPPDATA", *m_savedLocal) : plat::UnsetEnv(u"LOCALAPPDATA");
        m_savedTmp ? plat::SetEnv(u"TMPDIR", *m_savedTmp) : plat::UnsetEnv(u"TMPDIR");
        fs::remove_all(m_root);
    }

    // Read when gtest constructs the fixture, which is before SetUp. An empty optional makes
    // TearDown unset the variable again.
    std::optional<std::u16string> m_savedLocal = plat::GetEnv(u"LOCALAPPDATA");
    std::optional<std::u16string> m_savedTmp = plat::GetEnv(u"TMPDIR");
    std::string m_root, m_tmp, m_shared;
};

int Mode(const std::string& path)
{
    // lstat reports a link itself, not its target. If the call fails, st stays zero and the result
    // 0 fails a comparison with 0700.
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st.st_mode & 07777;
}

}  // namespace

TEST_F(AppFolderTest, LengthRuleAndCreation)
{
    // 259 characters are used as they are; 260 fall back to the private temporary folder.
    std::string base = m_root + "/";
    // The limit applies to the LOCALAPPDATA value, not to the finished path: 259 characters plus
    // the 19 of "/VeltraIM/auth.json" make 278 and are still accepted. The root must be shorter
    // than 259, or the unsigned subtraction wraps round.
    base += std::string(259 - base.size(), 'a');
    plat::SetEnv(u"LOCALAPPDATA", plat::Utf8ToUtf16(base));
    EXPECT_EQ(AppFilePath(u"auth.json"), plat::Utf8ToUtf16(base + "/VeltraIM/auth.json"));
    EXPECT_TRUE(plat::DirectoryExists(plat::Utf8ToUtf16(base + "/VeltraIM")));

    plat::SetEnv(u"LOCALAPPDATA", plat::Utf8ToUtf16(base + "b"));
    EXPECT_EQ(AppFilePath(u"settings.json"), plat::Utf8ToUtf16(m_shared + "/settings.json"));
    EXPECT_EQ(Mode(m_shared), 0700);
}

TEST_F(AppFolderTest, PrivateTempFolderTurnsDownWhatIsNotItsOwn)
{
    // What someone may have put at the folder's name (or at the old shared
    // name) before the client ran; none of it may be used.
    const std::string elsewhere = m_root + "/elsewhere";
    // chmod sets the mode because the umask would trim it at creation: with 022, 0777 would become
    // 0755.
    const auto folder = [](const std::string& path, mode_t mode) {
        fs::create_directory(path);
        return ::chmod(path.c_str(), mode) == 0;
    };
    struct Case {
        const char* name;
        std::function<bool()> prepare;  // false: this user cannot set the case up
        bool used;
    } cases[] = {
        {"missing", [] { return true; }, true},
        {"own 0700 folder", [&] { return folder(m_shared, 0700); }, true},
        {"0777 folder", [&] { return folder(m_shared, 0777); }, false},
        {"0750 folder", [&] { return folder(m_shared, 0750); }, false},
        {"0755 folder", [&] { return folder(m_shared, 0755); }, false},
        {"link to an 0700 folder",
         [&] {
             fs::create_directory_symlink(elsewhere, m_shared);
             return folder(elsewhere, 0700);
         },
         false},
        {"file", [&] { return plat::WriteFileAtomic(plat::Utf8ToUtf16(m_shared), "x"), true; }, false},
        {"another user's 0700 folder",
         [&] { return folder(m_shared, 0700) && ::chown(m_shared.c_str(), 65534, 65534) == 0; },  // needs root
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // remove_all deletes a link without following it, so the link's target needs its own
        // removal.
        fs::remove_all(m_shared);
        fs::remove_all(elsewhere);
        if (!c.prepare()) continue;
        const std::string folder = plat::Utf16ToUtf8(PrivateTempFolder());
        EXPECT_EQ(folder == m_shared, c.used);
        EXPECT_TRUE(folder.starts_with(m_tmp + "/")) << folder;
        EXPECT_EQ(Mode(folder), 0700);
        EXPECT_FALSE(fs::is_symlink(folder));
    }
}

TEST_F(AppFolderTest, LongPathStoresNeverGoToTheOldSharedFolder)
{
    // The folder earlier versions used, opened to everyone by another user.
    const std::string old = m_tmp + "/VeltraIM";
    fs::create_directory(old);
    ::chmod(old.c_str(), 0777);
    fs::create_directory(m_shared);
    ::chmod(m_shared.c_str(), 0777);
    plat::SetEnv(u"LOCALAPPDATA", plat::Utf8ToUtf16(m_root + "/" + std::string(300, 'l')));

    const std::string path = plat::Utf16ToUtf8(AppFilePath(u"auth.json"));
    // The slash matters: old is also a prefix of m_shared, so without it a sibling such as
    // VeltraIM-1000 would match too.
    EXPECT_FALSE(path.starts_with(old + "/")) << path;
    EXPECT_FALSE(path.starts_with(m_shared + "/")) << path;
    EXPECT_EQ(Mode(path.substr(0, path.rfind('/'))), 0700);
}
