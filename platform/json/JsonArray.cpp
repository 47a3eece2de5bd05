/*
 * Implements the array handle on top of a separately held ArrayNode. Each operation that needs the
 * items reaches them through Node(), which turns a null handle into an exception, and the indexed
 * reads then pass through Item or TypedItem for the range and type checks. Parsing and writing are
 * left to the shared json_detail functions.
 */
#include "platform/json/JsonArray.h"

#include "platform/json/JsonNode.h"
#include "platform/json/JsonReader.h"
#include "platform/json/JsonWriter.h"

namespace plat {

using json_detail::Access;
using json_detail::ArrayNode;

JsonArray::JsonArray() : m_ref(new ArrayNode())
{}

JsonArray JsonArray::Parse(std::string_view utf8)
{
    return json_detail::ParseAs<JsonArray>(utf8);
}
JsonArray JsonArray::Parse(std::u16string_view text)
{
    return json_detail::ParseAs<JsonArray>(text);
}
bool JsonArray::TryParse(std::string_view utf8, JsonArray& out) noexcept
{
    return json_detail::TryParseAs(utf8, out);
}
bool JsonArray::TryParse(std::u16string_view text, JsonArray& out) noexcept
{
    return json_detail::TryParseAs(text, out);
}

// A const handle still gives a mutable node, so the readers and the changing methods share this
// one accessor.
ArrayNode& JsonArray::Node() const
{
    ArrayNode* node = Access::NodeOf(*this);
    if (!node) json_detail::ThrowNullHandle();
    return *node;
}

JsonValueType JsonArray::ValueType() const
{
    // Called only for its null check.
    Node();
    return JsonValueType::Array;
}

std::uint32_t JsonArray::Size() const
{
    return static_cast<std::uint32_t>(Node().items.size());
}

namespace {

// The reference points into items and lasts only until the vector changes; GetAt returns a
// JsonValue of its own.
const JsonValue& Item(const ArrayNode& node, std::uint32_t index)
{
    if (index >= node.items.size()) json_detail::ThrowOutOfBounds();
    return node.items[index];
}

// The range is checked before the type, so a bad index reports out of bounds, not a wrong type.
const JsonValue& TypedItem(const ArrayNode& node, std::uint32_t index, JsonValueType want)
{
    const JsonValue& value = Item(node, index);
    if (Access::Type(value) != want) json_detail::ThrowWrongType();
    return value;
}

void RequireHandle(const JsonValue& value)
{
    if (!value) json_detail::ThrowNullHandle();
}

}  // namespace

void JsonArray::Append(JsonValue value)
{
    RequireHandle(value);
    Node().items.push_back(std::move(value));
}

void JsonArray::InsertAt(std::uint32_t index, JsonValue value)
{
    RequireHandle(value);
    ArrayNode& node = Node();
    // With 3 items, index 3 appends and 4 throws; SetAt and RemoveAt stop at 2.
    if (index > node.items.size()) json_detail::ThrowOutOfBounds();
    node.items.insert(node.items.begin() + index, std::move(value));
}

void JsonArray::SetAt(std::uint32_t index, JsonValue value)
{
    RequireHandle(value);
    ArrayNode& node = Node();
    if (index >= node.items.size()) json_detail::ThrowOutOfBounds();
    node.items[index] = std::move(value);
}

void JsonArray::RemoveAt(std::uint32_t index)
{
    ArrayNode& node = Node();
    if (index >= node.items.size()) json_detail::ThrowOutOfBounds();
    // Later items move down one place, so indexes a caller kept beyond this one now name their
    // neighbours.
    node.items.erase(node.items.begin() + index);
}

void JsonArray::Clear()
{
    Node().items.clear();
}

JsonValue JsonArray::GetAt(std::uint32_t index) const
{
    return Item(Node(), index);
}

JsonObject JsonArray::GetObjectAt(std::uint32_t index) const
{
    return TypedItem(Node(), index, JsonValueType::Object).GetObject();
}

JsonArray JsonArray::GetArrayAt(std::uint32_t index) const
{
    return TypedItem(Node(), index, JsonValueType::Array).GetArray();
}

std::u16string JsonArray::GetStringAt(std::uint32_t index) const
{
    return TypedItem(Node(), index, JsonValueType::String).GetString();
}

double JsonArray::GetNumberAt(std::uint32_t index) const
{
    return Access::NumberOf(TypedItem(Node(), index, JsonValueType::Number));
}

bool JsonArray::GetBooleanAt(std::uint32_t index) const
{
    return Access::BooleanOf(TypedItem(Node(), index, JsonValueType::Boolean));
}

std::u16string JsonArray::Stringify() const
{
    return json_detail::Stringify(*this);
}

std::string JsonArray::StringifyUtf8() const
{
    return json_detail::StringifyUtf8(*this);
}

JsonValue JsonArray::Iterator::operator*() const
{
    // Checked at each read because the array may have shrunk since the iterator was made; a
    // default-made iterator has no node.
    if (!m_node || m_index >= m_node->items.size()) json_detail::ThrowOutOfBounds();
    return m_node->items[m_index];
}

JsonArray::Iterator JsonArray::begin() const
{
    // The iterator holds a plain pointer and does not keep the node alive; a handle must do so
    // during the walk.
    return Iterator(&Node(), 0);
}

JsonArray::Iterator JsonArray::end() const
{
    // The end is fixed at this call: if a walk over 3 items appends a fourth, the loop still stops
    // after the third.
    return Iterator(&Node(), Size());
}

}  // namespace plat
