// The composer at scale, offscreen, each step to the painted frame: Enter to
// the painted echo in a chat of 1,000 messages; 20 photos of 12 MP picked into
// the tray until every thumbnail shows, with the longest stall of the UI loop;
// a 3840 × 2160 pasted picture to its tile; the resident memory while a
// 500 MB file uploads to the local service, with the upload rate; and 2000
// distinct emoji pasted into the box, the caret moved over them and more typed.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "bench/composer/ComposerBenchSupport.h"
#include "common/Config.h"
#include "platform/async/DispatcherTimer.h"
#include "platform/async/TestLoop.h"
#include "platform/core/Clock.h"
#include "platform/core/StorageFile.h"
#include "platform/core/Text.h"
#include "platform/desktop/Clipboard.h"
#include "platform/desktop/Pickers.h"
#include "platform/ui/BitmapImage.h"
#include "platform/ui/Automation.h"
#include "platform/ui/Image.h"
#include "platform/ui/TextInputs.h"
#include "service/Api.h"
#include "tests/support/BenchWindow.h"
#include "tests/support/DevService.h"
#include "bench/BenchMain.h"

using winrt::VeltraIM::implementation::MainWindow;

namespace composer_bench {

namespace fs = std::filesystem;

std::uint32_t Crc32(const std::uint8_t* p, std::size_t n, std::uint32_t crc = 0)
{
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (std::size_t i = 0; i < n; ++i) crc = table[(crc ^ p[i]) & 0xff] ^ (crc >> 8);
    return ~crc;
}

// A width × height RGB PNG with a photo-like gradient, deflate in stored
// blocks (no compression library needed): the decoder does its full work.
std::string MakePng(int width, int height)
{
    std::string raw;
    raw.reserve(static_cast<std::size_t>(height) * (width * 3 + 1));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        for (int x = 0; x < width; ++x) {
            raw.push_back(static_cast<char>((x * 255 / width) ^ (y & 31)));
            raw.push_back(static_cast<char>(y * 255 / height));
            raw.push_back(static_cast<char>((x + y) & 0xff));
        }
    }
    std::string z = "\x78\x01";
    std::uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    for (std::size_t at = 0; at < raw.size(); at += 65535) {
        const std::size_t len = std::min<std::size_t>(65535, raw.size() - at);
        z.push_back(at + len == raw.size() ? 1 : 0);
        z.push_back(static_cast<char>(len & 0xff));
        z.push_back(static_cast<char>(len >> 8));
        z.push_back(static_cast<char>(~len & 0xff));
        z.push_back(static_cast<char>((~len >> 8) & 0xff));
        z.append(raw, at, len);
    }
    const std::uint32_t adler = (b << 16) | a;
    for (int s = 24; s >= 0; s -= 8) z.push_back(static_cast<char>(adler >> s));
    const auto be32 = [](std::string& out, std::uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<char>(v >> s));
    };
    std::string png = "\x89PNG\r\n\x1a\n";
    const auto chunk = [&](const char* type, const std::string& data) {
        be32(png, static_cast<std::uint32_t>(data.size()));
        std::string body = std::string(type, 4) + data;
        png += body;
        be32(png, Crc32(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()));
    };
    std::string ihdr;
    be32(ihdr, width);
    be32(ihdr, height);
    ihdr += std::string("\x08\x02\x00\x00\x00", 5);
    chunk("IHDR", ihdr);
    chunk("IDAT", z);
    chunk("IEND", "");
    return png;
}

