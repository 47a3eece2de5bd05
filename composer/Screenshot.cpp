// The screenshot button: the window steps aside, the whole desktop is
// captured into a PNG file, the window comes back, and the picture is sent
// to the chat that was open at the press.
#include "composer/Screenshot.h"

#include <chrono>

#include "app/MainWindow.h"
#include "common/AppFolder.h"
#include "platform/async/Resume.h"
#include "platform/core/Clock.h"
#include "platform/core/File.h"
#include "platform/core/StorageFile.h"
#include "platform/core/Text.h"
#include "platform/media/ScreenCapture.h"

namespace winrt::VeltraIM::implementation {

namespace {

using namespace std::chrono_literals;

// Long enough for the desktop to have drawn what was behind the window.
constexpr plat::TimeSpan kStepAsideDelay = 280ms;

// Tests watch what is handed to the image sender.
std::function<void(const std::u16string&, int)> g_handOffSeen;

}  // namespace

std::u16string composer::CaptureScreen()
{
    std::shared_ptr<plat::StorageFile> file;
    try {
        const std::vector<std::uint8_t> png = plat::media::CaptureScreenPng();
        if (png.empty()) return {};
        const std::u16string folderPath = plat::JoinPath(veltra::PrivateTempFolder(), u"shot");
        plat::CreateDirectories(folderPath);
        const auto folder = plat::StorageFolder::GetFolderFromPathAsync(folderPath).get();
        const std::u16string name = u"veltra-shot-" + plat::Utf8ToUtf16(std::to_string(plat::SystemNowMs())) + u".png";
        file = folder->CreateFileAsync(name, plat::CreationCollisionOption::GenerateUniqueName).get();
        const auto stream = file->OpenAsync(plat::FileAccessMode::ReadWrite).get();
        stream->Write(png);
        stream->Close();
        return file->Path();
    } catch (...) {
        // A file begun and not written whole is no screenshot.
        if (file) plat::RemoveFile(file->Path());
        return {};
    }
}

void composer::SetScreenshotHandOffForTesting(std::function<void(const std::u16string&, int)> seen)
{
    g_handOffSeen = std::move(seen);
}

plat::fire_and_forget MainWindow::SendScreenshot(int convIndex)
{
    auto strong = shared_from_this();
    if (convIndex < 0 || convIndex >= static_cast<int>(m_convs.size()) || m_convs[convIndex].targetId < 1) co_return;
    const ChatRef chat{m_convs[convIndex].targetId, m_convs[convIndex].isGroup};
    const std::uint64_t session = m_session;
    const plat::DispatcherQueue ui = plat::DispatcherQueue::GetForCurrentThread();

    // The window is driven from its own thread: it leaves here and comes back
    // there after the capture, whatever the capture gave.
    const bool stepAside = m_hwnd != 0;
    if (stepAside) AppWindow().Minimize();
    co_await plat::resume_after(kStepAsideDelay);
    std::u16string path;
    try {
        path = composer::CaptureScreen();
    } catch (...) {
        path.clear();
    }
    if (!co_await plat::resume_foreground(ui)) co_return;
    if (stepAside) AppWindow().BringToFront();

    if (path.empty() || session != m_session) co_return;
    std::shared_ptr<plat::StorageFile> file;
    try {
        file = co_await plat::StorageFile::GetFileFromPathAsync(path);
    } catch (...) {
        file = nullptr;
    }
    if (!file || session != m_session) co_return;
    // The chat of the press, wherever a reload has put it; gone, nothing is sent.
    const int index = FindConv(chat.targetId, chat.isGroup);
    if (index < 0) co_return;
    if (g_handOffSeen) g_handOffSeen(file->Path(), index);
    SendLocalImage(std::move(file), index);
}

}  // namespace winrt::VeltraIM::implementation
