#pragma once
// The user's preferences and their file, settings.json.
#include <string>

#include "platform/json/JsonObject.h"

namespace veltra {

struct AppSettings {
    std::u16string theme = u"system";
    std::u16string accent = u"#0F6CBD";
    double fontScale = 1.0;
    bool acrylic = true;
    bool reduceTransparency = false;
    bool desktopNotify = true;
    bool soundOnMessage = true;
    bool dndEnabled = false;
    std::u16string dndStart = u"22:00";
    std::u16string dndEnd = u"08:00";
    bool autoLaunch = false;
    bool minimizeToTray = true;
    bool requireFriendConfirm = true;
    bool readReceipts = true;
    bool showOnlineStatus = true;
    std::u16string micId;
    std::u16string cameraId;
    std::u16string speakerId;
    std::u16string downloadDir;
    bool autoDownload = true;
    std::u16string language = u"zh-CN";
    bool aiSmartReply = false;
    bool aiAutoTranslate = false;
    bool aiSummary = false;
};

// Full path of settings.json; creates the application folder.
std::u16string SettingsPath();

// Each key is read on its own: a missing key or one of the wrong type keeps
// that field's default, and the other keys are still read.
AppSettings SettingsFromJson(const plat::JsonObject& obj);
// All 24 keys, in declared order.
plat::JsonObject SettingsToJson(const AppSettings& settings);

// The whole load: defaults for a missing, empty, unreadable or damaged file.
// `damaged`, when given, tells whether the file was there but unreadable.
AppSettings ReadSettingsFile(bool* damaged = nullptr);
// Written atomically and owner-only; errors are swallowed (the next change
// saves again). With `damaged` set, the unreadable file is first kept aside
// as settings.json.bad, and nothing is written while it cannot be.
void WriteSettingsFile(const AppSettings& settings, bool* damaged = nullptr);

}  // namespace veltra
