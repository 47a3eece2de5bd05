// The service's and peers' records against hostile input: messages and their
// image sets, conversations, contacts and friend requests, groups and their
// members, call records, file names. Each target checks, besides surviving,
// the rules a peer must not be able to break.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "calls/CallRecords.h"
#include "common/ChatRecords.h"
#include "chats/DownloadNames.h"
#include "chats/MessageMapping.h"
#include "common/Format.h"
#include "common/JsonHelpers.h"
#include "contacts/ContactRecords.h"
#include "groups/GroupRecords.h"
#include "platform/core/Clock.h"
#include "platform/core/Text.h"
#include "platform/json/JsonArray.h"
#include "platform/json/JsonValue.h"
#include "tests/hostile/HostileHarness.h"

using namespace winrt::VeltraIM::implementation;
using namespace veltra::test::hostile;

namespace {

constexpr std::int64_t kNowMs = 1710226800123;
// The end of the year 9999: no time read from a peer lies beyond it.
constexpr std::int64_t kLastSaneMs = 253402300799999;

// The input as JSON: an object alone, or the objects of an array.
std::vector<plat::JsonObject> Objects(std::string_view input, plat::JsonValue* whole = nullptr)
{
    plat::JsonValue value{nullptr};
    if (!plat::JsonValue::TryParse(input, value)) return {};
    if (whole) *whole = value;
    std::vector<plat::JsonObject> objects;
    if (value.ValueType() == plat::JsonValueType::Object) objects.push_back(value.GetObject());
    if (value.ValueType() == plat::JsonValueType::Array) {
        const plat::JsonArray items = value.GetArray();
        for (std::uint32_t i = 0; i < items.Size(); ++i)
            if (items.GetAt(i).ValueType() == plat::JsonValueType::Object) objects.push_back(items.GetObjectAt(i));
    }
    return objects;
}

std::string TimeProblem(const char* what, std::int64_t ms)
{
    if (ms >= 0 && ms <= kLastSaneMs) return {};
    return std::string(what) + " out of range: " + std::to_string(ms);
}

class Hostile : public ::testing::Test {
protected:
    void SetUp() override { plat::VirtualTime::Install(kNowMs); }
    void TearDown() override { plat::VirtualTime::Uninstall(); }
};

// The records of an input: a reply as the loaders read its list, at most
// `limit` of them (none from a list with nothing usable); else the object or
// the objects of the array.
std::vector<plat::JsonObject> Records(std::string_view input, std::size_t limit = SIZE_MAX)
{
    plat::JsonValue whole{nullptr};
    std::vector<plat::JsonObject> objects = Objects(input, &whole);
    if (!whole || whole.ValueType() != plat::JsonValueType::Object || !whole.GetObject().HasKey(u"data")) return objects;
    const plat::JsonObject reply = whole.GetObject();
    if (veltra::ListIsUnusable(reply)) return {};
    return veltra::ListObjects(reply, limit);
}

// A page of records as the history loader reads it: no more than asked,
// mapped, in id order, image sets merged. A merged set holds only its
// sender's pictures.
std::string FeedMessages(std::string_view input)
{
    std::vector<std::pair<std::int64_t, UiMsg>> page;
    std::map<std::int64_t, std::int64_t> senderOf;  // server id -> sender
    for (const plat::JsonObject& o : Records(input, kNewestPage)) {
        UiMsg m = ParseServerMessage(o, 7);
        if (auto p = TimeProblem("createdMs", m.createdMs); !p.empty()) return p;
        const UiMsg pushed = ParsePushedMessage(o, 7);
        if (auto p = TimeProblem("pushed createdMs", pushed.createdMs); !p.empty()) return p;
        PushedPreview(pushed.type, pushed.text);
        senderOf[m.serverId] = m.senderId;
        page.emplace_back(m.serverId, std::move(m));
    }
    std::stable_sort(page.begin(), page.end(), HistoryOrderLess);
    std::vector<UiMsg> messages;
    for (auto& entry : page) messages.push_back(std::move(entry.second));
    // Server ids may repeat in hostile input: the sender check needs them unique.
    std::map<std::int64_t, int> seen;
    for (const UiMsg& m : messages) ++seen[m.serverId];
    MergeImageSets(messages);
    for (const UiMsg& m : messages) {
        if (m.type != u"imageset") continue;
        for (const ImageSetItem& item : m.setItems)
            if (seen[item.serverId] == 1 && senderOf[item.serverId] != m.senderId)
                return "a set of " + std::to_string(m.senderId) + " took a picture of " +
                       std::to_string(senderOf[item.serverId]);
    }
    return {};
}

std::string FeedConversations(std::string_view input)
{
    for (const plat::JsonObject& o : Records(input)) {
        const ConvItem c = ConvFromJson(o);
        if (auto p = TimeProblem("lastTimeMs", c.lastTimeMs); !p.empty()) return p;
    }
    return {};
}

std::string FeedContacts(std::string_view input)
{
    for (const plat::JsonObject& o : Objects(input)) {
        ParseContacts(o);
        std::vector<FriendRequestItem> requests;
        ParseFriendRequests(requests, o, u"incoming", true);
        ParseFriendRequests(requests, o, u"outgoing", false);
        for (const FriendRequestItem& r : requests) FriendRequestMatches(u"a", r);
    }
    return {};
}

std::string FeedGroups(std::string_view input)
{
    for (const plat::JsonObject& o : Objects(input)) {
        GroupsFromReply(o);
        GroupItem g = GroupFromJson(o);
        MergeGroupDetail(g, GroupDetailObject(o));
        const GroupMembersParse members = GroupMembersFromReply(o);
        if (members.collage.size() > kMaxGroupCollage) return "a collage of " + std::to_string(members.collage.size());
    }
    return {};
}

std::string FeedCalls(std::string_view input)
{
    std::vector<CallItem> records;
    for (const plat::JsonObject& o : Objects(input)) {
        records.push_back(CallFromJson(o, 7));
        if (records.back().time < 0 || records.back().time > kLastSaneMs / 1000)
            return "call time out of range: " + std::to_string(records.back().time);
    }
    SortCallRecords(records);
    CallSelectionAfterLoad(records, 3);
    return {};
}

// A peer's file name, one per input: what is stored is a plain name of the
// folder, at most 255 bytes, without direction controls.
std::string FeedFileNames(std::string_view input)
{
    const std::u16string name = SafeDownloadName(plat::Utf8ToUtf16(input));
    for (int n : {1, 2, 1000}) {
        const std::u16string numbered = NumberedName(name, n);
        if (plat::Utf16ToUtf8(numbered).size() > 255) return "a name over 255 bytes";
        if (numbered.find_first_of(u"/\\") != std::u16string::npos) return "a path, not a name";
        if (numbered == u"." || numbered == u".." || numbered.empty()) return "no name";
        for (char16_t c : numbered)
            if ((c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c < 0x20) return "a control kept";
    }
    return {};
}

}  // namespace

TEST_F(Hostile, Messages)
{
    Exercise({"messages", FeedMessages});
}
TEST_F(Hostile, Conversations)
{
    Exercise({"conversations", FeedConversations});
}
TEST_F(Hostile, Contacts)
{
    Exercise({"contacts", FeedContacts});
}
TEST_F(Hostile, Groups)
{
    Exercise({"groups", FeedGroups});
}
TEST_F(Hostile, Calls)
{
    Exercise({"calls", FeedCalls});
}
TEST_F(Hostile, FileNames)
{
    Exercise({"file-names", FeedFileNames});
}
