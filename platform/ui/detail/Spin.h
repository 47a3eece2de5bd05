#pragma once
// Private to platform/ui: the turning of indeterminate progress rings.
namespace plat::ui {
class ProgressRing;
// The ring's angle now (one turn a second); keeps the ring repainting each
// frame while it is active in a live window.
double SpinAngle(ProgressRing& ring);
}  // namespace plat::ui
