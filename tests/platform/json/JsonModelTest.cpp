// The object model: handles, order of keys, getters, errors.
#include "platform/core/PlatformError.h"
#include "platform/json/JsonObject.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace plat;

namespace {

// Builds names such as key7 for 7. Copying the characters one by one into UTF-16 is right because
// they are all ASCII.
std::u16string Key(int i)
{
    std::string s = "key" + std::to_string(i);
    return std::u16string(s.begin(), s.end());
}

// Collects the keys by walking the object, so the result shows its iteration order.
std::vector<std::u16string> KeysOf(const JsonObject& object)
{
    std::vector<std::u16string> keys;
    for (const auto& [key, value] : object) keys.push_back(key);
    return keys;
}

TEST(JsonModel, DefaultHandlesAreEmptyContainersAndNullptrHandlesAreNull)
{
    JsonObject object;
    JsonArray array;
    JsonValue value;
    EXPECT_TRUE(object);
    EXPECT_EQ(object.Size(), 0u);
    EXPECT_TRUE(array);
    EXPECT_EQ(array.Size(), 0u);
    EXPECT_TRUE(value);
    EXPECT_EQ(value.ValueType(), JsonValueType::Null);
    // Empty braces must choose the default constructor and give an empty container, not the null
    // handle that nullptr gives.
    JsonObject braced{};
    JsonArray bracedArray{};
    EXPECT_TRUE(braced && bracedArray);
    EXPECT_EQ(JsonValue{}.ValueType(), JsonValueType::Null);

    JsonObject nullObject{nullptr};
    JsonArray nullArray{nullptr};
    JsonValue nullValue{nullptr};
    EXPECT_FALSE(nullObject);
    EXPECT_FALSE(nullArray);
    EXPECT_FALSE(nullValue);
    // Each call is wrapped in a function so that the loop below can check them one at a time; the
    // first throw would otherwise skip the rest. The last two pass a null handle to a valid
    // container, which must be refused as well.
    const std::function<void()> rejected[] = {
        [&] { nullObject.Size(); },          [&] { nullObject.Insert(u"a", JsonValue()); },
        [&] { nullObject.TryLookup(u"a"); }, [&] { nullObject.Stringify(); },
        [&] { nullObject.begin(); },         [&] { nullArray.Append(JsonValue()); },
        [&] { nullArray.StringifyUtf8(); },  [&] { nullValue.ValueType(); },
        [&] { nullValue.Stringify(); },      [&] { object.Insert(u"a", nullValue); },  // a null handle is not a value
        [&] { array.Append(nullObject); },
    };
    for (const auto& call : rejected) EXPECT_THROW(call(), PlatformError);
}

TEST(JsonModel, ChangesAreSeenThroughEveryHandle)
{
    JsonObject user;
    JsonObject reply;
    JsonArray list;
    // The same object goes into two parents while it is still empty. What is added to it later
    // must show up in both, which a copy made on insertion would not do.
    reply.Insert(u"user", user);
    list.Append(user);
    JsonObject alias = user;  // a copy shares the object
    alias.Insert(u"name", JsonValue::CreateStringValue(u"Bo"));

    EXPECT_EQ(reply.StringifyUtf8(), R"({"user":{"name":"Bo"}})");
    EXPECT_EQ(list.StringifyUtf8(), R"([{"name":"Bo"}])");
    // The getter returns a handle to the stored object, so the new key reaches user as well.
    reply.GetNamedObject(u"user").Insert(u"id", JsonValue::CreateNumberValue(7));
    EXPECT_EQ(user.StringifyUtf8(), R"({"name":"Bo","id":7})");
    // Turning an array into a value keeps sharing it: the append through asValue raises the size
    // of list from 1 to 2.
    JsonValue asValue = list;
    asValue.GetArray().Append(JsonValue::CreateBooleanValue(true));
    EXPECT_EQ(list.Size(), 2u);

    // A moved-from handle is null; the object lives on in the others.
    JsonObject moved = std::move(alias);
    EXPECT_FALSE(alias);
    EXPECT_EQ(moved.Size(), 2u);
}

TEST(JsonModel, KeysKeepInsertionOrder)
{
    JsonObject object;
    for (const char16_t* key : {u"z", u"a", u"m"}) object.Insert(key, JsonValue::CreateStringValue(key));
    // Insert returns true when the key was already there and false when it is new.
    EXPECT_TRUE(object.Insert(u"a", JsonValue::CreateNumberValue(1)));  // replaced in place
    EXPECT_FALSE(object.Insert(u"b", JsonValue()));
    object.SetNamedValue(u"z", JsonValue::CreateBooleanValue(false));
    EXPECT_EQ(object.StringifyUtf8(), R"({"z":false,"a":1,"m":"m","b":null})");

    // Removing a key gives up its place, unlike replacing its value, so the key inserted next goes
    // behind b.
    object.Remove(u"a");
    object.Insert(u"a", JsonValue::CreateNumberValue(2));  // back, at the end
    EXPECT_EQ(KeysOf(object), (std::vector<std::u16string>{u"z", u"m", u"b", u"a"}));
    EXPECT_THROW(object.Remove(u"missing"), PlatformError);
    object.Clear();
    EXPECT_EQ(object.StringifyUtf8(), "{}");
}

// Objects above the scan limit use a hash index; it must agree with a plain
// map through inserts, replacements and removals, and keep the order.
TEST(JsonModel, LargeObjectsStayConsistent)
{
    JsonObject object;
    std::map<std::u16string, double> expected;
    std::vector<std::u16string> order;
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 500; ++i) {
            // 7 and 600 share no factor, so the 500 steps give 500 different keys in a scattered
            // order: 0, 7, 14 and so on, with step 86 wrapping to 2.
            const std::u16string key = Key((i * 7) % 600);
            // The round is part of the value, so one left over from an earlier round is noticed:
            // step 3 gives 3, then 1003, then 2003.
            const double value = round * 1000 + i;
            // Only a key that is not present goes to the end of the expected order; a replaced one
            // keeps its place.
            if (!expected.count(key)) order.push_back(key);
            expected[key] = value;
            object.Insert(key, JsonValue::CreateNumberValue(value));
        }
        // Each round removes another fifth of the keys: 0, 5, 10 in the first, 1, 6, 11 in the
        // second. Keys that are not present are skipped, because Remove throws for them.
        for (int i = round; i < 600; i += 5) {
            const std::u16string key = Key(i);
            if (expected.erase(key)) {
                object.Remove(key);
                std::erase(order, key);
            }
        }
    }
    ASSERT_EQ(object.Size(), expected.size());
    for (const auto& [key, value] : expected) EXPECT_EQ(object.GetNamedNumber(key), value);
    // The remainder above is at most 599, so this key was never inserted.
    EXPECT_FALSE(object.HasKey(Key(600)));
    EXPECT_EQ(KeysOf(object), order);

    // Shrinking below the limit goes back to scanning, still right.
    for (const std::u16string& key : std::vector<std::u16string>(order.begin() + 3, order.end())) object.Remove(key);
    // The loop ran over a copy of the tail, leaving the three oldest surviving keys in their
    // order.
    EXPECT_EQ(KeysOf(object), std::vector<std::u16string>(order.begin(), order.begin() + 3));
    EXPECT_TRUE(object.HasKey(order[2]));
}

