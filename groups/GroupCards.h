#pragma once
// What the group cards of the overlay share.
#include <memory>

namespace plat::ui {
class Button;
class Grid;
}  // namespace plat::ui

namespace winrt::VeltraIM::implementation {

class MainWindow;

// The 30 × 30 close button of a card's header, right-aligned: the glyph
// U+E8BB in TextMutedBrush on a transparent face; a click hides the overlay.
std::shared_ptr<plat::ui::Button> MakeGroupCardClose(MainWindow& window, double cornerRadius);

// The grid of a card with a header, a body that takes the rest and a footer:
// three rows sized Auto, 1* and Auto.
std::shared_ptr<plat::ui::Grid> MakeGroupCardRows();

}  // namespace winrt::VeltraIM::implementation
