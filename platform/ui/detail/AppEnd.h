#pragma once
// Internal to platform/ui: how the windows and the GUI application end with
// the program (ProgramEnd.h). Registered once, when the GUI application is made.

namespace plat::ui::detail {

void EndWithProgram();

}  // namespace plat::ui::detail
