#pragma once
// Friends, friend requests and the user chosen in the add-friend flow.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/ContactItem.h"
#include "platform/json/JsonObject.h"

namespace winrt::VeltraIM::implementation {

struct FriendRequestItem {
    std::int64_t requestId = 0;
    std::int64_t peerId = 0;  // the sender of a received request, the addressee of a sent one
    std::u16string peerName;  // never empty once parsed
    std::u16string avatar;
    std::u16string accountNo;
    std::u16string message;
    std::u16string source;  // as the service names it: "search", "qrcode", ...
    std::u16string status = u"pending";  // "pending", "accepted", "rejected", or as the service sent it
    std::u16string createdAt;  // exactly as the service sent it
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

// The index letter of a name: 'A' to 'Z' by its first character (Latin, or
// the pinyin initial of a GB2312 level-1 character), '#' for anything else.
char16_t ContactIndexLetter(std::u16string_view name);
// A remark as it is saved: trimmed and cut to 32 UTF-16 units, never between
// the two halves of a pair.
std::u16string CutRemark(std::u16string_view text);

// Appends the requests of data[key] (an array; anything else appends nothing)
// in order; elements that are no object are skipped.
void ParseFriendRequests(std::vector<FriendRequestItem>& out, const plat::JsonObject& data, std::u16string_view key,
                         bool incoming);
// Whether the reply's data can be read as the request lists: data an object
// whose "received" and "sent" are each an array, null or missing, one of them
// at least an array; or an explicit empty list ("data": [], "data": {"list":
// []}). No data, null data, data without the lists, or a list of any other
// kind means the load failed.
bool HasFriendRequestLists(const plat::JsonObject& reply);
// Where a request came from, in words; an unknown channel as the service named it.
std::u16string FriendSourceLabel(std::u16string_view source);
// The new-friends search: the query, already lower-cased, within the name,
// account number or message (ASCII letters compared without case).
bool FriendRequestMatches(std::u16string_view query, const FriendRequestItem& r);

}  // namespace winrt::VeltraIM::implementation
