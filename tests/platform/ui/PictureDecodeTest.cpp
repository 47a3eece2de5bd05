// Pictures from other people: the decode size (never enlarged, bounded, no
// side of zero), the peak a decode is budgeted at, the formats read by
// content, the hostile pictures of tests/hostile/pictures, and files and
// downloads decoded off the UI thread.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QImageWriter>
#include <QThread>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/async/TestLoop.h"
#include "platform/qt/PictureGuard.h"
#include "platform/ui/BitmapImage.h"
#include "platform/ui/Render.h"

using namespace plat::ui;
using plat::qt::PictureFormat;

namespace {

std::string Encoded(QSize size, const char* format, bool progressive = false)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setProgressiveScanWrite(progressive);
    EXPECT_TRUE(writer.write(image)) << format;
    return bytes.toStdString();
}

std::string HostileFile(const std::string& name)
{
    const char* root = std::getenv("VELTRA_SOURCE_DIR");
    std::ifstream in(std::filesystem::path(root ? root : ".") / "tests/hostile/pictures" / name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

long MaxResidentKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

struct Outcome {
    bool opened = false, failed = false;
    int width = 0, height = 0;
};

// The bytes through a BitmapImage asked for that width, once its answer came.
Outcome DecodedAtWidth(const std::string& bytes, int width)
{
    auto bitmap = make<BitmapImage>();
    bitmap->DecodePixelWidth(width);
    Outcome out;
    bitmap->ImageOpened([&](auto&&, auto&&) { out.opened = true; });
    bitmap->ImageFailed([&](auto&&, auto&&) { out.failed = true; });
    bitmap->SetSource(bytes);
    plat::test::PumpUntil([&] { return out.opened || out.failed; }, std::chrono::seconds(5));
    out.width = bitmap->PixelWidth();
    out.height = bitmap->PixelHeight();
    return out;
}

class PictureDecode : public testing::Test {
protected:
    void SetUp() override { EnsureGuiApplication(); }
};

TEST(PictureSize, NeverEnlargedNoSideOfZeroAndBoundedInPixels)
{
    constexpr std::uint64_t kCap = 4u << 20;
    struct Case {
        QSize natural;
        int width, height;
        std::optional<QSize> expected;
    };
    const Case cases[] = {
        {{0, 100}, 480, 0, std::nullopt},  // the SVG reported as 0 x 100
        {{100, 0}, 480, 0, std::nullopt},
        {{100, 0}, 0, 300, std::nullopt},
        {{-5, 10}, 0, 0, std::nullopt},
        {{1, 2000}, 480, 0, QSize(1, 2000)},  // once 480 x 960000
        {{200, 200}, 480, 0, QSize(200, 200)},
        {{640, 400}, 480, 0, QSize(480, 300)},
        {{400, 640}, 0, 300, QSize(187, 300)},
        {{40, 20}, 100, 100, QSize(40, 20)},  // both sides asked: neither grows
        {{INT_MAX, INT_MAX}, 480, 0, QSize(480, 480)},  // 64-bit proportions
        {{4000, 3000}, 0, 0, QSize(2364, 1773)},  // the pixel cap, proportions kept
        {{1, INT_MAX}, 480, 0, std::nullopt},  // cannot shrink to the cap evenly
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.natural.width() << "x" << c.natural.height() << " asked " << c.width << "x"
                                        << c.height);
        const auto got = plat::qt::DecodeSize(c.natural, c.width, c.height, kCap);
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (got) {
            EXPECT_EQ(*got, *c.expected);
            EXPECT_LE(std::uint64_t(got->width()) * std::uint64_t(got->height()), kCap);
        }
    }
}

TEST(PictureSize, PeakCountsAProgressiveJpegsWholeCoefficientsAndOverflowIsNoSize)
{
    const plat::qt::JpegLayout baseline{QSize(32000, 32000), 3, false};
    plat::qt::JpegLayout progressive = baseline;
    progressive.wholeImageCoefficients = true;
    const QSize big(32000, 32000), bubble(480, 480);
    // Baseline: reduced by 8 while decoding, then scaled.
    EXPECT_EQ(plat::qt::DecodePeakBytes(PictureFormat::Jpeg, big, bubble, baseline),
              4000ull * 4000 * 4 + 480 * 480 * 4);
    EXPECT_EQ(plat::qt::DecodePeakBytes(PictureFormat::Jpeg, big, bubble, progressive),
              4000ull * 4000 * 4 + 480 * 480 * 4 + 32000ull * 32000 * 3 * 2);
    // Other formats decode whole.
    EXPECT_EQ(plat::qt::DecodePeakBytes(PictureFormat::Png, QSize(8000, 8000), bubble, std::nullopt),
              8000ull * 8000 * 4 + 480 * 480 * 4);
    const plat::qt::JpegLayout absurd{QSize(INT_MAX, INT_MAX), 255, true};
    EXPECT_EQ(plat::qt::DecodePeakBytes(PictureFormat::Jpeg, absurd.size, absurd.size, absurd), std::nullopt);
    EXPECT_EQ(plat::qt::DecodePeakBytes(PictureFormat::Png, QSize(0, 10), bubble, std::nullopt), std::nullopt);

    // Read from the file: progressive, or baseline with a scan per component.
    const auto read = [](const std::string& bytes) {
        return plat::qt::ReadJpegLayout(QByteArray::fromStdString(bytes));
    };
    const auto hostile = read(HostileFile("progressive-32000.jpg"));
    ASSERT_TRUE(hostile);
    EXPECT_EQ(hostile->size, big);
    EXPECT_TRUE(hostile->wholeImageCoefficients);
    const auto plain = read(Encoded({30, 20}, "jpeg"));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->size, QSize(30, 20));
    EXPECT_FALSE(plain->wholeImageCoefficients);
    EXPECT_TRUE(read(Encoded({30, 20}, "jpeg", true))->wholeImageCoefficients);
}

