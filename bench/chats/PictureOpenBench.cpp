// Opening a chat whose newest page is large pictures, after a start: 30
// photos of about 3 MB as a phone takes them (4000 x 3000 JPEG), or 12
// pictures near the 20 MiB download limit (2800 x 2400 PNG of noise). The
// pictures are made here (deterministic noise, so that each encodes to the
// size a real one has), uploaded to the local service and sent to demo by a
// peer. Each case then runs in a process of its own started for it, the
// client's state fresh: signed in, the level of resident memory taken, the
// chat clicked, and the loop turned and painted until every picture of the
// page is shown. Reported: the peak over the level before the click and the
// longest turn of the UI thread. Targets: +100 MB and 50 ms, on cores of its own.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/MainWindow.h"
#include "common/Config.h"
#include "platform/async/ProgramEnd.h"
#include "platform/async/TestLoop.h"
#include "platform/core/StorageFile.h"
#include "platform/core/Text.h"
#include "platform/json/JsonObject.h"
#include "platform/media/Imaging.h"
#include "platform/net/HttpClient.h"
#include "platform/net/ImageLoader.h"
#include "platform/ui/BitmapImage.h"
#include "service/Api.h"
#include "tests/support/BenchSession.h"
#include "tests/support/BenchWindow.h"

extern char** environ;

namespace impl = winrt::VeltraIM::implementation;
using plat::media::Bitmap;
using plat::media::PixelSize;
using plat::media::Rgba;
using veltra::test::PeakResidentMegabytes;
using veltra::test::ResidentMegabytes;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::int64_t kDemo = 10001;

struct Case {
    const char* name;
    std::int64_t peer;  // who sends the pictures: one chat each
    int pictures;
};
const Case kCases[] = {{"30_photos_3MB", 10002, 30}, {"12_pictures_20MiB", 10003, 12}};

// Deterministic noise.
struct Noise {
    std::uint64_t state;
    std::uint8_t Next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<std::uint8_t>(state >> 24);
    }
};

// A photo: light and shade across the frame with fine grain, which JPEG
// keeps at about 3 MB as a phone's camera gives it; `n` makes each its own.
std::string Photo(int n)
{
    const PixelSize size{4000, 3000};
    Bitmap bitmap = Bitmap::Filled(size, Rgba{120, 140, 160, 255});
    Noise noise{0x9E3779B97F4A7C15ull + static_cast<std::uint64_t>(n)};
    constexpr int kGrain = 4;
    for (int y = 0; y < size.height; y += kGrain) {
        for (int x = 0; x < size.width; x += kGrain) {
            const int shade = (x * 96 / size.width) + (y * 64 / size.height);
            const int grain = noise.Next() % 40;
            const auto c = [&](int base) {
                return static_cast<std::uint8_t>(std::clamp(base + shade + grain, 0, 255));
            };
            bitmap.FillRect(x, y, kGrain, kGrain, Rgba{c(40), c(60), c(30), 255});
        }
    }
    return bitmap.EncodeJpeg(90);
}

// Near the download limit: noise that PNG cannot make smaller, 19.2 MiB.
std::string LargePicture(int n)
{
    const PixelSize size{2800, 2400};
    Bitmap bitmap = Bitmap::Filled(size, Rgba{0, 0, 0, 255});
    Noise noise{0xD1B54A32D192ED03ull + static_cast<std::uint64_t>(n)};
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x)
            bitmap.FillRect(x, y, 1, 1, Rgba{noise.Next(), noise.Next(), noise.Next(), 255});
    return bitmap.EncodePng();
}

