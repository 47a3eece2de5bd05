// Per-chat preferences kept on this machine only: the background preset and
// the blocked flag of each chat, in chat-prefs.json of the application folder.
//
// Both belong to the account that set them: "bgBy" and "blockedBy" map an
// account id to its backgrounds and flags. The older "bg" and "blocked" maps,
// written before they were kept by account, name no account: they are kept as
// they are and applied to none (only to the window before any sign-in), so one
// account's choices never reach another's chats.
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

template <class Value>
using ByAccount = std::unordered_map<std::u16string, std::unordered_map<std::u16string, Value>>;

// The map of none under `flat` and each account's under `byAccount`; values of
// another type are passed over.
template <class Value>
void ReadByAccount(const JsonObject& root, std::u16string_view flat, std::u16string_view byAccount, JsonValueType type,
                   Value (*read)(const JsonValue&), ByAccount<Value>& into)
{
    const auto readInto = [type, read](const JsonValue& map, std::unordered_map<std::u16string, Value>& out) {
        ReadEntries(map, type,
                    [&out, read](const std::u16string& key, const JsonValue& value) { out[key] = read(value); });
    };
    readInto(root.TryLookup(flat), into[std::u16string()]);
    ReadMap(root, byAccount, JsonValueType::Object, [&](const std::u16string& account, const JsonValue& map) {
        // An account named "" would pass for the entries of none.
        if (!account.empty()) readInto(map, into[account]);
    });
}

// The entries of the account named `own` move out of the others into `into`.
template <class Value>
void TakeOwn(ByAccount<Value>& others, const std::u16string& own, std::unordered_map<std::u16string, Value>& into)
{
    auto it = others.find(own);
    if (it == others.end()) return;
    into = std::move(it->second);
    others.erase(it);
}

// The map of none under `flat` (always written) and the accounts' under
// `byAccount` (written when one has entries).
template <class Value>
void WriteByAccount(JsonObject& root, std::u16string_view flat, std::u16string_view byAccount,
                    const std::u16string& own, const std::unordered_map<std::u16string, Value>& ownEntries,
                    const ByAccount<Value>& others, JsonValue (*make)(const Value&))
{
    const auto object = [make](const std::unordered_map<std::u16string, Value>& entries) {
        JsonObject o;
        for (const auto& [key, value] : entries) o.Insert(key, make(value));
        return o;
    };
    JsonObject accounts;
    std::unordered_map<std::u16string, Value> none;
    for (const auto& [account, entries] : others) {
        if (account.empty()) none = entries;
        else if (!entries.empty()) accounts.Insert(account, object(entries));
    }
    if (own.empty()) none = ownEntries;
    else if (!ownEntries.empty()) accounts.Insert(own, object(ownEntries));
    root.Insert(std::u16string(flat), object(none));
    if (accounts.Size() > 0) root.Insert(std::u16string(byAccount), accounts);
}

bool ReadFlag(const JsonValue& value)
{
    return value.GetBoolean();
}
std::u16string ReadPreset(const JsonValue& value)
{
    return value.GetString();
}
JsonValue MakeFlag(const bool& flag)
{
    return JsonValue::CreateBooleanValue(flag);
}
JsonValue MakePreset(const std::u16string& preset)
{
    return JsonValue::CreateStringValue(preset);
}

std::int64_t SignedInAccount()
{
    return veltra::JsonGetInt64Any(veltra::Api::Instance().CurrentUser(), {u"id", u"userId", u"user_id"});
}

// The name of an account's entries in "bgBy" and "blockedBy"; empty for none.
std::u16string AccountKey(std::int64_t account)
{
    return account > 0 ? plat::Int64ToText(account) : std::u16string();
}

}  // namespace

std::u16string MainWindow::ChatPrefsPath()
{
    return veltra::AppFilePath(u"chat-prefs.json");
}

void MainWindow::LoadChatPrefs()
{
    m_chatBg.clear();
    m_chatBgOthers.clear();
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
        ReadByAccount(root, u"bg", u"bgBy", JsonValueType::String, &ReadPreset, m_chatBgOthers);
        ReadByAccount(root, u"blocked", u"blockedBy", JsonValueType::Boolean, &ReadFlag, m_chatBlockedOthers);
    } catch (...) {
        // Out of memory at worst: what was read stays.
    }
    const std::u16string own = AccountKey(m_chatPrefsAccount);
    TakeOwn(m_chatBgOthers, own, m_chatBg);
    TakeOwn(m_chatBlockedOthers, own, m_chatBlocked);
}

void MainWindow::ReadChatPrefsOnce()
{
    // Read again for another account: its entries are not the ones held.
    if (!m_chatPrefsRead || m_chatPrefsAccount != SignedInAccount()) LoadChatPrefs();
}

void MainWindow::SaveChatPrefs()
{
    try {
        const std::u16string own = AccountKey(m_chatPrefsAccount);
        JsonObject root;
        WriteByAccount(root, u"bg", u"bgBy", own, m_chatBg, m_chatBgOthers, &MakePreset);
        WriteByAccount(root, u"blocked", u"blockedBy", own, m_chatBlocked, m_chatBlockedOthers, &MakeFlag);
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
    // Held for an account that left: not this one's.
    if (m_chatPrefsAccount != SignedInAccount()) return {};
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
