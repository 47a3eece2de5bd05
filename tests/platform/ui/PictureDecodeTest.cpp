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
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "platform/async/DispatcherQueue.h"
#include "platform/async/FreedMemory.h"
#include "platform/async/TestLoop.h"
#include "platform/core/Text.h"
#include "platform/qt/PictureGuard.h"
#include "platform/ui/Application.h"
#include "platform/ui/BitmapImage.h"
#include "platform/ui/Image.h"
#include "platform/ui/Render.h"
#include "tests/support/PeakMemory.h"
#include "tests/support/Sanitizers.h"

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

// The decoder's traits as a PictureReader reads them from the bytes.
plat::qt::DecodeTraits TraitsOf(const std::string& bytes)
{
    const QByteArray b = QByteArray::fromStdString(bytes);
    const PictureFormat format = plat::qt::SniffPicture(b);
    return plat::qt::TraitsOf(format, b, format == PictureFormat::Jpeg ? plat::qt::ReadJpegLayout(b) : std::nullopt,
                              plat::qt::ReadGifLayout(b));
}

std::string EncodedArgb(QSize size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(QColor(255, 0, 0, 128));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "png"));
    return bytes.toStdString();
}

// What Qt holds at the peak, as measured: the bit depth, the copy a scale
// makes of a picture with alpha or under 32 bits, rows scaled as read, and a
// progressive JPEG's coefficients at its sampling.
TEST(PictureSize, PeakCountsDepthAlphaTheScalingCopyAndCoefficients)
{
    const QSize bubble(480, 480);
    const std::string progressive420 = Encoded({4032, 3024}, "jpeg", true);
    struct Case {
        const char* what;
        std::string bytes;
        QSize stored, scaled;
        std::optional<std::uint64_t> peak;
    };
    const Case cases[] = {
        // RGBA64, its premultiplied copy, the scaled RGBA64 (then converted, smaller).
        {"16-bit RGBA PNG", HostileFile("png16-rgba-4000.png"), {4000, 4000}, bubble,
         4000ull * 4000 * 8 * 2 + 480 * 480 * 8},
        // ARGB32 and its premultiplied copy; RGB32 alone.
        {"transparent GIF screen", HostileFile("gif-screen-5400-transparent.gif"), {5400, 5400}, bubble,
         5400ull * 5400 * 4 * 2 + 480 * 480 * 4},
        {"opaque GIF screen", HostileFile("gif-screen-5400.gif"), {5400, 5400}, bubble,
         5400ull * 5400 * 4 + 480 * 480 * 4},
        // Under 32 bits: counted at 32, copied to scale.
        {"1-bit grey PNG", HostileFile("png-8000x8000.png"), {8000, 8000}, bubble, 8000ull * 8000 * 4 * 2 + 480 * 480 * 4},
        // Rows scaled as read; unscaled, converted in place.
        {"8-bit RGBA PNG scaled", EncodedArgb({117, 253}), {1170, 2532}, {480, 1038}, 480ull * 1038 * 4},
        {"8-bit RGBA PNG whole", EncodedArgb({117, 253}), {1170, 2532}, {1170, 2532}, 1170ull * 2532 * 4},
        // Reduced by 8 while decoding, then scaled.
        {"baseline JPEG", Encoded({30, 20}, "jpeg"), {32000, 32000}, bubble, 4000ull * 4000 * 4 + 480 * 480 * 4},
        // The coefficients, two bytes a sample at 4:4:4, live while decoding only.
        {"progressive JPEG 4:4:4", HostileFile("progressive-32000.jpg"), {32000, 32000}, bubble,
         32000ull * 32000 * 3 * 2 + 4000ull * 4000 * 4},
        // 4:2:0: the chroma at a quarter, in whole blocks.
        {"progressive JPEG 4:2:0", progressive420, {4032, 3024}, {1440, 1080},
         (504ull * 378 + 2 * 252 * 189) * 128 + 2016ull * 1512 * 4},
        {"overflow", HostileFile("png16-rgba-4000.png"), {INT_MAX, INT_MAX}, {INT_MAX, INT_MAX}, std::nullopt},
        {"no size", HostileFile("png16-rgba-4000.png"), {0, 10}, bubble, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(plat::qt::DecodePeakBytes(c.stored, c.scaled, TraitsOf(c.bytes)), c.peak);
    }

    // Read from the file: progressive, or baseline with a scan per component.
    const auto read = [](const std::string& bytes) {
        return plat::qt::ReadJpegLayout(QByteArray::fromStdString(bytes));
    };
    const auto hostile = read(HostileFile("progressive-32000.jpg"));
    ASSERT_TRUE(hostile);
    EXPECT_EQ(hostile->size, QSize(32000, 32000));
    EXPECT_TRUE(hostile->wholeImageCoefficients);
    const auto plain = read(Encoded({30, 20}, "jpeg"));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->size, QSize(30, 20));
    EXPECT_FALSE(plain->wholeImageCoefficients);
    EXPECT_TRUE(read(progressive420)->wholeImageCoefficients);
}