TEST(JsonModel, DuplicateKeysInLargeParsedObjectsKeepFirstPlace)
{
    std::string text = "{";
    // Every entry ends with a comma, so the repeated k5 can follow k99 directly.
    for (int i = 0; i < 100; ++i) text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    text += "\"k5\":\"last\"}";
    const JsonObject object = JsonObject::Parse(text);
    // There are 101 entries in the text but 100 keys: the repeated k5 replaces the value and stays
    // at position 5.
    EXPECT_EQ(object.Size(), 100u);
    EXPECT_EQ(object.GetNamedString(u"k5"), u"last");
    EXPECT_EQ(KeysOf(object)[5], u"k5");
    EXPECT_EQ(object.GetNamedNumber(u"k99"), 99);
}

TEST(JsonModel, TypedGettersThrowOnWrongTypeOrMissingKey)
{
    const JsonObject object = JsonObject::Parse(R"({"s":"text","n":1.5,"b":true,"o":{"x":1},"a":[1],"z":null})");
    EXPECT_EQ(object.GetNamedString(u"s"), u"text");
    EXPECT_EQ(object.GetNamedNumber(u"n"), 1.5);
    EXPECT_TRUE(object.GetNamedBoolean(u"b"));
    EXPECT_EQ(object.GetNamedObject(u"o").GetNamedNumber(u"x"), 1);
    EXPECT_EQ(object.GetNamedArray(u"a").GetNumberAt(0), 1);
    EXPECT_EQ(object.GetNamedValue(u"z").ValueType(), JsonValueType::Null);

    // Every typed getter on every other type, and on a missing key.
    using Getter = std::function<void(const std::u16string&)>;
    // Each getter is paired with the one key whose type it accepts. Run against all seven keys, it
    // must throw for the other six, which makes 30 failures to check.
    const std::pair<const char16_t*, Getter> getters[] = {
        {u"s", [&](const std::u16string& k) { object.GetNamedString(k); }},
        {u"n", [&](const std::u16string& k) { object.GetNamedNumber(k); }},
        {u"b", [&](const std::u16string& k) { object.GetNamedBoolean(k); }},
        {u"o", [&](const std::u16string& k) { object.GetNamedObject(k); }},
        {u"a", [&](const std::u16string& k) { object.GetNamedArray(k); }},
    };
    for (const auto& [fits, get] : getters) {
        for (const char16_t* key : {u"s", u"n", u"b", u"o", u"a", u"z", u"missing"}) {
            // One side is made a string so that the characters are compared; two pointers would
            // only compare addresses.
            if (std::u16string(key) != fits) {
                EXPECT_THROW(get(key), PlatformError) << "getter for " << char(fits[0]) << " on " << char(key[0]);
            }
        }
    }
    const JsonValue number = object.Lookup(u"n");
    EXPECT_THROW(number.GetString(), PlatformError);
    EXPECT_THROW(number.GetBoolean(), PlatformError);
    EXPECT_THROW(number.GetObject(), PlatformError);
    EXPECT_THROW(number.GetArray(), PlatformError);
    EXPECT_THROW(JsonValue().GetNumber(), PlatformError);
    EXPECT_THROW(object.Lookup(u"missing"), PlatformError);
}