// A call to the control door of the service at that address; false when refused.
bool Control(const std::u16string& service, const std::u16string& path, const std::string& body)
{
    plat::HttpRequestMessage request(u"POST", plat::Uri(service + path));
    request.Content(plat::HttpStringContent::FromUtf8(body, u"application/json"));
    plat::HttpClient client;
    const plat::HttpResponseMessage reply = plat::test::RunUntilComplete(client.SendRequestAsync(std::move(request)));
    if (!reply.IsSuccessStatusCode()) std::fprintf(stderr, "%s: %s\n", body.c_str(), reply.ContentBytes().c_str());
    return reply.IsSuccessStatusCode();
}

// Makes the pictures of every case, uploads them as demo to the service at
// that address and has each case's peer send its own; false when a step fails.
bool SeedPictures(const std::u16string& service)
{
    auto window = veltra::test::MakeSignedInBenchWindow("chats-picture-open-seed", service);
    if (!window) return false;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("veltra-picture-open-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    bool ok = true;
    for (const Case& c : kCases) {
        std::uintmax_t total = 0;
        for (int i = 0; i < c.pictures && ok; ++i) {
            const bool photo = c.pictures == 30;
            const std::string bytes = photo ? Photo(i) : LargePicture(i);
            total += bytes.size();
            const std::filesystem::path path = folder / (std::to_string(i) + (photo ? ".jpg" : ".png"));
            std::ofstream(path, std::ios::binary) << bytes;
            const plat::JsonObject reply = plat::test::RunUntilComplete(
                veltra::Api::Instance().UploadFile(plat::StorageFile(plat::Utf8ToUtf16(path.string())),
                                                   photo ? u"image/jpeg" : u"image/png", nullptr),
                std::chrono::seconds(60));
            std::filesystem::remove(path);
            const std::u16string url = reply.GetNamedObject(u"data").GetNamedString(u"path", u"");
            ok = !url.empty();
            if (!ok) break;
            ok = Control(service, u"/_control/send-message",
                         R"({"fromId":)" + std::to_string(c.peer) + R"(,"targetId":)" + std::to_string(kDemo) +
                             R"(,"messageType":"image","content":"","mediaUrl":")" + plat::Utf16ToUtf8(url) + "\"}");
        }
        std::printf("%s: %d pictures, %.1f MB each on average\n", c.name, c.pictures,
                    static_cast<double>(total) / c.pictures / 1e6);
    }
    std::filesystem::remove_all(folder);
    window.reset();
    return ok;
}

double ThreadCpuMs()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Every picture message of the chat drawn (or refused) once.
bool EveryPictureShown(impl::MainWindow& window, int index, int expected)
{
    int shown = 0;
    for (const impl::UiMsg& msg : window.m_convs[index].messages) {
        if (msg.type != u"image") continue;
        auto bitmap = window.m_bitmapCache.Find(u"u:" + msg.mediaUrl);
        if (bitmap && (bitmap->IsLoaded() || bitmap->IsReleased() || bitmap->HasFailed())) ++shown;
    }
    return shown >= expected;
}

