#pragma once
// A String value's text read in place, for callers that pass a long text on
// without keeping it (signing a request body).
#include <string_view>

#include "platform/json/JsonValue.h"

namespace plat {

// Valid while the value (or another handle to the same value) lives. Throws
// PlatformError when the value is no String, as GetString does.
std::u16string_view GetStringView(const JsonValue& value);

}  // namespace plat