// A GIF's frames reach this far from its screen's corner; a screen far
// larger is cut to them, one a little larger keeps its border.
TEST(PictureSize, AGifScreenFarLargerThanItsFramesIsCutToThem)
{
    struct Case {
        const char* file;
        QSize extent, canvas;
    };
    const Case cases[] = {
        {"gif-screen-5400-transparent.gif", {1, 1}, {1, 1}},
        {"gif-screen-2048.gif", {4, 4}, {4, 4}},
        {"gif-corner-2048.gif", {2048, 2048}, {2048, 2048}},
        {"gif-65535x767.gif", {65535, 767}, {65535, 767}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const plat::qt::GifLayout gif = plat::qt::ReadGifLayout(QByteArray::fromStdString(HostileFile(c.file)));
        EXPECT_EQ(gif.extent, c.extent);
        EXPECT_EQ(plat::qt::GifCanvasSize(gif, {}), c.canvas);
    }
    EXPECT_TRUE(plat::qt::ReadGifLayout(QByteArray::fromStdString(HostileFile("gif-screen-5400-transparent.gif")))
                    .transparent);
    EXPECT_FALSE(plat::qt::ReadGifLayout(QByteArray::fromStdString(HostileFile("gif-screen-5400.gif"))).transparent);
    // Twice the frames' pixels is a border; more is cut.
    plat::qt::GifLayout bordered{{100, 100}, {80, 80}, false};
    EXPECT_EQ(plat::qt::GifCanvasSize(bordered, {}), QSize(100, 100));
    bordered.extent = QSize(70, 70);
    EXPECT_EQ(plat::qt::GifCanvasSize(bordered, {}), QSize(70, 70));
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
        {"zero-width.svg", 0, 0},
        {"zero-width.bmp", 0, 0},
        {"tall-1x2000.png", 1, 2000},
        {"progressive-32000.jpg", 0, 0},
        {"gif-65535x767.gif", 0, 0},
        {"png-8000x8000.png", 0, 0},
        {"png16-rgba-4000.png", 0, 0},
        {"plugin.icns", 0, 0},
        // Screens far larger than their one frame, cut to it.
        {"gif-screen-2048.gif", 4, 4},
        {"gif-screen-5400.gif", 1, 1},
        {"gif-screen-5400-transparent.gif", 1, 1},
        // Little else than text, profiles and metadata, which are left out.
        {"png-ztxt-12.png", 2, 2},
        {"jpeg-segments.jpg", 12, 8},
        {"webp-metadata.webp", 12, 8},
        {"gif-comments.gif", 1, 1},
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
    // A GIF whose frame reaches its screen's corner decodes to the screen: the screen is what is scaled down.
    for (int width : {480, 96}) {
        const Outcome out = DecodedAtWidth(HostileFile("gif-corner-2048.gif"), width);
        EXPECT_TRUE(out.opened);
        EXPECT_EQ(out.width, width);
        EXPECT_EQ(out.height, width);
    }
    EXPECT_LT(MaxResidentKb() - before, 100 * 1024) << "kB: a declared size was decoded";
}

// A phone's photo, progressive or not, and its screenshot show in the
// bubble and in the viewer: the budgets refuse none of them.
TEST_F(PictureDecode, OrdinaryPhotosAndScreenshotsAreNeverRefused)
{
    struct Case {
        const char* what;
        std::string bytes;
        int width;
        QSize shown;
    };
    const std::string photo = Encoded({4032, 3024}, "jpeg");
    const std::string progressive = Encoded({4032, 3024}, "jpeg", true);
    const std::string screenshot = EncodedArgb({1170, 2532});
    const Case cases[] = {
        {"photo in the bubble", photo, 480, {480, 360}},
        {"photo in the viewer", photo, 1440, {1440, 1080}},
        {"progressive photo in the bubble", progressive, 480, {480, 360}},
        {"progressive photo in the viewer", progressive, 1440, {1440, 1080}},
        {"screenshot in the bubble", screenshot, 480, {480, 1038}},
        {"screenshot in the viewer", screenshot, 1440, {1170, 2532}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome out = DecodedAtWidth(c.bytes, c.width);
        EXPECT_TRUE(out.opened);
        EXPECT_EQ(QSize(out.width, out.height), c.shown);
    }
}

// A GIF of one 4 x 4 frame at the far corner of a square screen: decoded whole.
std::string CornerGif(int side)
{
    const auto le = [](int v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; };
    return "GIF89a" + le(side) + le(side) + std::string("\x80\0\0\0\0\0\xff\xff\xff,", 10) + le(side - 4) +
           le(side - 4) + le(4) + le(4) + std::string("\0\x02\x02\x44\x01\0;", 8);
}

using veltra::test::PeakResidentKbSinceReset;

// Eight pictures of 47 MiB each decoding at once take one decode's memory at
// a time, not eight (nor one a pool thread); one dearer is refused.
TEST_F(PictureDecode, PicturesDecodingAtOnceShareOneBudget)
{
    if (veltra::test::kSanitized) GTEST_SKIP() << veltra::test::kResidentMemoryUnderSanitizer;
    const std::string dir = testing::TempDir();
    std::ofstream(dir + "/corner-3500.gif", std::ios::binary) << CornerGif(3500);
    std::ofstream(dir + "/corner-4100.gif", std::ios::binary) << CornerGif(4100);
    std::vector<std::shared_ptr<BitmapImage>> bitmaps;
    int opened = 0, failed = 0;
    const long before = PeakResidentKbSinceReset(true);
    for (int i = 0; i < 9; ++i) {
        auto bitmap = make<BitmapImage>();
        bitmap->DecodePixelWidth(480);
        bitmap->ImageOpened([&](auto&&, auto&&) { ++opened; });
        bitmap->ImageFailed([&](auto&&, auto&&) { ++failed; });
        const std::string file = i < 8 ? "/corner-3500.gif?n=" + std::to_string(i) : "/corner-4100.gif";
        bitmap->UriSource(u"file://" + plat::Utf8ToUtf16(dir + file));
        bitmaps.push_back(bitmap);
    }
    // Decoders run below the UI thread's priority: a loaded machine slows them most.
    ASSERT_TRUE(plat::test::PumpUntil([&] { return opened + failed == 9; }, std::chrono::seconds(240)));
    EXPECT_EQ(opened, 8);
    EXPECT_EQ(failed, 1);
    EXPECT_LT(PeakResidentKbSinceReset(false) - before, 70 * 1024) << "kB at the peak";
}

// A decoder keeps its last frame: a decode lets go of it before it gives
// its share of the budget back, or the next one would start beside it.
TEST_F(PictureDecode, ADecodeLetsGoOfItsDecoderBeforeItGivesItsShareBack)
{
    if (veltra::test::kSanitized) GTEST_SKIP() << veltra::test::kResidentMemoryUnderSanitizer;
    const std::string gif = CornerGif(3500);
    const QByteArray bytes = QByteArray::fromRawData(gif.data(), static_cast<qsizetype>(gif.size()));
    const long before = veltra::test::ResidentKb();
    plat::qt::PictureReader reader(bytes);
    std::string why;
    const std::optional<QSize> stored = reader.Stored(&why);
    ASSERT_TRUE(stored);
    plat::qt::DecodeBudget budget;
    const QImage image = reader.Read(*stored, {480, 480}, 64u << 20, &why, &budget);
    ASSERT_FALSE(image.isNull()) << why;
    EXPECT_EQ(budget.InUse(), 0u);
    // The screen of 3500 x 3500 took 47 MiB while it decoded.
    EXPECT_LT(veltra::test::ResidentKb() - before, 16 * 1024) << "kB still resident";
}

// Every decode takes its share of the budget and gives it back on any way out.
TEST(PictureBudget, ALeaseGivesItsShareBackHoweverTheDecodeEnds)
{
    using plat::qt::DecodeBudget;
    DecodeBudget budget;
    {
        DecodeBudget::Lease a(budget, 10);
        DecodeBudget::Lease b(budget, 20);
        EXPECT_EQ(budget.InUse(), 30u);
    }
    ASSERT_EQ(budget.InUse(), 0u) << "the next lease would wait for ever";
    try {
        DecodeBudget::Lease alone(budget, 2 * DecodeBudget::kAllPictures);  // one alone always runs
        EXPECT_EQ(budget.InUse(), 2 * DecodeBudget::kAllPictures);
        throw std::bad_alloc();
    } catch (const std::bad_alloc&) {
    }
    EXPECT_EQ(budget.InUse(), 0u);
}

// The window's own pictures decode where they are asked, at once, and so
// does a peer's light picture: with the peers' dear decodes holding their
// whole budget, neither waits.
TEST_F(PictureDecode, OwnAndLightPicturesNeverWaitForDearDecodes)
{
    const QString name = QStringLiteral("/own-picture-%1.png").arg(QCoreApplication::applicationPid());
    const std::string path = (QCoreApplication::applicationDirPath() + name).toStdString();
    std::ofstream(path, std::ios::binary) << Encoded({40, 20}, "png");

    std::mutex mutex;
    std::condition_variable changed;
    bool held = false, done = false, waitedOut = false;
    std::thread peers([&] {
        using plat::qt::DecodeBudget;
        DecodeBudget::Lease all(plat::qt::SharedDecodeBudget(), DecodeBudget::kAllPictures);
        std::unique_lock lock(mutex);
        held = true;
        changed.notify_all();
        // Let go at last even when the own picture waits, so that the test ends.
        waitedOut = !changed.wait_for(lock, std::chrono::seconds(30), [&] { return done; });
    });
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return held; });
    }
    auto own = make<BitmapImage>(u"ms-appx://" + plat::Utf8ToUtf16(name.toStdString()));
    auto light = make<BitmapImage>();
    light->SetSource(Encoded({40, 20}, "png"));
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    changed.notify_all();
    peers.join();
    std::filesystem::remove(path);
    EXPECT_FALSE(waitedOut) << "a picture waited for the dear decodes";
    EXPECT_TRUE(own->IsLoaded());
    EXPECT_EQ(own->PixelWidth(), 40);
    EXPECT_TRUE(light->IsLoaded());
}

