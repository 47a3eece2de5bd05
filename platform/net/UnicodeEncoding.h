#pragma once

namespace plat {

// The text encodings of the platform's streams and string content.
enum class UnicodeEncoding { Utf8 = 0, Utf16LE = 1, Utf16BE = 2 };

}  // namespace plat
