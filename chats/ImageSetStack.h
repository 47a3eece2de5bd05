#pragma once
// The card stack of a collapsed image set: its sizes, fitted to the front
// picture, and the drag of its front card.
#include <memory>
#include <vector>

#include "platform/ui/Border.h"
#include "platform/ui/Grid.h"
#include "platform/ui/Image.h"

namespace winrt::VeltraIM::implementation {

inline constexpr double kSetCardWidth = 162;
inline constexpr double kSetCardHeight = 194.4;
inline constexpr double kSetCardStep = 10;

// What the build and the front picture's arrival both size; held weakly, so
// that a picture decoded after its row was rebuilt sizes nothing.
struct SetStackSizing {
    std::vector<std::weak_ptr<plat::ui::Border>> cards;
    std::vector<std::weak_ptr<plat::ui::Image>> images;
    std::weak_ptr<plat::ui::Grid> grid;
    int visible = 1;
};

// Fits the cards' height to a picture of w × h pixels: the card width's share,
// between 96 and 240; nothing for a size not known.
void FitImageBox(SetStackSizing& sizing, double w, double h);

// Where a released drag of dx pixels sends the front card.
enum class SetCardRelease { Expand, SpringBack, Throw };
SetCardRelease SetCardReleaseOf(double dx);

}  // namespace winrt::VeltraIM::implementation
