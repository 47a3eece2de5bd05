// Preparing a picture for upload: the size rules, the orientation, white under
// transparency, the first frame, the colour profile, quality 90, the files
// that come back as they are, and nothing left behind by a failure.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>

#include "composer/ImagePrep.h"
#include "platform/core/File.h"
#include "platform/core/Text.h"
#include "tests/composer/ImageFiles.h"

namespace veltra::test {
namespace {

namespace fs = std::filesystem;
using winrt::VeltraIM::implementation::composer::PrepareImageForUpload;

// Gives each test a folder named by process and test, and points TMPDIR at the tmp folder inside
// it. Prepared files land there while the pictures written by Write stay outside, so TempFiles
// sees only what the preparation made.
class ImagePrepTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root = fs::temp_directory_path() / ("image-prep-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_root);
        fs::create_directories(m_root / "tmp");
        // Copied into a string before setenv, which may invalidate the pointer getenv returned. An
        // empty copy makes TearDown unset the variable.
        const char* old = std::getenv("TMPDIR");
        m_oldTmp = old ? old : "";
        ::setenv("TMPDIR", (m_root / "tmp").c_str(), 1);
    }
    void TearDown() override
    {
        if (m_oldTmp.empty()) ::unsetenv("TMPDIR");
        else ::setenv("TMPDIR", m_oldTmp.c_str(), 1);
        fs::remove_all(m_root);
    }

    std::u16string Write(const std::string& name, const std::string& bytes)
    {
        const fs::path path = m_root / name;
        plat::WriteFileAtomic(plat::Utf8ToUtf16(path.string()), bytes);
        return plat::Utf8ToUtf16(path.string());
    }
    // Everything in the temporary directory, below it too.
    std::vector<fs::path> TempFiles()
    {
        std::vector<fs::path> files;
        // Directories are not listed, so a folder that the preparation creates does not count as a
        // leftover.
        for (const auto& entry : fs::recursive_directory_iterator(m_root / "tmp"))
            if (entry.is_regular_file()) files.push_back(entry.path());
        return files;
    }
    // Prepares and reads the result back.
    Bitmap Prepared(const std::u16string& path)
    {
        const std::u16string out = PrepareImageForUpload(path);
        // The input path coming back means that the picture could not be prepared.
        EXPECT_NE(out, path);
        const std::string bytes = plat::ReadFileBytes(out);
        EXPECT_EQ(bytes.substr(0, 2), "\xFF\xD8") << "a JPEG";
        auto decoded = Bitmap::Decode(out);
        EXPECT_TRUE(decoded.has_value());
        // The expectation above records a failed decode without leaving the method, so the caller
        // still needs a picture: it gets one of 1 × 1.
        return decoded ? *decoded : Bitmap::Filled({1, 1}, {});
    }

