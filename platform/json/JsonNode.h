#pragma once
// Private to platform/json: the layout of the heap nodes behind the handles.
#include "platform/json/JsonValue.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plat::json_detail {

// Immutable text, its UTF-16 units stored right after the header: one
// allocation per string value.
struct StringNode : Node {
    std::uint32_t length;
    explicit StringNode(std::uint32_t n) noexcept : Node(JsonValueType::String), length(n) {}
    char16_t* Chars() noexcept { return reinterpret_cast<char16_t*>(this + 1); }
    const char16_t* Chars() const noexcept { return reinterpret_cast<const char16_t*>(this + 1); }
    std::u16string_view View() const noexcept { return {Chars(), length}; }
};

// A string node of `length` units, not yet filled in.
StringNode* NewStringNode(std::size_t length);
void FreeStringNode(StringNode* node) noexcept;

// One member of an object. Its key's units live in ObjectNode::keys, so a
// member costs no allocation of its own.
struct Entry {
    std::uint32_t keyOffset;
    std::uint32_t keyLength;
    JsonValue value;
};

struct ObjectNode : Node {
    // Up to this many members a lookup scans the members; above it a hash
    // index is kept. Measured (BM_LookupBySize, typical field names): a scan
    // costs 6 ns at 8 members and 11 ns at 32, the index 9-11 ns, and records
    // need no index built while they are parsed.
    static constexpr std::size_t kIndexThreshold = 32;

    ObjectNode() noexcept : Node(JsonValueType::Object) {}

    std::vector<Entry> entries;
    std::u16string keys;  // the keys' units back to back
    std::uint32_t deadKeyUnits = 0;  // units in `keys` no member refers to any more
    std::vector<std::uint32_t> index;  // open addressing: member position + 1, 0 = free

    std::u16string_view KeyAt(std::size_t i) const noexcept
    {
        return {keys.data() + entries[i].keyOffset, entries[i].keyLength};
    }
    // Position of the key, or -1.
    std::ptrdiff_t Find(std::u16string_view key) const noexcept;
    // Replaces in place or appends; true when a value was replaced.
    bool Insert(std::u16string_view key, JsonValue value);
    bool Remove(std::u16string_view key);
    void Clear() noexcept;
    // Takes parsed members whose key units are in `keyUnits` (offsets relative
    // to it). Duplicate keys keep the first position and the last value.
    void Adopt(Entry* first, std::size_t count, std::u16string_view keyUnits);

private:
    void RebuildIndex();
    void IndexAdd(std::uint32_t position) noexcept;
    void CompactKeys();
};

// Kept small: a member is 24 bytes and an array item 16, with no allocation
// of their own unless they hold a string or a container.
static_assert(sizeof(JsonValue) == 16);
static_assert(sizeof(Entry) == 24);

struct ArrayNode : Node {
    ArrayNode() noexcept : Node(JsonValueType::Array) {}
    std::vector<JsonValue> items;
};

// The handles' private parts, for the rest of platform/json.
struct Access {
    // Takes over one reference to `node`.
    static JsonValue Adopt(Node* node) noexcept
    {
        JsonValue v;
        v.m_payload.node = node;
        v.m_kind = KindOf(node->type);
        return v;
    }
    static JsonValue Number(double value) noexcept
    {
        JsonValue v;
        v.m_payload.number = value;
        v.m_kind = JsonValue::Kind::Number;
        return v;
    }
    static JsonValue Boolean(bool value) noexcept
    {
        JsonValue v;
        v.m_payload.boolean = value;
        v.m_kind = JsonValue::Kind::Boolean;
        return v;
    }
    // Unchecked reads for code that has already tested the type.
    static bool IsEmpty(const JsonValue& v) noexcept { return v.m_kind == JsonValue::Kind::Empty; }
    static JsonValueType Type(const JsonValue& v) noexcept
    {
        return static_cast<JsonValueType>(static_cast<int>(v.m_kind) - 1);
    }
    static double NumberOf(const JsonValue& v) noexcept { return v.m_payload.number; }
    static bool BooleanOf(const JsonValue& v) noexcept { return v.m_payload.boolean; }
    static const StringNode& StringOf(const JsonValue& v) noexcept
    {
        return *static_cast<const StringNode*>(v.m_payload.node);
    }
    static ObjectNode* ObjectOf(const JsonValue& v) noexcept { return static_cast<ObjectNode*>(v.m_payload.node); }
    static ArrayNode* ArrayOf(const JsonValue& v) noexcept { return static_cast<ArrayNode*>(v.m_payload.node); }

    static ObjectNode* NodeOf(const JsonObject& o) noexcept { return static_cast<ObjectNode*>(o.m_ref.Get()); }
    static ArrayNode* NodeOf(const JsonArray& a) noexcept { return static_cast<ArrayNode*>(a.m_ref.Get()); }
    static JsonObject AdoptObject(ObjectNode* node) noexcept { return JsonObject(NodeRef(node)); }
    static JsonArray AdoptArray(ArrayNode* node) noexcept { return JsonArray(NodeRef(node)); }

private:
    static JsonValue::Kind KindOf(JsonValueType t) noexcept
    {
        return static_cast<JsonValue::Kind>(static_cast<int>(t) + 1);
    }
};

JsonValue MakeString(std::u16string_view text);

// The platform's errors, with its codes.
[[noreturn]] void ThrowNullHandle();
[[noreturn]] void ThrowWrongType();
[[noreturn]] void ThrowKeyNotFound();
[[noreturn]] void ThrowOutOfBounds();
[[noreturn]] void ThrowInvalidJson(std::u16string_view detail = {});

}  // namespace plat::json_detail
