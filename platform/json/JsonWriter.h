#pragma once
// Private to platform/json: the model to compact JSON text.
#include "platform/json/JsonValue.h"

#include <cstddef>
#include <string>

namespace plat::json_detail {

// Walks containers with a stack of its own, so a tree built by code can be
// written however deep it is. (A tree that contains itself cannot be written.)
std::u16string Stringify(const JsonValue& value);
std::string StringifyUtf8(const JsonValue& value);

// A number as JavaScript prints it: the shortest text that reads back to the
// same double, integers without ".0", exponents from 1e21 and below 1e-6
// ("1e+21", "1e-7"); NaN and the infinities, which JSON cannot hold, as null.
// `buffer` needs 32 bytes; returns the length written.
std::size_t FormatNumber(double value, char* buffer) noexcept;

}  // namespace plat::json_detail
