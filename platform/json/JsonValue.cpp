/*
 * Backs the value handle with the reader, the writer and the counted nodes. Parsing and writing go
 * straight to json_detail, while the typed getters first call ValueType, which rejects a null
 * handle, and compare the type before they read the payload union. Object and array handles
 * convert to and from values by sharing one node, so no container is copied.
 */
#include "platform/json/JsonValue.h"

#include "platform/json/JsonNode.h"
#include "platform/json/JsonStringView.h"
#include "platform/json/JsonReader.h"
#include "platform/json/JsonWriter.h"

namespace plat {

using json_detail::Access;

// A null object handle gives a null value handle, not the JSON null value.
JsonValue::JsonValue(const JsonObject& object) noexcept : JsonValue(nullptr)
{
    if (json_detail::ObjectNode* node = Access::NodeOf(object)) {
        // The new handle needs a count of its own, because Adopt takes over a reference that the
        // destructor later releases.
        json_detail::AddRef(node);
        *this = Access::Adopt(node);
    }
}

JsonValue::JsonValue(const JsonArray& array) noexcept : JsonValue(nullptr)
{
    if (json_detail::ArrayNode* node = Access::NodeOf(array)) {
        json_detail::AddRef(node);
        *this = Access::Adopt(node);
    }
}

JsonValue JsonValue::CreateBooleanValue(bool value) noexcept
{
    return Access::Boolean(value);
}

JsonValue JsonValue::CreateNumberValue(double value) noexcept
{
    return Access::Number(value);
}

JsonValue JsonValue::CreateStringValue(std::u16string_view value)
{
    return json_detail::MakeString(value);
}

JsonValue JsonValue::Parse(std::string_view utf8)
{
    return json_detail::ParseAs<JsonValue>(utf8);
}
JsonValue JsonValue::Parse(std::u16string_view text)
{
    return json_detail::ParseAs<JsonValue>(text);
}
bool JsonValue::TryParse(std::string_view utf8, JsonValue& out) noexcept
{
    return json_detail::TryParseAs(utf8, out);
}
bool JsonValue::TryParse(std::u16string_view text, JsonValue& out) noexcept
{
    return json_detail::TryParseAs(text, out);
}

JsonValueType JsonValue::ValueType() const
{
    // Empty has no counterpart in JsonValueType, so it is refused before the kind is translated.
    if (m_kind == Kind::Empty) json_detail::ThrowNullHandle();
    return Access::Type(*this);
}

bool JsonValue::GetBoolean() const
{
    if (ValueType() != JsonValueType::Boolean) json_detail::ThrowWrongType();
    return m_payload.boolean;
}

double JsonValue::GetNumber() const
{
    if (ValueType() != JsonValueType::Number) json_detail::ThrowWrongType();
    return m_payload.number;
}

std::u16string JsonValue::GetString() const
{
    return std::u16string(GetStringView(*this));
}

std::u16string_view GetStringView(const JsonValue& value)
{
    if (value.ValueType() != JsonValueType::String) json_detail::ThrowWrongType();
    // The view takes no count on the node, so GetString copies the text before it returns.
    return Access::StringOf(value).View();
}

JsonObject JsonValue::GetObject() const
{
    if (ValueType() != JsonValueType::Object) json_detail::ThrowWrongType();
    // Counted for the returned handle: a node with one owner now has a count of 2.
    json_detail::AddRef(m_payload.node);
    return Access::AdoptObject(Access::ObjectOf(*this));
}

JsonArray JsonValue::GetArray() const
{
    if (ValueType() != JsonValueType::Array) json_detail::ThrowWrongType();
    json_detail::AddRef(m_payload.node);
    return Access::AdoptArray(Access::ArrayOf(*this));
}

std::u16string JsonValue::Stringify() const
{
    return json_detail::Stringify(*this);
}

std::string JsonValue::StringifyUtf8() const
{
    return json_detail::StringifyUtf8(*this);
}

}  // namespace plat
