#pragma once
// Elements the calls page and the call cards share.
#include <memory>

namespace plat::ui {
class Brush;
class FontIcon;
class Grid;
}  // namespace plat::ui

namespace winrt::VeltraIM::implementation {

// A glyph of the icon font; the default foreground when brush is null.
std::shared_ptr<plat::ui::FontIcon> MakeCallGlyph(const char16_t* glyph, double size,
                                                  const std::shared_ptr<plat::ui::Brush>& brush);
// A row's grid of three columns: Auto, one star, Auto.
std::shared_ptr<plat::ui::Grid> MakeCallRowGrid();

}  // namespace winrt::VeltraIM::implementation
