/*
 * Loads the media module once per process and looks up its exported functions by name.
 */
#include "platform/media/MediaModule.h"

#include <dlfcn.h>

#include "platform/core/Environment.h"
#include "platform/core/File.h"
#include "platform/core/Text.h"

namespace plat::media::detail {

void* MediaModuleSymbol(const char* name)
{
    // The static keeps a failed load too, so later lookups give null without trying again.
    static void* const module = [] {
        const std::string beside = Utf16ToUtf8(JoinPath(ExecutableFolder(), u"libveltra_media_qt.so"));
        void* m = ::dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL);
        return m ? m : ::dlopen(VELTRA_MEDIA_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    }();
    return module ? ::dlsym(module, name) : nullptr;
}

}  // namespace plat::media::detail
