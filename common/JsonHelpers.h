#pragma once
// Lenient field access: the service names one field in several ways and sends
// ids as numbers or text, so records are read through ordered alias lists.
// None of these throws; a null object reads as empty.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/JsonObject.h"

namespace veltra {

using KeyList = std::initializer_list<std::u16string_view>;

std::u16string JsonGetStringAny(const plat::JsonObject& obj, KeyList keys);
std::int64_t JsonGetInt64Any(const plat::JsonObject& obj, KeyList keys);
bool JsonGetBoolAny(const plat::JsonObject& obj, KeyList keys);
plat::JsonObject JsonGetObject(const plat::JsonObject& obj, std::u16string_view key);
bool JsonGetBool(const plat::JsonObject& obj, std::u16string_view key);
std::u16string JsonGetString(const plat::JsonObject& obj, std::u16string_view key);
// What a refusal says in words: the first non-empty string under the keys (a
// number or anything else is no text to show the user), else the fallback.
std::u16string ReplyText(const plat::JsonObject& reply, KeyList keys, std::u16string_view fallback);

// The reply envelope: true only when `success` is the Boolean true.
bool IsSuccess(const plat::JsonObject& reply);
// The list of a list reply; never null (a fresh empty array when there is none).
plat::JsonArray ExtractListArray(const plat::JsonObject& reply);
// Whether the reply's list is there but no array: "data" neither an array, an
// object nor null, or an object whose list keys hold something else and none
// an array. Such a reply is a failed load, not an empty list.
bool ListIsMalformed(const plat::JsonObject& reply);
// Whether a list reply holds its list: "data" an array, or an object with an
// array under one of the list keys. A success without it ("data" missing,
// null, or an object of counts alone) answers nothing: it is no empty list.
bool HoldsList(const plat::JsonObject& reply);
// Whether a list reply carries nothing usable: its list is malformed, or it
// holds elements and none of them is an object. Such a reply is a failed load.
bool ListIsUnusable(const plat::JsonObject& reply);
// Whether a list load was answered: a success that holds its list, and the
// list usable. Anything else is a failed load, and what the list shows stays.
bool AnswersList(const plat::JsonObject& reply);
// The objects of a list reply, in order, at most `limit` of them; other
// elements are skipped.
std::vector<plat::JsonObject> ListObjects(const plat::JsonObject& reply, std::size_t limit = SIZE_MAX);

bool HasOfficialFlag(const plat::JsonObject& obj);
// The service's official flag on the object or on its sub-object "target",
// "friend", "user" or "group"; the name plays no part.
bool IsServiceOfficial(const plat::JsonObject& obj);
// As IsServiceOfficial, or the name reads official: for the badge only.
bool IsOfficialAccount(const plat::JsonObject& obj, std::u16string_view displayName);

// The number text shared by the getters and the request signature: the integer
// when x is integral and |x| < 9.2e18, else "%f".
std::u16string JsonNumberText(double x);

}  // namespace veltra