// Every hostile picture is refused or decoded small, at once and without the
// memory it declares.
TEST_F(PictureDecode, HostilePicturesAreRefusedOrDecodedSmall)
{
    struct Case {
        const char* file;
        int width, height;  // 0 x 0: refused
    };
    const Case cases[] = {
        {"zero-width.svg", 0, 0},        {"zero-width.bmp", 0, 0},    {"tall-1x2000.png", 1, 2000},
        {"progressive-32000.jpg", 0, 0}, {"gif-65535x767.gif", 0, 0}, {"png-8000x8000.png", 0, 0},
        {"plugin.icns", 0, 0},
    };
    const long before = MaxResidentKb();
    for (const Case& c : cases) {
        for (int width : {480, 280, 96, 0}) {
            SCOPED_TRACE(testing::Message() << c.file << " at " << width);
            const Outcome out = DecodedAtWidth(HostileFile(c.file), width);
            EXPECT_EQ(out.opened, c.width > 0);
            EXPECT_EQ(out.failed, c.width == 0);
            EXPECT_EQ(out.width, c.width);
            EXPECT_EQ(out.height, c.height);
        }
    }
    // A GIF decodes to its logical screen, whatever its frame: the screen is what is scaled down.
    for (int width : {480, 96}) {
        const Outcome out = DecodedAtWidth(HostileFile("gif-screen-2048.gif"), width);
        EXPECT_TRUE(out.opened);
        EXPECT_EQ(out.width, width);
        EXPECT_EQ(out.height, width);
    }
    EXPECT_LT(MaxResidentKb() - before, 100 * 1024) << "kB: a declared size was decoded";
}

long ResidentKb()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