// A download's bytes reach the decoder as they were handed over: the UI
// thread neither copies nor keeps them. The buffer is held while its decode
// waits for room (the peers' budget held whole here) and let go once decoded.
TEST_F(PictureDecode, ADownloadIsDecodedFromTheBufferHandedOverAndLetGoOnceDecoded)
{
    auto handed = std::make_shared<const std::string>(Encoded({1600, 1600}, "jpeg", true));
    const std::weak_ptr<const std::string> bytes = handed;
    BitmapImage::SetRemoteLoader(
        [&handed](const std::u16string&, BitmapImage::RemoteDone done) { done(true, std::move(handed)); });
    std::optional<plat::PictureBudget::Lease> all;
    all.emplace(plat::qt::SharedDecodeBudget(), plat::PictureBudget::kAllPictures);

    auto bitmap = make<BitmapImage>();
    bitmap->DecodePixelWidth(480);
    bool opened = false;
    bitmap->ImageOpened([&](auto&&, auto&&) { opened = true; });
    bitmap->UriSource(u"https://cdn.example/dear.jpg");
    plat::test::PumpUiFor(std::chrono::milliseconds(100));
    EXPECT_FALSE(opened) << "a dear decode waits for room";
    EXPECT_FALSE(bytes.expired()) << "the waiting decode holds the buffer handed over";

    all.reset();
    ASSERT_TRUE(plat::test::PumpUntil([&] { return opened; }, std::chrono::seconds(20)));
    EXPECT_EQ(bitmap->PixelWidth(), 480);
    EXPECT_TRUE(plat::test::PumpUntil([&] { return bytes.expired(); }, std::chrono::seconds(5)))
        << "the decode let go of the buffer";
    BitmapImage::SetRemoteLoader(nullptr);
}

