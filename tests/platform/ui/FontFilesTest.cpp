// Text is drawn from TrueType and OpenType files only: FreeType unpacks a WOFF
// or WOFF2 file whole each time it opens one (the icon font's took some 30 ms
// of the first frame).
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/ui/Render.h"

namespace {

bool IsWebFont(const std::string& file)
{
    return file.ends_with(".woff") || file.ends_with(".woff2");
}

TEST(FontFiles, TheWebFormatsAreLeftOutAndTheIconFontStays)
{
    plat::ui::EnsureGuiApplication();
    FcPattern* every = FcPatternCreate();
    FcObjectSet* fields = FcObjectSetBuild(FC_FILE, FC_FAMILY, nullptr);
    FcFontSet* fonts = FcFontList(nullptr, every, fields);
    ASSERT_NE(fonts, nullptr);
    int iconFiles = 0;
    for (int i = 0; i < fonts->nfont; ++i) {
        FcChar8* file = nullptr;
        FcChar8* family = nullptr;
        if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
        EXPECT_FALSE(IsWebFont(reinterpret_cast<const char*>(file))) << file;
        if (FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch &&
            std::string(reinterpret_cast<const char*>(family)) == "Material Icons")
            ++iconFiles;
    }
    EXPECT_GT(iconFiles, 0) << "the icon font has a TrueType file";
    FcFontSetDestroy(fonts);
    FcObjectSetDestroy(fields);
    FcPatternDestroy(every);
}

}  // namespace
