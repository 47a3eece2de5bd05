// Per-chat preferences kept on this machine only: the background preset and
// the blocked flag of each chat, in chat-prefs.json of the application folder.
#include "app/MainWindow.h"
#include "common/AppFolder.h"

namespace winrt::VeltraIM::implementation {

std::u16string MainWindow::ChatPrefsPath()
{
    return veltra::AppFilePath(u"chat-prefs.json");
}

void MainWindow::LoadChatPrefs() {}

void MainWindow::SaveChatPrefs() {}

std::u16string MainWindow::GetChatBg(std::int64_t targetId, bool isGroup) const
{
    ConvItem key;
    key.targetId = targetId;
    key.isGroup = isGroup;
    auto it = m_chatBg.find(ChatKey(key));
    return it == m_chatBg.end() ? std::u16string() : it->second;
}

void MainWindow::SetChatBg(std::int64_t targetId, bool isGroup, const std::u16string& preset)
{
    ConvItem key;
    key.targetId = targetId;
    key.isGroup = isGroup;
    if (preset.empty() || preset == u"none")
        m_chatBg.erase(ChatKey(key));
    else
        m_chatBg[ChatKey(key)] = preset;
    SaveChatPrefs();
}

}  // namespace winrt::VeltraIM::implementation