TEST(JsonModel, DefaultsServeMissingKeysOnly)
{
    const JsonObject object = JsonObject::Parse(R"({"s":"x","n":2,"z":null})");
    EXPECT_EQ(object.GetNamedString(u"missing", u"d"), u"d");
    EXPECT_EQ(object.GetNamedNumber(u"missing", 5), 5);
    EXPECT_TRUE(object.GetNamedBoolean(u"missing", true));
    // A null handle is allowed as the default and comes back as it is.
    EXPECT_FALSE(object.GetNamedObject(u"missing", nullptr));
    EXPECT_EQ(object.GetNamedArray(u"missing", JsonArray()).Size(), 0u);
    EXPECT_EQ(object.GetNamedValue(u"missing", JsonValue::CreateNumberValue(3)).GetNumber(), 3);
    EXPECT_EQ(object.GetNamedString(u"s", u"d"), u"x");
    EXPECT_EQ(object.GetNamedNumber(u"n", 5), 2);
    // A default does not excuse a wrong type: the key exists, so its number is refused as text.
    // The next line shows that a JSON null also counts as present.
    EXPECT_THROW(object.GetNamedString(u"n", u"d"), PlatformError);
    EXPECT_THROW(object.GetNamedObject(u"z", nullptr), PlatformError);

    // TryLookup: a null handle for a missing key, the Null value for null.
    EXPECT_FALSE(object.TryLookup(u"missing"));
    ASSERT_TRUE(object.TryLookup(u"z"));
    EXPECT_EQ(object.TryLookup(u"z").ValueType(), JsonValueType::Null);
}

