#pragma once
// The flat, borderless text fields of the client: the search field with a
// magnifier, the plain input box, and the routine that strips a text box's
// own border and fills so the surrounding Border's fill shows through.
// The factories attach no handlers: callers reach the TextBox inside (the
// Border's child for an input box, the grid's second child for a search field).
#include <memory>
#include <string_view>

namespace plat::ui {
class Border;
class TextBox;
}  // namespace plat::ui

namespace veltra {

std::shared_ptr<plat::ui::Border> MakeSearchField(std::u16string_view placeholder, double height);
// Transparent border and fill in every state, border thickness 0; leaves the
// minimum height and padding alone.
void StripTextBoxChrome(const std::shared_ptr<plat::ui::TextBox>& box);
// Multi-line: the box is size high and wraps, the Border follows it.
// Single-line: the Border is size high and the text is centred in it.
std::shared_ptr<plat::ui::Border> MakeInputBox(std::u16string_view placeholder, bool multiline, double size);

}  // namespace veltra
