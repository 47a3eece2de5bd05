// The GET that streams its body into a new file, against the local service's
// generated files: the bytes as sent, the limit, and no file left by any failure.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "platform/async/TestLoop.h"
#include "platform/core/PlatformError.h"
#include "platform/core/Text.h"
#include "platform/net/HttpClient.h"
#include "tests/support/DevService.h"

using namespace plat;
namespace fs = std::filesystem;

namespace {

// Fetches generated bodies from the shared development service into a folder named after the
// process, then checks both the result and what is on disk. Download folds the two outcomes into
// one int, so a test tells a response from an error by its sign. SetUp starts the UI thread first,
// because the wait inside Download runs on it, and empties the folder, because a leftover file
// would make a download fail as already existing.
class DownloadToFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::EnsureUiThread();
        m_dir = fs::temp_directory_path() / ("veltra-download-" + std::to_string(::getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // The response's status, or the PlatformError's code (negated, -1 for none).
    int Download(const std::string& query, const fs::path& to, std::uint64_t limit)
    {
        HttpClient client;
        const std::u16string url = veltra::test::DevService::Shared().BaseUrl() + Utf8ToUtf16("/gen/f.bin?" + query);
        try {
            return test::RunUntilComplete(client.DownloadToFileAsync(Uri(url), Utf8ToUtf16(to.string()), limit),
                                          std::chrono::seconds(20))
                .StatusCode();
        } catch (const PlatformError& e) {
            // EEXIST comes out as -EEXIST; a code of zero or below becomes -1, so an error can't
            // be taken for a status.
            return e.Code() > 0 ? -e.Code() : -1;
        }
    }

    fs::path m_dir;
};

TEST_F(DownloadToFileTest, TheBodyLandsInANewOwnerOnlyFile)
{
    const fs::path to = m_dir / "a.bin";
    ASSERT_EQ(Download("bytes=300000&chunk=7000", to, 1 << 20), 200);
    ASSERT_EQ(fs::file_size(to), 300000u);
    std::ifstream in(to, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // The body repeats sixteen digits. Steps of 4999 move 7 places on in that pattern, so the
    // samples meet all of its positions, and a 7000-byte chunk in the wrong place would shift it
    // by 8.
    for (std::size_t i = 0; i < bytes.size(); i += 4999) ASSERT_EQ(bytes[i], "0123456789abcdef"[i % 16]) << i;
    struct stat info {};
    ASSERT_EQ(::stat(to.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600);

    // A body of exactly the limit is whole.
    const fs::path exact = m_dir / "exact.bin";
    EXPECT_EQ(Download("bytes=4096&length=none", exact, 4096), 200);
    EXPECT_EQ(fs::file_size(exact), 4096u);
}

TEST_F(DownloadToFileTest, FailuresLeaveNoFile)
{
    struct Case {
        const char* name;
        std::string query;
        bool failure;  // a PlatformError, else a response that is not a success
    };
    const std::vector<Case> cases = {
        {"declared over the limit", "bytes=10000", true},
        {"more bytes than the limit, undeclared", "bytes=10000&length=none", true},
        {"cut off", "bytes=8000&cut=3000&length=8000", true},
        {"not found", "status=404", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path to = m_dir / "x.bin";
        // The cases share one path, so a file left by one would also make the next fail as already
        // existing.
        const int result = Download(c.query, to, 5000);
        if (c.failure) EXPECT_LT(result, 0);
        else EXPECT_EQ(result, 404);
        // symlink_status doesn't follow links, so even a dangling link would count as something
        // left behind.
        EXPECT_FALSE(fs::exists(fs::symlink_status(to)));
    }
}

TEST_F(DownloadToFileTest, AnExistingFileOrLinkIsNeverWritten)
{
    const fs::path taken = m_dir / "taken.txt";
    std::ofstream(taken) << "mine";
    // 100 bytes are well under the limit of 1000, which leaves the existing file as the reason to
    // fail.
    EXPECT_EQ(Download("bytes=100", taken, 1000), -EEXIST);
    std::ifstream in(taken);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "mine");

    const fs::path link = m_dir / "link.txt", target = m_dir / "target.txt";
    fs::create_symlink(target, link);
    // The link points at nothing. Following it would create target.txt, so the link itself has to
    // count as existing.
    EXPECT_EQ(Download("bytes=100", link, 1000), -EEXIST);
    EXPECT_FALSE(fs::exists(target));
}

}  // namespace
