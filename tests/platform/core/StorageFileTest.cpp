// Storage files and folders: what opens, what each reports, and new files
// made exclusively under unique names.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/async/TestLoop.h"
#include "platform/core/PlatformError.h"
#include "platform/core/StorageFile.h"
#include "platform/core/Text.h"

namespace {

using namespace plat;
namespace fs = std::filesystem;

class StorageFileTest : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite and so ahead of the RunUntilComplete calls
    // that drive the asynchronous operations below.
    static void SetUpTestSuite() { test::EnsureUiThread(); }
    void SetUp() override
    {
        char tmpl[] = "/tmp/veltra-storage-XXXXXX";
        // mkdtemp fills in the array in place, and m_dir keeps a copy after the array is gone.
        m_dir = ::mkdtemp(tmpl);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    std::u16string Path(const std::string& name) const { return Utf8ToUtf16(m_dir + "/" + name); }
    void Write(const std::string& name, const std::string& bytes) const { std::ofstream(m_dir + "/" + name) << bytes; }

    std::string m_dir;
};

TEST_F(StorageFileTest, OnlyAnExistingRegularFileByItsFullPathOpens)
{
    Write("照片 1.JPG", "12345");
    fs::create_directory(m_dir + "/folder");
    fs::create_symlink(m_dir + "/照片 1.JPG", m_dir + "/link.jpg");
    struct Case {
        const char* name;
        std::u16string path;
        bool opens;
    } cases[] = {
        {"file", Path("照片 1.JPG"), true},
        {"link to a file", Path("link.jpg"), true},
        {"missing", Path("gone.txt"), false},
        {"folder", Path("folder"), false},
        {"device", u"/dev/null", false},
        {"relative", u"照片 1.JPG", false},
        {"empty", u"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<StorageFile> file;
        try {
            // A refused path may either throw or give null; both end as null here, so the table
            // only says whether a file opens.
            file = test::RunUntilComplete(StorageFile::GetFileFromPathAsync(c.path));
        } catch (const PlatformError&) {
            file = nullptr;
        }
        EXPECT_EQ(file != nullptr, c.opens);
    }
    auto file = test::RunUntilComplete(StorageFile::GetFileFromPathAsync(Path("照片 1.JPG")));
    EXPECT_EQ(file->Name(), u"照片 1.JPG");
    EXPECT_EQ(file->Path(), Path("照片 1.JPG"));
    EXPECT_EQ(file->ContentType(), u"image/jpeg");
    EXPECT_EQ(test::RunUntilComplete(file->GetBasicPropertiesAsync()).Size, 5u);
    auto stream = test::RunUntilComplete(file->OpenAsync(FileAccessMode::Read));
    // The 100 is an upper limit: the read returns the five bytes there are.
    EXPECT_EQ(stream->Read(100), "12345");
    // Gone meanwhile: examining it fails, deleting it again does not.
    test::RunUntilComplete(file->DeleteAsync());
    EXPECT_FALSE(fs::exists(m_dir + "/照片 1.JPG"));
    EXPECT_THROW(test::RunUntilComplete(file->GetBasicPropertiesAsync()), PlatformError);
    EXPECT_NO_THROW(test::RunUntilComplete(file->DeleteAsync()));
}

TEST_F(StorageFileTest, TheContentTypeComesFromTheNameIgnoringCase)
{
    struct Case {
        std::u16string name, type;
    } cases[] = {
        {u"a.png", u"image/png"},
        {u"B.PnG", u"image/png"},
        {u"c.pdf", u"application/pdf"},
        {u"d.txt", u"text/plain"},
        {u"e.tar.gz", u"application/x-compressed-tar"},
        {u"noext", u"application/octet-stream"},
        {u"f.zzzz9", u"application/octet-stream"},
    };
    // Nothing exists under /x/, so the type can come only from the name. Of "e.tar.gz" the double
    // ending counts, not just ".gz"; a name without an ending or with an unknown one gets the
    // general binary type.
    for (const Case& c : cases) EXPECT_EQ(StorageFile(u"/x/" + c.name).ContentType(), c.type) << Utf16ToUtf8(c.name);
    // What the desktop said stands.
    EXPECT_EQ(StorageFile(u"/x/a.png", u"Image/PNG").ContentType(), u"Image/PNG");
}

TEST_F(StorageFileTest, ANewFileTakesTheNextFreeNameOwnerOnlyAndNeverFollowsALink)
{
    Write("a.png", "old");
    Write("a (2).png", "old");
    // The link's target does not exist, so a creation that followed the link would make a file
    // outside the folder, which the check further down would find.
    fs::create_symlink("/tmp/veltra-storage-elsewhere", m_dir + "/b.png");
    auto folder = test::RunUntilComplete(StorageFolder::GetFolderFromPathAsync(Utf8ToUtf16(m_dir)));
    const auto create = [&](const char16_t* name, CreationCollisionOption option) {
        return test::RunUntilComplete(folder->CreateFileAsync(name, option));
    };
    // "a.png" and "a (2).png" are taken, so counting goes on to 3, and the number is placed before
    // the ending.
    auto made = create(u"a.png", CreationCollisionOption::GenerateUniqueName);
    EXPECT_EQ(made->Name(), u"a (3).png");
    EXPECT_EQ(fs::file_size(m_dir + "/a (3).png"), 0u);
    struct stat st {};
    ASSERT_EQ(::stat((m_dir + "/a (3).png").c_str(), &st), 0);
    // The new file is readable and writable by its owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(create(u"noext", CreationCollisionOption::GenerateUniqueName)->Name(), u"noext");
    // The first call took the plain name. Without an ending, the number simply goes last.
    EXPECT_EQ(create(u"noext", CreationCollisionOption::GenerateUniqueName)->Name(), u"noext (2)");
    // A link at the name is a taken name, never a way out of the folder.
    EXPECT_EQ(create(u"b.png", CreationCollisionOption::GenerateUniqueName)->Name(), u"b (2).png");
    EXPECT_FALSE(fs::exists("/tmp/veltra-storage-elsewhere"));
    EXPECT_THROW(create(u"a.png", CreationCollisionOption::FailIfExists), PlatformError);
    // A name that leads out of the folder is refused even though a unique name was asked for.
    EXPECT_THROW(create(u"../x.png", CreationCollisionOption::GenerateUniqueName), PlatformError);
    EXPECT_EQ(std::ifstream(m_dir + "/a.png").rdbuf() != nullptr, true);

    // Written through its stream.
    auto stream = test::RunUntilComplete(made->OpenAsync(FileAccessMode::ReadWrite));
    // The array's size sets how much is written, hence the size of 3 in a file that was created
    // empty.
    const std::uint8_t bytes[] = {1, 2, 3};
    stream->Write(bytes);
    stream->Flush();
    EXPECT_EQ(stream->Size(), 3u);

    // Opening a folder fails on a regular file and, below, on a path that is not absolute.
    EXPECT_THROW(test::RunUntilComplete(StorageFolder::GetFolderFromPathAsync(Path("a.png"))), PlatformError);
    EXPECT_THROW(test::RunUntilComplete(StorageFolder::GetFolderFromPathAsync(u"relative")), PlatformError);
}

}  // namespace
