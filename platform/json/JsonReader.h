#pragma once
// Private to platform/json: text to the object model.
#include "platform/json/JsonNode.h"
#include "platform/json/JsonValue.h"

#include <string>
#include <string_view>
#include <type_traits>

namespace plat::json_detail {

// Deeper nesting is refused as bad input, so that hostile text cannot make
// the model (or anything that walks it recursively) arbitrarily deep.
constexpr int kMaxParseDepth = 512;

// True with the top-level value in `out`; false with a short reason in
// `error` (never a piece of the input). Throws only std::bad_alloc.
bool ParseText(std::string_view utf8, JsonValue& out, std::u16string& error);
bool ParseText(std::u16string_view text, JsonValue& out, std::u16string& error);

// The shared bodies of Parse and TryParse of the three handle types.
template <class Handle>
bool TakeTopLevel(JsonValue&& value, Handle& out)
{
    if constexpr (std::is_same_v<Handle, JsonValue>) {
        out = std::move(value);
    } else {
        constexpr JsonValueType want =
            std::is_same_v<Handle, JsonObject> ? JsonValueType::Object : JsonValueType::Array;
        if (value.ValueType() != want) return false;
        if constexpr (std::is_same_v<Handle, JsonObject>) out = value.GetObject();
        else out = value.GetArray();
    }
    return true;
}

template <class Handle, class Text>
Handle ParseAs(Text text)
{
    JsonValue value{nullptr};
    std::u16string error;
    if (!ParseText(text, value, error)) ThrowInvalidJson(error);
    Handle out{nullptr};
    if (!TakeTopLevel(std::move(value), out)) ThrowInvalidJson(u"the top-level value has another type");
    return out;
}

template <class Handle, class Text>
bool TryParseAs(Text text, Handle& out) noexcept
{
    try {
        JsonValue value{nullptr};
        std::u16string error;
        Handle parsed{nullptr};
        if (!ParseText(text, value, error) || !TakeTopLevel(std::move(value), parsed)) return false;
        out = std::move(parsed);
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace plat::json_detail
