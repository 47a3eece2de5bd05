#pragma once
// Internal to platform/media: the module that holds everything of Qt
// Multimedia, loaded at its first use so that a start maps none of it.

namespace plat::media::detail {

// A symbol of the module beside the executable (an installed client), else
// of the one in the build tree; null when neither loads or it lacks the name.
void* MediaModuleSymbol(const char* name);

}  // namespace plat::media::detail
