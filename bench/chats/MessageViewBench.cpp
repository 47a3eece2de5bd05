// The message view at scale, offscreen, each step to the painted frame: a full
// render of 300 mixed rows, a switch between chats of 1000 messages,
// scrolling a chat of 1000 mixed messages (mean and worst frame), one row
// appended to 1000, the heap a pushed text row keeps
// (its message and its elements, painted), and the resident memory after
// scrolling past 300 distinct pictures beside the idle window's, and the
// frames of a resize over a chat of many distinct emoji. Pictures come over
// HTTP from the local service.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "app/MainWindow.h"
#include "platform/async/TestLoop.h"
#include "platform/core/Text.h"
#include "platform/json/JsonObject.h"
#include "tests/support/BenchSession.h"
#include "tests/support/BenchWindow.h"
#include "tests/support/DevService.h"

using veltra::test::ResidentMegabytes;
using winrt::VeltraIM::implementation::ConvItem;
using winrt::VeltraIM::implementation::ImageSetItem;
using winrt::VeltraIM::implementation::MainWindow;
using winrt::VeltraIM::implementation::UiMsg;

namespace {

std::u16string Num(std::int64_t n)
{
    return plat::Utf8ToUtf16(std::to_string(n));
}

// The service's four bulk pictures; with `distinct` each message names its
// own URL (the query differs), so each is fetched and decoded on its own.
std::u16string PictureUrl(int j, bool distinct)
{
    static const char16_t* kPaths[] = {u"/uploads/bulk/picture-640x400.png", u"/uploads/bulk/picture-300x520.png",
                                       u"/uploads/bulk/picture-1024x256.png", u"/uploads/bulk/picture-200x200.png"};
    auto& svc = veltra::test::DevService::Shared();
    std::u16string url = svc.BaseUrl() + kPaths[j % 4];
    if (distinct) url += u"?n=" + Num(j);
    return url;
}

// A chat of n messages mixed as a busy group's: texts, pictures, files,
// voice, video, replies and image sets; every third one's own.
ConvItem MixedChat(int n, bool onlyPictures = false)
{
    ConvItem c;
    c.title = u"批量群聊";
    c.targetId = 20001;
    c.isGroup = true;
    c.historyLoaded = true;
    for (int j = 0; j < n; ++j) {
        UiMsg m;
        m.mine = j % 3 == 2;
        m.senderId = m.mine ? 0 : 30000 + j % 7;
        m.meta = u"12:" + Num(10 + j % 50) + (m.mine ? u" · 已送达" : u"");
        m.text = u"第 " + Num(j + 1) + u" 条消息：明天上午十点开会，记得带上周报和上周的数据";
        switch (onlyPictures ? 2 : j % 10) {
        case 2:
            m.type = u"image";
            m.mediaUrl = PictureUrl(j, onlyPictures);
            break;
        case 3:
            m.replyToId = 1;
            m.replySenderName = u"王芳";
            m.replyText = u"上周的周报发我一下";
            break;
        case 4:
            m.type = u"file";
            m.fileName = u"周报-第18周.docx";
            m.sizeText = u"24 KB";
            m.mediaUrl = u"http://127.0.0.1:9/weekly.docx";
            break;
        case 6:
            m.type = u"voice";
            m.durationSec = 3;
            m.mediaUrl = u"http://127.0.0.1:9/voice.wav";
            break;
        case 7:
            m.type = u"imageset";
            for (int k = 0; k < 3; ++k) m.setItems.push_back(ImageSetItem{.url = PictureUrl(j + k, false)});
            m.setExpanded = j % 20 == 7;
            break;
        case 8:
            m.type = u"video";
            m.durationSec = 8;
            m.mediaUrl = u"http://127.0.0.1:9/clip.mp4";
            break;
        default: break;
        }
        c.messages.push_back(std::move(m));
    }
    return c;
}

// The chat page showing conv, painted, with its pictures downloaded.
std::shared_ptr<MainWindow> ChatWindow(ConvItem conv)
{
    auto& svc = veltra::test::DevService::Shared();
    svc.Reset();
    svc.Control("POST", "/_control/bulk-seed", R"({"conversations":1,"messages":1})");
    auto window = veltra::test::MakeBenchWindow("chats-view", true);
    window->m_convs = {std::move(conv)};
    window->m_activeConv = 0;
    window->RenderMessages();
    window->UpdateNow();
    veltra::test::WaitForImages();
    window->UpdateNow();
    return window;
}

void BM_RenderMessages300Mixed(benchmark::State& state)
{
    auto window = ChatWindow(MixedChat(300));
    for (auto _ : state) {
        window->RenderMessages();
        window->UpdateNow();
    }
    state.counters["rows"] = static_cast<double>(window->MessagePanel()->Children().Size());
}
BENCHMARK(BM_RenderMessages300Mixed)->Unit(benchmark::kMillisecond)->Iterations(20);

// Three chats of 1000 mixed messages each (as a long session leaves them),
// their pictures fetched; each round opens the next from its tap to the
// painted frame: the worst and mean wall time and the worst UI-thread
// processor time of a switch, and the rows built.
void BM_SwitchBetweenChatsOf1000(benchmark::State& state)
{
    auto window = ChatWindow(MixedChat(1000));
    for (const std::int64_t peer : {10002, 10003}) {
        ConvItem chat = MixedChat(1000);
        chat.title = peer == 10002 ? u"张伟" : u"王芳";
        chat.targetId = peer;
        chat.isGroup = false;
        window->m_convs.push_back(std::move(chat));
    }
    window->RenderConvList();
    for (int k : {1, 2, 0}) {
        window->OpenConversation(k);
        window->UpdateNow();
        veltra::test::WaitForImages();
    }
    const auto cpuMs = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
    };
    double worst = 0, worstCpu = 0, total = 0;
    int k = 0;
    for (auto _ : state) {
        k = (k + 1) % 3;
        const auto start = std::chrono::steady_clock::now();
        const double cpu = cpuMs();
        window->OnConvRowTapped(window->m_convRows[k]);
        window->UpdateNow();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        worst = std::max(worst, ms);
        worstCpu = std::max(worstCpu, cpuMs() - cpu);
        total += ms;
    }
    std::size_t built = 0;
    for (std::size_t i = 0; i < window->MessagePanel()->Children().Size(); ++i)
        built += window->IsMessageRowBuilt(i) ? 1 : 0;
    state.counters["worst_ms"] = worst;
    state.counters["mean_ms"] = total / static_cast<double>(state.iterations());
    state.counters["worst_cpu_ms"] = worstCpu;
    state.counters["rows_built"] = static_cast<double>(built);
}
BENCHMARK(BM_SwitchBetweenChatsOf1000)->Unit(benchmark::kMillisecond)->Iterations(30);

