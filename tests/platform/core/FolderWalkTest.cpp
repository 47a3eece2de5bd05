// The folder walk: sizes and removals that never go through a link.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/FolderWalk.h"
#include "platform/core/Text.h"

namespace {

namespace fs = std::filesystem;

// Creates the parent folders first, because opening an ofstream does not.
void Put(const fs::path& p, std::size_t bytes)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << std::string(bytes, 'x');
}

std::u16string U(const fs::path& p)
{
    return plat::Utf8ToUtf16(p.string());
}

class FolderWalkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps runs at the same time apart; whatever an earlier process with the
        // same id left is removed first.
        m_root = fs::temp_directory_path() / ("veltra-walk-" + std::to_string(::getpid()));
        fs::remove_all(m_root);
        m_dir = m_root / "temp";
        m_outside = m_root / "outside";
        // Inside: 10 + 20 at the top, 300 and 4000 in sub-folders, store names at the top.
        Put(m_dir / "a.bin", 10);
        Put(m_dir / "中文 名.jpg", 20);
        Put(m_dir / "uploads" / "b.jpg", 300);
        Put(m_dir / "uploads" / "deeper" / "c.jpg", 4000);
        Put(m_dir / "settings.json", 5);
        // Outside, reached only through links.
        Put(m_outside / "big.bin", 50000);
        // The outside files are far larger than the 4335 bytes inside, so following even one link
        // would show in the total.
        Put(m_outside / "folder" / "more.bin", 600000);
        fs::create_symlink(m_outside / "big.bin", m_dir / "link-to-file");
        fs::create_symlink(m_outside / "folder", m_dir / "link-to-folder");
        fs::create_symlink(m_outside / "folder", m_dir / "uploads" / "nested-link");
    }
    void TearDown() override { fs::remove_all(m_root); }

    fs::path m_root, m_dir, m_outside;
};

TEST_F(FolderWalkTest, SizeCountsRegularFilesAtEveryDepthAndNothingBehindLinks)
{
    EXPECT_EQ(plat::FolderFilesSize(U(m_dir)), 10u + 20 + 300 + 4000 + 5);
    EXPECT_EQ(plat::FolderFilesSize(U(m_root / "missing")), 0u);
    // A missing folder and an empty path both give 0 instead of an error.
    EXPECT_EQ(plat::FolderFilesSize(u""), 0u);
}

TEST_F(FolderWalkTest, AFolderThatDeniesAccessCountsAsEmpty)
{
    // Root reads any folder whatever its mode; the check needs an ordinary user.
    if (::geteuid() == 0) GTEST_SKIP() << "runs as root: permissions do not deny";
    Put(m_dir / "closed" / "secret.bin", 777);
    // Without permissions the folder can be neither listed nor entered, so its 777 bytes must be
    // absent from the total while the rest is still counted.
    fs::permissions(m_dir / "closed", fs::perms::none);
    EXPECT_EQ(plat::FolderFilesSize(U(m_dir)), 10u + 20 + 300 + 4000 + 5);
    // TearDown could not empty the closed folder, so access is given back first.
    fs::permissions(m_dir / "closed", fs::perms::owner_all);
}

TEST_F(FolderWalkTest, ClearingBelowRemovesWhatTheSizeCountsButTheKeptFilesAndNoFolder)
{
    std::vector<std::u16string> asked;
    // The callback returns true for a file to keep. The folder is passed with a trailing slash,
    // yet the paths handed to the callback must match those built without a doubled one.
    const std::size_t removed = plat::RemoveFilesBelow(U(m_dir.string() + "/"), [&](std::u16string_view path) {
        asked.emplace_back(path);
        return path == U(m_dir / "settings.json") || path == U(m_dir / "uploads" / "deeper" / "c.jpg");
    });
    // Five regular files less the two kept ones: a.bin, the named jpg and b.jpg go.
    EXPECT_EQ(removed, 3u);
    // What is left is settings.json with 5 bytes and c.jpg with 4000.
    EXPECT_EQ(plat::FolderFilesSize(U(m_dir)), 5u + 4000);
    for (const char* gone : {"a.bin", "中文 名.jpg", "uploads/b.jpg"}) EXPECT_FALSE(fs::exists(m_dir / gone)) << gone;
    EXPECT_TRUE(fs::is_directory(m_dir / "uploads" / "deeper"));
    // Asked by full path, each regular file once; links are no files.
    EXPECT_EQ(asked.size(), 5u);
    EXPECT_NE(std::find(asked.begin(), asked.end(), U(m_dir / "uploads" / "b.jpg")), asked.end());
    EXPECT_TRUE(fs::is_symlink(m_dir / "link-to-file"));
    EXPECT_TRUE(fs::is_symlink(m_dir / "link-to-folder"));
    EXPECT_TRUE(fs::is_symlink(m_dir / "uploads" / "nested-link"));
    EXPECT_EQ(fs::file_size(m_outside / "big.bin"), 50000u);
    EXPECT_EQ(fs::file_size(m_outside / "folder" / "more.bin"), 600000u);
}

TEST_F(FolderWalkTest, AFolderGivenAsALinkIsRefusedWhole)
{
    const fs::path link = m_root / "linked-temp";
    fs::create_symlink(m_outside, link);
    EXPECT_EQ(plat::FolderFilesSize(U(link)), 0u);
    // No callback means that no file is kept, so the 0 comes from refusing the link itself; the
    // file behind it must survive.
    EXPECT_EQ(plat::RemoveFilesBelow(U(link), nullptr), 0u);
    EXPECT_TRUE(fs::exists(m_outside / "big.bin"));
}

}  // namespace
