#pragma once
// Private to platform/ui: the glide of an animated ChangeView on the frame clock.
#include "platform/ui/Types.h"

namespace plat::ui {
class ScrollViewer;
// Starts (or retargets) a glide to target; false when the viewer is not in a
// live window or is already there, and the caller moves at once.
bool AnimateScroll(ScrollViewer& viewer, Point target);
void CancelScrollAnimation(ScrollViewer& viewer);
}  // namespace plat::ui
