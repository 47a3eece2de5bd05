#pragma once
// Friends, friend requests and the user chosen in the add-friend flow.
#include <cstdint>
#include <string>

#include "platform/json/JsonObject.h"

namespace winrt::VeltraIM::implementation {

struct ContactItem {
    std::int64_t id = 0;
    std::u16string name;
    std::u16string nickname;  // the friend's own name, without the remark
    std::u16string avatar;
    std::u16string accountNo;
    std::u16string signature;
    std::u16string region;
    bool online = false;
    bool official = false;
};

struct FriendRequestItem {
    std::int64_t id = 0;
    std::int64_t userId = 0;
    std::u16string name;
    std::u16string avatar;
    std::u16string message;
    std::u16string status;
    bool incoming = true;
};

struct AddFriendTarget {
    std::int64_t id = 0;
    std::u16string name;
    std::u16string accountNo;
    std::u16string account;
    std::u16string avatar;
    std::u16string signature;
    std::u16string region;
    std::u16string gender;
};

// A friend of the service's friend list, read through its key aliases.
ContactItem ContactFromJson(const plat::JsonObject& o);
// A friend request of the service's request lists; the peer is its "user".
FriendRequestItem FriendRequestFromJson(const plat::JsonObject& o, bool incoming);

}  // namespace winrt::VeltraIM::implementation
