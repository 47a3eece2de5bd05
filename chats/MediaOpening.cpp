// Sounds and files of the chat: voice messages through the window's one
// player, and file messages opened with the desktop's application, after a
// download into the client's private folder when no local copy exists.
// Opening never runs anything: the shared opening policy (common/External)
// refuses programs, launchers and files marked executable.
#include <sys/stat.h>

#include <cerrno>

#include "app/MainWindow.h"
#include "chats/DownloadNames.h"
#include "common/AppFolder.h"
#include "common/Dialogs.h"
#include "common/External.h"
#include "common/TempFileHold.h"
#include "common/Urls.h"
#include "platform/core/PlatformError.h"
#include "platform/core/Text.h"
#include "platform/media/MediaPlayer.h"
#include "platform/net/HttpClient.h"

namespace winrt::VeltraIM::implementation {

namespace {

// How many numbered names a download tries before it gives up.
constexpr int kNameTries = 1000;

bool IsRegularFile(const std::u16string& path)
{
    struct stat info {};
    return !path.empty() && ::stat(plat::Utf16ToUtf8(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::u16string DownloadFolder()
{
    const std::u16string folder = veltra::PrivateTempFolder() + u"/files";
    ::mkdir(plat::Utf16ToUtf8(folder).c_str(), 0700);
    return folder;
}

// The message with that row key in the chat, or null.
UiMsg* FindByRowKey(std::vector<UiMsg>& messages, std::int64_t rowKey, int& at)
{
    at = MessageIndexByRowKey(messages, rowKey);
    return at < 0 ? nullptr : &messages[static_cast<std::size_t>(at)];
}

}  // namespace

void MainWindow::PlayMedia(const std::u16string& url)
{
    if (url.empty()) return;
    try {
        if (!m_mediaPlayer) m_mediaPlayer = std::make_shared<plat::media::MediaPlayer>();
        m_mediaPlayer->Source(veltra::MakeUri(url).AbsoluteUri());
        m_mediaPlayer->Play();
    } catch (...) {
        // Nothing plays; nothing is reported.
    }
}

void MainWindow::StopMediaPlayback()
{
    if (!m_mediaPlayer) return;
    m_mediaPlayer->Pause();
    m_mediaPlayer->Source(u"");
}

plat::fire_and_forget MainWindow::OpenFileAttachment(int convIndex, std::int64_t rowKey, std::u16string localPath,
                                                     std::u16string url, std::u16string fileName)
{
    auto strong = shared_from_this();
    // A file the user sent, or a copy downloaded before: wherever it is.
    if (IsRegularFile(localPath)) {
        veltra::OpenLocalFile(localPath, {u"/"}, Content());
        co_return;
    }
    // No copy here and no address to fetch: its address was refused.
    if (url.empty()) {
        veltra::ShowInfoDialog(Content(), u"打开失败：" + std::u16string(veltra::kRefusedAddress) + u"。");
        co_return;
    }
    // A path from a URL opens only inside the client's own folder.
    if (url.substr(0, 4) != u"http") {
        veltra::OpenExternal(url, Content());
        co_return;
    }
    if (convIndex < 0 || convIndex >= static_cast<int>(m_convs.size())) co_return;
    const ChatRef chat{m_convs[convIndex].targetId, m_convs[convIndex].isGroup};
    const std::u16string key = ChatKey(chat.targetId, chat.isGroup) + u"#" + plat::Int64ToText(rowKey);
    // A second tap while the file comes in starts nothing.
    if (!m_downloadsRunning.insert(key).second) co_return;
    const std::uint64_t session = m_session;
    const auto markBusy = [&](bool busy) {
        const int conv = FindConv(chat.targetId, chat.isGroup);
        if (conv < 0) return static_cast<UiMsg*>(nullptr);
        int at = -1;
        UiMsg* msg = FindByRowKey(m_convs[conv].messages, rowKey, at);
        if (!msg) return msg;
        msg->downloading = busy;
        // Just its row: the reader's place stays.
        if (conv == m_activeConv) RebuildMessageRow(at);
        return msg;
    };
    markBusy(true);

    std::u16string saved, failure;
    try {
        const std::u16string folder = DownloadFolder();
        const std::u16string name = SafeDownloadName(fileName);
        plat::HttpClient client;
        // Another file of that name is never replaced: the next free number is taken.
        bool named = false;
        for (int n = 1; n <= kNameTries && !named; ++n) {
            const std::u16string path = folder + u"/" + NumberedName(name, n);
            try {
                // Clearing the temporary files leaves the file alone while it comes in.
                const veltra::TempFileHold hold(path);
                const plat::HttpResponseMessage response =
                    co_await client.DownloadToFileAsync(veltra::MakeUri(url), path, m_downloadLimitBytes);
                named = true;
                if (response.IsSuccessStatusCode()) saved = path;
                else failure = u"服务器返回 " + plat::Int64ToText(response.StatusCode());
            } catch (const plat::PlatformError& e) {
                if (e.Code() != EEXIST) throw;
            }
        }
        if (!named) failure = u"下载文件夹里同名的文件太多";
    } catch (const plat::PlatformError& e) {
        // A name or disk that refuses the file, no network, an oversized
        // reply: no file is left, and the user learns why.
        saved.clear();
        failure = e.Message();
    } catch (...) {
        saved.clear();
        failure.clear();
    }
    if (saved.empty() && failure.empty()) failure = u"未知错误";
    // Taken away even when the sign-in has ended: nothing else would.
    m_downloadsRunning.erase(key);
    if (session != m_session) co_return;
    if (UiMsg* msg = markBusy(false); msg && !saved.empty()) msg->localPath = saved;
    if (!saved.empty()) veltra::OpenLocalFile(saved, {veltra::PrivateTempFolder()}, Content());
    else veltra::ShowInfoDialog(Content(), u"文件下载失败：" + failure);
}

}  // namespace winrt::VeltraIM::implementation
