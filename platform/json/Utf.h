#pragma once
// Private to platform/json: the UTF-8 <-> UTF-16 steps of parsing and writing,
// tuned for text that is mostly ASCII.
#include <cstddef>
#include <string>
#include <string_view>

namespace plat::json_detail {

// For UTF-8 that the parser has already checked.
std::size_t Utf16LengthOfValidUtf8(std::string_view utf8) noexcept;
// Writes exactly Utf16LengthOfValidUtf8(utf8) units to `out`.
void DecodeValidUtf8(std::string_view utf8, char16_t* out) noexcept;

// A lone surrogate is written as its three-byte form, which is not UTF-8, so
// that the parser refuses it instead of reading a different text.
std::string EncodeUtf8Strict(std::u16string_view text);

}  // namespace plat::json_detail
