// The starred messages of each user: a set of keys in favorites.<owner id>.json
// of the application folder. Nothing of it goes to the service.
#include "app/MainWindow.h"
#include "common/AppFolder.h"
#include "common/JsonHelpers.h"
#include "common/StoreFiles.h"
#include "platform/core/File.h"
#include "platform/core/Text.h"
#include "platform/json/JsonArray.h"
#include "service/Api.h"

namespace winrt::VeltraIM::implementation {

std::u16string MainWindow::FavoritesPath(std::int64_t ownerId)
{
    return veltra::AppFilePath(u"favorites." + plat::Int64ToText(ownerId) + u".json");
}

std::u16string MainWindow::MakeFavKey(const ConvItem& conv, const UiMsg& msg) const
{
    return FavKey(conv.targetId, conv.isGroup, msg.serverId, msg.rowKey);
}

void MainWindow::LoadFavorites()
{
    m_favOwnerId = veltra::JsonGetInt64Any(veltra::Api::Instance().CurrentUser(), {u"id"});
    m_favKeys.clear();
    m_favDamaged = false;
    try {
        const std::u16string path = FavoritesPath(m_favOwnerId);
        if (!plat::FileExists(path)) return;
        const std::string bytes = plat::ReadFileBytes(path);
        if (bytes.empty()) return;
        // Invalid sequences become U+FFFD; the reader passes over a leading
        // byte-order mark that an editor may have put there.
        plat::JsonArray keys;
        if (!plat::JsonArray::TryParse(plat::Utf8ToUtf16(bytes), keys)) {
            // Cut short or not a list: the next save keeps it aside first.
            m_favDamaged = true;
            return;
        }
        for (std::uint32_t i = 0; i < keys.Size(); ++i) {
            const plat::JsonValue key = keys.GetAt(i);
            // A hand-edited slip ends the list there; what came before it
            // stays, and the whole file is kept aside before a save drops the rest.
            if (!key || key.ValueType() != plat::JsonValueType::String) {
                m_favDamaged = true;
                break;
            }
            m_favKeys.insert(key.GetString());
        }
    } catch (...) {
        // Unreadable: what was read so far stays, and the file is kept aside too.
        m_favDamaged = true;
    }
}

void MainWindow::SaveFavorites()
{
    try {
        plat::JsonArray keys;
        for (const std::u16string& key : m_favKeys) keys.Append(plat::JsonValue::CreateStringValue(key));
        const std::u16string path = FavoritesPath(m_favOwnerId);
        if (!veltra::KeepDamagedStoreAside(path, m_favDamaged)) return;
        // A crash or a full disk mid-way leaves the previous file whole.
        plat::WriteFileAtomic(path, keys.StringifyUtf8());
    } catch (...) {
        // Nothing is reported; the set keeps the change and the next save writes it.
    }
}

void MainWindow::ToggleFavorite(std::int32_t convIndex, const UiMsg& msg)
{
    if (convIndex < 0 || convIndex >= static_cast<std::int32_t>(m_convs.size())) return;
    const std::u16string key = MakeFavKey(m_convs[convIndex], msg);
    if (!m_favKeys.erase(key)) m_favKeys.insert(key);
    SaveFavorites();
    if (FavoritesPage()->Visibility() == plat::ui::Visibility::Visible) RenderFavorites();
}

void MainWindow::ClearFavorites()
{
    m_favKeys.clear();
    m_favMemo = {};
    m_favOwnerId = 0;
    m_favDamaged = false;
}

}  // namespace winrt::VeltraIM::implementation
