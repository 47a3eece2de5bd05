#pragma once
// The chat backup: every conversation held with the messages loaded for it.
#include <vector>

#include "common/ChatRecords.h"
#include "platform/json/JsonArray.h"

namespace winrt::VeltraIM::implementation {

// One object per conversation in list order: "name", "isGroup", "targetId",
// "messages" (each "text", "mine", "system", "meta" and, above 0, "serverId").
plat::JsonArray BackupJson(const std::vector<ConvItem>& convs);

}  // namespace winrt::VeltraIM::implementation