// An Image that draws a picture whose download has not answered hurries it,
// once; a picture not drawn, or already loaded, is left in its place.
TEST_F(PictureDecode, APictureDrawnWhileItsDownloadWaitsIsHurriedOnce)
{
    std::vector<std::u16string> hurried;
    std::vector<BitmapImage::RemoteDone> pending;
    BitmapImage::SetRemoteLoader(
        [&](const std::u16string&, BitmapImage::RemoteDone done) { pending.push_back(std::move(done)); },
        [&](const std::u16string& url) { hurried.push_back(url); });
    auto drawn = make<BitmapImage>(u"https://cdn.example/drawn.png");
    auto unseen = make<BitmapImage>(u"https://cdn.example/unseen.png");
    auto image = make<Image>();
    image->Width(40);
    image->Height(40);
    image->Source(drawn);
    RenderToImage(*image, Size{40, 40});
    RenderToImage(*image, Size{40, 40});
    EXPECT_EQ(hurried, std::vector<std::u16string>{u"https://cdn.example/drawn.png"});

    pending[0](true, std::make_shared<const std::string>(Encoded({40, 40}, "png")));
    ASSERT_TRUE(plat::test::PumpUntil([&] { return drawn->IsLoaded(); }, std::chrono::seconds(5)));
    RenderToImage(*image, Size{40, 40});
    EXPECT_EQ(hurried.size(), 1u);
    BitmapImage::SetRemoteLoader(nullptr);
}