// The bench's own files (photos, the big upload), removed at exit.
fs::path BenchFolder()
{
    static const struct Folder {
        fs::path path;
        Folder()
        {
            char tmpl[] = "/tmp/veltra-composer-bench-XXXXXX";
            path = ::mkdtemp(tmpl);
        }
        ~Folder()
        {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    } folder;
    return folder.path;
}

std::shared_ptr<MainWindow> ChatWindow(int messages)
{
    // No service: the echo is the whole send.
    return veltra::test::MakeOneChatBenchWindow("composer", messages);
}

// Pumps until done, returning the longest stall of the UI thread: the largest
// lateness of a 5 ms timer ticking on it meanwhile.
double PumpMeasuringStalls(MainWindow& window, const std::function<bool()>& done)
{
    return veltra::test::PumpMeasuringStalls(window, done, std::chrono::seconds(30));
}

bool TrayImagesShown(MainWindow& w, std::size_t count)
{
    std::size_t loaded = 0;
    auto& tiles = w.AttachTrayPanel()->Children();
    for (std::uint32_t i = 0; i < tiles.Size(); ++i) {
        auto tile = std::dynamic_pointer_cast<plat::ui::Grid>(tiles.GetAt(i));
        if (!tile) continue;
        auto card = std::dynamic_pointer_cast<plat::ui::Border>(tile->Children().GetAt(0));
        auto image = card ? std::dynamic_pointer_cast<plat::ui::Image>(card->Child()) : nullptr;
        auto bitmap = image ? std::dynamic_pointer_cast<plat::ui::BitmapImage>(image->Source()) : nullptr;
        if (bitmap && bitmap->IsLoaded()) ++loaded;
    }
    return loaded == count;
}

void BM_EnterToPaintedEchoIn1000(benchmark::State& state)
{
    auto window = ChatWindow(1000);
    auto& box = *window->ComposerBox();
    for (auto _ : state) {
        box.Text(u"收到，马上处理");
        window->DoSendMessage();
        window->UpdateNow();
    }
}
BENCHMARK(BM_EnterToPaintedEchoIn1000)->Unit(benchmark::kMillisecond)->Iterations(100);

void BM_TwentyPhotosOf12MpToTheirThumbnails(benchmark::State& state)
{
    const fs::path first = BenchFolder() / "photo-0.png";
    if (!fs::exists(first)) std::ofstream(first, std::ios::binary) << MakePng(4000, 3000);
    std::u16string answer;
    for (int i = 0; i < 20; ++i) {
        const fs::path p = BenchFolder() / ("photo-" + std::to_string(i) + ".png");
        if (!fs::exists(p)) fs::create_hard_link(first, p);
        answer += plat::Utf8ToUtf16(p.string()) + u"\n";
    }
    plat::desktop::SetPickerFakeForTesting([answer](const plat::desktop::PickerRequest&) { return answer; });
    auto window = ChatWindow(20);
    window->m_convs[0].targetId = 1;
    double stall = 0;
    for (auto _ : state) {
        window->ClearAttachTray();
        window->PickImagesToTray();
        stall = std::max(stall, PumpMeasuringStalls(*window, [&] { return TrayImagesShown(*window, 20); }));
        window->UpdateNow();
    }
    state.counters["longest_stall_ms"] = stall;
    plat::desktop::SetPickerFakeForTesting({});
}
BENCHMARK(BM_TwentyPhotosOf12MpToTheirThumbnails)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_PastedPicture3840x2160ToItsTile(benchmark::State& state)
{
    const std::string png = MakePng(3840, 2160);
    auto window = ChatWindow(20);
    double stall = 0;
    for (auto _ : state) {
        state.PauseTiming();
        window->ClearAttachTray();
        plat::desktop::Clipboard::SetBitmap(std::vector<std::uint8_t>(png.begin(), png.end()));
        state.ResumeTiming();
        plat::ui::TextControlPasteEventArgs args;
        window->OnComposerPaste(nullptr, args);
        stall = std::max(stall, PumpMeasuringStalls(*window, [&] { return TrayImagesShown(*window, 1); }));
        window->UpdateNow();
        state.PauseTiming();
        // The paste folder keeps what is pasted: these 25 MB files are the bench's own.
        for (const auto& a : window->m_attachments) fs::remove(plat::Utf16ToUtf8(a.path));
        state.ResumeTiming();
    }
    state.counters["longest_stall_ms"] = stall;
}
BENCHMARK(BM_PastedPicture3840x2160ToItsTile)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// A 500 MB file sent to the local service: the growth of resident memory from
// before the send to its highest while the file goes out, and the rate.
void BM_Upload500MbResidentGrowth(benchmark::State& state)
{
    auto& svc = veltra::test::DevService::Shared();
    svc.Reset();
    svc.Configure(R"({"maxUploadBytes":629145600})");
    veltra::SetApiBaseUrlForTesting(svc.BaseUrl());
    const fs::path big = BenchFolder() / "big.bin";
    {
        std::ofstream out(big, std::ios::binary);
        std::string block(1 << 20, 'x');
        for (int i = 0; i < 500; ++i) out << block;
    }
    auto window = ChatWindow(5);
    window->AccountBox()->Text(u"demo");
    window->PasswordField()->Password(u"demo123");
    window->LoginButton()->RaiseClick();
    plat::test::PumpUntil([&] { return window->m_convsLoaded; }, std::chrono::seconds(10));
    const int chat = window->m_activeConv;
    double growth = 0, seconds = 0;
    for (auto _ : state) {
        const double before = veltra::test::ResidentMegabytes();
        double peak = before;
        const std::size_t count = window->m_convs[chat].messages.size();
        const auto start = std::chrono::steady_clock::now();
        window->SendLocalFile(std::make_shared<plat::StorageFile>(plat::Utf8ToUtf16(big.string())), u"file", chat, 0);
        plat::test::PumpUntil(
            [&] {
                peak = std::max(peak, veltra::test::ResidentMegabytes());
                const auto& m = window->m_convs[chat].messages;
                return m.size() > count && !m.back().sending;
            },
            std::chrono::seconds(120));
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        growth = peak - before;
    }
    state.counters["rss_growth_MiB"] = growth;
    state.counters["upload_MB_per_s"] = 500.0 * 1048576 / 1e6 / seconds;
    fs::remove(big);
    svc.Reset();
}
BENCHMARK(BM_Upload500MbResidentGrowth)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// `count` distinct emoji clusters as a user may paste them: each emoji
// alone, then in each skin tone.
std::u16string DistinctEmoji(int count)
{
    std::vector<char32_t> bases;
    for (const auto& [from, to] :
         {std::pair<char32_t, char32_t>{0x1F300, 0x1F3FA}, {0x1F400, 0x1F64F}, {0x1F680, 0x1F6FF}, {0x1F90C, 0x1F9FF}})
        for (char32_t c = from; c <= to; ++c) bases.push_back(c);
    std::u32string text;
    int clusters = 0;
    for (const char32_t c : bases)
        if (clusters++ < count) text += c;
    for (const char32_t c : bases)
        for (char32_t tone = 0x1F3FB; tone <= 0x1F3FF; ++tone)
            if (clusters++ < count) text += std::u32string{c, tone};
    std::u16string out;
    for (const char32_t c : text) {
        out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
        out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
    return out;
}

// 2000 distinct emoji pasted into the composer, then the caret moved over
// them and 200 more typed, each key to its painted frame: the worst key of
// each kind, in ms. The first iteration makes the emoji's pictures, as a
// fresh process does.
void BM_DistinctEmojiInTheComposer(benchmark::State& state)
{
    namespace au = plat::ui::automation;
    using plat::ui::VirtualKey;
    using plat::ui::VirtualKeyModifiers;
    auto window = ChatWindow(20);
    auto& box = *window->ComposerBox();
    const std::u16string emoji = DistinctEmoji(2000);
    double paste = 0, left = 0, select = 0, lines = 0, typing = 0;
    const auto timed = [&](double& worst, const std::function<void()>& step) {
        const auto start = std::chrono::steady_clock::now();
        step();
        window->UpdateNow();
        worst = std::max(
            worst, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    };
    const auto key = [&](VirtualKey k, VirtualKeyModifiers m = VirtualKeyModifiers::None) {
        au::PressKey(*window, k, m);
    };
    for (auto _ : state) {
        box.Text(u"");
        box.Focus(plat::ui::FocusState::Programmatic);
        window->UpdateNow();
        au::SetClipboardText(emoji);
        timed(paste, [&] { key(VirtualKey::V, VirtualKeyModifiers::Control); });
        if (box.Text() != emoji) return state.SkipWithError("not pasted");
        for (int i = 0; i < 150; ++i) timed(left, [&] { key(VirtualKey::Left); });
        for (int i = 0; i < 100; ++i) timed(select, [&] { key(VirtualKey::Left, VirtualKeyModifiers::Shift); });
        for (const auto& [k, m] : {std::pair{VirtualKey::Up, VirtualKeyModifiers::None},
                                  {VirtualKey::Down, VirtualKeyModifiers::None},
                                  {VirtualKey::Home, VirtualKeyModifiers::Control},
                                  {VirtualKey::Down, VirtualKeyModifiers::None},
                                  {VirtualKey::End, VirtualKeyModifiers::Control},
                                  {VirtualKey::Up, VirtualKeyModifiers::None}})
            timed(lines, [&] { key(k, m); });
        for (int i = 0; i < 200; ++i) timed(typing, [&] { au::TypeText(*window, emoji.substr(2 * i, 2)); });
    }
    state.counters["paste_ms"] = paste;
    state.counters["left_ms"] = left;
    state.counters["shift_left_ms"] = select;
    state.counters["lines_ms"] = lines;
    state.counters["typing_ms"] = typing;
}
BENCHMARK(BM_DistinctEmojiInTheComposer)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace composer_bench
VELTRA_BENCHMARK_MAIN();
