#pragma once
#include "platform/json/JsonValue.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

namespace plat {

namespace json_detail {
struct ObjectNode;
}

// A JSON object: string keys in insertion order. `JsonObject obj;` is a new
// empty object; `JsonObject obj{nullptr};` is a null handle, which every
// operation but the test rejects with PlatformError.
class JsonObject {
public:
    JsonObject();
    JsonObject(std::nullptr_t) noexcept {}

    // The top-level value must be an object. Throws PlatformError otherwise.
    static JsonObject Parse(std::string_view utf8);
    static JsonObject Parse(std::u16string_view text);
    // False (and `out` untouched) on bad input or another top-level type; never throws.
    static bool TryParse(std::string_view utf8, JsonObject& out) noexcept;
    static bool TryParse(std::u16string_view text, JsonObject& out) noexcept;

    explicit operator bool() const noexcept { return m_ref.Get() != nullptr; }
    JsonValueType ValueType() const;

    std::uint32_t Size() const;
    bool HasKey(std::u16string_view key) const;
    // Throws PlatformError when the key is missing.
    JsonValue Lookup(std::u16string_view key) const;
    // A null handle (false in a test) when the key is missing.
    JsonValue TryLookup(std::u16string_view key) const;
    // An existing key keeps its position and takes the new value; a new key
    // goes at the end. Returns true when an existing value was replaced.
    bool Insert(std::u16string_view key, JsonValue value);
    void SetNamedValue(std::u16string_view key, JsonValue value);
    // Throws PlatformError when the key is missing, as the platform's map does.
    void Remove(std::u16string_view key);
    void Clear();

    // Throw PlatformError on a missing key or a value of another type.
    JsonValue GetNamedValue(std::u16string_view key) const;
    std::u16string GetNamedString(std::u16string_view key) const;
    double GetNamedNumber(std::u16string_view key) const;
    bool GetNamedBoolean(std::u16string_view key) const;
    JsonObject GetNamedObject(std::u16string_view key) const;
    JsonArray GetNamedArray(std::u16string_view key) const;
    // The default when the key is missing; a value of another type still throws.
    JsonValue GetNamedValue(std::u16string_view key, const JsonValue& defaultValue) const;
    std::u16string GetNamedString(std::u16string_view key, std::u16string_view defaultValue) const;
    double GetNamedNumber(std::u16string_view key, double defaultValue) const;
    bool GetNamedBoolean(std::u16string_view key, bool defaultValue) const;
    JsonObject GetNamedObject(std::u16string_view key, const JsonObject& defaultValue) const;
    JsonArray GetNamedArray(std::u16string_view key, const JsonArray& defaultValue) const;

    std::u16string Stringify() const;
    std::string StringifyUtf8() const;

    // One member, as iteration yields it. Binds as `auto [key, value]`.
    class KeyValuePair {
    public:
        KeyValuePair(std::u16string key, JsonValue value) : m_key(std::move(key)), m_value(std::move(value)) {}
        const std::u16string& Key() const noexcept { return m_key; }
        const JsonValue& Value() const noexcept { return m_value; }
        template <std::size_t I>
        decltype(auto) get() const noexcept
        {
            if constexpr (I == 0) return Key();
            else return Value();
        }

    private:
        std::u16string m_key;
        JsonValue m_value;
    };

    // Walks the members in insertion order. Changing the object while walking
    // it is allowed; reading past its new end throws PlatformError.
    class Iterator {
    public:
        using value_type = KeyValuePair;
        using difference_type = std::ptrdiff_t;
        Iterator() = default;
        Iterator(const json_detail::ObjectNode* node, std::uint32_t index) : m_node(node), m_index(index) {}
        KeyValuePair operator*() const;
        Iterator& operator++()
        {
            ++m_index;
            return *this;
        }
        Iterator operator++(int)
        {
            Iterator old = *this;
            ++m_index;
            return old;
        }
        bool operator==(const Iterator& other) const noexcept { return m_index == other.m_index; }

    private:
        const json_detail::ObjectNode* m_node = nullptr;
        std::uint32_t m_index = 0;
    };
    Iterator begin() const;
    Iterator end() const;

private:
    friend struct json_detail::Access;
    explicit JsonObject(json_detail::NodeRef ref) noexcept : m_ref(std::move(ref)) {}
    json_detail::ObjectNode& Node() const;

    json_detail::NodeRef m_ref;
};

}  // namespace plat

template <>
struct std::tuple_size<plat::JsonObject::KeyValuePair> : std::integral_constant<std::size_t, 2> {};
template <>
struct std::tuple_element<0, plat::JsonObject::KeyValuePair> {
    using type = const std::u16string&;
};
template <>
struct std::tuple_element<1, plat::JsonObject::KeyValuePair> {
    using type = const plat::JsonValue&;
};