long ResidentKb()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

// Once the C library has seen a large block freed, it keeps the next ones it
// frees; a decode of 16 MiB (the GIF's whole screen, which its frame reaches
// the corner of) for a 96-pixel avatar must not leave them resident.
TEST_F(PictureDecode, ALargeDecodeLeavesNothingResident)
{
    if (veltra::test::kSanitized) GTEST_SKIP() << veltra::test::kResidentMemoryUnderSanitizer;
    void* primer = std::malloc(30 << 20);
    std::memset(primer, 1, 30 << 20);
    asm volatile("" : : "r"(primer) : "memory");
    std::free(primer);
    const std::string gif = HostileFile("gif-corner-2048.gif");
    const long before = ResidentKb();
    ASSERT_EQ(DecodedAtWidth(gif, 96).width, 96);
    EXPECT_LT(ResidentKb() - before, 4 * 1024) << "kB still resident after the decode";
}

// A progressive JPEG whose last scan comes `copies` times more, each copy
// after `between`: what the decoder skips between two markers.
std::string WithScanCopies(const std::string& jpeg, int copies, const std::string& between = {})
{
    const std::size_t last = jpeg.rfind("\xff\xda");
    const std::string scan = jpeg.substr(last, jpeg.size() - 2 - last);
    std::string out = jpeg.substr(0, jpeg.size() - 2);
    for (int i = 0; i < copies; ++i) out += between + scan;
    return out + "\xff\xd9";
}

