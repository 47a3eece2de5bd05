// The settings area as the user meets it, offscreen, each step to the window
// laid out and painted: a category tap to its page, the rail's avatar to the
// profile card, a theme tile to the whole window repainted under a full
// conversation list and an open chat, and resident memory across many visits.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/App.h"
#include "app/MainWindow.h"
#include "common/Dialogs.h"
#include "platform/async/TestLoop.h"
#include "platform/core/Clock.h"
#include "platform/core/Environment.h"
#include "platform/core/FolderWalk.h"
#include "platform/core/Text.h"
#include "platform/desktop/ColorScheme.h"
#include "platform/desktop/Pickers.h"
#include "platform/json/JsonObject.h"
#include "platform/media/DeviceInformation.h"
#include "platform/ui/ContentDialog.h"
#include "platform/ui/Grid.h"
#include "platform/ui/Render.h"
#include "platform/ui/TextBlock.h"
#include "service/Api.h"
#include "settings/Backup.h"
#include "bench/BenchMain.h"

using namespace plat::ui;
using winrt::VeltraIM::implementation::App;
using winrt::VeltraIM::implementation::ConvItem;
using winrt::VeltraIM::implementation::MainWindow;
using winrt::VeltraIM::implementation::UiMsg;

namespace {

const char16_t* const kCategories[] = {u"账号",   u"通知",       u"外观",     u"语言与地区", u"隐私",
                                       u"音视频", u"存储与同步", u"聊天备份", u"AI 助手"};

// One window for the whole run, signed in as far as the settings care: a
// stored user, the own avatar in the rail, the sign-in screen put away.
struct Scene {
    std::shared_ptr<App> app;
    std::shared_ptr<MainWindow> window;

    Scene()
    {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        EnsureGuiApplication();
        plat::test::EnsureUiThread();
        const auto root =
            std::filesystem::temp_directory_path() / ("veltra-bench-settings-" + std::to_string(::getpid()));
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
        plat::SetEnv(u"LOCALAPPDATA", plat::Utf8ToUtf16(root.string()));
        veltra::Api::ResetForTesting();
        plat::desktop::SystemColorScheme::SetOverrideForTesting(plat::desktop::ColorScheme::Light);
        app = App::Create();
        Application::SetCurrent(app);
        window = MainWindow::Create();
        veltra::Api::Instance().ApplyLoginResponse(plat::JsonObject::Parse(
            uR"({"success":true,"data":{"token":"t","refreshToken":"r","user":{"nickname":"林晓","veltraId":"10001",
                "username":"linxiao","phone":"13800000000","gender":"F","region":"杭州","signature":"在路上"}}})"));
        window->RefreshMeAvatar();
        window->LoginOverlay()->Visibility(Visibility::Collapsed);
        window->Activate();
        // The platform exposes the window on the event loop; only an exposed window paints.
        plat::test::PumpUiFor(std::chrono::milliseconds(200));
        window->OnNavSettingsClick(nullptr, {});
        window->UpdateNow();
    }

    std::shared_ptr<UIElement> Row(const std::u16string& label)
    {
        for (auto& row : window->SettingsCategoryList()->Children()) {
            auto line = std::dynamic_pointer_cast<Panel>(std::dynamic_pointer_cast<Border>(row)->Child());
            if (std::dynamic_pointer_cast<TextBlock>(line->Children().GetAt(1))->Text() == label) return row;
        }
        std::abort();
    }
    static void Tap(const std::shared_ptr<UIElement>& element)
    {
        GestureRoutedEventArgs args(Point{1, 1});
        args.SetOriginalSource(element);
        if (auto* in = element->InputIfAny()) in->Tapped.Raise(element, args);
    }
    void TapCategory(const std::u16string& label) { Tap(Row(label)); }
};

Scene& TheScene()
{
    static Scene scene;
    return scene;
}

// A category tap (from another category) to its page painted.
void BM_CategoryTapToPaintedPage(benchmark::State& state)
{
    Scene& s = TheScene();
    const std::u16string label = kCategories[state.range(0)];
    state.SetLabel(plat::Utf16ToUtf8(label));
    for (auto _ : state) {
        state.PauseTiming();
        s.TapCategory(u"音视频");
        s.window->UpdateNow();
        state.ResumeTiming();
        s.TapCategory(label);
        s.window->UpdateNow();
    }
}
BENCHMARK(BM_CategoryTapToPaintedPage)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200);

