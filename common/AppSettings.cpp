/*
 * Converts the preferences record to and from a JSON object, and loads and saves that object as a
 * file. One table pairs each JSON key with a pointer to a struct member; both conversions walk it,
 * so neither names a setting itself. A load goes from bytes to UTF-16 text to parsed object to
 * record, falling back to the defaults on failure, and a save runs the other way. The load reports
 * an unreadable file through a flag, and a save given such a flag deals with the old file before
 * replacing it.
 */
#include "common/AppSettings.h"

#include <cstring>

#include "common/AppFolder.h"
#include "common/StoreFiles.h"
#include "platform/core/File.h"
#include "platform/core/Text.h"

namespace veltra {

using plat::JsonObject;
using plat::JsonValue;
using plat::JsonValueType;

namespace {

// One table drives both directions, so the key order and types cannot drift apart.
struct Field {
    const char16_t* key;
    // Each row sets one of these three pointers and leaves the others null. SettingsToJson takes a
    // row with neither text nor flag for a number, so a row with no pointer at all would be used
    // through a null one.
    std::u16string AppSettings::*text = nullptr;
    bool AppSettings::*flag = nullptr;
    double AppSettings::*number = nullptr;
};

constexpr Field Text(const char16_t* key, std::u16string AppSettings::*m)
{
    return {key, m, nullptr, nullptr};
}
constexpr Field Flag(const char16_t* key, bool AppSettings::*m)
{
    return {key, nullptr, m, nullptr};
}
constexpr Field Number(const char16_t* key, double AppSettings::*m)
{
    return {key, nullptr, nullptr, m};
}

// The row order is the order in which keys are inserted on saving. A setting without a row here is
// neither saved nor read.
const Field kFields[] = {
    Text(u"theme", &AppSettings::theme),
    Text(u"accent", &AppSettings::accent),
    Number(u"fontScale", &AppSettings::fontScale),
    Flag(u"acrylic", &AppSettings::acrylic),
    Flag(u"reduceTransparency", &AppSettings::reduceTransparency),
    Flag(u"desktopNotify", &AppSettings::desktopNotify),
    Flag(u"soundOnMessage", &AppSettings::soundOnMessage),
    Flag(u"dndEnabled", &AppSettings::dndEnabled),
    Text(u"dndStart", &AppSettings::dndStart),
    Text(u"dndEnd", &AppSettings::dndEnd),
    Flag(u"autoLaunch", &AppSettings::autoLaunch),
    Flag(u"minimizeToTray", &AppSettings::minimizeToTray),
    Flag(u"requireFriendConfirm", &AppSettings::requireFriendConfirm),
    Flag(u"readReceipts", &AppSettings::readReceipts),
    Flag(u"showOnlineStatus", &AppSettings::showOnlineStatus),
    Text(u"micId", &AppSettings::micId),
    Text(u"cameraId", &AppSettings::cameraId),
    Text(u"speakerId", &AppSettings::speakerId),
    Text(u"downloadDir", &AppSettings::downloadDir),
    Flag(u"autoDownload", &AppSettings::autoDownload),
    Text(u"language", &AppSettings::language),
    Flag(u"aiSmartReply", &AppSettings::aiSmartReply),
    Flag(u"aiAutoTranslate", &AppSettings::aiAutoTranslate),
    Flag(u"aiSummary", &AppSettings::aiSummary),
};
static_assert(std::size(kFields) == 24);

}  // namespace

std::u16string SettingsPath()
{
    return AppFilePath(u"settings.json");
}

AppSettings SettingsFromJson(const JsonObject& obj)
{
    AppSettings s;
    if (!obj) return s;
    for (const Field& f : kFields) {
        const JsonValue v = obj.TryLookup(f.key);
        if (!v) continue;
        const JsonValueType type = v.ValueType();
        // The row's kind and the stored type must both match. With "fontScale": "1.5" the value is
        // a string but the row has no text pointer, so no branch runs and 1.0 stays.
        if (f.text && type == JsonValueType::String) s.*f.text = v.GetString();
        else if (f.flag && type == JsonValueType::Boolean) s.*f.flag = v.GetBoolean();
        else if (f.number && type == JsonValueType::Number) s.*f.number = v.GetNumber();
    }
    return s;
}

JsonObject SettingsToJson(const AppSettings& s)
{
    JsonObject obj;
    for (const Field& f : kFields) {
        if (f.text) obj.Insert(f.key, JsonValue::CreateStringValue(s.*f.text));
        else if (f.flag) obj.Insert(f.key, JsonValue::CreateBooleanValue(s.*f.flag));
        else obj.Insert(f.key, JsonValue::CreateNumberValue(s.*f.number));
    }
    return obj;
}

AppSettings ReadSettingsFile(bool* damaged)
{
    bool unreadable = false;
    AppSettings read;
    try {
        const std::u16string path = SettingsPath();
        if (plat::FileExists(path)) {
            std::string bytes = plat::ReadFileBytes(path);
            // Noted before the cut below, which can also leave nothing: a file of four zero bytes
            // is cut to length 0 but counts as unreadable, while a file of 0 bytes does not.
            const bool empty = bytes.empty();
            // The text ends at a zero byte, as a C string would.
            bytes.resize(std::strlen(bytes.c_str()));
            JsonObject obj{nullptr};
            // An empty file holds nothing to keep; zeros or a torn text do.
            if (!bytes.empty() && JsonObject::TryParse(plat::Utf8ToUtf16(bytes), obj)) read = SettingsFromJson(obj);
            else unreadable = !empty;
        }
    } catch (...) {
        unreadable = true;
        read = {};
    }
    // Written on success too, so a flag left true by an earlier load is cleared.
    if (damaged) *damaged = unreadable;
    return read;
}

void WriteSettingsFile(const AppSettings& settings, bool* damaged)
{
    try {
        const std::u16string path = SettingsPath();
        // Must come before the write, which replaces the file at this path and with it the damaged
        // text.
        if (damaged && !KeepDamagedStoreAside(path, *damaged)) return;
        plat::WriteFileAtomic(path, SettingsToJson(settings).StringifyUtf8());
    } catch (...) {
        // Nothing is reported; the record keeps the new value and the next change saves again.
    }
}

}  // namespace veltra