TEST(JsonModel, ArrayEditsAndBounds)
{
    JsonArray array = JsonArray::Parse(R"([1,"two",true,{"k":"v"},[3]])");
    EXPECT_EQ(array.GetNumberAt(0), 1);
    EXPECT_EQ(array.GetStringAt(1), u"two");
    EXPECT_TRUE(array.GetBooleanAt(2));
    EXPECT_EQ(array.GetObjectAt(3).GetNamedString(u"k"), u"v");
    EXPECT_EQ(array.GetArrayAt(4).GetNumberAt(0), 3);
    EXPECT_THROW(array.GetStringAt(0), PlatformError);
    EXPECT_THROW(array.GetAt(5), PlatformError);

    // The edits build on each other: after both inserts the array is first, 1, two, true, the
    // object, [3], null. SetAt then turns the 1 into -1 and RemoveAt drops two.
    array.InsertAt(0, JsonValue::CreateStringValue(u"first"));
    array.InsertAt(6, JsonValue());  // at the end
    array.SetAt(1, JsonValue::CreateNumberValue(-1));
    array.RemoveAt(2);
    EXPECT_EQ(array.StringifyUtf8(), R"(["first",-1,true,{"k":"v"},[3],null])");
    // With six items, InsertAt accepts 0 to 6, since 6 means the end, while SetAt and RemoveAt
    // stop at 5.
    EXPECT_THROW(array.InsertAt(7, JsonValue()), PlatformError);
    EXPECT_THROW(array.SetAt(6, JsonValue()), PlatformError);
    EXPECT_THROW(array.RemoveAt(6), PlatformError);

    std::vector<JsonValueType> types;
    for (const JsonValue& item : array) types.push_back(item.ValueType());
    EXPECT_EQ(types.size(), 6u);
    EXPECT_EQ(types[3], JsonValueType::Object);
    array.Clear();
    EXPECT_EQ(array.StringifyUtf8(), "[]");
}

TEST(JsonModel, ShrinkingWhileIteratingThrowsInsteadOfReadingFreedMemory)
{
    JsonObject object = JsonObject::Parse(R"({"a":1,"b":2,"c":3})");
    auto it = object.begin();
    const auto end = object.end();
    object.Remove(u"c");
    // Two steps bring the iterator to position 2, where c used to be. The end was taken while
    // there were three keys, so the two still differ and a loop would go on to read; the read
    // itself has to notice that only two keys are left.
    ++it;
    ++it;
    EXPECT_FALSE(it == end);
    EXPECT_THROW(*it, PlatformError);
}

TEST(JsonModel, DeepTreesBuiltInCodeAreWrittenAndFreedWithoutRecursion)
{
    // Far more levels than the 512 the parser accepts, so a tree this deep can only be built in
    // code.
    constexpr int kDepth = 300'000;
    JsonArray root;
    JsonArray inner = root;
    for (int i = 0; i < kDepth; ++i) {
        JsonObject next;
        JsonArray list;
        // The list is stored while empty and filled on the next turn through the shared handle, so
        // each turn adds one object and one array to the chain.
        next.Insert(u"k", list);
        inner.Append(next);
        inner = list;
    }
    const std::string text = root.StringifyUtf8();
    // The outer brackets take 2 characters and each level adds the 8 of {"k":[]}, which gives
    // 2,400,002.
    EXPECT_EQ(text.size(), 2 + kDepth * std::string(R"({"k":[]})").size());
    // The handle to the innermost array is dropped first, which leaves root as the only one
    // holding the chain.
    inner = nullptr;
    root = nullptr;  // frees the whole chain; recursion here would overflow the stack
}

}  // namespace