// A comment segment: skipped by its length, whatever it holds.
std::string Comment(const std::string& text)
{
    const std::size_t length = text.size() + 2;
    return std::string("\xff\xfe") + static_cast<char>(length >> 8) + static_cast<char>(length & 0xFF) + text;
}

// Each scan is a pass of the decoder over the picture: a JPEG of more scans
// than any encoder writes, or whose scans pass over it many more times than
// a progression does, is refused by its header check, however its scans are
// spaced; what only looks like a scan inside a segment is no scan.
TEST_F(PictureDecode, AJpegOfTooManyScansOrPassesIsRefusedBeforeDecoding)
{
    const std::string progressive = Encoded({16, 16}, "jpeg", true);
    std::string markers;
    for (int i = 0; i < 600; ++i) markers += "\xff\xda";
    const std::string tooManyScans = "a JPEG of more than 500 scans";
    const std::string tooManyPasses = "a JPEG whose scans pass over it more than 20 times";
    struct Case {
        const char* what;
        std::string bytes;
        int scans;
        std::string refused;  // empty: decoded
    };
    const Case cases[] = {
        {"an ordinary progression", progressive, 10, ""},
        {"a few scans more", WithScanCopies(progressive, 5), 15, ""},
        {"600 scans more", WithScanCopies(progressive, 600), plat::qt::kMaxJpegScans + 1, tooManyScans},
        {"30 passes more", WithScanCopies(progressive, 30), 40, tooManyPasses},
        {"30 passes more, garbage between", WithScanCopies(progressive, 30, std::string("\x12\x00\xff\x00", 4)), 40,
         tooManyPasses},
        {"scan markers in a comment", WithScanCopies(progressive, 1, Comment(markers)), 11, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray bytes = QByteArray::fromStdString(c.bytes);
        const auto layout = plat::qt::ReadJpegLayout(bytes);
        ASSERT_TRUE(layout);
        EXPECT_EQ(layout->scans, c.scans);
        std::string why;
        EXPECT_EQ(plat::qt::PictureReader(bytes).Stored(&why).has_value(), c.refused.empty());
        EXPECT_EQ(why, c.refused);
        const Outcome out = DecodedAtWidth(c.bytes, 480);
        EXPECT_EQ(out.opened, c.refused.empty());
        EXPECT_EQ(out.failed, !c.refused.empty());
    }
}

// A picture with some detail, so that it encodes to many pieces.
std::string Noisy(QSize size, const char* format)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) image.setPixel(x, y, qRgb((x * 37) ^ (y * 11), x * y, (x + y) * 5));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(QImageWriter(&buffer, format).write(image));
    return bytes.toStdString();
}

// A decode that runs past its time is given up, whatever the format: the
// decoder's clock here moves a quarter of the limit at each read.
TEST_F(PictureDecode, ADecodeThatRunsOverItsTimeIsGivenUp)
{
    for (const char* format : {"jpeg", "png"}) {
        for (const bool slow : {false, true}) {
            SCOPED_TRACE(testing::Message() << format << (slow ? " slow" : " quick"));
            const QByteArray bytes = QByteArray::fromStdString(Noisy({256, 256}, format));
            plat::qt::PictureReader reader(bytes);
            std::int64_t now = 0;
            reader.TimeWith([&] { return slow ? now += plat::qt::kDecodeTimeLimitNs / 4 : now; });
            std::string why;
            const std::optional<QSize> stored = reader.Stored(&why);
            ASSERT_TRUE(stored);
            const QImage image = reader.Read(*stored, *stored, 64u << 20, &why, nullptr);
            EXPECT_EQ(image.isNull(), slow);
            EXPECT_EQ(why, slow ? "took longer than a decode may" : "");
        }
    }
}

