#pragma once
// What the favorites tests share: messages and chats made in a line, the
// account whose store is read.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/MainWindow.h"
#include "platform/async/TestLoop.h"
#include "platform/core/Text.h"
#include "platform/json/JsonObject.h"
#include "platform/ui/Border.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/Grid.h"
#include "platform/ui/StackPanel.h"
#include "platform/ui/TextBlock.h"
#include "service/Api.h"
#include "tests/support/ElementTree.h"
#include "tests/support/WindowFixture.h"

namespace veltra::test {

using winrt::VeltraIM::implementation::ConvItem;
using winrt::VeltraIM::implementation::FavItem;
using winrt::VeltraIM::implementation::MainWindow;
using winrt::VeltraIM::implementation::UiMsg;

inline UiMsg TextMsg(std::int64_t serverId, std::u16string text, bool mine = false)
{
    UiMsg m;
    m.text = std::move(text);
    m.type = u"text";
    m.mine = mine;
    m.serverId = serverId;
    m.rowKey = serverId + 1000;
    return m;
}

// An image, file, voice or video message; a path beginning with "/" is a local copy still uploading.
inline UiMsg Media(std::int64_t serverId, std::u16string type, std::u16string where, std::u16string fileName = {},
                   std::u16string sizeText = {})
{
    UiMsg m;
    m.type = std::move(type);
    (where.starts_with(u"/") ? m.localPath : m.mediaUrl) = std::move(where);
    m.fileName = std::move(fileName);
    m.sizeText = std::move(sizeText);
    m.serverId = serverId;
    m.rowKey = serverId + 1000;
    return m;
}

inline ConvItem Chat(std::int64_t targetId, bool isGroup, std::u16string title, std::vector<UiMsg> messages)
{
    ConvItem c;
    c.targetId = targetId;
    c.isGroup = isGroup;
    c.title = std::move(title);
    c.messages = std::move(messages);
    c.historyLoaded = true;
    return c;
}

inline std::string ReadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Stores a signed-in user record as a sign-in reply would.
inline void StoreUser(const std::string& userJson)
{
    plat::JsonObject reply;
    ASSERT_TRUE(plat::JsonObject::TryParse(
        R"({"success":true,"data":{"token":"t1","refreshToken":"r1","user":)" + userJson + "}}", reply));
    veltra::Api::Instance().ApplyLoginResponse(reply);
}

}  // namespace veltra::test
