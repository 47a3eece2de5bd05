/*
 * Maps member names to readers that turn a record's value into UTF-16 text, with one table for
 * conversations and one for messages. Field reads a single entry and Dump walks the whole table;
 * both choose the table at compile time from the record's type. The tables are built on first use
 * and then shared. A member not listed in its table is unknown to Field and left out of Dump, so a
 * difference in it goes unseen.
 */
#pragma once
// The fields of a conversation or a message by name, as text, so that tables
// of cases can name the field they are about and records can be compared
// whole with a readable difference.
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

#include "common/ChatRecords.h"
#include "platform/core/Text.h"

namespace veltra::test {

using winrt::VeltraIM::implementation::ConvItem;
using winrt::VeltraIM::implementation::UiMsg;

inline std::u16string FieldText(std::int64_t v)
{
    return plat::Int64ToText(v);
}
// Needed beside the 64-bit overload: an int converts equally well to int64 and to bool, so without
// this the call would be ambiguous.
inline std::u16string FieldText(std::int32_t v)
{
    return plat::Int64ToText(v);
}
// A bare u"..." literal would land here, since pointer to bool outranks the conversion to a
// string; pass real strings.
inline std::u16string FieldText(bool v)
{
    return v ? u"true" : u"false";
}
inline std::u16string FieldText(const std::u16string& v)
{
    return v;
}

// std::less<> lets find take a string_view without building a std::string key.
template <class Record>
using FieldTable = std::map<std::string, std::function<std::u16string(const Record&)>, std::less<>>;

// The key is the member's own spelling, so renaming a member also renames the key that test cases
// use.
#define VELTRA_FIELD(name)                                     \
    {                                                          \
#name, [](const auto& r) { return FieldText(r.name); } \
    }

inline const FieldTable<ConvItem>& ConvFields()
{
    static const FieldTable<ConvItem> fields = {
        VELTRA_FIELD(title),           VELTRA_FIELD(preview),     VELTRA_FIELD(timeText),
        VELTRA_FIELD(lastTimeMs),      VELTRA_FIELD(unread),      VELTRA_FIELD(online),
        VELTRA_FIELD(accountNo),       VELTRA_FIELD(signature),   VELTRA_FIELD(avatar),
        VELTRA_FIELD(nickname),        VELTRA_FIELD(region),      VELTRA_FIELD(targetId),
        VELTRA_FIELD(conversationId),  VELTRA_FIELD(memberCount), VELTRA_FIELD(isGroup),
        VELTRA_FIELD(pinned),          VELTRA_FIELD(muted),       VELTRA_FIELD(official),
        VELTRA_FIELD(serviceOfficial),
    };
    return fields;
}

inline const FieldTable<UiMsg>& MsgFields()
{
    static const FieldTable<UiMsg> fields = {
        VELTRA_FIELD(text),
        VELTRA_FIELD(mine),
        VELTRA_FIELD(isSystem),
        VELTRA_FIELD(meta),
        VELTRA_FIELD(mediaUrl),
        VELTRA_FIELD(type),
        VELTRA_FIELD(fileName),
        VELTRA_FIELD(durationSec),
        VELTRA_FIELD(serverId),
        VELTRA_FIELD(senderId),
        VELTRA_FIELD(createdMs),
        VELTRA_FIELD(replyToId),
        VELTRA_FIELD(replySenderId),
        VELTRA_FIELD(replySenderName),
        VELTRA_FIELD(replyText),
        VELTRA_FIELD(replyType),
        VELTRA_FIELD(setId),
        VELTRA_FIELD(setIndex),
        VELTRA_FIELD(setTotal),
        {"setItems",
         [](const UiMsg& m) {
             // A list has no FieldText, so items are joined in order: a.jpg with id 5, then b.jpg
             // with id 6, give "a.jpg#5 b.jpg#6 ".
             std::u16string out;
             for (const auto& item : m.setItems) out += item.url + u"#" + plat::Int64ToText(item.serverId) + u" ";
             return out;
         }},
    };
    return fields;
}

#undef VELTRA_FIELD

// One field by name; an unknown name is a fault of the test.
template <class Record>
std::u16string Field(const Record& r, std::string_view name)
{
    // The two branches return different pointer types, which only if constexpr allows. Any Record
    // other than ConvItem gets the message table.
    const auto& fields = [] {
        if constexpr (std::is_same_v<Record, ConvItem>) return &ConvFields();
        else return &MsgFields();
    }();
    const auto it = fields->find(name);
    if (it == fields->end()) throw std::invalid_argument("no field " + std::string(name));
    return it->second(r);
}

// Every field but `skip`, one "name=value" a line.
template <class Record>
std::string Dump(const Record& r, std::string_view skip = {})
{
    std::string out;
    const auto& fields = [] {
        if constexpr (std::is_same_v<Record, ConvItem>) return &ConvFields();
        else return &MsgFields();
    }();
    // The map iterates in key order, so the dumps of two records line up line by line.
    for (const auto& [name, read] : *fields)
        if (name != skip) out += name + "=" + plat::Utf16ToUtf8(read(r)) + "\n";
    return out;
}

}  // namespace veltra::test