// The rail's own avatar to the profile card painted.
void BM_AvatarTapToPaintedProfileCard(benchmark::State& state)
{
    Scene& s = TheScene();
    for (auto _ : state) {
        Scene::Tap(s.window->NavAvatarHost());
        s.window->UpdateNow();
        state.PauseTiming();
        s.window->HideOverlay();
        s.window->UpdateNow();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AvatarTapToPaintedProfileCard)->Unit(benchmark::kMillisecond)->Iterations(200);

// A theme tile to the whole window repainted, with 200 conversations and an
// open chat of 30 messages (rendered again by the theme).
void BM_ThemeTileToRepaintedWindow(benchmark::State& state)
{
    Scene& s = TheScene();
    MainWindow& w = *s.window;
    w.m_convs.clear();
    for (int i = 0; i < 200; ++i) {
        ConvItem c;
        c.title = u"会话 " + plat::Utf8ToUtf16(std::to_string(i));
        c.preview = u"最近一条消息的预览文字";
        c.timeText = u"12:0" + plat::Utf8ToUtf16(std::to_string(i % 10));
        c.targetId = 1000 + i;
        c.unread = i % 3;
        c.isGroup = i % 5 == 0;
        w.m_convs.push_back(std::move(c));
    }
    ConvItem& open = w.m_convs[0];
    open.historyLoaded = true;
    for (int i = 0; i < 30; ++i) {
        UiMsg m;
        m.text = u"第 " + plat::Utf8ToUtf16(std::to_string(i)) + u" 条消息：今天下午三点开会，记得带上材料。";
        m.mine = i % 2 == 0;
        m.meta = u"12:00";
        m.rowKey = w.m_nextRowKey++;
        open.messages.push_back(std::move(m));
    }
    w.m_activeConv = 0;
    w.RenderConvList();
    w.RenderMessages();
    s.TapCategory(u"外观");
    w.UpdateNow();
    int next = 1;  // 深色, then 浅色, in turn
    for (auto _ : state) {
        auto grid = std::dynamic_pointer_cast<Grid>(
            std::dynamic_pointer_cast<Panel>(
                std::dynamic_pointer_cast<Panel>(
                    std::dynamic_pointer_cast<Border>(
                        std::dynamic_pointer_cast<Panel>(
                            std::dynamic_pointer_cast<Panel>(w.SettingsContent()->Children().GetAt(0))
                                ->Children()
                                .GetAt(1))
                            ->Children()
                            .GetAt(0))
                        ->Child())
                    ->Children()
                    .GetAt(1))
                ->Children()
                .GetAt(0));
        Scene::Tap(grid->Children().GetAt(next));
        w.UpdateNow();
        next = 1 - next;
    }
    w.m_convs.clear();
    w.m_activeConv = -1;
    w.RenderConvList();
    w.RenderMessages();
}
BENCHMARK(BM_ThemeTileToRepaintedWindow)->Unit(benchmark::kMillisecond)->Iterations(40);

// Measuring a temporary folder of 10,000 files in 100 sub-folders, warm.
void BM_MeasureTempFolder10000Files(benchmark::State& state)
{
    const auto dir = std::filesystem::temp_directory_path() / ("veltra-bench-walk-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    for (int f = 0; f < 100; ++f) {
        const auto sub = dir / ("sub" + std::to_string(f));
        std::filesystem::create_directories(sub);
        for (int i = 0; i < 100; ++i) std::ofstream(sub / ("file" + std::to_string(i) + ".bin")) << "0123456789";
    }
    const std::u16string path = plat::Utf8ToUtf16(dir.string());
    plat::FolderFilesSize(path);  // warm
    std::uint64_t total = 0;
    for (auto _ : state) benchmark::DoNotOptimize(total = plat::FolderFilesSize(path));
    if (total != 100000) state.SkipWithError("wrong total");
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_MeasureTempFolder10000Files)->Unit(benchmark::kMillisecond)->Iterations(50);

// An export of 100 conversations of 100 messages, from the save picker's answer
// to the file renamed over the target (the success dialog comes right after),
// and the UI thread's share: the JSON built and serialised there.
void BM_ExportBackup100x100(benchmark::State& state)
{
    Scene& s = TheScene();
    MainWindow& w = *s.window;
    w.m_convs.clear();
    for (int c = 0; c < 100; ++c) {
        ConvItem conv;
        conv.title = u"会话 " + plat::Utf8ToUtf16(std::to_string(c));
        conv.targetId = 1000 + c;
        conv.isGroup = c % 4 == 0;
        for (int i = 0; i < 100; ++i) {
            UiMsg m;
            m.text = u"第 " + plat::Utf8ToUtf16(std::to_string(i)) + u" 条消息：今天下午三点开会，记得带上材料。";
            m.mine = i % 2 == 0;
            m.meta = u"12:00 · 已送达";
            m.serverId = c * 1000 + i + 1;
            conv.messages.push_back(std::move(m));
        }
        w.m_convs.push_back(std::move(conv));
    }
    const auto target =
        std::filesystem::temp_directory_path() / ("veltra-bench-backup-" + std::to_string(::getpid()) + ".json");
    std::chrono::steady_clock::time_point answered;
    plat::desktop::SetPickerFakeForTesting([&](const plat::desktop::PickerRequest&) -> std::optional<std::u16string> {
        answered = std::chrono::steady_clock::now();
        return plat::Utf8ToUtf16(target.string());
    });
    bool shown = false;
    std::shared_ptr<ContentDialog> dialog;
    veltra::SetInfoDialogObserverForTesting([&](const std::shared_ptr<ContentDialog>& d) {
        shown = true;
        dialog = d;
    });
    double uiMs = 0;
    for (auto _ : state) {
        shown = false;
        w.DoExportBackup();
        plat::test::PumpUntil([&] { return shown; }, std::chrono::seconds(10));
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - answered).count());
        const auto t0 = std::chrono::steady_clock::now();
        // Built on the UI thread; serialised on the pool with the write.
        benchmark::DoNotOptimize(winrt::VeltraIM::implementation::BackupJson(w.m_convs));
        uiMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        plat::test::PumpUiFor(std::chrono::milliseconds(2));
        if (dialog) dialog->Hide();
        plat::test::PumpUiFor(std::chrono::milliseconds(2));
    }
    state.counters["ui_thread_ms"] = uiMs / static_cast<double>(state.iterations());
    state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(target));
    plat::desktop::SetPickerFakeForTesting({});
    veltra::SetInfoDialogObserverForTesting({});
    std::filesystem::remove(target);
    w.m_convs.clear();
}
BENCHMARK(BM_ExportBackup100x100)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

