#pragma once
#include "platform/json/JsonValue.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

namespace json_detail {
struct ArrayNode;
}

// A JSON array. `JsonArray arr;` is a new empty array; `JsonArray arr{nullptr};`
// is a null handle, which every operation but the test rejects with
// PlatformError. An index out of range throws PlatformError.
class JsonArray {
public:
    JsonArray();
    JsonArray(std::nullptr_t) noexcept {}

    // The top-level value must be an array. Throws PlatformError otherwise.
    static JsonArray Parse(std::string_view utf8);
    static JsonArray Parse(std::u16string_view text);
    // False (and `out` untouched) on bad input or another top-level type; never throws.
    static bool TryParse(std::string_view utf8, JsonArray& out) noexcept;
    static bool TryParse(std::u16string_view text, JsonArray& out) noexcept;

    explicit operator bool() const noexcept { return m_ref.Get() != nullptr; }
    JsonValueType ValueType() const;

    std::uint32_t Size() const;
    void Append(JsonValue value);
    // index may equal Size() (appends).
    void InsertAt(std::uint32_t index, JsonValue value);
    void SetAt(std::uint32_t index, JsonValue value);
    void RemoveAt(std::uint32_t index);
    void Clear();

    JsonValue GetAt(std::uint32_t index) const;
    // Throw PlatformError on an index out of range or a value of another type.
    JsonObject GetObjectAt(std::uint32_t index) const;
    JsonArray GetArrayAt(std::uint32_t index) const;
    std::u16string GetStringAt(std::uint32_t index) const;
    double GetNumberAt(std::uint32_t index) const;
    bool GetBooleanAt(std::uint32_t index) const;

    std::u16string Stringify() const;
    std::string StringifyUtf8() const;

    // Walks the items in order. Changing the array while walking it is
    // allowed; reading past its new end throws PlatformError.
    class Iterator {
    public:
        using value_type = JsonValue;
        using difference_type = std::ptrdiff_t;
        Iterator() = default;
        Iterator(const json_detail::ArrayNode* node, std::uint32_t index) : m_node(node), m_index(index) {}
        JsonValue operator*() const;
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
        const json_detail::ArrayNode* m_node = nullptr;
        std::uint32_t m_index = 0;
    };
    Iterator begin() const;
    Iterator end() const;

private:
    friend struct json_detail::Access;
    explicit JsonArray(json_detail::NodeRef ref) noexcept : m_ref(std::move(ref)) {}
    json_detail::ArrayNode& Node() const;

    json_detail::NodeRef m_ref;
};

}  // namespace plat
