#include "platform/ui/detail/FontFiles.h"

#include <fontconfig/fontconfig.h>

namespace plat::ui::detail {

void PreferPlainFontFiles()
{
    static const bool done = [] {
        // Qt's font database adopts the current configuration when it first
        // needs one, so a configuration made here is the one it reads.
        FcConfig* config = FcInitLoadConfig();
        if (!config) return false;
        static const char kRejectWebFonts[] =
            "<?xml version=\"1.0\"?><!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">"
            "<fontconfig><selectfont><rejectfont><glob>*.woff</glob><glob>*.woff2</glob></rejectfont></selectfont>"
            "</fontconfig>";
        const bool ok =
            FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(kRejectWebFonts), FcTrue) &&
            FcConfigBuildFonts(config) && FcConfigSetCurrent(config);
        FcConfigDestroy(config);  // the current configuration holds its own reference
        return ok;
    }();
    (void)done;
}

}  // namespace plat::ui::detail
