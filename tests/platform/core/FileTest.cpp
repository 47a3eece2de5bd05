/*
 * Exercises atomic file writes, the sweeping of leftover temporaries, folder creation, the lookup
 * of well-known folders and the form of new GUIDs. The file tests work in a fresh directory under
 * /tmp and compare its whole listing with what should remain. Threads, forked children and SIGKILL
 * put writers in competition or cut them off midway. To observe the order of rename and folder
 * flush, the program defines its own fsync, which records into mutex-guarded globals while a
 * target is being watched and then calls the real one.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <atomic>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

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
        // mkdtemp writes the chosen name over the X characters, so the template must be a writable
        // array; m_dir copies the result before the array goes out of scope.
        char tmpl[] = "/tmp/veltra-core-XXXXXX";
        m_dir = ::mkdtemp(tmpl);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    std::u16string Path(const char* name) const { return Utf8ToUtf16(m_dir + "/" + name); }

    std::string m_dir;
};

// Gives the permission bits alone: a regular file's 0100600 masked with 0777 leaves 0600. Because
// st starts zeroed, a path that cannot be examined reads as mode 0 and fails the comparison.
int Mode(const std::u16string& path)
{
    struct stat st {};
    ::stat(Utf16ToUtf8(path).c_str(), &st);
    return st.st_mode & 0777;
}

// Lists one level only, with folders and links under their own names. The set makes the comparison
// independent of directory order.
std::set<std::string> Names(const std::string& dir)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

// Every fsync of this program passes here first, so a test can see which
// folders were flushed and what the target held at that moment.
struct FolderFlush {
    std::string folder;
    std::string targetContent;
};
// Guards both the watched target and the list of flushes. It is not recursive, so a test must
// release it before calling WriteFileAtomic, whose folder flush takes it again on the same thread.
std::mutex g_flushMutex;
// Empty means that nothing is recorded.
std::string g_watchedTarget;
std::vector<FolderFlush> g_folderFlushes;

}  // namespace

extern "C" int fsync(int fd)
{
    // RTLD_NEXT looks up the definition after this one; a plain call to fsync here would recurse.
    // The lookup runs once, and its result is kept.
    static const auto realFsync = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "fsync"));
    struct stat st {};
    // Flushes of ordinary files are passed on unrecorded; only a descriptor of a directory counts
    // as a folder flush.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        std::lock_guard lock(g_flushMutex);
        if (!g_watchedTarget.empty()) {
            char folder[PATH_MAX] = {};
            // A descriptor carries no path, so the folder's name is read from its link under
            // /proc. The zeroed buffer and the size less one keep the text terminated, as readlink
            // adds no null.
            const std::string link = "/proc/self/fd/" + std::to_string(fd);
            (void)!::readlink(link.c_str(), folder, sizeof folder - 1);
            // Reading the target now, before the real flush, shows whether the rename has already
            // happened: old content here would mean that the folder was flushed too early.
            std::ifstream in(g_watchedTarget, std::ios::binary);
            g_folderFlushes.push_back({folder, std::string(std::istreambuf_iterator<char>(in), {})});
        }
    }
    return realFsync(fd);
}

namespace {}  // namespace

TEST_F(TempDir, AtomicWriteCreatesOwnerOnlyFileAndReplacesWhole)
{
    const auto path = Path("a.json");
    WriteFileAtomic(path, "first");
    EXPECT_EQ(ReadFileBytes(path), "first");
    EXPECT_EQ(Mode(path), 0600);
    // The second write is far longer than the first, so the size shows that the content was
    // replaced as a whole.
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
    // The file must exist before the fork, since the parent may read before the child's first
    // write and ReadFileBytes throws on a missing file.
    WriteFileAtomic(path, a);
    const pid_t child = ::fork();
    if (child == 0) {
        // Starts with b at i = 0 and then alternates, so successive writes change both length and
        // content. The child leaves by _exit so that it does not run the parent's exit handlers or
        // flush its copied output buffers.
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

TEST_F(TempDir, WriteRemovesStaleTemporariesOfItsTargetOnly)
{
    // Orphans as a killed writer leaves them, beside files that only look alike.
    for (const char* name : {"a.json.tmp-0123abcd", "a.json.tmp-ffffffff", "a.json.tmp-12345678"}) {
        // Each orphan is itself the target of this write, so its own name, not a.json, decides
        // what gets swept, and the orphans survive one another's creation.
        WriteFileAtomic(Path(name), "orphan");
    }
    // Each name misses the pattern of target, ".tmp-" and eight lower-case hex digits in one way:
    // no such suffix, seven digits, nine digits, capitals, another target, a longer target that
    // ends alike, or a "g" among the digits.
    const std::set<std::string> survivors = {"a.json.bak",          "a.json.tmp-0123abc",  "a.json.tmp-0123abcde",
                                             "a.json.tmp-0123ABCD", "b.json.tmp-0123abcd", "xa.json.tmp-0123abcd",
                                             "a.json.tmp-0123abcg"};
    for (const std::string& name : survivors) WriteFileAtomic(Path(name.c_str()), "keep");
    fs::create_directory(m_dir + "/a.json.tmp-dddddddd");  // not a file
    // The name matches, but it is a link, and only regular files are swept; neither the link nor
    // the a.json.bak behind it may go.
    fs::create_symlink(m_dir + "/a.json.bak", m_dir + "/a.json.tmp-eeeeeeee");

    WriteFileAtomic(Path("a.json"), "new");

    std::set<std::string> expected = survivors;
    expected.insert({"a.json", "a.json.tmp-dddddddd", "a.json.tmp-eeeeeeee"});
    EXPECT_EQ(Names(m_dir), expected);
    EXPECT_EQ(ReadFileBytes(Path("a.json")), "new");
}

TEST_F(TempDir, TheFolderSweepRemovesStaleTemporariesOfEveryTarget)
{
    // The survivors first: the write of "a.json" would sweep its own orphans.
    const std::set<std::string> survivors = {
        "a.json",        "a.json.tmp-0123abc", "a.json.tmp-0123abcde", "a.json.tmp-0123ABCD",
        ".tmp-0123abcd", "a.json.tmp-0123abcg"};
    for (const std::string& name : survivors) WriteFileAtomic(Path(name.c_str()), "keep");
    const std::set<std::string> orphans = {"a.json.tmp-0123abcd", "b.json.tmp-ffffffff",
                                           "favorites.7.json.tmp-12345678"};
    for (const std::string& name : orphans) WriteFileAtomic(Path(name.c_str()), "orphan");
    fs::create_directory(m_dir + "/c.json.tmp-dddddddd");  // not a file
    fs::create_directory(m_dir + "/inner");
    // The folder has to exist by now, as WriteFileAtomic does not create missing parents.
    WriteFileAtomic(Path("inner/d.json.tmp-0123abcd"), "below: not swept");

    RemoveStaleWriteTemporaries(plat::Utf8ToUtf16(m_dir));

    std::set<std::string> expected = survivors;
    expected.insert({"c.json.tmp-dddddddd", "inner"});
    EXPECT_EQ(Names(m_dir), expected);
    EXPECT_TRUE(FileExists(Path("inner/d.json.tmp-0123abcd")));
}

TEST_F(TempDir, WriteKeepsTemporaryAnotherProcessIsWriting)
{
    // A child holds a temporary as a live writer does (open and locked) until told to stop.
    const auto live = Path("a.json.tmp-0badc0de");
    WriteFileAtomic(live, "");
    // One pipe reports that the child holds the lock, the other tells it to exit; without the
    // first, the parent could sweep before the lock exists.
    int ready[2], done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        // The lock belongs to this open file, which the child opens after the fork, so the parent
        // has no share in it and the child's exit releases it.
        const int fd = ::open(Utf16ToUtf8(live).c_str(), O_WRONLY);
        ::flock(fd, LOCK_EX);
        char c = 1;
        (void)!::write(ready[1], &c, 1);
        (void)!::read(done[0], &c, 1);
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    // This write sweeps a.json's temporaries, and the name of the live one matches; only the lock
    // held by the child keeps it.
    WriteFileAtomic(Path("a.json"), "x");
    EXPECT_TRUE(FileExists(live));
    (void)!::write(done[1], &c, 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    // The child has been reaped, so its lock is gone and the same file is now an orphan that this
    // write removes.
    WriteFileAtomic(Path("a.json"), "y");
    EXPECT_FALSE(FileExists(live));
    for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
}

TEST_F(TempDir, ConcurrentWritersOfOneFileAllSucceed)
{
    // Each writer cleans before it writes; none may take another's temporary for an orphan.
    const auto path = Path("shared.json");
    std::atomic<int> failures{0};
    std::vector<std::thread> writers;
    // Eight threads with 200 writes each make 1600 cycles of sweep, write and rename on one
    // target. Each thread has its own length and letter, from 1000 of 'a' to 1007 of 'h'.
    for (int t = 0; t < 8; ++t) {
        writers.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                try {
                    WriteFileAtomic(path, std::string(1000 + t, 'a' + t));
                } catch (const PlatformError&) {
                    ++failures;
                }
            }
        });
    }
    for (auto& w : writers) w.join();
    EXPECT_EQ(failures, 0);
    // Comparing the whole listing also shows that no writer left its temporary behind.
    EXPECT_EQ(Names(m_dir), std::set<std::string>{"shared.json"});
}

TEST_F(TempDir, WritersKilledMidWriteLeaveNothingAfterTheNextWrite)
{
    const auto path = Path("settings.json");
    // A megabyte makes each write last long enough for the kill to have a good chance of landing
    // inside one.
    const std::string big(1 << 20, 's');
    for (int round = 0; round < 20; ++round) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            WriteFileAtomic(path, big);
            char c = 1;
            (void)!::write(ready[1], &c, 1);
            // Loops until killed. SIGKILL cannot be caught, so no cleanup runs in the child, and a
            // temporary it had open stays on disk.
            for (;;) WriteFileAtomic(path, big);
        }
        char c = 0;
        // Waits until one whole write is done, so the kill meets a child that is in its endless
        // loop and not one still starting up.
        ASSERT_EQ(::read(ready[0], &c, 1), 1);
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        ::close(ready[0]);
        ::close(ready[1]);
    }
    // Has to clear whatever the last killed child left; leftovers of earlier rounds also met the
    // first write of the following child.
    WriteFileAtomic(path, "final");
    EXPECT_EQ(Names(m_dir), std::set<std::string>{"settings.json"});
    EXPECT_EQ(ReadFileBytes(path), "final");
}

TEST_F(TempDir, WriteFlushesTheFolderAfterTheRename)
{
    const auto path = Path("auth.json");
    WriteFileAtomic(path, "old");
    {
        std::lock_guard lock(g_flushMutex);
        // Watching starts after the "old" write, so its flush is not counted. The lock's scope
        // ends before the next write, which would otherwise deadlock in fsync.
        g_watchedTarget = Utf16ToUtf8(path);
        g_folderFlushes.clear();
    }
    WriteFileAtomic(path, "new");
    std::lock_guard lock(g_flushMutex);
    // Switches recording off again, so the writes of later tests add nothing.
    g_watchedTarget.clear();
    ASSERT_EQ(g_folderFlushes.size(), 1u);
    // The link under /proc gives the resolved path, so m_dir is resolved too; the two would differ
    // if /tmp were itself a link.
    EXPECT_EQ(g_folderFlushes[0].folder, fs::canonical(m_dir).string());
    EXPECT_EQ(g_folderFlushes[0].targetContent, "new");  // the rename came first
}

TEST_F(TempDir, WriteIntoMissingFolderFailsWithMessageAndLeavesNothing)
{
    try {
        WriteFileAtomic(Path("missing/a.json"), "x");
        FAIL() << "expected PlatformError";
    } catch (const PlatformError& e) {
        // The message must carry the system's own text for a missing path, not just a general
        // failure.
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
    // Checks the topmost folder made on the way, as parents must be as private as the last one.
    EXPECT_EQ(Mode(Path("x")), 0700);
    WriteFileAtomic(Path("file"), "");
    // An existing folder is accepted, but a regular file at the path is an error.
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
    // The environment belongs to the whole process, so the four variables are saved here and put
    // back below, or unset if they were not set before.
    const auto saved = GetEnv(u"LOCALAPPDATA");
    const auto savedXdg = GetEnv(u"XDG_DATA_HOME");
    const auto savedConfig = GetEnv(u"XDG_CONFIG_HOME");
    const auto savedHome = GetEnv(u"HOME");
    SetEnv(u"LOCALAPPDATA", u"/la");
    SetEnv(u"XDG_DATA_HOME", u"/xdg");
    SetEnv(u"XDG_CONFIG_HOME", u"/xdg-config");
    SetEnv(u"HOME", u"/home/u");
    EXPECT_EQ(LocalAppDataFolder(), u"/la");
    EXPECT_EQ(UserConfigFolder(), u"/la/.config");  // tests that redirect the data redirect the key too
    UnsetEnv(u"LOCALAPPDATA");
    EXPECT_EQ(LocalAppDataFolder(), u"/xdg");
    EXPECT_EQ(UserConfigFolder(), u"/xdg-config");
    // An empty value counts as unset, so both lookups fall through to the folders under HOME.
    SetEnv(u"XDG_DATA_HOME", u"");
    SetEnv(u"XDG_CONFIG_HOME", u"");
    EXPECT_EQ(LocalAppDataFolder(), u"/home/u/.local/share");
    EXPECT_EQ(UserConfigFolder(), u"/home/u/.config");
    saved ? SetEnv(u"LOCALAPPDATA", *saved) : UnsetEnv(u"LOCALAPPDATA");
    savedXdg ? SetEnv(u"XDG_DATA_HOME", *savedXdg) : UnsetEnv(u"XDG_DATA_HOME");
    savedConfig ? SetEnv(u"XDG_CONFIG_HOME", *savedConfig) : UnsetEnv(u"XDG_CONFIG_HOME");
    savedHome ? SetEnv(u"HOME", *savedHome) : UnsetEnv(u"HOME");

    const auto savedTmp = GetEnv(u"TMPDIR");
    SetEnv(u"TMPDIR", u"/var/tmp");
    // The result ends in a slash even though the variable has none.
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
    // Two braces around 36 characters in groups of 8, 4, 4, 4 and 12, which puts the dashes at 9,
    // 14, 19 and 24.
    ASSERT_EQ(a.size(), 38u);
    EXPECT_EQ(a.front(), u'{');
    EXPECT_EQ(a.back(), u'}');
    for (size_t i : {9u, 14u, 19u, 24u}) EXPECT_EQ(a[i], u'-');
    EXPECT_EQ(a[15], u'4');
    // The first digit of the fourth group carries the variant: its top two bits are 10, which
    // leaves 8, 9, a or b.
    EXPECT_NE(std::u16string(u"89ab").find(a[20]), std::u16string::npos);
    for (char16_t c : a)
        EXPECT_TRUE(c == u'{' || c == u'}' || c == u'-' || (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'));
}
