// Pictures from other people, mutated: every decode a peer reaches (the
// bubble, the thumbnail, the avatar, which share one decoder, and the
// preparation of a picture to send) refuses the input or decodes it within
// the size it was asked for, and never holds memory the file only declares.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <fcntl.h>
#include <cstdio>
#include <filesystem>

#include "platform/core/Text.h"
#include "platform/media/Imaging.h"
#include "platform/ui/BitmapImage.h"
#include "platform/ui/Render.h"
#include "tests/hostile/HostileHarness.h"
#include "tests/support/Sanitizers.h"

using namespace veltra::test::hostile;
using plat::ui::BitmapImage;

namespace {

// As many pixels as any place in the window decodes a picture at.
constexpr std::uint64_t kMostPixels = 4ull << 20;
// What the process may grow by over a whole run: one decode's budget and
// then some, far below the gigabytes a declared size asks for.
constexpr long kMostGrowthKb = 512 * 1024;

long MaxResidentKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Each refusal is logged on stderr; thousands of them would bury the report.
class QuietStderr {
public:
    QuietStderr() : m_saved(dup(STDERR_FILENO))
    {
        std::fflush(stderr);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDERR_FILENO);
        close(null);
    }
    ~QuietStderr()
    {
        std::fflush(stderr);
        dup2(m_saved, STDERR_FILENO);
        close(m_saved);
    }

private:
    int m_saved;
};

std::string DecodedAt(std::string_view input, int width)
{
    auto bitmap = plat::ui::make<BitmapImage>();
    bitmap->DecodePixelWidth(width);
    bitmap->SetSource(std::string(input));
    if (!bitmap->IsLoaded()) return {};
    const std::uint64_t w = bitmap->PixelWidth(), h = bitmap->PixelHeight();
    if (w == 0 || h == 0 || w > std::uint64_t(width) || w * h > kMostPixels)
        return "decoded at " + std::to_string(w) + "x" + std::to_string(h) + " when asked " + std::to_string(width);
    return {};
}

std::string Prepared(std::string_view input, const std::u16string& path)
{
    if (!plat::media::WriteNewFile(path, input)) return "could not write " + plat::Utf16ToUtf8(path);
    const auto bitmap = plat::media::Bitmap::Decode(path);
    if (!bitmap) return {};
    const plat::media::PixelSize size = bitmap->Size();
    const std::uint64_t bytes = std::uint64_t(size.width) * std::uint64_t(size.height) * 4;
    if (size.width <= 0 || size.height <= 0 || bytes > plat::media::DecodeLimitBytes())
        return "prepared at " + std::to_string(size.width) + "x" + std::to_string(size.height);
    return {};
}

// The bubble (480), the thumbnail (280), the avatar (96) and the picture to send.
Target Pictures(const std::string& folder, const std::u16string& scratch, long& startKb)
{
    return {folder, [&scratch, &startKb](std::string_view input) {
                for (int width : {480, 280, 96})
                    if (std::string problem = DecodedAt(input, width); !problem.empty()) return problem;
                if (std::string problem = Prepared(input, scratch); !problem.empty()) return problem;
                if (MaxResidentKb() - startKb > kMostGrowthKb)
                    return "resident memory grew by " + std::to_string((MaxResidentKb() - startKb) / 1024) + " MB";
                return std::string();
            }};
}

TEST(HostilePictures, EveryDecodeAPeerReaches)
{
    if (veltra::test::kSanitized) GTEST_SKIP() << veltra::test::kResidentMemoryUnderSanitizer;
    plat::ui::EnsureGuiApplication();
    const std::filesystem::path scratch = std::filesystem::path(testing::TempDir()) / "hostile-picture";
    const std::u16string path = plat::Utf8ToUtf16(scratch.string());
    long startKb = MaxResidentKb();
    {
        QuietStderr quiet;
        // The refused files, and sound ones of each format whose mutations reach deeper.
        Exercise(Pictures("pictures", path, startKb));
        Exercise(Pictures("pictures-well-formed", path, startKb));
    }
    std::filesystem::remove(scratch);
}

// The sound files are what the mutations start from: each must decode.
TEST(HostilePictures, TheWellFormedOnesDecode)
{
    plat::ui::EnsureGuiApplication();
    for (const std::string& input : LoadCorpus("pictures-well-formed")) {
        auto bitmap = plat::ui::make<BitmapImage>();
        bitmap->DecodePixelWidth(480);
        bitmap->SetSource(input);
        EXPECT_TRUE(bitmap->IsLoaded()) << input.size() << " bytes";
    }
}

}  // namespace
