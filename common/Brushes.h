#pragma once
// The palette lives in the application resources as named brushes. Builders
// fetch a brush by key each time, so every element shares the one object per
// key and follows the theme when it recolours that object in place.
#include <memory>
#include <string>

namespace plat::ui {
class Brush;
}

namespace veltra {

// The resource brush of key; a new opaque black brush when the key is missing,
// is not a brush, or the lookup fails. Never null.
std::shared_ptr<plat::ui::Brush> BrushRes(const std::u16string& key);
// As BrushRes, but the fallback is light grey ARGB(255, 245, 245, 245); a key
// whose value is an empty object gives null.
std::shared_ptr<plat::ui::Brush> BrushResOrGray(const char16_t* key);
// A new fully transparent brush: an element with it takes taps over its whole
// area, empty parts included, while showing nothing.
std::shared_ptr<plat::ui::Brush> TransparentBrush();

}  // namespace veltra
