// The storage page: the size of the client's temporary files, measured and
// cleared off the UI thread, the download folder and the download switch.
#include "app/MainWindow.h"
#include "platform/async/Resume.h"
#include "platform/async/WeakRef.h"
#include "platform/core/FolderWalk.h"
#include "platform/core/StorageFile.h"
#include "platform/desktop/Pickers.h"
#include "settings/TempCache.h"

namespace winrt::VeltraIM::implementation {

using namespace plat::ui;

namespace {

const char16_t kStorageCategory[] = u"存储与同步";

}  // namespace

std::shared_ptr<StackPanel> MainWindow::BuildPageStorage()
{
    auto page = make<StackPanel>();
    page->Spacing(16);
    auto rows = make<StackPanel>();
    rows->Spacing(0);
    rows->Children().Append(MakeRowLink(u"缓存文件占用", CacheSizeText(m_cacheBytes), nullptr));
    rows->Children().Append(MakeSettingsDivider());
    rows->Children().Append(
        MakeRowLink(u"下载文件夹", m_settings.downloadDir.empty() ? u"系统默认" : m_settings.downloadDir,
                    plat::weak_handler(weak_from_this(), [](MainWindow& self) { self.PickDownloadFolder(); })));
    rows->Children().Append(MakeSettingsDivider());
    rows->Children().Append(MakeToggleRow(u"自动下载收到的图片 / 文件", m_settings.autoDownload,
                                          plat::weak_handler(weak_from_this(), [](MainWindow& self, bool on) {
                                              self.m_settings.autoDownload = on;
                                              self.SaveSettings();
                                          })));
    rows->Children().Append(MakeSettingsDivider());
    auto clear = make<Button>();
    clear->Content(u"清理临时文件");
    clear->Height(32);
    clear->Padding(Thickness{12, 0, 12, 0});
    clear->CornerRadius(CornerRadius{8});
    clear->Margin(Thickness{0, 8, 0, 4});
    clear->Click(plat::weak_handler(
        weak_from_this(), [](MainWindow& self, const Sender&, const RoutedEventArgs&) { self.ClearTempCache(); }));
    rows->Children().Append(clear);
    page->Children().Append(MakeSettingsSection(u"本地缓存", rows));

    if (m_cacheBytes < 0) ComputeCacheSize();
    return page;
}

plat::fire_and_forget MainWindow::ComputeCacheSize()
{
    auto strong = shared_from_this();
    auto ui = plat::DispatcherQueue::GetForCurrentThread();
    const std::uint64_t measure = ++m_cacheMeasure;
    co_await plat::resume_background();
    std::int64_t total = 0;
    if (const auto folder = ClearableTempFolder()) total = static_cast<std::int64_t>(plat::FolderFilesSize(*folder));
    if (!co_await plat::resume_foreground(ui)) co_return;
    // A measurement overtaken by a clearing or a later one shows no figure.
    if (measure != m_cacheMeasure) co_return;
    m_cacheBytes = total;
    if (m_settingsCategory == kStorageCategory) RenderSettingsPage();
}

plat::fire_and_forget MainWindow::ClearTempCache()
{
    auto strong = shared_from_this();
    auto ui = plat::DispatcherQueue::GetForCurrentThread();
    ++m_cacheMeasure;
    // Read here: the recording's file is known on this thread only.
    const std::u16string recording = m_recFile ? m_recFile->Path() : std::u16string();
    co_await plat::resume_background();
    // What the page measured: the files of every sub-folder too.
    if (const auto folder = ClearableTempFolder()) {
        plat::RemoveFilesBelow(*folder,
                               [&](std::u16string_view path) { return KeepsTempFile(*folder, path, recording); });
    }
    if (!co_await plat::resume_foreground(ui)) co_return;
    // The page keeps the old figure until the new measurement rebuilds it.
    m_cacheBytes = -1;
    ComputeCacheSize();
}

plat::fire_and_forget MainWindow::PickDownloadFolder()
{
    auto strong = shared_from_this();
    plat::desktop::FolderPicker picker;
    picker.InitializeWithWindow(m_hwnd);
    picker.SuggestedStartLocation(plat::desktop::PickerLocationId::Downloads);
    picker.DarkTheme(m_isDark);
    picker.FileTypeFilter().push_back(u"*");
    // A picker that cannot be shown answers as a cancel: the setting stays.
    const std::shared_ptr<plat::StorageFolder> folder = co_await picker.PickSingleFolderAsync();
    if (!folder) co_return;
    m_settings.downloadDir = folder->Path();
    SaveSettings();
    RenderSettingsPage();
}

}  // namespace winrt::VeltraIM::implementation
