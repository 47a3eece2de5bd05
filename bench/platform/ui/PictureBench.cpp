// Pictures a peer crafts to hold the decoders: progressive JPEGs of
// 2048 x 2048 whose last scan (16 bytes, one pass over the luma's 65 536
// blocks) comes again and again; a file of about 1.6 MB holds 100 000 of
// them. Reported: the time a picture takes to be refused or decoded as the
// window decodes it, the time Qt alone takes to decode the same bytes (what
// a decode without the checks did), and how long a normal picture sent right
// after four of them waits to show. And what leaving out a picture's
// metadata before its decode costs: a photo's walk, and its copy when it
// carries a profile and XMP.
#include <benchmark/benchmark.h>

#include <time.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <chrono>
#include <string>
#include <vector>

#include "platform/async/TestLoop.h"
#include "platform/qt/PictureGuard.h"
#include "platform/core/Text.h"
#include "platform/ui/BitmapImage.h"
#include "platform/ui/Render.h"
#include "bench/BenchMain.h"

using plat::ui::BitmapImage;
using Clock = std::chrono::steady_clock;

namespace {

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double ThreadCpuMs()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

QByteArray Encoded(QSize size, const char* format, bool progressive)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(200, 30, 30));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setProgressiveScanWrite(progressive);
    writer.write(image);
    return bytes;
}

// A flat progressive 2048 x 2048 JPEG with its last scan `copies` times more.
QByteArray ScanBomb(int copies)
{
    const QByteArray jpeg = Encoded({2048, 2048}, "jpeg", true);
    const qsizetype last = jpeg.lastIndexOf("\xff\xda");
    const QByteArray scan = jpeg.mid(last, jpeg.size() - 2 - last);
    QByteArray out = jpeg.left(jpeg.size() - 2);
    out.reserve(out.size() + scan.size() * copies + 2);
    for (int i = 0; i < copies; ++i) out += scan;
    return out + QByteArray("\xff\xd9", 2);
}

// Decoded as the window decodes a peer's picture for its bubble.
void BM_ScanBombAsTheWindowDecodesIt(benchmark::State& state)
{
    plat::ui::EnsureGuiApplication();
    const QByteArray bomb = ScanBomb(static_cast<int>(state.range(0)));
    const std::string bytes = bomb.toStdString();
    bool shown = false;
    double cpu = 0;
    for (auto _ : state) {
        auto bitmap = plat::ui::make<BitmapImage>();
        bitmap->DecodePixelWidth(480);
        const double start = ThreadCpuMs();
        bitmap->SetSource(bytes);
        cpu += ThreadCpuMs() - start;
        shown = bitmap->IsLoaded();
    }
    state.counters["file_MB"] = double(bomb.size()) / 1e6;
    state.counters["shown"] = shown;
    state.counters["cpu_ms"] = cpu / double(state.iterations());
}
BENCHMARK(BM_ScanBombAsTheWindowDecodesIt)->Arg(0)->Arg(20)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(3);

// Qt's reader alone on the same bytes, at the bubble's size: the decode the
// window did before it counted scans. Per scan, it gives the time 100 000 take.
void BM_ScanBombQtAlone(benchmark::State& state)
{
    plat::ui::EnsureGuiApplication();
    const int copies = static_cast<int>(state.range(0));
    QByteArray bomb = ScanBomb(copies);
    double cpu = 0;
    for (auto _ : state) {
        QBuffer buffer(&bomb);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "jpeg");
        reader.setScaledSize({480, 480});
        const double start = ThreadCpuMs();
        benchmark::DoNotOptimize(reader.read());
        cpu += ThreadCpuMs() - start;
    }
    cpu /= double(state.iterations());
    state.counters["cpu_ms"] = cpu;
    if (copies > 0) state.counters["cpu_s_for_100000_scans"] = cpu / copies * 100'000 / 1e3;
}
BENCHMARK(BM_ScanBombQtAlone)->Arg(0)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(1);

