// Stroke ends and corners of shapes: the markup names them, the painter draws
// them, flat ends and mitred corners unless told otherwise.
#include <gtest/gtest.h>

#include "platform/core/Text.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Render.h"
#include "platform/ui/Shapes.h"
#include "platform/ui/XamlReader.h"

using namespace plat::ui;

namespace {

constexpr const char16_t* kNs = u"xmlns=\"http://schemas.microsoft.com/winfx/2006/xaml/presentation\"";

std::shared_ptr<Path> LoadPath(const std::u16string& attributes, const std::u16string& data)
{
    const std::u16string markup = u"<Path " + std::u16string(kNs) +
                                  u" Stroke=\"Black\" StrokeThickness=\"10\" Data=\"" + data + u"\" " + attributes +
                                  u"/>";
    auto path = std::dynamic_pointer_cast<Path>(XamlReader::Load(markup));
    EXPECT_TRUE(path);
    return path;
}

bool Inked(const RenderedImage& img, int x, int y)
{
    return img.Pixel(x, y).R < 128;
}

TEST(ShapeStroke, MarkupReadsCapsAndJoinAndRefusesOtherNames)
{
    auto path =
        LoadPath(u"StrokeStartLineCap=\"Round\" StrokeEndLineCap=\"Square\" StrokeLineJoin=\"Bevel\"", u"M0 0L5 5");
    ASSERT_TRUE(path);
    EXPECT_EQ(path->StrokeStartLineCap(), PenLineCap::Round);
    EXPECT_EQ(path->StrokeEndLineCap(), PenLineCap::Square);
    EXPECT_EQ(path->StrokeLineJoin(), PenLineJoin::Bevel);
    auto plain = LoadPath(u"", u"M0 0L5 5");
    EXPECT_EQ(plain->StrokeStartLineCap(), PenLineCap::Flat);
    EXPECT_EQ(plain->StrokeEndLineCap(), PenLineCap::Flat);
    EXPECT_EQ(plain->StrokeLineJoin(), PenLineJoin::Miter);
    for (const char16_t* bad : {u"StrokeStartLineCap=\"round\"", u"StrokeLineJoin=\"Triangle\""}) {
        EXPECT_THROW(LoadPath(bad, u"M0 0L5 5"), XamlParseError);
    }
}

// A line from x 20 to x 80 at y 50, 10 thick: where ink falls beyond its ends.
TEST(ShapeStroke, EachEndIsPaintedWithItsOwnCap)
{
    EnsureGuiApplication();
    struct Case {
        const char16_t* attributes;
        bool beyondStart, startCorner, beyondEnd, endCorner;
    };
    // beyond: 2.5 units past the end on the axis; corner: 3.5 past and 4.5 off
    // it, outside a round cap and a triangle, inside a square.
    const Case cases[] = {
        {u"", false, false, false, false},
        {u"StrokeStartLineCap=\"Round\" StrokeEndLineCap=\"Round\"", true, false, true, false},
        {u"StrokeStartLineCap=\"Square\" StrokeEndLineCap=\"Square\"", true, true, true, true},
        {u"StrokeStartLineCap=\"Round\"", true, false, false, false},
        {u"StrokeEndLineCap=\"Square\"", false, false, true, true},
        {u"StrokeStartLineCap=\"Triangle\" StrokeEndLineCap=\"Triangle\"", true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(plat::Utf16ToUtf8(c.attributes));
        auto path = LoadPath(c.attributes, u"M20 50L80 50");
        auto canvas = make<Canvas>();
        canvas->Children().Append(path);
        const RenderedImage img = RenderToImage(*canvas, {100, 100}, {1, Colors::White});
        EXPECT_TRUE(Inked(img, 50, 50));
        EXPECT_EQ(Inked(img, 17, 50), c.beyondStart);
        EXPECT_EQ(Inked(img, 16, 45), c.startCorner);
        EXPECT_EQ(Inked(img, 82, 50), c.beyondEnd);
        EXPECT_EQ(Inked(img, 83, 54), c.endCorner);
    }
}

// An L turning at (60, 20): the miter fills the outer corner, round and bevel cut it.
TEST(ShapeStroke, CornersFollowTheJoin)
{
    EnsureGuiApplication();
    struct Case {
        const char16_t* join;
        bool outerCorner, roundEdge;
    };
    const Case cases[] = {{u"Miter", true, true}, {u"Round", false, true}, {u"Bevel", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(plat::Utf16ToUtf8(c.join));
        auto path = LoadPath(u"StrokeLineJoin=\"" + std::u16string(c.join) + u"\"", u"M20 20L60 20L60 80");
        auto canvas = make<Canvas>();
        canvas->Children().Append(path);
        const RenderedImage img = RenderToImage(*canvas, {100, 100}, {1, Colors::White});
        EXPECT_EQ(Inked(img, 64, 16), c.outerCorner);
        // 45 degrees out, 4.3 from the turning point: inside the round join's
        // arc, outside the bevel's edge.
        EXPECT_EQ(Inked(img, 62, 16), c.roundEdge);
    }
}

}  // namespace