// One case, in this process, fresh: the client signed in against the
// service the parent seeded.
void BM_OpenChatOfPictures(benchmark::State& state, const Case& c, const std::u16string& service)
{
    for (auto _ : state) {
        auto window = veltra::test::MakeSignedInBenchWindow(std::string("chats-picture-open-") + c.name, service);
        if (!window) {
            state.SkipWithError("sign-in failed");
            return;
        }
        int index = -1;
        for (std::size_t i = 0; i < window->m_convs.size(); ++i)
            if (window->m_convs[i].targetId == c.peer && !window->m_convs[i].isGroup) index = static_cast<int>(i);
        if (index < 0) {
            state.SkipWithError("no chat of pictures");
            return;
        }
        plat::test::PumpUiFor(std::chrono::milliseconds(500));
        window->UpdateNow();
        const double before = ResidentMegabytes();
        PeakResidentMegabytes(true);

        // The click, then the loop as the program turns it: events, then a
        // frame. Turns once the page is in are the pictures' own.
        double longest = 0, longestPictures = 0, longestCpu = 0;
        const auto start = Clock::now();
        auto turnStart = Clock::now();
        window->OpenConversation(index);
        window->UpdateNow();
        bool shown = false;
        while (Clock::now() - start < std::chrono::seconds(120)) {
            longest = std::max(longest, veltra::test::Ms(Clock::now() - turnStart));
            turnStart = Clock::now();
            const bool paged = window->m_convs[index].historyLoaded;
            const double cpuStart = ThreadCpuMs();
            plat::test::PumpUiFor(std::chrono::milliseconds(1));
            window->UpdateNow();
            // The thread's own work in the turn, whatever else the cores run.
            longestCpu = std::max(longestCpu, ThreadCpuMs() - cpuStart);
            // A turn is what one event took, not the millisecond the pump waits.
            const double turn = veltra::test::Ms(Clock::now() - turnStart) - 1;
            longest = std::max(longest, turn);
            if (paged) longestPictures = std::max(longestPictures, turn);
            turnStart = Clock::now();
            shown = window->m_convs[index].historyLoaded && EveryPictureShown(*window, index, c.pictures);
            if (shown) break;
        }
        state.counters["pictures_shown"] = shown ? c.pictures : 0;
        state.counters["seconds_to_all_shown"] = std::chrono::duration<double>(Clock::now() - start).count();
        state.counters["rss_peak_growth_MB"] = PeakResidentMegabytes() - before;
        state.counters["rss_before_MB"] = before;
        state.counters["longest_turn_ms"] = longest;
        state.counters["longest_turn_after_page_ms"] = longestPictures;
        state.counters["longest_turn_cpu_ms"] = longestCpu;
        if (!shown) state.SkipWithError("not every picture showed");
        window.reset();
    }
}

}  // namespace

// Without arguments: seeds the service, then runs each case in a process of
// its own (this program again, told the case and the service). With
// --case=NAME --service=URL: that case, here. With --seed=URL: seeds the
// service running there (to try the chats by hand) and ends.
int main(int argc, char** argv)
{
    std::string only, service, seed;
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--case=", 0) == 0) only = arg.substr(7);
        else if (arg.rfind("--service=", 0) == 0) service = arg.substr(10);
        else if (arg.rfind("--seed=", 0) == 0) seed = arg.substr(7);
        else rest.push_back(argv[i]);
    }
    if (!only.empty()) {
        for (const Case& c : kCases)
            if (only == c.name)
                benchmark::RegisterBenchmark(("BM_OpenChatOfPictures/" + only).c_str(), BM_OpenChatOfPictures, c,
                                             plat::Utf8ToUtf16(service))
                    ->Unit(benchmark::kSecond)
                    ->Iterations(1);
        int count = static_cast<int>(rest.size());
        benchmark::Initialize(&count, rest.data());
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        plat::EndProgram();
        return 0;
    }

    if (!seed.empty()) {
        const bool seeded = SeedPictures(plat::Utf8ToUtf16(seed));
        plat::EndProgram();
        return seeded ? 0 : 1;
    }
    veltra::test::BenchService().Reset();
    if (!SeedPictures(veltra::test::BenchService().BaseUrl())) {
        std::fprintf(stderr, "seeding the pictures failed\n");
        return 1;
    }
    int failed = 0;
    for (const Case& c : kCases) {
        std::fflush(stdout);
        std::vector<std::string> args{"/proc/self/exe", std::string("--case=") + c.name,
                                      "--service=" + veltra::test::BenchService().BaseUrlUtf8()};
        for (std::size_t i = 1; i < rest.size(); ++i) args.emplace_back(rest[i]);
        std::vector<char*> argvChild;
        for (std::string& a : args) argvChild.push_back(a.data());
        argvChild.push_back(nullptr);
        pid_t child = 0;
        if (::posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argvChild.data(), environ) != 0) return 1;
        int status = 0;
        ::waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
    }
    plat::EndProgram();
    return failed;
}
