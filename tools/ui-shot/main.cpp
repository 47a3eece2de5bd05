// ui-shot: renders a markup file, or one of the sample trees, to a PNG.
//   ui-shot (--markup FILE | --demo NAME) [--size WxH] [--scale S] [--background #AARRGGBB|#RRGGBB] -o OUT.png
//   ui-shot --list
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "platform/ui/Render.h"
#include "platform/ui/XamlReader.h"
#include "tools/ui-shot/SampleTrees.h"

using namespace plat::ui;

namespace {

// Returns 2, so main can write `return Usage()` and a bad command line stays distinct from the 1
// used when loading, building or saving fails.
int Usage()
{
    std::fprintf(
        stderr,
        "usage: ui-shot (--markup FILE | --demo NAME) [--size WxH] [--scale S] [--background #RRGGBB] -o OUT.png\n"
        "       ui-shot --list\n");
    return 2;
}

// Each number may have a fraction and must be above 0 and at most 16384. `size` is written only on
// success; "640x480" gives {640, 480}.
bool ParseSize(const std::string& text, Size& size)
{
    double w = 0, h = 0;
    if (std::sscanf(text.c_str(), "%lfx%lf", &w, &h) != 2 || w <= 0 || h <= 0 || w > 16384 || h > 16384) return false;
    size = {w, h};
    return true;
}

// The length test counts the '#', so 7 means RRGGBB and 9 means AARRGGBB. "#80FF0000" gives alpha
// 0x80 and red 0xFF; "#FF0000" has no alpha digits and gets 255. Each cast keeps only the low 8
// bits of the shifted value.
bool ParseColour(const std::string& text, Color& colour)
{
    if (text.empty() || text[0] != '#' || (text.size() != 7 && text.size() != 9)) return false;
    char* end = nullptr;
    const unsigned long v = std::strtoul(text.c_str() + 1, &end, 16);
    // strtoul stops at the first character that is not a hex digit, so anything left over means
    // the text was not all digits.
    if (*end) return false;
    const bool alpha = text.size() == 9;
    colour = {static_cast<std::uint8_t>(alpha ? v >> 24 : 255), static_cast<std::uint8_t>(v >> 16),
              static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string markup, demo, out;
    Size size{};
    RenderOptions options;
    // Arguments are taken left to right and a repeated option overwrites the earlier value. An
    // option that needs a value but comes last fails its hasValue test and ends in Usage().
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--list") {
            for (const auto& d : samples::Demos())
                std::printf("%-14s %4.0fx%-4.0f %s\n", d.Name.c_str(), d.PreferredSize.Width, d.PreferredSize.Height,
                            d.Description.c_str());
            return 0;
        } else if (arg == "--markup" && hasValue) {
            markup = argv[++i];
        } else if (arg == "--demo" && hasValue) {
            demo = argv[++i];
        } else if (arg == "-o" && hasValue) {
            out = argv[++i];
        } else if (arg == "--size" && hasValue) {
            if (!ParseSize(argv[++i], size)) return Usage();
        } else if (arg == "--scale" && hasValue) {
            options.Scale = std::atof(argv[++i]);
            // atof gives 0 for text that is not a number, which this range test refuses. The
            // negated form also refuses NaN.
            if (!(options.Scale > 0 && options.Scale <= 8)) return Usage();
        } else if (arg == "--background" && hasValue) {
            if (!ParseColour(argv[++i], options.Background)) return Usage();
        } else {
            return Usage();
        }
    }
    // The two emptiness tests are equal when both or neither of --markup and --demo were given;
    // exactly one is required.
    if (out.empty() || markup.empty() == demo.empty()) return Usage();

    // Runs after the argument checks, so --list and usage errors return without it.
    EnsureGuiApplication();
    std::shared_ptr<UIElement> root;
    try {
        if (!markup.empty()) {
            // The cast gives null when the loaded root is some other type, which the next check
            // reports.
            root = std::dynamic_pointer_cast<UIElement>(XamlReader::LoadComponentFromFile(markup).Root);
            if (!root) {
                std::fprintf(stderr, "ui-shot: the markup's root is not an element\n");
                return 1;
            }
            // ParseSize refuses zero, so a size still equal to Size{} means --size was not given.
            if (size == Size{}) size = {800, 600};
        } else {
            // root stays null if no name matches, and the check after the loop depends on that.
            for (const auto& d : samples::Demos())
                if (d.Name == demo) {
                    root = d.Build();
                    if (size == Size{}) size = d.PreferredSize;
                }
            if (!root) {
                std::fprintf(stderr, "ui-shot: no demo named '%s' (see --list)\n", demo.c_str());
                return 1;
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ui-shot: %s\n", e.what());
        return 1;
    }
    // Both branches above return on a null root, so it can be dereferenced here.
    const RenderedImage image = RenderToImage(*root, size, options);
    if (!image.SavePng(out)) {
        std::fprintf(stderr, "ui-shot: cannot write %s\n", out.c_str());
        return 1;
    }
    std::printf("%s: %dx%d, %d elements painted\n", out.c_str(), image.Width(), image.Height(),
                image.PaintedElements());
    return 0;
}