// The media page built and painted while its device query is still out:
// virtual time stands still, so no answer (and no time limit) comes meanwhile.
void BM_MediaPageWithQueryOutstanding(benchmark::State& state)
{
    Scene& s = TheScene();
    MainWindow& w = *s.window;
    plat::media::DeviceFake fake;
    fake.lists[0] = {{u"m1", u"内置麦克风"}, {u"m2", u"USB 麦克风"}};
    fake.lists[2] = {{u"s1", u"扬声器"}};
    fake.delay = std::chrono::seconds(1);
    plat::media::SetDeviceFakeForTesting(fake);
    plat::VirtualTime::Install();
    for (auto _ : state) {
        state.PauseTiming();
        s.TapCategory(u"账号");
        w.UpdateNow();
        w.m_devicesEnumerated = false;
        state.ResumeTiming();
        s.TapCategory(u"音视频");
        w.UpdateNow();
    }
    plat::VirtualTime::Uninstall();
    plat::media::SetDeviceFakeForTesting(std::nullopt);
}
BENCHMARK(BM_MediaPageWithQueryOutstanding)->Unit(benchmark::kMillisecond)->Iterations(200);

std::int64_t ResidentBytes()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<std::int64_t>(resident) * ::sysconf(_SC_PAGESIZE);
}

// Resident memory after every category opened 100 times (each painted),
// against a first round that warmed the caches.
void BM_ResidentAfterEveryCategory100Times(benchmark::State& state)
{
    Scene& s = TheScene();
    auto round = [&] {
        for (const char16_t* label : kCategories) {
            s.TapCategory(label);
            s.window->UpdateNow();
        }
    };
    for (auto _ : state) {
        round();
        plat::test::PumpUiFor(std::chrono::milliseconds(1));
        const std::int64_t before = ResidentBytes();
        for (int i = 0; i < 100; ++i) round();
        plat::test::PumpUiFor(std::chrono::milliseconds(1));
        const std::int64_t after = ResidentBytes();
        state.counters["rss_before_MiB"] = static_cast<double>(before) / (1 << 20);
        state.counters["rss_after_MiB"] = static_cast<double>(after) / (1 << 20);
        state.counters["growth_KiB"] = static_cast<double>(after - before) / 1024;
    }
}
BENCHMARK(BM_ResidentAfterEveryCategory100Times)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

VELTRA_BENCHMARK_MAIN();
