// A colour emoji keeps its own colours: the text's foreground does not tint
// it, and on a coloured bubble its edges blend as source-over would.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "platform/ui/Border.h"
#include "platform/ui/Render.h"
#include "platform/ui/TextBlock.h"

namespace {

using namespace plat::ui;

constexpr Color kBubble{255, 149, 236, 105};

std::shared_ptr<TextBlock> Emoji(std::optional<Color> foreground)
{
    auto t = make<TextBlock>();
    t->Text(u"👋😀🍎");
    t->FontSize(28);
    if (foreground) t->Foreground(make<SolidColorBrush>(*foreground));
    return t;
}

RenderedImage Render(UIElement& e)
{
    return RenderToImage(e, {120, 40});
}

TEST(EmojiColour, NeitherTheForegroundNorTheBubbleTintsTheGlyphs)
{
    EnsureGuiApplication();
    auto bare = Emoji(std::nullopt);
    const RenderedImage alone = Render(*bare);
    auto white = Emoji(Colors::White);
    const RenderedImage whiteText = Render(*white);
    auto bubble = make<Border>();
    bubble->Background(make<SolidColorBrush>(kBubble));
    bubble->Child(Emoji(Color{255, 0, 0, 0}));
    const RenderedImage onBubble = Render(*bubble);

    int opaque = 0, edges = 0, tinted = 0, misblended = 0;
    for (int y = 0; y < alone.Height(); ++y)
        for (int x = 0; x < alone.Width(); ++x) {
            const Color a = alone.Pixel(x, y);
            if (a.A == 0) continue;
            (a.A == 255 ? opaque : edges)++;
            // The foreground changes nothing of a colour glyph.
            tinted += !(whiteText.Pixel(x, y) == a);
            // On the bubble: the glyph's colour over the bubble's, within rounding.
            const Color b = onBubble.Pixel(x, y);
            const auto off = [&](std::uint8_t painted, std::uint8_t c, std::uint8_t under) {
                return std::abs(painted - (c * a.A + under * (255 - a.A)) / 255.0) > 3;
            };
            misblended += off(b.R, a.R, kBubble.R) || off(b.G, a.G, kBubble.G) || off(b.B, a.B, kBubble.B);
        }
    EXPECT_EQ(tinted, 0);
    EXPECT_EQ(misblended, 0);
    EXPECT_GT(opaque, 100);  // the emoji were drawn, in colour
    EXPECT_GT(edges, 20);
}

}  // namespace