    fs::path m_root;
    std::string m_oldTmp;
};

// The longer side comes down to 2560 and the other is multiplied by the same ratio: 2600 × 1950
// gives 1950 × 2560 / 2600 = 1920.
TEST_F(ImagePrepTest, ALongSideAboveTheCapIsScaledToItWithItsRounding)
{
    struct Case {
        PixelSize in, out;
    } cases[] = {
        {{2560, 1000}, {2560, 1000}},  // at the cap: re-encoded at its own size
        {{2561, 1000}, {2560, 1000}},  // 1000 × 2560 / 2561 = 999.6
        {{1000, 3000}, {853, 2560}},  // portrait: 853.3
        {{2600, 1950}, {2560, 1920}}, {{4100, 1025}, {2560, 640}},  // 640.0
        {{5120, 1001}, {2560, 501}},  // 500.5 rounds away from zero
        {{20000, 3}, {2560, 1}},  // 0.38: the short side stays 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.in.width) + "x" + std::to_string(c.in.height));
        const std::u16string path = Write("in.png", Bitmap::Filled(c.in, kGrey).EncodePng());
        EXPECT_EQ(Prepared(path).Size(), c.out);
    }
}

TEST_F(ImagePrepTest, APhotoTakenOnItsSideIsSentUpright)
{
    // The red corner of the stored pixels, where it shows once the tag is applied.
    struct Case {
        int orientation;
        PixelSize upright;
        bool right, bottom;
    } cases[] = {
        {1, {60, 30}, false, false},
        {3, {60, 30}, true, true},
        {6, {30, 60}, true, false},
        {8, {30, 60}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        const std::string jpeg = MarkedPicture({60, 30}).EncodeJpeg(95);
        const Bitmap out = Prepared(Write("side.jpg", WithOrientation(jpeg, c.orientation)));
        ASSERT_EQ(out.Size(), c.upright);
        // Aims inside the 10 × 10 square: 4 pixels from the left or top edge, or 5 back from the
        // far end. For orientation 6 the upright size is 30 × 60, so the point is (25, 4).
        const int x = c.right ? c.upright.width - 5 : 4, y = c.bottom ? c.upright.height - 5 : 4;
        EXPECT_TRUE(Near(out.PixelAt(x, y), kRed));
        // The point mirrored through the centre must be grey, (4, 55) for orientation 6, so that
        // red in more than one corner does not pass.
        EXPECT_TRUE(Near(out.PixelAt(c.upright.width - 1 - x, c.upright.height - 1 - y), kGrey));
    }
    // The cap is on the upright size: stored 3000 × 1000 on its side is 1000 × 3000.
    const std::string tall = WithOrientation(MarkedPicture({3000, 1000}).EncodeJpeg(90), 6);
    EXPECT_EQ(Prepared(Write("tall.jpg", tall)).Size(), (PixelSize{853, 2560}));
}

TEST_F(ImagePrepTest, TransparentPixelsBecomeWhiteScaledOrNot)
{
    // The first size is below the cap and keeps its pixels; the second is scaled to 2560 × 85,
    // which shrinks the black square to about 17 pixels, so (2, 2) is still inside it.
    for (const PixelSize size : {PixelSize{40, 40}, PixelSize{3000, 100}}) {
        SCOPED_TRACE(size.width);
        // The clear pixels have black as their colour, so merely dropping the alpha would turn
        // them black and hide the square.
        Bitmap picture = Bitmap::Filled(size, Rgba{0, 0, 0, 0});
        picture.FillRect(0, 0, 20, 20, Rgba{0, 0, 0, 255});  // black text on nothing
        const Bitmap out = Prepared(Write("clear.png", picture.EncodePng()));
        EXPECT_TRUE(Near(out.PixelAt(out.Size().width - 2, out.Size().height - 2), Rgba{255, 255, 255, 255}, 8));
        EXPECT_TRUE(Near(out.PixelAt(2, 2), Rgba{0, 0, 0, 255}, 8));
    }
}

TEST_F(ImagePrepTest, AnAnimatedGifGivesItsFirstFrame)
{
    const Bitmap out = Prepared(Write("moving.gif", TwoFrameGif({8, 8}, kRed, kBlue)));
    EXPECT_EQ(out.Size(), (PixelSize{8, 8}));
    // The second frame is blue, so red in the middle tells the first frame from the last.
    EXPECT_TRUE(Near(out.PixelAt(4, 4), kRed));
}

// A photo taken in wide colours arrives in them: the JPEG sent carries the
// photo's own colour profile, scaled to the cap or not, turned upright or not.
TEST_F(ImagePrepTest, APhotoWithAColourProfileIsSentWithIt)
{
    struct Case {
        PixelSize size;
        // Crosses the two steps that could lose the profile: scaling, needed from 3000 down to
        // 2560, and turning, asked for by orientations 6 and 8.
        int orientation;
    } cases[] = {{{64, 48}, 1}, {{3000, 200}, 1}, {{64, 48}, 6}, {{3000, 200}, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size.width) + " turned " + std::to_string(c.orientation));
        const std::u16string tagged = Write("wide.png", WithWideGamut(MarkedPicture(c.size).EncodePng()));
        const std::optional<Bitmap> picture = Bitmap::Decode(tagged);
        ASSERT_TRUE(picture.has_value());
        const std::string photo = WithOrientation(picture->EncodeJpeg(95), c.orientation);
        const std::string profile = ColourProfileOf(photo);
        // Without this check two missing profiles would compare equal below and the test would
        // pass on nothing.
        ASSERT_FALSE(profile.empty()) << "the photo has a profile";

        const std::u16string path = Write("wide.jpg", photo);
        const std::u16string out = PrepareImageForUpload(path);
        ASSERT_NE(out, path) << "re-encoded";
        EXPECT_EQ(ColourProfileOf(plat::ReadFileBytes(out)), profile);
    }
}

TEST_F(ImagePrepTest, TheJpegIsOfQuality90)
{
    const std::u16string out = PrepareImageForUpload(Write("q.png", NoisyPicture({64, 64}).EncodePng()));
    // The quantisation table shows the quality whatever the picture holds. At 90 libjpeg scales
    // the standard table to 200 - 2 × 90 = 20 percent, so a first entry of 16 becomes (16 × 20 +
    // 50) / 100 = 3.
    EXPECT_EQ(LuminanceTable(plat::ReadFileBytes(out)), StandardLuminanceTable(90));
}

TEST_F(ImagePrepTest, WhatCannotBePreparedComesBackAsItIsAndLeavesNothing)
{
    // Noise makes nearly the whole file scan data, so the cut at 60 percent falls in the pixels
    // and leaves the headers whole.
    const std::string jpeg = NoisyPicture({200, 200}).EncodeJpeg(90);
    struct Case {
        const char* name;
        std::string file;  // empty: the empty path
    } cases[] = {
        {"text.jpg", "这不是图片\n"},
        {"cut.jpg", jpeg.substr(0, jpeg.size() * 6 / 10)},
        {"huge.png", PngHeaderOnly({50000, 50000})},
        // Decoded at 1/4 it is small, but its coefficients are 864 MB.
        {"progressive.jpg", ProgressiveJpegHeaderOnly({12000, 12000})},
        {"missing.png", ""},
        {"", ""},
    };
    // ru_maxrss is the peak and does not fall when memory is freed, so even a short-lived large
    // buffer shows in the difference, which is in kilobytes on Linux.
    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::u16string path;
        // An empty name tests the empty path, an empty file a path where nothing exists; the other
        // cases are written out first.
        if (*c.name) path = c.file.empty() ? plat::Utf8ToUtf16((m_root / c.name).string()) : Write(c.name, c.file);
        EXPECT_EQ(PrepareImageForUpload(path), path);
    }
    rusage after{};
    ::getrusage(RUSAGE_SELF, &after);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 300 * 1024) << "kB: a huge picture was decoded";
    EXPECT_TRUE(TempFiles().empty());
}

