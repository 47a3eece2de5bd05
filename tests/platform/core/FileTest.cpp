#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/core/Environment.h"
#include "platform/core/File.h"
#include "platform/core/Guid.h"
#include "platform/core/PlatformError.h"
#include "platform/core/Text.h"

using namespace plat;
namespace fs = std::filesystem;

namespace {

class TempDir : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/veltra-core-XXXXXX";
        m_dir = ::mkdtemp(tmpl);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    std::u16string Path(const char* name) const { return Utf8ToUtf16(m_dir + "/" + name); }

    std::string m_dir;
};

int Mode(const std::u16string& path)
{
    struct stat st {};
    ::stat(Utf16ToUtf8(path).c_str(), &st);
    return st.st_mode & 0777;
}

}  // namespace

TEST_F(TempDir, AtomicWriteCreatesOwnerOnlyFileAndReplacesWhole)
{
    const auto path = Path("a.json");
    WriteFileAtomic(path, "first");
    EXPECT_EQ(ReadFileBytes(path), "first");
    EXPECT_EQ(Mode(path), 0600);
    WriteFileAtomic(path, std::string(100000, 'x'));
    EXPECT_EQ(ReadFileBytes(path).size(), 100000u);
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator{}), 1);
}

TEST_F(TempDir, ReaderNeverSeesATornFile)
{
    // A child rewrites the file as fast as it can with two contents of different
    // lengths; every read must see one of them whole.
    const auto path = Path("race.json");
    const std::string a(4096, 'a'), b(70000, 'b');
    WriteFileAtomic(path, a);
    const pid_t child = ::fork();
    if (child == 0) {
        for (int i = 0; i < 400; ++i) WriteFileAtomic(path, i % 2 ? a : b);
        ::_exit(0);
    }
    for (int i = 0; i < 400; ++i) {
        const std::string got = ReadFileBytes(path);
        ASSERT_TRUE(got == a || got == b) << "torn read of " << got.size() << " bytes";
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(TempDir, WriteIntoMissingFolderFailsWithMessageAndLeavesNothing)
{
    try {
        WriteFileAtomic(Path("missing/a.json"), "x");
        FAIL() << "expected PlatformError";
    } catch (const PlatformError& e) {
        EXPECT_NE(e.Message().find(u"No such file"), std::u16string::npos);
    }
    EXPECT_THROW(ReadFileBytes(Path("nothing")), PlatformError);
}

TEST_F(TempDir, CreateDirectoriesMakesOwnerOnlyParents)
{
    const auto deep = Path("x/y/z");
    CreateDirectories(deep);
    CreateDirectories(deep);  // existing is fine
    EXPECT_TRUE(DirectoryExists(deep));
    EXPECT_EQ(Mode(Path("x")), 0700);
    WriteFileAtomic(Path("file"), "");
    EXPECT_THROW(CreateDirectories(Path("file")), PlatformError);
}

TEST(JoinPath, InsertsOneSeparator)
{
    EXPECT_EQ(JoinPath(u"/a", u"b"), u"/a/b");
    EXPECT_EQ(JoinPath(u"/a/", u"b"), u"/a/b");
    EXPECT_EQ(JoinPath(u"/a/", u"/b"), u"/a/b");
}

TEST(Folders, LocalAppDataFollowsEnvironmentOrder)
{
    const auto saved = GetEnv(u"LOCALAPPDATA");
    const auto savedXdg = GetEnv(u"XDG_DATA_HOME");
    const auto savedHome = GetEnv(u"HOME");
    SetEnv(u"LOCALAPPDATA", u"/la");
    SetEnv(u"XDG_DATA_HOME", u"/xdg");
    SetEnv(u"HOME", u"/home/u");
    EXPECT_EQ(LocalAppDataFolder(), u"/la");
    UnsetEnv(u"LOCALAPPDATA");
    EXPECT_EQ(LocalAppDataFolder(), u"/xdg");
    SetEnv(u"XDG_DATA_HOME", u"");
    EXPECT_EQ(LocalAppDataFolder(), u"/home/u/.local/share");
    saved ? SetEnv(u"LOCALAPPDATA", *saved) : UnsetEnv(u"LOCALAPPDATA");
    savedXdg ? SetEnv(u"XDG_DATA_HOME", *savedXdg) : UnsetEnv(u"XDG_DATA_HOME");
    savedHome ? SetEnv(u"HOME", *savedHome) : UnsetEnv(u"HOME");

    const auto savedTmp = GetEnv(u"TMPDIR");
    SetEnv(u"TMPDIR", u"/var/tmp");
    EXPECT_EQ(TempFolder(), u"/var/tmp/");
    UnsetEnv(u"TMPDIR");
    EXPECT_EQ(TempFolder(), u"/tmp/");
    if (savedTmp) SetEnv(u"TMPDIR", *savedTmp);
}

TEST(GuidTest, BracedLowerCaseVersion4)
{
    const auto a = Guid::NewGuid().ToBracedString();
    const auto b = Guid::NewGuid().ToBracedString();
    EXPECT_NE(a, b);
    ASSERT_EQ(a.size(), 38u);
    EXPECT_EQ(a.front(), u'{');
    EXPECT_EQ(a.back(), u'}');
    for (size_t i : {9u, 14u, 19u, 24u}) EXPECT_EQ(a[i], u'-');
    EXPECT_EQ(a[15], u'4');
    EXPECT_NE(std::u16string(u"89ab").find(a[20]), std::u16string::npos);
    for (char16_t c : a) EXPECT_TRUE(c == u'{' || c == u'}' || c == u'-' || (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'));
}