// Four crafted pictures into the open chat, then a normal one: how long the
// normal one waits to show, and how long until all four are done with.
// 100 000 scans: refused by their count; 20: within the limits, decoded at
// length.
void BM_NormalPictureAfterFourCrafted(benchmark::State& state)
{
    plat::ui::EnsureGuiApplication();
    const std::string bomb = ScanBomb(static_cast<int>(state.range(0))).toStdString();
    const std::string normal = Encoded({800, 600}, "png", false).toStdString();
    BitmapImage::SetRemoteLoader([&](const std::u16string& url, BitmapImage::RemoteDone done) {
        done(true, std::make_shared<const std::string>(url.find(u"normal") != std::u16string::npos ? normal : bomb));
    });
    static int n = 0;
    for (auto _ : state) {
        std::vector<std::shared_ptr<BitmapImage>> bitmaps;
        int crafted = 0;
        bool normalShown = false;
        const auto start = Clock::now();
        Clock::time_point normalAt, craftedAt;
        for (int i = 0; i < 5; ++i) {
            auto bitmap = plat::ui::make<BitmapImage>();
            bitmap->DecodePixelWidth(480);
            const bool isNormal = i == 4;
            const auto done = [&, isNormal] {
                if (isNormal) {
                    normalShown = true;
                    normalAt = Clock::now();
                } else if (++crafted == 4) {
                    craftedAt = Clock::now();
                }
            };
            bitmap->ImageOpened([done](auto&&, auto&&) { done(); });
            bitmap->ImageFailed([done](auto&&, auto&&) { done(); });
            bitmap->UriSource(std::u16string(isNormal ? u"https://cdn.example/normal-" : u"https://cdn.example/bomb-") +
                              plat::Utf8ToUtf16(std::to_string(++n)));
            bitmaps.push_back(bitmap);
        }
        plat::test::PumpUntil([&] { return normalShown && crafted == 4; }, std::chrono::minutes(10));
        state.counters["normal_shown_after_ms"] = Ms(normalAt - start);
        state.counters["crafted_done_after_ms"] = Ms(craftedAt - start);
    }
    BitmapImage::SetRemoteLoader(nullptr);
}
BENCHMARK(BM_NormalPictureAfterFourCrafted)->Arg(100'000)->Arg(20)->Unit(benchmark::kMillisecond)->Iterations(1);

// A noisy 4032 x 3024 photo (about 5 MB), as it is and with Exif, XMP and a
// colour profile as a phone writes them; and a 2 x 2 PNG of 20 MiB of 8 MB
// compressed texts. Reported: the time to leave the metadata out, and
// whether it was copied.
void BM_MetadataLeftOut(benchmark::State& state)
{
    plat::ui::EnsureGuiApplication();
    const auto segment = [](uchar marker, const QByteArray& data) {
        return QByteArray("\xff", 1) + char(marker) + char((data.size() + 2) >> 8) + char((data.size() + 2) & 0xFF) +
               data;
    };
    QByteArray bytes;
    if (state.range(0) < 2) {
        QImage image(4032, 3024, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgb(x * 7 ^ y, x * y, (x + y) * 3));
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter(&buffer, "jpeg").write(image);
        if (state.range(0) == 1)
            bytes = bytes.left(2) + segment(0xE1, QByteArray("Exif\0\0MM\0*\0\0\0\x08\0\0", 16) + QByteArray(12000, 'e')) +
                    segment(0xE1, "http://ns.adobe.com/xap/1.0/" + QByteArray(1, '\0') + QByteArray(4000, 'x')) +
                    segment(0xE2, QByteArray("ICC_PROFILE\0\1\1", 14) + QByteArray(3000, 'i')) + bytes.mid(2);
    } else {
        const QByteArray png = Encoded({2, 2}, "png", false);
        const QByteArray text = QByteArray("Comment\0\0", 9) + qCompress(QByteArray(7'900'000, 'a'), 9).mid(4);
        QByteArray chunk = QByteArray(4, '\0') + "zTXt" + text + QByteArray(4, '\0');
        qToBigEndian<quint32>(quint32(text.size()), chunk.data());
        bytes = png.left(33) + chunk.repeated((20 << 20) / chunk.size() - 1) + png.mid(33);
    }
    const plat::qt::PictureFormat format = plat::qt::SniffPicture(bytes);
    bool copied = false;
    for (auto _ : state) {
        const std::optional<QByteArray> bare = plat::qt::WithoutMetadata(format, bytes);
        copied = bare.has_value();
        benchmark::DoNotOptimize(bare);
    }
    state.counters["file_MB"] = double(bytes.size()) / 1e6;
    state.counters["copied"] = copied;
}
BENCHMARK(BM_MetadataLeftOut)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

VELTRA_BENCHMARK_MAIN();