// Once the C library has seen a large block freed, it keeps the next ones it
// frees; a decode of 16 MiB (the GIF's whole screen) for a 96-pixel avatar
// must not leave them resident.
TEST_F(PictureDecode, ALargeDecodeLeavesNothingResident)
{
    void* primer = std::malloc(30 << 20);
    std::memset(primer, 1, 30 << 20);
    asm volatile("" : : "r"(primer) : "memory");
    std::free(primer);
    const std::string gif = HostileFile("gif-screen-2048.gif");
    const long before = ResidentKb();
    ASSERT_EQ(DecodedAtWidth(gif, 96).width, 96);
    EXPECT_LT(ResidentKb() - before, 4 * 1024) << "kB still resident after the decode";
}

// PNG, JPEG (baseline and progressive), GIF, WebP and BMP are read by what
// their bytes say, whatever a file is called; nothing else is, even what an
// installed plugin would read.
TEST_F(PictureDecode, OnlyTheFiveFormatsAreReadChosenByContent)
{
    // Qt writes no GIF: one white pixel.
    const std::string gif("GIF89a\x01\0\x01\0\x80\0\0\xff\xff\xff\0\0\0,\0\0\0\0\x01\0\x01\0\0\x02\x02D\x01\0;", 35);
    struct Case {
        const char* name;
        std::string bytes;
        int width;  // 0: refused
    };
    const Case cases[] = {
        {"png", Encoded({40, 20}, "png"), 40},
        {"jpeg", Encoded({40, 20}, "jpeg"), 40},
        {"progressive jpeg", Encoded({40, 20}, "jpeg", true), 40},
        {"gif", gif, 1},
        {"webp", Encoded({40, 20}, "webp"), 40},
        {"bmp", Encoded({40, 20}, "bmp"), 40},
        {"xpm", Encoded({40, 20}, "xpm"), 0},
        {"ppm", Encoded({40, 20}, "ppm"), 0},
        {"tiff", Encoded({40, 20}, "tiff"), 0},
        {"ico", Encoded({40, 20}, "ico"), 0},
        {"svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"/>)", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome out = DecodedAtWidth(c.bytes, 480);
        EXPECT_EQ(out.opened, c.width > 0);
        EXPECT_EQ(out.width, c.width);
    }
}

// A file or a download is decoded on the pool: the setter returns with
// nothing decoded, the picture arrives through ImageOpened, and a bitmap gone
// meanwhile is no harm.
TEST_F(PictureDecode, FilesAndDownloadsDecodeOffTheUiThread)
{
    const std::string png = Encoded({40, 20}, "png");
    const std::string path = testing::TempDir() + "/pool.png";
    std::ofstream(path, std::ios::binary) << png;
    BitmapImage::SetRemoteLoader([png](const std::u16string&, BitmapImage::RemoteDone done) { done(true, png); });
    for (const char16_t* uri : {u"file:///tmp/unused", u"https://cdn.example/a.png"}) {
        const std::u16string source =
            uri[0] == u'f' ? u"file://" + std::u16string(path.begin(), path.end()) : std::u16string(uri);
        SCOPED_TRACE(std::string(source.begin(), source.end()));
        auto bitmap = make<BitmapImage>();
        bitmap->DecodePixelWidth(20);
        int opened = 0;
        bitmap->ImageOpened([&](auto&&, auto&&) { ++opened; });
        bitmap->UriSource(source);
        EXPECT_FALSE(bitmap->IsLoaded());
        EXPECT_EQ(BitmapImage::PendingDecodes(), 1);
        EXPECT_TRUE(plat::test::PumpUntil([&] { return opened == 1; }, std::chrono::seconds(5)));
        EXPECT_EQ(bitmap->PixelWidth(), 20);
        EXPECT_EQ(bitmap->PixelHeight(), 10);

        auto gone = make<BitmapImage>();
        gone->UriSource(source);
        gone.reset();
        EXPECT_TRUE(plat::test::PumpUntil([] { return BitmapImage::PendingDecodes() == 0; }, std::chrono::seconds(5)));
    }
    BitmapImage::SetRemoteLoader(nullptr);
}

}  // namespace