TEST_F(ImagePrepTest, AWriteThatFailsHalfwayLeavesNoPartialFile)
{
    // Written before the limit is lowered, because the picture itself is larger than 4 KB.
    const std::u16string path = Write("big.png", NoisyPicture({300, 300}).EncodePng());
    PrepareImageForUpload(Write("small.png", Bitmap::Filled({4, 4}, kGrey).EncodePng()));  // makes the folder
    // Holds the small picture's JPEG, so the check at the end compares with this list and not with
    // an empty one.
    const auto made = TempFiles();
    // Files may grow to 4 KB: the JPEG of the noise is far larger.
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    // Writing past the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
    // the write fail with an error that the preparation can handle.
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit goes down; the hard one stays, so the old value can be restored without
    // privileges.
    small.rlim_cur = 4096;
    ::setrlimit(RLIMIT_FSIZE, &small);
    const std::u16string out = PrepareImageForUpload(path);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldSignal);
    // Checked after the limit is restored, since it holds for the whole process, including a log
    // the test run may write to.
    EXPECT_EQ(out, path);
    EXPECT_EQ(TempFiles(), made);
}

TEST_F(ImagePrepTest, EachCallMakesItsOwnFileAlsoOnManyThreadsAtOnce)
{
    const std::u16string path = Write("p.jpg", NoisyPicture({3000, 2000}).EncodeJpeg(90));
    // Sized before the threads start, so each writes its own element and the vector never
    // reallocates under them.
    std::vector<std::u16string> outs(6);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < outs.size(); ++i)
        threads.emplace_back([&, i] { outs[i] = PrepareImageForUpload(path); });
    for (auto& t : threads) t.join();
    // The set drops duplicates, so two calls that returned the same path would make it smaller
    // than the list.
    std::set<std::u16string> distinct(outs.begin(), outs.end());
    EXPECT_EQ(distinct.size(), outs.size());
    for (const std::u16string& out : outs) {
        SCOPED_TRACE(plat::Utf16ToUtf8(out));
        EXPECT_EQ(fs::path(plat::Utf16ToUtf8(out)).parent_path(),
                  m_root / "tmp" / ("VeltraIM-" + std::to_string(::getuid())) / "up");
        EXPECT_TRUE(out.ends_with(u".jpg"));
        // The name after the last slash is a GUID of 36 characters in two braces, 38, and the 4 of
        // the extension.
        EXPECT_EQ(out.size() - out.rfind(u'/') - 1, 38u + 4u) << "{guid}.jpg";
        const auto decoded = Bitmap::Decode(out);
        ASSERT_TRUE(decoded);
        // 3000 × 2000 comes down to 2560 wide, and 2000 × 2560 / 3000 = 1706.7 rounds to 1707.
        // Decoding each file also shows that no call wrote into another's.
        EXPECT_EQ(decoded->Size(), (PixelSize{2560, 1707}));
    }
}

}  // namespace
}  // namespace veltra::test
