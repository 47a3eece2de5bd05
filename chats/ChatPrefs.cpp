// Per-chat preferences kept on this machine only: the background preset and
// the blocked flag of each chat, in chat-prefs.json of the application folder.
#include <string_view>

#include "app/MainWindow.h"
#include "common/AppFolder.h"
#include "common/StoreFiles.h"
#include "platform/core/File.h"
#include "platform/core/Text.h"

namespace winrt::VeltraIM::implementation {

using plat::JsonObject;
using plat::JsonValue;
using plat::JsonValueType;

namespace {

// Calls take(name, value) for each member of root[name] that has the given
// type. A map of the wrong type, or one entry of the wrong type, is passed
// over: a hand-edited slip costs that part alone, not the rest of the file.
template <class Take>
void ReadMap(const JsonObject& root, std::u16string_view name, JsonValueType type, Take take)
{
    const JsonValue map = root.TryLookup(name);
    if (!map || map.ValueType() != JsonValueType::Object) return;
    for (const auto& [key, value] : map.GetObject())
        if (value.ValueType() == type) take(key, value);
}

}  // namespace

std::u16string MainWindow::ChatPrefsPath()
{
    return veltra::AppFilePath(u"chat-prefs.json");
}

void MainWindow::LoadChatPrefs()
{
    m_chatBg.clear();
    m_chatBlocked.clear();
    m_chatPrefsRead = true;
    m_chatPrefsDamaged = false;
    JsonObject root{nullptr};
    try {
        const std::u16string path = ChatPrefsPath();
        if (!plat::FileExists(path)) return;
        std::string bytes = plat::ReadFileBytes(path);
        // Editors on some systems put a byte-order mark in front.
        if (bytes.starts_with("\xEF\xBB\xBF")) bytes.erase(0, 3);
        if (bytes.empty()) return;
        if (!JsonObject::TryParse(plat::Utf8ToUtf16(bytes), root)) {
            m_chatPrefsDamaged = true;
            return;
        }
    } catch (...) {
        // There but unreadable: kept aside too rather than overwritten.
        m_chatPrefsDamaged = true;
        return;
    }
    try {
        ReadMap(root, u"bg", JsonValueType::String,
                [this](const std::u16string& key, const JsonValue& value) { m_chatBg[key] = value.GetString(); });
        ReadMap(root, u"blocked", JsonValueType::Boolean,
                [this](const std::u16string& key, const JsonValue& value) { m_chatBlocked[key] = value.GetBoolean(); });
    } catch (...) {
        // Out of memory at worst: what was read stays.
    }
}

void MainWindow::ReadChatPrefsOnce()
{
    if (!m_chatPrefsRead) LoadChatPrefs();
}

void MainWindow::SaveChatPrefs()
{
    try {
        JsonObject bg;
        for (const auto& [key, preset] : m_chatBg) bg.Insert(key, JsonValue::CreateStringValue(preset));
        JsonObject blocked;
        for (const auto& [key, flag] : m_chatBlocked) blocked.Insert(key, JsonValue::CreateBooleanValue(flag));
        JsonObject root;
        root.Insert(u"bg", bg);
        root.Insert(u"blocked", blocked);
        const std::u16string path = ChatPrefsPath();
        if (!veltra::KeepDamagedStoreAside(path, m_chatPrefsDamaged)) return;
        plat::WriteFileAtomic(path, root.StringifyUtf8());
    } catch (...) {
        // Nothing is reported; the maps keep the change and the next save writes it.
    }
}

std::u16string MainWindow::GetChatBg(std::int64_t targetId, bool isGroup) const
{
    auto it = m_chatBg.find(ChatKey(targetId, isGroup));
    return it == m_chatBg.end() ? std::u16string() : it->second;
}

void MainWindow::SetChatBg(std::int64_t targetId, bool isGroup, const std::u16string& preset)
{
    ReadChatPrefsOnce();
    const std::u16string key = ChatKey(targetId, isGroup);
    if (preset.empty() || preset == u"none") m_chatBg.erase(key);
    else m_chatBg[key] = preset;
    SaveChatPrefs();
}

void MainWindow::SetChatBlocked(std::int64_t peerId, bool blocked)
{
    ReadChatPrefsOnce();
    const std::u16string key = ChatKey(peerId, false);
    if (blocked) m_chatBlocked[key] = true;
    else m_chatBlocked.erase(key);
    SaveChatPrefs();
}

}  // namespace winrt::VeltraIM::implementation