// Dear decodes run beside the light lane, not in front of it: a small
// picture sent after a dozen large progressive ones shows while they still
// decode. Once all are done, what they freed is given back.
TEST_F(PictureDecode, ASmallPictureSentAfterDearOnesShowsWhileTheyDecode)
{
    const std::string dear = Encoded({1600, 1600}, "jpeg", true);
    const std::string small = Encoded({40, 20}, "png");
    BitmapImage::SetRemoteLoader([&](const std::u16string& url, BitmapImage::RemoteDone done) {
        done(true, std::make_shared<const std::string>(url.find(u"small") != std::u16string::npos ? small : dear));
    });
    const plat::FreedMemoryCounts before = plat::FreedMemoryReturns();
    constexpr int kDear = 12;
    int dearOpened = 0, smallOpened = 0, dearOpenedBeforeSmall = -1;
    std::vector<std::shared_ptr<BitmapImage>> bitmaps;
    for (int i = 0; i <= kDear; ++i) {
        auto bitmap = make<BitmapImage>();
        bitmap->DecodePixelWidth(480);
        const bool isSmall = i == kDear;
        bitmap->ImageOpened([&, isSmall](auto&&, auto&&) {
            if (!isSmall) return void(++dearOpened);
            ++smallOpened;
            dearOpenedBeforeSmall = dearOpened;
        });
        bitmap->UriSource(isSmall ? u"https://cdn.example/small.png"
                                  : u"https://cdn.example/dear-" + plat::Utf8ToUtf16(std::to_string(i)) + u".jpg");
        bitmaps.push_back(bitmap);
    }
    ASSERT_TRUE(plat::test::PumpUntil([&] { return smallOpened == 1; }, std::chrono::seconds(60)));
    EXPECT_LT(dearOpenedBeforeSmall, kDear / 2) << "the small picture waited for the dear ones";
    ASSERT_TRUE(plat::test::PumpUntil([&] { return dearOpened == kDear; }, std::chrono::seconds(60)));
    // The pool asks once its last decode has ended, just after that decode's answer.
    EXPECT_TRUE(plat::test::PumpUntil([&] { return plat::FreedMemoryReturns().asked > before.asked; },
                                      std::chrono::seconds(20)));
    EXPECT_TRUE(plat::test::PumpUntil([&] { return plat::FreedMemoryReturns().returned > before.returned; },
                                      std::chrono::seconds(20)));
    BitmapImage::SetRemoteLoader(nullptr);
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
    BitmapImage::SetRemoteLoader([png](const std::u16string&, BitmapImage::RemoteDone done) {
        done(true, std::make_shared<const std::string>(png));
    });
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

// Ending the program with pictures still decoding, as main does once the
// window's loop returns: the decodes not begun are dropped and the running
// ones end before exit tears down what they use. An exit handler registered
// first runs last and gives a late decode time to reach what is gone. A
// crash shows as a signal.
[[noreturn]] void ExitWhilePicturesDecode()
{
    std::atexit([] { std::this_thread::sleep_for(std::chrono::milliseconds(300)); });
    static bool queued = false;
    const int code = Application::Start([] {
        const std::string gif = CornerGif(2048);
        BitmapImage::SetRemoteLoader([gif](const std::u16string&, BitmapImage::RemoteDone done) {
            done(true, std::make_shared<const std::string>(gif));
        });
        static std::vector<std::shared_ptr<BitmapImage>> bitmaps;
        for (int i = 0; i < 64; ++i) {
            bitmaps.push_back(make<BitmapImage>());
            bitmaps.back()->UriSource(u"https://cdn.example/" + plat::Utf8ToUtf16(std::to_string(i)) + u".gif");
        }
        queued = BitmapImage::PendingDecodes() > 8;
        // Asked from the loop's first turn: before the loop runs, a quit is lost.
        plat::DispatcherQueue::GetForCurrentThread().TryEnqueue([] { Application::Current().Exit(); });
    });
    std::exit(queued ? code : 3);
}

TEST(PictureDecodeExit, EndingTheProcessWhilePicturesDecodeExitsCleanly)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ExitWhilePicturesDecode(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
