#pragma once
// A friend as the friend list gives it: the contacts keep the list, and the
// chats, groups and calls read it.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/json/JsonObject.h"

namespace winrt::VeltraIM::implementation {

struct ContactItem {
    std::int64_t id = 0;
    std::u16string name;  // the remark, else the friend's own name; never empty
    std::u16string avatar;
    std::u16string accountNo;
    std::u16string signature;
    std::u16string region;
    bool online = false;  // as of the last load of the list
    bool official = false;  // the "官方" pill: the service's flag or an official-sounding name
    // The service itself marks the account official. Lists of people to choose
    // (invitations, new groups, calls) leave out by this alone: a remark can
    // never make a friend unchoosable.
    bool serviceOfficial = false;
};

// The friends of a friend-list reply in the service's order; nothing for a
// refused reply. Entries that are no object or carry no id above 0 are left out.
std::vector<ContactItem> ParseContacts(const plat::JsonObject& reply);

}  // namespace winrt::VeltraIM::implementation
