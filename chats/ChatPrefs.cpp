// Per-chat preferences kept on this machine only: the background preset and
// the blocked flag of each chat, in chat-prefs.json of the application folder.
//
// Backgrounds belong to the machine ("bg"). Blocked flags belong to the
// account that set them: "blockedBy" maps an account id to its flags. The
// older "blocked" map, written before flags were kept by account, names no
// account: it is kept as it is and applied to none (only to the window
// before any sign-in), so one account's block never hides another's messages.
#include <string_view>

#include "app/MainWindow.h"
#include "common/AppFolder.h"
#include "common/JsonHelpers.h"
#include "common/StoreFiles.h"
#include "platform/core/File.h"
#include "platform/core/Text.h"
#include "service/Api.h"

namespace winrt::VeltraIM::implementation {

using plat::JsonObject;
using plat::JsonValue;
using plat::JsonValueType;

namespace {

// Calls take(name, value) for each member of root[name] that has the given
// type. A map of the wrong type, or one entry of the wrong type, is passed
// over: a hand-edited slip costs that part alone, not the rest of the file.
template <class Take>
void ReadEntries(const JsonValue& map, JsonValueType type, Take take)
{
    if (!map || map.ValueType() != JsonValueType::Object) return;
    for (const auto& [key, value] : map.GetObject())
        if (value.ValueType() == type) take(key, value);
}

template <class Take>
void ReadMap(const JsonObject& root, std::u16string_view name, JsonValueType type, Take take)
{
    ReadEntries(root.TryLookup(name), type, take);
}

void ReadFlags(const JsonValue& map, std::unordered_map<std::u16string, bool>& into)
{
    ReadEntries(map, JsonValueType::Boolean,
                [&into](const std::u16string& key, const JsonValue& value) { into[key] = value.GetBoolean(); });
}

std::int64_t SignedInAccount()
{
    return veltra::JsonGetInt64Any(veltra::Api::Instance().CurrentUser(), {u"id", u"userId", u"user_id"});
}

// The name of an account's flags in "blockedBy"; empty for none.
std::u16string AccountKey(std::int64_t account)
{
    return account > 0 ? plat::Int64ToText(account) : std::u16string();
}

JsonObject BlockedObject(const std::unordered_map<std::u16string, bool>& flags)
{
    JsonObject object;
    for (const auto& [key, flag] : flags) object.Insert(key, JsonValue::CreateBooleanValue(flag));
    return object;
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
    m_chatBlockedOthers.clear();
    m_chatPrefsAccount = SignedInAccount();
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
        ReadFlags(root.TryLookup(u"blocked"), m_chatBlockedOthers[std::u16string()]);
        ReadMap(root, u"blockedBy", JsonValueType::Object,
                [this](const std::u16string& account, const JsonValue& flags) {
                    // An account named "" would pass for the flags of none.
                    if (!account.empty()) ReadFlags(flags, m_chatBlockedOthers[account]);
                });
    } catch (...) {
        // Out of memory at worst: what was read stays.
    }
    const std::u16string own = AccountKey(m_chatPrefsAccount);
    if (auto it = m_chatBlockedOthers.find(own); it != m_chatBlockedOthers.end()) {
        m_chatBlocked = std::move(it->second);
        m_chatBlockedOthers.erase(it);
    }
}

void MainWindow::ReadChatPrefsOnce()
{
    // Read again for another account: its flags are not the ones held.
    if (!m_chatPrefsRead || m_chatPrefsAccount != SignedInAccount()) LoadChatPrefs();
}

void MainWindow::SaveChatPrefs()
{
    try {
        JsonObject bg;
        for (const auto& [key, preset] : m_chatBg) bg.Insert(key, JsonValue::CreateStringValue(preset));
        const std::u16string own = AccountKey(m_chatPrefsAccount);
        JsonObject byAccount;
        std::unordered_map<std::u16string, bool> none;
        for (const auto& [account, flags] : m_chatBlockedOthers) {
            if (account.empty()) none = flags;
            else if (!flags.empty()) byAccount.Insert(account, BlockedObject(flags));
        }
        if (own.empty()) none = m_chatBlocked;
        else if (!m_chatBlocked.empty()) byAccount.Insert(own, BlockedObject(m_chatBlocked));
        JsonObject root;
        root.Insert(u"bg", bg);
        root.Insert(u"blocked", BlockedObject(none));
        if (byAccount.Size() > 0) root.Insert(u"blockedBy", byAccount);
        const std::u16string path = ChatPrefsPath();
        if (!veltra::KeepDamagedStoreAside(path, m_chatPrefsDamaged)) return;
        plat::WriteFileAtomic(path, root.StringifyUtf8());
    } catch (...) {
        // Nothing is reported; the maps keep the change and the next save writes it.
    }
}

bool MainWindow::IsPeerBlockedHere(std::int64_t peerId) const
{
    if (m_chatPrefsAccount != SignedInAccount()) return false;
    auto it = m_chatBlocked.find(ChatKey(peerId, false));
    return it != m_chatBlocked.end() && it->second;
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
