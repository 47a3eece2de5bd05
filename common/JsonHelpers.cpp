/*
 * Reads plain values out of service replies whose field names and types vary, giving an empty,
 * zero or false default when nothing fits. Lookups on a caller's object go through Find, so a null
 * object reads like one without the key. The list functions rest on ListValue, which settles where
 * a reply keeps its array, while ListIsMalformed walks the same keys itself to tell a wrong type
 * from an absent list. The official checks build on each other: one object's flags, then its
 * nested objects, then the displayed name.
 */
#include "common/JsonHelpers.h"

#include <cmath>

#include "platform/core/Text.h"

namespace veltra {

using plat::JsonArray;
using plat::JsonObject;
using plat::JsonValue;
using plat::JsonValueType;

namespace {

JsonValue Find(const JsonObject& obj, std::u16string_view key)
{
    return obj ? obj.TryLookup(key) : JsonValue(nullptr);
}

bool Contains(std::u16string_view text, std::u16string_view part)
{
    return text.find(part) != std::u16string_view::npos;
}

}  // namespace

// Whole numbers print without a fraction, so an id of 12345 becomes "12345". The 9.2e18 bound lies
// just under 2^63 and keeps the cast defined. NaN fails the first test and infinity the second, so
// both go to FormatFixed.
std::u16string JsonNumberText(double x)
{
    if (x == std::floor(x) && std::fabs(x) < 9.2e18) return plat::Int64ToText(static_cast<std::int64_t>(x));
    return plat::FormatFixed(x);
}

// The first number or non-empty string wins; anything else moves on to the next key. With keys id
// and userId, {"id":"","userId":42} gives "42".
std::u16string JsonGetStringAny(const JsonObject& obj, KeyList keys)
{
    for (auto key : keys) {
        const JsonValue v = Find(obj, key);
        if (!v) continue;
        switch (v.ValueType()) {
        case JsonValueType::Number: return JsonNumberText(v.GetNumber());
        case JsonValueType::String:
            if (auto s = v.GetString(); !s.empty()) return s;
            break;
        default: break;
        }
    }
    return u"";
}

// A 0 that was read ends the search like any other value, so callers cannot tell it from the 0 for
// nothing found.
std::int64_t JsonGetInt64Any(const JsonObject& obj, KeyList keys)
{
    for (auto key : keys) {
        const JsonValue v = Find(obj, key);
        if (!v) continue;
        if (v.ValueType() == JsonValueType::Number) {
            // Truncation goes toward zero: 12.9 gives 12. The upper bound below is exclusive
            // because 2^63 is exact as a double but one too large for the result.
            const double x = std::trunc(v.GetNumber());
            // NaN and values beyond the 64-bit range cannot be an id: try the next key.
            if (x >= -9223372036854775808.0 && x < 9223372036854775808.0) return static_cast<std::int64_t>(x);
        } else if (v.ValueType() == JsonValueType::String) {
            std::int64_t value = 0;
            if (plat::ParseInt64Prefix(v.GetString(), value)) return value;
        }
    }
    return 0;
}

// The first boolean or number decides, even when it is false; strings are passed over. Unlike
// JsonGetBool, any non-zero number is true here, so 0.5 and -1 count.
bool JsonGetBoolAny(const JsonObject& obj, KeyList keys)
{
    for (auto key : keys) {
        const JsonValue v = Find(obj, key);
        if (!v) continue;
        if (v.ValueType() == JsonValueType::Boolean) return v.GetBoolean();
        if (v.ValueType() == JsonValueType::Number) return v.GetNumber() != 0;  // NaN counts as true
    }
    return false;
}

// The null object for a missing or mistyped member can go straight back into these helpers, which
// read it as having no keys.
JsonObject JsonGetObject(const JsonObject& obj, std::u16string_view key)
{
    const JsonValue v = Find(obj, key);
    return v && v.ValueType() == JsonValueType::Object ? v.GetObject() : JsonObject(nullptr);
}

// Numbers count from 1 up, so 0.5 and -1 are false. Text counts only as "1" or "true" in any
// letter case.
bool JsonGetBool(const JsonObject& obj, std::u16string_view key)
{
    const JsonValue v = Find(obj, key);
    if (!v) return false;
    switch (v.ValueType()) {
    case JsonValueType::Boolean: return v.GetBoolean();
    case JsonValueType::Number: return v.GetNumber() >= 1;
    case JsonValueType::String: {
        const auto s = plat::AsciiLower(v.GetString());
        return s == u"true" || s == u"1";
    }
    default: return false;
    }
}

// Strict about type: a number gives empty text here, where JsonGetStringAny would convert it.
std::u16string JsonGetString(const JsonObject& obj, std::u16string_view key)
{
    const JsonValue v = Find(obj, key);
    return v && v.ValueType() == JsonValueType::String ? v.GetString() : u"";
}

std::u16string ReplyText(const JsonObject& reply, KeyList keys, std::u16string_view fallback)
{
    for (auto key : keys)
        if (std::u16string text = JsonGetString(reply, key); !text.empty()) return text;
    return std::u16string(fallback);
}

// Only a real boolean true passes; 1 or "true" does not. The object GroupReply returns after an
// exception has no such member and so reads as a failure.
bool IsSuccess(const JsonObject& reply)
{
    const JsonValue v = Find(reply, u"success");
    return v && v.ValueType() == JsonValueType::Boolean && v.GetBoolean();
}

namespace {

// The order matters: when several keys hold arrays, the earliest here is taken.
constexpr std::u16string_view kListKeys[] = {u"list",          u"items",    u"records", u"data",
                                             u"conversations", u"messages", u"friends", u"users"};

// The reply's list: "data" itself, or the first array under one of the list keys in it.
JsonValue ListValue(const JsonObject& reply)
{
    const JsonValue data = Find(reply, u"data");
    if (!data || data.ValueType() == JsonValueType::Array) return data;
    if (data.ValueType() != JsonValueType::Object) return JsonValue();
    const JsonObject inner = data.GetObject();
    for (auto key : kListKeys) {
        const JsonValue v = inner.TryLookup(key);
        // A key holding something else does not end the search: {"list":{},"items":[1]} still
        // yields items.
        if (v && v.ValueType() == JsonValueType::Array) return v;
    }
    return JsonValue();
}

}  // namespace

// Gives an array in every case, so callers use Size() without a check. A missing list then looks
// empty; HoldsList tells the two apart.
JsonArray ExtractListArray(const JsonObject& reply)
{
    const JsonValue list = ListValue(reply);
    return list && list.ValueType() == JsonValueType::Array ? list.GetArray() : JsonArray();
}

bool HoldsList(const JsonObject& reply)
{
    const JsonValue list = ListValue(reply);
    return list && list.ValueType() == JsonValueType::Array;
}

bool ListIsMalformed(const JsonObject& reply)
{
    const JsonValue data = Find(reply, u"data");
    if (!data || data.ValueType() == JsonValueType::Null || data.ValueType() == JsonValueType::Array) return false;
    if (data.ValueType() != JsonValueType::Object) return true;
    const JsonObject inner = data.GetObject();
    // Set when a list key holds a non-array, but decided only after the loop, since a later key
    // may still hold the array. {"total":0} has no list key and is not malformed; {"list":{}} is.
    bool other = false;
    for (auto key : kListKeys) {
        const JsonValue v = inner.TryLookup(key);
        if (!v) continue;
        if (v.ValueType() == JsonValueType::Array) return false;
        other = true;
    }
    return other;
}

namespace {

bool IsObject(const plat::JsonValue& v)
{
    return v && v.ValueType() == plat::JsonValueType::Object;
}

}  // namespace

// An empty list is usable, and one object among other elements is enough: [1,{}] passes, [1,2]
// does not.
bool ListIsUnusable(const JsonObject& reply)
{
    if (ListIsMalformed(reply)) return true;
    const JsonArray list = ExtractListArray(reply);
    if (list.Size() == 0) return false;
    for (std::uint32_t i = 0; i < list.Size(); ++i)
        if (IsObject(list.GetAt(i))) return false;
    return true;
}

// HoldsList is needed besides the last test, because a reply without data is not unusable by that
// test. A successful empty array does pass.
bool AnswersList(const JsonObject& reply)
{
    return IsSuccess(reply) && HoldsList(reply) && !ListIsUnusable(reply);
}

std::vector<JsonObject> ListObjects(const JsonObject& reply, std::size_t limit)
{
    std::vector<JsonObject> objects;
    const JsonArray list = ExtractListArray(reply);
    // The limit counts objects kept, not elements visited: with limit 1, [5,{"id":1}] still yields
    // the object.
    for (std::uint32_t i = 0; i < list.Size() && objects.size() < limit; ++i) {
        const plat::JsonValue v = list.GetAt(i);
        if (IsObject(v)) objects.push_back(v.GetObject());
    }
    return objects;
}

bool HasOfficialFlag(const JsonObject& obj)
{
    if (!obj) return false;
    // A false flag settles nothing; the remaining flags and then the type texts are still tried.
    for (auto key : {u"isOfficial", u"is_official", u"verified"}) {
        if (JsonGetBool(obj, key)) return true;
    }
    for (std::u16string_view key : {u"userType", u"user_type", u"accountType", u"account_type", u"role"}) {
        const auto text = plat::AsciiLower(JsonGetStringAny(obj, {key}));
        if (!text.empty() && (Contains(text, u"official") || Contains(text, u"官方"))) return true;
    }
    return false;
}

bool IsServiceOfficial(const JsonObject& obj)
{
    if (!obj) return false;
    if (HasOfficialFlag(obj)) return true;
    // Looks one level down only; an absent member comes back as a null object, which
    // HasOfficialFlag answers with false.
    for (auto key : {u"target", u"friend", u"user", u"group"}) {
        if (HasOfficialFlag(JsonGetObject(obj, key))) return true;
    }
    return false;
}

// The name is consulted last and can decide alone, even when obj is null; IsServiceOfficial leaves
// it out.
bool IsOfficialAccount(const JsonObject& obj, std::u16string_view displayName)
{
    if (IsServiceOfficial(obj)) return true;
    return Contains(displayName, u"官方") || plat::AsciiLowerContains(displayName, u"official");
}

}  // namespace veltra
