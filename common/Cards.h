#pragma once
// Cards and rows that several pages build: the modal card of the overlay
// layer, a people or group row, and palette-coloured text.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace plat::ui {
class Border;
class Brush;
class FontIcon;
class TextBlock;
class UIElement;
}  // namespace plat::ui

namespace veltra {

// A centred panel with a title, a body and a close button.
std::shared_ptr<plat::ui::Border> MakeCard(const std::u16string& title,
                                           const std::vector<std::shared_ptr<plat::ui::UIElement>>& body,
                                           std::function<void()> onClose, double width = 380);
// The frame of a modal card, centred in the overlay, without content.
std::shared_ptr<plat::ui::Border> MakeCardFrame(double width);

// One row of a people or group list: avatar, name and a muted second line.
std::shared_ptr<plat::ui::Border> MakeListRow(const std::u16string& name, const std::u16string& avatarUrl,
                                              const std::u16string& subtitle, bool online = false);
// A TextBlock in a palette brush.
std::shared_ptr<plat::ui::TextBlock> MakeText(const std::u16string& text, double size, const char16_t* brushKey);
// One glyph of the icon font ("Segoe MDL2 Assets").
std::shared_ptr<plat::ui::FontIcon> MakeGlyph(char16_t glyph, double size, std::shared_ptr<plat::ui::Brush> foreground);
// A muted line of text centred in a pane: empty states and page headings.
std::shared_ptr<plat::ui::UIElement> MakePaneText(const std::u16string& text, double size = 13,
                                                  const char16_t* brushKey = u"TextMutedBrush");

}  // namespace veltra