// One frame per step of 90 pixels, from the newest message up to the oldest
// and down again.
void BM_ScrollFrame1000Mixed(benchmark::State& state)
{
    auto window = ChatWindow(MixedChat(1000));
    auto scroll = window->ChatScroll();
    double offset = scroll->ScrollableHeight(), step = -90, worst = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        offset += step;
        if (offset <= 0 || offset >= scroll->ScrollableHeight()) step = -step;
        offset = std::clamp(offset, 0.0, scroll->ScrollableHeight());
        scroll->ChangeView(nullptr, &offset, nullptr, true);
        window->UpdateNow();
        worst = std::max(worst,
                         std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["worst_ms"] = worst;
    state.counters["extent_px"] = scroll->ExtentHeight();
}
BENCHMARK(BM_ScrollFrame1000Mixed)->Unit(benchmark::kMillisecond)->Iterations(600);

void BM_AppendMessageRowAt1000(benchmark::State& state)
{
    auto window = ChatWindow(MixedChat(1000));
    auto& messages = window->m_convs[0].messages;
    double buildMs = 0;
    for (auto _ : state) {
        UiMsg m;
        m.mine = true;
        m.text = u"新消息 " + Num(static_cast<std::int64_t>(messages.size()));
        m.meta = u"12:00 · 发送中";
        messages.push_back(std::move(m));
        const auto start = std::chrono::steady_clock::now();
        window->AppendMessageRow(static_cast<int>(messages.size()) - 1);
        const auto built = std::chrono::steady_clock::now();
        window->UpdateNow();
        buildMs += std::chrono::duration<double, std::milli>(built - start).count();
    }
    state.counters["append_call_ms"] = buildMs / static_cast<double>(state.iterations());
}
BENCHMARK(BM_AppendMessageRowAt1000)->Unit(benchmark::kMillisecond)->Iterations(100);

// 500 texts pushed into the open private chat, each a row, painted: the heap
// they hold, per row.
void BM_BytesPerPushedTextRow(benchmark::State& state)
{
    constexpr int kRows = 500;
    ConvItem chat;
    chat.title = u"张伟";
    chat.targetId = 10002;
    chat.historyLoaded = true;
    auto window = ChatWindow(chat);
    double perRow = 0;
    int n = 0;
    for (auto _ : state) {
        window->m_convs[0].messages.clear();
        window->RenderMessages();
        window->UpdateNow();
        malloc_trim(0);
        const double before = static_cast<double>(mallinfo2().uordblks);
        for (int i = 0; i < kRows; ++i) {
            const std::u16string id = Num(++n);
            window->HandleRealtimeEvent(u"newMessage", plat::JsonObject::Parse(u"{\"id\":" + id +
                                                                               u",\"senderId\":10002,\"content\":\"第 " +
                                                                               id + u" 条：明天上午十点开会，记得带上周报\"}"));
        }
        window->UpdateNow();
        perRow = (static_cast<double>(mallinfo2().uordblks) - before) / kRows;
    }
    state.counters["bytes_per_row"] = perRow;
    state.counters["rows"] = static_cast<double>(window->MessagePanel()->Children().Size());
}
BENCHMARK(BM_BytesPerPushedTextRow)->Unit(benchmark::kMillisecond)->Iterations(3);

// Emoji clusters, each distinct: every base emoji of four blocks, then each
// in the five skin tones, then flags of pairs of indicators.
std::vector<std::u16string> DistinctEmoji()
{
    const auto units = [](std::initializer_list<char32_t> cps) {
        std::u16string s;
        for (char32_t c : cps) {
            s += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            s += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
        return s;
    };
    std::vector<char32_t> bases;
    for (const auto& [from, to] :
         {std::pair<char32_t, char32_t>{0x1F300, 0x1F3FA}, {0x1F400, 0x1F64F}, {0x1F680, 0x1F6FF}, {0x1F90C, 0x1F9FF}})
        for (char32_t c = from; c <= to; ++c) bases.push_back(c);
    std::vector<std::u16string> clusters;
    for (const char32_t c : bases) clusters.push_back(units({c}));
    for (const char32_t c : bases)
        for (char32_t tone = 0x1F3FB; tone <= 0x1F3FF; ++tone) clusters.push_back(units({c, tone}));
    for (char32_t a = 0x1F1E6; a <= 0x1F1FF; ++a)
        for (char32_t b = 0x1F1E6; b <= 0x1F1FF; ++b) clusters.push_back(units({a, b}));
    return clusters;
}

// 1000 texts of 40 distinct emoji each pushed into the open chat one by one
// (each row is built as it comes in view, so all are built), then the window
// resized across 80 widths from 760 to 1024 and back, each to its painted
// frame: the worst and mean frame, and the rows built at the end.
void BM_ResizeChatOfDistinctEmoji(benchmark::State& state)
{
    ConvItem chat;
    chat.title = u"张伟";
    chat.targetId = 10002;
    chat.historyLoaded = true;
    auto window = ChatWindow(chat);
    const std::vector<std::u16string> clusters = DistinctEmoji();
    for (std::size_t i = 0; i < 1000; ++i) {
        std::u16string text;
        for (std::size_t k = 0; k < 40; ++k) text += clusters[(i * 40 + k) % clusters.size()];
        plat::JsonObject data;
        data.SetNamedValue(u"id", plat::JsonValue::CreateNumberValue(500000.0 + static_cast<double>(i)));
        data.SetNamedValue(u"senderId", plat::JsonValue::CreateNumberValue(10002));
        data.SetNamedValue(u"content", plat::JsonValue::CreateStringValue(text));
        window->HandleRealtimeEvent(u"newMessage", data);
        veltra::test::BenchPump([&] { return window->m_realtimeBacklog.empty() && !window->m_realtimeSliceQueued; });
        window->UpdateNow();
    }
    veltra::test::WaitForImages();
    window->UpdateNow();
    double worst = 0, total = 0;
    int frames = 0;
    for (auto _ : state) {
        for (int k = 0; k < 160; ++k) {
            const int step = k < 80 ? k : 159 - k;
            const auto start = std::chrono::steady_clock::now();
            window->AppWindow().Resize({760 + step * 264 / 79, 700});
            window->UpdateNow();
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            worst = std::max(worst, ms);
            total += ms;
            ++frames;
        }
    }
    std::size_t built = 0;
    for (std::size_t i = 0; i < window->MessagePanel()->Children().Size(); ++i)
        built += window->IsMessageRowBuilt(i) ? 1 : 0;
    state.counters["worst_ms"] = worst;
    state.counters["mean_ms"] = total / frames;
    state.counters["rows_built"] = static_cast<double>(built);
    state.counters["rows"] = static_cast<double>(window->MessagePanel()->Children().Size());
}
BENCHMARK(BM_ResizeChatOfDistinctEmoji)->Unit(benchmark::kMillisecond)->Iterations(1);

// The idle window with an empty chat, then a chat of 300 distinct pictures
// scrolled through from the newest to the oldest, a frame per step.
void BM_MemoryAfter300DistinctPictures(benchmark::State& state)
{
    for (auto _ : state) {
        ConvItem empty;
        empty.title = u"空";
        empty.targetId = 1;
        auto window = ChatWindow(empty);
        const double idle = ResidentMegabytes();
        window->m_convs = {MixedChat(300, true)};
        window->RenderMessages();
        window->UpdateNow();
        auto scroll = window->ChatScroll();
        for (double offset = scroll->ScrollableHeight(); offset > 0; offset -= 300) {
            scroll->ChangeView(nullptr, &offset, nullptr, true);
            window->UpdateNow();
            plat::test::PumpUiFor(std::chrono::milliseconds(5));
        }
        veltra::test::WaitForImages(std::chrono::seconds(60));
        window->UpdateNow();
        state.counters["idle_MB"] = idle;
        state.counters["after_MB"] = ResidentMegabytes();
        state.counters["growth_MB"] = ResidentMegabytes() - idle;
        state.counters["cache_MB"] = static_cast<double>(window->m_bitmapCache.Bytes()) / (1024 * 1024);
    }
}
BENCHMARK(BM_MemoryAfter300DistinctPictures)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
