/*
 * Gives the object handle its behaviour over a heap node that holds the members in order.
 * Operations on an existing object go through Node(), which turns a null handle into an exception,
 * and then leave searching and changing to the node. The typed getters share two helpers that find
 * a member and test its type before its payload is read. Parsing and writing are handed to the
 * reader and writer templates and functions.
 */
#include "platform/json/JsonObject.h"

#include "platform/json/JsonNode.h"
#include "platform/json/JsonReader.h"
#include "platform/json/JsonWriter.h"

namespace plat {

using json_detail::Access;
using json_detail::ObjectNode;

// Allocates a node, so it can throw; constructing from nullptr allocates nothing.
JsonObject::JsonObject() : m_ref(new ObjectNode())
{}

JsonObject JsonObject::Parse(std::string_view utf8)
{
    return json_detail::ParseAs<JsonObject>(utf8);
}
JsonObject JsonObject::Parse(std::u16string_view text)
{
    return json_detail::ParseAs<JsonObject>(text);
}
bool JsonObject::TryParse(std::string_view utf8, JsonObject& out) noexcept
{
    return json_detail::TryParseAs(utf8, out);
}
bool JsonObject::TryParse(std::u16string_view text, JsonObject& out) noexcept
{
    return json_detail::TryParseAs(text, out);
}

// The null check shared by lookups, changes and iteration. A const handle still yields a writable
// node, because constness covers the handle and not the members.
ObjectNode& JsonObject::Node() const
{
    ObjectNode* node = Access::NodeOf(*this);
    if (!node) json_detail::ThrowNullHandle();
    return *node;
}

JsonValueType JsonObject::ValueType() const
{
    // Called only for its null check; the type itself is fixed.
    Node();
    return JsonValueType::Object;
}

std::uint32_t JsonObject::Size() const
{
    return static_cast<std::uint32_t>(Node().entries.size());
}

bool JsonObject::HasKey(std::u16string_view key) const
{
    // Find gives a position, so 0 is a hit on the first member and only a negative result means
    // missing.
    return Node().Find(key) >= 0;
}

JsonValue JsonObject::Lookup(std::u16string_view key) const
{
    const ObjectNode& node = Node();
    const std::ptrdiff_t found = node.Find(key);
    if (found < 0) json_detail::ThrowKeyNotFound();
    return node.entries[found].value;
}

JsonValue JsonObject::TryLookup(std::u16string_view key) const
{
    const ObjectNode& node = Node();
    const std::ptrdiff_t found = node.Find(key);
    return found < 0 ? JsonValue(nullptr) : node.entries[found].value;
}

bool JsonObject::Insert(std::u16string_view key, JsonValue value)
{
    // Refusing null handles here keeps a null result from TryLookup meaning that the key is
    // missing. JSON null is a real value and may be stored.
    if (!value) json_detail::ThrowNullHandle();
    return Node().Insert(key, std::move(value));
}

void JsonObject::SetNamedValue(std::u16string_view key, JsonValue value)
{
    Insert(key, std::move(value));
}

void JsonObject::Remove(std::u16string_view key)
{
    if (!Node().Remove(key)) json_detail::ThrowKeyNotFound();
}

void JsonObject::Clear()
{
    Node().Clear();
}

namespace {

// The member's value when it has the type `want`; a null handle when the key
// is missing; PlatformError when it has another type.
const JsonValue* Member(const ObjectNode& node, std::u16string_view key, JsonValueType want)
{
    const std::ptrdiff_t found = node.Find(key);
    if (found < 0) return nullptr;
    const JsonValue& value = node.entries[found].value;
    // A member holding JSON null fails this test too: with {"n":null}, GetNamedNumber(u"n", 5)
    // throws and does not return 5.
    if (Access::Type(value) != want) json_detail::ThrowWrongType();
    // Points into the node's entries, so it must be used before anything inserts or removes
    // members.
    return &value;
}

const JsonValue& RequiredMember(const ObjectNode& node, std::u16string_view key, JsonValueType want)
{
    const JsonValue* value = Member(node, key, want);
    if (!value) json_detail::ThrowKeyNotFound();
    return *value;
}

}  // namespace

JsonValue JsonObject::GetNamedValue(std::u16string_view key) const
{
    return Lookup(key);
}

std::u16string JsonObject::GetNamedString(std::u16string_view key) const
{
    return RequiredMember(Node(), key, JsonValueType::String).GetString();
}

double JsonObject::GetNamedNumber(std::u16string_view key) const
{
    // NumberOf reads the payload unchecked; RequiredMember has already tested the type.
    return Access::NumberOf(RequiredMember(Node(), key, JsonValueType::Number));
}

bool JsonObject::GetNamedBoolean(std::u16string_view key) const
{
    return Access::BooleanOf(RequiredMember(Node(), key, JsonValueType::Boolean));
}

JsonObject JsonObject::GetNamedObject(std::u16string_view key) const
{
    return RequiredMember(Node(), key, JsonValueType::Object).GetObject();
}

JsonArray JsonObject::GetNamedArray(std::u16string_view key) const
{
    return RequiredMember(Node(), key, JsonValueType::Array).GetArray();
}

// Makes no type test, so a stored JSON null is returned as found and does not give way to the
// default.
JsonValue JsonObject::GetNamedValue(std::u16string_view key, const JsonValue& defaultValue) const
{
    JsonValue found = TryLookup(key);
    return found ? found : defaultValue;
}

std::u16string JsonObject::GetNamedString(std::u16string_view key, std::u16string_view defaultValue) const
{
    const JsonValue* value = Member(Node(), key, JsonValueType::String);
    return value ? value->GetString() : std::u16string(defaultValue);
}

double JsonObject::GetNamedNumber(std::u16string_view key, double defaultValue) const
{
    const JsonValue* value = Member(Node(), key, JsonValueType::Number);
    return value ? Access::NumberOf(*value) : defaultValue;
}

bool JsonObject::GetNamedBoolean(std::u16string_view key, bool defaultValue) const
{
    const JsonValue* value = Member(Node(), key, JsonValueType::Boolean);
    return value ? Access::BooleanOf(*value) : defaultValue;
}

JsonObject JsonObject::GetNamedObject(std::u16string_view key, const JsonObject& defaultValue) const
{
    const JsonValue* value = Member(Node(), key, JsonValueType::Object);
    return value ? value->GetObject() : defaultValue;
}

JsonArray JsonObject::GetNamedArray(std::u16string_view key, const JsonArray& defaultValue) const
{
    const JsonValue* value = Member(Node(), key, JsonValueType::Array);
    return value ? value->GetArray() : defaultValue;
}

std::u16string JsonObject::Stringify() const
{
    return json_detail::Stringify(*this);
}

std::string JsonObject::StringifyUtf8() const
{
    return json_detail::StringifyUtf8(*this);
}

// The bound is checked against the current size, as members may have gone since the iterator was
// made. The key is copied out, so the pair stays valid when the node's key buffer later changes.
JsonObject::KeyValuePair JsonObject::Iterator::operator*() const
{
    if (!m_node || m_index >= m_node->entries.size()) json_detail::ThrowOutOfBounds();
    return KeyValuePair(std::u16string(m_node->KeyAt(m_index)), m_node->entries[m_index].value);
}

// The iterator keeps a plain pointer and no reference, so the node must outlive it.
JsonObject::Iterator JsonObject::begin() const
{
    return Iterator(&Node(), 0);
}

// The end is the size at this call. If a loop starts with 3 members and one is removed on the way,
// it still steps to index 2, where reading throws because 2 >= 2; members appended during the loop
// are not reached.
JsonObject::Iterator JsonObject::end() const
{
    return Iterator(&Node(), Size());
}

}  // namespace plat
