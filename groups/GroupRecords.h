#pragma once
// Joined groups and group members (also the friends offered when creating a group).
#include <cstdint>
#include <string>

#include "platform/json/JsonObject.h"

namespace winrt::VeltraIM::implementation {

struct GroupItem {
    std::int64_t id = 0;
    std::u16string name;
    std::u16string avatar;
    std::int32_t memberCount = 0;
};

struct GroupMemberItem {
    std::int64_t id = 0;
    std::u16string name;
    std::u16string avatar;
    std::u16string role;
    bool online = false;
    bool vip = false;
    bool muted = false;
};

// A joined group of the service's group list, read through its key aliases.
GroupItem GroupFromJson(const plat::JsonObject& o);
// A member of the service's member list; its avatar as the service gave it
// (possibly a "default_avatar" placeholder path).
GroupMemberItem GroupMemberFromJson(const plat::JsonObject& o);

}  // namespace winrt::VeltraIM::implementation
