// A colour emoji keeps its own colours: the text's foreground does not tint
// it, and on a coloured bubble its edges blend as source-over would.
#include <gtest/gtest.h>

#include <algorithm>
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

// A symbol the text's fonts draw as text (a heart suit, a sun) is drawn in
// the emoji font's colours when the emoji selector or a skin tone follows it, and so is a chain
// joined after it: the text's foreground, white on the dark theme, does not
// tint it. Alone or with the text selector it stays text, in the text's colour.
TEST(EmojiColour, SymbolsAskingForEmojiAreDrawnInColourAndOthersAsText)
{
    EnsureGuiApplication();
    const struct {
        const char* name;
        std::u16string text;
        bool emoji;
    } cases[] = {
        {"index pointing up", u"\u261D\uFE0F", true},
        {"sun", u"\u2600\uFE0F", true},
        {"heart suit", u"\u2665\uFE0F", true},
        {"warning", u"\u26A0\uFE0F", true},
        {"trade mark", u"\u2122\uFE0F", true},
        {"copyright", u"\u00A9\uFE0F", true},
        {"double exclamation mark", u"\u203C\uFE0F", true},
        {"blood type A", u"\U0001F170\uFE0F", true},
        {"index pointing up in a skin tone", u"\u261D\U0001F3FD", true},
        {"heart on fire", u"\u2764\uFE0F\u200D\U0001F525", true},
        {"rainbow flag", u"\U0001F3F3\uFE0F\u200D\U0001F308", true},
        {"heart suit alone", u"\u2665", false},
        {"heart suit with the text selector", u"\u2665\uFE0E", false},
        {"index pointing up with the text selector", u"\u261D\uFE0E", false},
        {"copyright alone", u"\u00A9", false},
    };
    const auto drawn = [](const std::u16string& text, Color foreground) {
        auto t = make<TextBlock>();
        t->Text(text);
        t->FontSize(28);
        t->Foreground(make<SolidColorBrush>(foreground));
        return Render(*t);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RenderedImage white = drawn(c.text, Colors::White), black = drawn(c.text, Color{255, 0, 0, 0});
        // Opaque pixels drawn white text would not have: the emoji's own colours and greys.
        int inked = 0, ownColours = 0, tinted = 0;
        for (int y = 0; y < white.Height(); ++y)
            for (int x = 0; x < white.Width(); ++x) {
                const Color w = white.Pixel(x, y);
                inked += w.A > 0;
                ownColours += w.A == 255 && std::min({w.R, w.G, w.B}) < 200;
                tinted += !(black.Pixel(x, y) == w);
            }
        EXPECT_GT(inked, 20);
        if (c.emoji) {
            EXPECT_GT(ownColours, 20);
            EXPECT_EQ(tinted, 0);
        } else {
            EXPECT_EQ(ownColours, 0);
            EXPECT_GT(tinted, 20);
        }
    }
}

}  // namespace
