// Text measured with the real fonts: wrapping, trimming, line limits.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cstring>
#include <functional>
#include <limits>

#include "platform/async/TestLoop.h"
#include "platform/ui/Border.h"
#include "platform/ui/Render.h"
#include "platform/ui/StackPanel.h"
#include "platform/ui/TextBlock.h"
#include "platform/ui/detail/TextEngine.h"
#include "tests/platform/ui/Elements.h"

using namespace plat::ui;
using plat::ui::test::Box;
using plat::ui::test::Row;

namespace {

class TextLayout : public testing::Test {
protected:
    void SetUp() override { EnsureGuiApplication(); }
    static std::shared_ptr<TextBlock> Text(std::u16string s, double size = 14)
    {
        auto t = make<TextBlock>();
        t->Text(std::move(s));
        t->FontSize(size);
        return t;
    }
};

TEST_F(TextLayout, SizeFollowsTheFontSize)
{
    auto small = Text(u"你好 world", 14);
    auto big = Text(u"你好 world", 28);
    small->LayoutAsRoot({1000, 100});
    big->LayoutAsRoot({1000, 100});
    EXPECT_GT(small->DesiredSize().Width, 40);
    EXPECT_NEAR(big->DesiredSize().Width / small->DesiredSize().Width, 2.0, 0.15);
    EXPECT_GT(small->DesiredSize().Height, 14);
    EXPECT_LT(small->DesiredSize().Height, 30);
}

TEST_F(TextLayout, WrapsAtTheWidthAndHonoursMaxLinesAndLineHeight)
{
    const std::u16string words = u"the quick brown fox jumps over the lazy dog again and again and again";
    auto one = Text(words);
    one->LayoutAsRoot({100000, 100});
    const double lineH = one->DesiredSize().Height;

    auto wrapped = Text(words);
    wrapped->TextWrapping(TextWrapping::Wrap);
    wrapped->LayoutAsRoot({120, 1000});
    EXPECT_LE(wrapped->DesiredSize().Width, 120);
    EXPECT_GE(wrapped->LineCountForTesting(), 4);
    EXPECT_NEAR(wrapped->DesiredSize().Height, lineH * wrapped->LineCountForTesting(), 1);

    wrapped->MaxLines(2);
    wrapped->TextTrimming(TextTrimming::CharacterEllipsis);
    wrapped->UpdateLayout();
    EXPECT_EQ(wrapped->LineCountForTesting(), 2);
    EXPECT_TRUE(wrapped->IsTextTrimmed());
    EXPECT_NEAR(wrapped->DesiredSize().Height, 2 * lineH, 1);

    wrapped->LineHeight(40);
    wrapped->UpdateLayout();
    EXPECT_NEAR(wrapped->DesiredSize().Height, 80, 0.5);
}

// Blocks share the fonts they ask for alike: two blocks of the same text that
// differ in one thing that shapes it must each measure as their own.
struct SharedCase {
    const char* name;
    std::function<void(TextBlock&)> first, second;
    // How the second shows that it was laid out on its own.
    std::function<bool(const TextBlock& first, const TextBlock& second)> apart;
    double firstWidth = 1000, secondWidth = 1000;
};

TEST_F(TextLayout, BlocksDifferingInOneThingMeasureAsTheirOwn)
{
    const auto none = [](TextBlock&) {};
    const auto wrap = [](TextBlock& t) { t.TextWrapping(TextWrapping::Wrap); };
    const auto trim = [](TextBlock& t) { t.TextTrimming(TextTrimming::CharacterEllipsis); };
    const auto wider = [](const TextBlock& a, const TextBlock& b) {
        return a.DesiredSize().Width != b.DesiredSize().Width;
    };
    const auto taller = [](const TextBlock& a, const TextBlock& b) {
        return a.DesiredSize().Height != b.DesiredSize().Height;
    };
    const SharedCase cases[] = {
        {"size", none, [](TextBlock& t) { t.FontSize(15); }, wider},
        {"weight", none, [](TextBlock& t) { t.FontWeight(FontWeights::Bold); }, wider},
        {"family", none, [](TextBlock& t) { t.FontFamily(FontFamily{u"Microsoft YaHei"}); }, wider},
        {"spacing", none, [](TextBlock& t) { t.CharacterSpacing(200); }, wider},
        {"wrapWidth", wrap, wrap,
         [](const TextBlock& a, const TextBlock& b) { return b.LineCountForTesting() > a.LineCountForTesting(); }, 300,
         90},
        {"trimWidth", trim, trim, [](const TextBlock& a, const TextBlock& b) { return b.IsTextTrimmed(); }, 300, 90},
        {"maxLines", wrap,
         [&](TextBlock& t) {
             wrap(t);
             t.MaxLines(1);
         },
         taller, 90, 90},
        {"lineHeight", none, [](TextBlock& t) { t.LineHeight(40); }, taller},
    };
    for (const SharedCase& c : cases) {
        const std::u16string text = u"群成员 Lin Xiao " + std::u16string(c.name, c.name + std::strlen(c.name));
        auto first = Text(text);
        c.first(*first);
        first->LayoutAsRoot({c.firstWidth, 1000});
        auto second = Text(text);
        c.second(*second);
        second->LayoutAsRoot({c.secondWidth, 1000});
        EXPECT_TRUE(c.apart(*first, *second)) << c.name;
    }
}

TEST_F(TextLayout, TrimsWithAnEllipsisOnlyWhenTooWide)
{
    auto t = Text(u"会话列表里很长很长很长很长的一条消息预览");
    t->TextTrimming(TextTrimming::CharacterEllipsis);
    t->LayoutAsRoot({80, 40});
    EXPECT_TRUE(t->IsTextTrimmed());
    EXPECT_LE(t->DesiredSize().Width, 80);

    auto fits = Text(u"短");
    fits->TextTrimming(TextTrimming::CharacterEllipsis);
    fits->LayoutAsRoot({80, 40});
    EXPECT_FALSE(fits->IsTextTrimmed());
}

// Right-to-left text is trimmed within its width, whether its letters lie in
// the basic plane (Hebrew) or beyond it as surrogate pairs (Adlam): nothing
// of it is painted past the box.
TEST_F(TextLayout, RightToLeftTextTrimsWithinItsWidth)
{
    const struct {
        const char* name;
        std::u16string word;
    } cases[] = {
        {"Hebrew", u"\u05E9\u05DC\u05D5\u05DD\u05E2\u05D5\u05DC\u05DD "},
        {"Adlam", u"\U0001E900\U0001E901\U0001E902\U0001E903\U0001E904\U0001E905 "},
    };
    for (const auto& c : cases) {
        std::u16string text;
        for (int i = 0; i < 12; ++i) text += c.word;
        auto t = Text(text);
        t->TextTrimming(TextTrimming::CharacterEllipsis);
        t->Width(80);
        t->HorizontalAlignment(HorizontalAlignment::Left);
        const RenderedImage image = RenderToImage(*t, {200, 40}, RenderOptions{1, Colors::White});
        EXPECT_TRUE(t->IsTextTrimmed()) << c.name;
        int inkPastTheBox = 0;
        for (int y = 0; y < image.Height(); ++y)
            for (int x = 82; x < image.Width(); ++x) inkPastTheBox += image.Pixel(x, y) != Colors::White;
        EXPECT_EQ(inkPastTheBox, 0) << c.name;
    }
}

TEST_F(TextLayout, RunsJoinIntoTheTextAndBreakLines)
{
    auto t = make<TextBlock>();
    auto a = make<plat::ui::Run>();
    a->Text(u"张三");
    a->FontWeight(FontWeights::SemiBold);
    auto b = make<plat::ui::Run>();
    b->Text(u"：你好");
    t->Inlines().Append(a);
    t->Inlines().Append(make<LineBreak>());
    t->Inlines().Append(b);
    EXPECT_EQ(t->Text(), u"张三\n：你好");
    t->LayoutAsRoot({500, 100});
    EXPECT_EQ(t->LineCountForTesting(), 2);
}

// Sentences of Chinese and Latin words, a line break after every fortieth.
std::u16string LongText(std::size_t units)
{
    const std::u16string sentence = u"明天上午十点开会，记得带上周报 and the slides. ";
    std::u16string t;
    for (int i = 0; t.size() < units; ++i) t += i % 40 == 39 ? sentence + u"\n" : sentence;
    t.resize(units);
    return t;
}

// What a peer's text of a million characters needs: laid out only as far as
// it shows wherever its lines, its height or its one line are bounded.
struct BoundCase {
    const char* name;
    std::function<void(TextBlock&)> set;
    Size box;
};

const auto kWrap = [](TextBlock& t) { t.TextWrapping(TextWrapping::Wrap); };
const auto kTwoLines = [](TextBlock& t) {
    t.TextWrapping(TextWrapping::Wrap);
    t.MaxLines(2);
    t.TextTrimming(TextTrimming::CharacterEllipsis);
};
const auto kOneTrimmedLine = [](TextBlock& t) {
    t.MaxLines(1);
    t.TextTrimming(TextTrimming::CharacterEllipsis);
};
// A wrapping box's one-line hint, as the composer shows it.
const auto kOneWrappedTrimmedLine = [](TextBlock& t) {
    t.TextWrapping(TextWrapping::Wrap);
    t.MaxLines(1);
    t.TextTrimming(TextTrimming::CharacterEllipsis);
};

TEST_F(TextLayout, ALongTextIsLaidOutOnlyAsFarAsItShows)
{
    const std::u16string whole = LongText(1'000'000);
    const BoundCase cases[] = {
        {"wrapped in a short box", kWrap, {300, 200}},
        {"two lines and an ellipsis", kTwoLines, {300, 1000}},
        {"one trimmed line", kOneTrimmedLine, {300, 1000}},
        {"unwrapped lines in a short box", [](TextBlock&) {}, {300, 60}},
    };
    for (const auto& c : cases) {
        auto t = Text(whole);
        c.set(*t);
        t->LayoutAsRoot(c.box);
        EXPECT_TRUE(t->Text() == whole) << c.name;
        EXPECT_LE(t->LineCountForTesting(), 12) << c.name;
        EXPECT_LT(t->LaidLengthForTesting(), 20000) << c.name;
    }
    // A text too short to matter keeps its whole extent in a short box.
    auto shortText = Text(LongText(2000));
    kWrap(*shortText);
    shortText->LayoutAsRoot({300, 60});
    EXPECT_GT(shortText->LineCountForTesting(), 20);
}

std::u16string Repeated(std::u16string_view unit, int times, std::u16string_view joiner = u"")
{
    std::u16string s;
    for (int i = 0; i < times; ++i) (s += i ? joiner : u"") += unit;
    return s;
}
const std::u16string kFamily = u"\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";

// A name that is one cluster of a hundred thousand units (a letter and its
// accents, families joined by ZWJ, a run of Hangul leading consonants, which
// no mark limit shortens) is laid out only as far as it shows, and shows a
// cluster of at most a few marks; the text itself stays whole.
TEST_F(TextLayout, AnOverlongClusterIsLaidOutOnlyAsFarAsItShows)
{
    const struct {
        const char* name;
        std::u16string text;
    } texts[] = {
        {"accents", u"a" + std::u16string(100'000, u'\u0301')},
        {"families", Repeated(kFamily, 20'000, u"\u200D")},
        {"leading consonants", std::u16string(100'000, u'\u1100')},
    };
    for (const auto& t : texts)
        for (const auto& c : {BoundCase{"one trimmed line", kOneTrimmedLine, {300, 1000}},
                              BoundCase{"wrapped in a short box", kWrap, {300, 200}}}) {
            auto block = Text(t.text);
            c.set(*block);
            block->LayoutAsRoot(c.box);
            EXPECT_TRUE(block->Text() == t.text) << t.name << ", " << c.name;
            EXPECT_LT(block->LaidLengthForTesting(), 20000) << t.name << ", " << c.name;
        }
}

// A one-line text of a few thousand units (a title, a text box's hint) is
// laid out only as far as its line shows too, and still ends in an ellipsis:
// each colour emoji shaped costs a picture decode.
TEST_F(TextLayout, AFewThousandUnitsOnOneTrimmedLineAreLaidOutOnlyAsFarAsTheyShow)
{
    const auto wrappedToOne = [](TextBlock& t) {
        kWrap(t);
        kOneTrimmedLine(t);
    };
    const struct {
        const char* name;
        std::u16string text;
    } texts[] = {{"letters", std::u16string(3000, u'x')}, {"families", Repeated(kFamily, 250)}};
    for (const auto& t : texts)
        for (const auto& c : {BoundCase{"one trimmed line", kOneTrimmedLine, {300, 1000}},
                              BoundCase{"a wrapping text's one trimmed line", wrappedToOne, {300, 1000}}}) {
            auto block = Text(t.text);
            c.set(*block);
            block->LayoutAsRoot(c.box);
            EXPECT_TRUE(block->IsTextTrimmed()) << t.name << ", " << c.name;
            EXPECT_LE(block->LaidLengthForTesting(), 1024) << t.name << ", " << c.name;
        }
}

// A laid-out text with emoji keeps its glyphs for the paints and cursor
// lookups after the layout, which would otherwise shape it again (each colour
// emoji a picture decode); a long text laid out whole, as nothing bounds it,
// lets them go, and so does plain text, cheap to shape again and kept by
// every message row.
TEST_F(TextLayout, ATextWithEmojiKeepsItsGlyphsUnlessLongAndUnbounded)
{
    const std::u16string families = Repeated(kFamily, 20'000, u"\u200D");
    for (const auto& c : {BoundCase{"one trimmed line", kOneTrimmedLine, {300, 1000}},
                          BoundCase{"wrapped in a short box", kWrap, {300, 200}}}) {
        auto block = Text(families);
        c.set(*block);
        block->LayoutAsRoot({c.box});
        EXPECT_TRUE(block->GlyphsKeptForTesting()) << c.name;
    }
    auto name = Text(u"项目群 " + kFamily);
    name->LayoutAsRoot({300, 100});
    EXPECT_TRUE(name->GlyphsKeptForTesting());
    auto unbounded = Text(std::u16string(100'000, u'x'));
    unbounded->LayoutAsRoot({std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()});
    EXPECT_FALSE(unbounded->GlyphsKeptForTesting());
    for (const char16_t* text : {u"晴天 \u2600\uFE0F", u"\u2764 收到"}) {
        auto symbol = Text(text);
        symbol->LayoutAsRoot({300, 100});
        EXPECT_TRUE(symbol->GlyphsKeptForTesting());
    }
    auto plain = Text(u"第 12 条：明天上午十点开会，记得带上周报 (ok)");
    plain->LayoutAsRoot({300, 100});
    EXPECT_FALSE(plain->GlyphsKeptForTesting());
}

TEST_F(TextLayout, AClusterShowsAFewMarksAndEverythingAfterIt)
{
    const struct {
        const char* name;
        std::u16string text;
        int shown;  // units laid out
    } cases[] = {
        {"a letter and two accents", u"e\u0323\u0302", 3},
        {"a family", kFamily, static_cast<int>(kFamily.size())},
        {"a keycap", u"1\uFE0F\u20E3", 3},
        {"a letter and 100,000 accents, then more", u"a" + std::u16string(100'000, u'\u0301') + u"bc", 1 + 3 + 2},
        {"the marks of each cluster", u"a\u0301\u0301\u0301\u0301\u0301b\u0301", 1 + 3 + 2},
    };
    for (const auto& c : cases) {
        auto block = Text(c.text);
        block->LayoutAsRoot({1000, 100});
        EXPECT_TRUE(block->Text() == c.text) << c.name;
        EXPECT_EQ(block->LaidLengthForTesting(), c.shown) << c.name;
    }
    // Families joined by ZWJ show as families: the joiners between them are left out.
    auto joined = Text(Repeated(kFamily, 4, u"\u200D"));
    joined->LayoutAsRoot({1000, 100});
    EXPECT_EQ(joined->LaidLengthForTesting(), 4 * static_cast<int>(kFamily.size()));
}

// A text that trims, in a row with something beside it, ends in an ellipsis
// at the room the row has rather than being cut by it.
TEST_F(TextLayout, ATrimmingTextInARowTakesTheRoomTheOthersLeave)
{
    auto name = Text(u"群成员 1 的名字很长很长很长很长很长很长");
    name->TextTrimming(TextTrimming::CharacterEllipsis);
    auto mark = Box(20, 10);
    auto row = Row({name, mark}, 4);
    auto plain = Text(u"不裁剪的文字很长很长很长很长很长很长很长");
    auto other = Row({plain});
    auto column = make<StackPanel>();
    column->Children().Append(row);
    column->Children().Append(other);
    column->LayoutAsRoot({120, 100});
    EXPECT_TRUE(name->IsTextTrimmed());
    EXPECT_LE(name->RenderSize().Width, 96.5);
    EXPECT_LE(mark->TransformToAncestor({20, 0}, row.get()).X, 120.5);
    // A text that does not trim keeps its width (and is cut by the row).
    EXPECT_GT(plain->RenderSize().Width, 120);
    // Room enough: nothing changes.
    column->LayoutAsRoot({1000, 100});
    EXPECT_FALSE(name->IsTextTrimmed());
}

bool SamePixels(const RenderedImage& a, const RenderedImage& b)
{
    if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (a.Pixel(x, y) != b.Pixel(x, y)) return false;
    return true;
}

// The part laid out shows as the whole text would: the reference is laid out
// whole, in a panel of unbounded height or from a prefix that still fills the lines.
TEST_F(TextLayout, ALongTextShowsInItsBoxAsTheWholeTextWould)
{
    const std::u16string text = LongText(40'000);
    const RenderOptions white{1, Colors::White};
    for (const BoundCase& c : {BoundCase{"two lines and an ellipsis", kTwoLines, {300, 60}},
                               BoundCase{"one trimmed line", kOneTrimmedLine, {300, 30}}}) {
        auto part = Text(text);
        c.set(*part);
        auto reference = Text(text.substr(0, 1000));
        c.set(*reference);
        EXPECT_TRUE(SamePixels(RenderToImage(*part, c.box, white), RenderToImage(*reference, c.box, white))) << c.name;
        EXPECT_TRUE(part->IsTextTrimmed()) << c.name;
    }
    auto part = Text(text);
    kWrap(*part);
    auto panel = make<StackPanel>();
    auto whole = Text(text);
    kWrap(*whole);
    panel->Children().Append(whole);
    EXPECT_TRUE(SamePixels(RenderToImage(*part, {300, 200}, white), RenderToImage(*panel, {300, 200}, white)));
    EXPECT_GT(whole->LineCountForTesting(), 500);
}

// A name on one trimmed line (a few hundred units, as names are kept) is laid
// out only about as far as its line shows, and looks as the whole laid out
// would: the same size and pixels, the ellipsis at the same place, the line
// as tall as the fonts of its hidden part make it. The reference is the same
// text as a run, which is laid out whole.
TEST_F(TextLayout, ANameOnOneTrimmedLineIsLaidOutAsFarAsItShowsAndLooksTheSame)
{
    const std::u16string family = u"\U0001F468\u200D\U0001F469\u200D\U0001F467";
    const struct {
        const char* name;
        std::u16string text;
        bool shortened;  // laid out in part
    } texts[] = {
        {"families", Repeated(family, 31) + u"…", true},
        {"families as long as a line is kept", Repeated(family, 32) + u"…", true},
        {"letters, then Chinese past a line's units", std::u16string(300, u'a') + u"张伟", true},
        {"letters", std::u16string(250, u'x'), true},
        {"narrow letters", Repeated(u"il.,", 60), true},
        {"Chinese", std::u16string(200, u'很'), true},
        {"letters, then Chinese past the ellipsis", std::u16string(150, u'a') + u"张伟", true},
        {"letters, then an emoji past the ellipsis", std::u16string(150, u'a') + u"\U0001F600", true},
        {"families, then letters", Repeated(family, 20) + std::u16string(60, u'a'), true},
        {"zero-width spaces", u"a" + std::u16string(200, u'\u200B') + u"很长的名字", false},
        {"short", u"张伟 \U0001F600", false},
    };
    const auto unwrapped = [](TextBlock& t) { t.TextTrimming(TextTrimming::CharacterEllipsis); };
    const auto tall = [&](TextBlock& t) {
        unwrapped(t);
        t.LineHeight(30);
    };
    const RenderOptions white{1, Colors::White};
    for (const auto& t : texts)
        for (const BoundCase& c : {BoundCase{"one line", unwrapped, {244, 40}},
                                   BoundCase{"one line of a set height", tall, {200, 40}},
                                   BoundCase{"one line of at most one", kOneTrimmedLine, {300, 40}},
                                   BoundCase{"one wrapped line of at most one", kOneWrappedTrimmedLine, {300, 40}}}) {
            SCOPED_TRACE(std::string(t.name) + ", " + c.name);
            auto part = Text(t.text, 16);
            c.set(*part);
            auto whole = make<TextBlock>();
            whole->FontSize(16);
            auto run = make<plat::ui::Run>();
            run->Text(t.text);
            whole->Inlines().Append(run);
            c.set(*whole);
            part->LayoutAsRoot(c.box);
            whole->LayoutAsRoot(c.box);
            EXPECT_EQ(part->DesiredSize(), whole->DesiredSize());
            EXPECT_EQ(part->IsTextTrimmed(), whole->IsTextTrimmed());
            EXPECT_TRUE(SamePixels(RenderToImage(*part, c.box, white), RenderToImage(*whole, c.box, white)));
            if (t.shortened) EXPECT_LT(part->LaidLengthForTesting(), whole->LaidLengthForTesting());
            else EXPECT_EQ(part->LaidLengthForTesting(), whole->LaidLengthForTesting());
        }
}

// A trimmed line keeps the glyphs it was laid out with up to its cut and
// shapes only the ellipsis again (each colour emoji shaped costs a picture
// decode): on its own, as a wrapping box's one-line hint, and in a row that
// measures it unbounded first.
TEST_F(TextLayout, ATrimmedLineShapesOnlyItsEllipsisAgain)
{
    const std::u16string families = Repeated(u"\U0001F468\u200D\U0001F469\u200D\U0001F467", 31) + u"…";
    const std::u16string chinese(200, u'很');
    const std::u16string hint = u"发送消息给 " + families + u"（可粘贴或拖入图片/文件）";
    const auto trims = [](TextBlock& t) { t.TextTrimming(TextTrimming::CharacterEllipsis); };
    const struct {
        const char* name;
        std::function<void(TextBlock&)> set;
        Size box;
        bool inRow;
    } cases[] = {{"one line", kOneTrimmedLine, {244, 40}, false},
                 {"a wrapping box's hint", kOneWrappedTrimmedLine, {300, 40}, false},
                 {"in a row", trims, {200, 40}, true}};
    for (const auto& c : cases)
        for (const std::u16string& text : {families, chinese, hint}) {
            SCOPED_TRACE(c.name);
            auto block = Text(text, 16);
            c.set(*block);
            const auto row = c.inRow ? Row({block}) : nullptr;
            if (row) row->LayoutAsRoot(c.box);
            else block->LayoutAsRoot(c.box);
            EXPECT_TRUE(block->IsTextTrimmed());
            EXPECT_EQ(block->TrimmedLineShapedForTesting(), 1);
        }
}

// A trimming text in a row is measured unbounded, then again in the room the
// row leaves it: it is laid out once, and only its ellipsis is made again,
// looking as one laid out in that room.
TEST_F(TextLayout, ATrimmingTextInARowIsLaidOutOnce)
{
    const RenderOptions white{1, Colors::White};
    for (const std::u16string& title :
         {Repeated(u"\U0001F468\u200D\U0001F469\u200D\U0001F467", 31) + u"…", std::u16string(u"项目讨论组的名字很长很长很长很长")}) {
        auto name = Text(title, 16);
        name->TextTrimming(TextTrimming::CharacterEllipsis);
        auto row = Row({name, Box(30, 10)}, 6);
        row->LayoutAsRoot({200, 40});
        EXPECT_TRUE(name->IsTextTrimmed());
        EXPECT_EQ(name->LayoutsAskedForTesting(), 1);
        const Size room = name->RenderSize();
        auto fresh = Text(title, 16);
        fresh->TextTrimming(TextTrimming::CharacterEllipsis);
        EXPECT_TRUE(SamePixels(RenderToImage(*name, room, white), RenderToImage(*fresh, room, white)));
        EXPECT_EQ(name->DesiredSize(), fresh->DesiredSize());
    }
}

// The laid text drawn on white at that many device pixels a unit.
QImage DrawLaid(const plat::ui::text::LaidText& laid, double scale, QColor color = Qt::black)
{
    const Size extent = laid.Extent();
    QImage image(static_cast<int>(std::ceil((extent.Width + 4) * scale)),
                 static_cast<int>(std::ceil((extent.Height + 4) * scale)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.scale(scale, scale);
    laid.Draw(painter, {2, 2}, extent.Width, TextAlignment::Left, color, QRectF(0, 0, 1e6, 1e6));
    return image;
}

// Colour emoji drawn from pictures shaped once per face look as Qt draws
// them: the same extent, lines, trimming and pixels (at one and two device
// pixels a unit, in an opaque and a translucent colour) as the same request
// laid out with Qt shaping each emoji, which Qt then does not shape.
TEST_F(TextLayout, EmojiDrawnFromPicturesLookAsQtDrawsThem)
{
    using namespace plat::ui::text;
    const std::u16string family = u"\U0001F468\u200D\U0001F469\u200D\U0001F467";
    const struct {
        const char* name;
        std::u16string text;
    } texts[] = {
        {"mixed", u"你好 \U0001F600 ok \U0001F44D\U0001F3FD \U0001F1E8\U0001F1F3 \u2764\uFE0F " + family +
                      u" end, and more words to wrap"},
        // Symbols asking for emoji, and chains joined after them.
        {"symbols as emoji",
         u"ok \u261D\uFE0F \u2665\uFE0F\u00A9\uFE0F \u261D\U0001F3FD 很好\u2764\uFE0F\u200D\U0001F525 "
         u"\U0001F3F3\uFE0F\u200D\U0001F308 \U0001F469\u200D\u2764\uFE0F\u200D\U0001F468 1\uFE0F\u20E3 "
         u"\u2665\uFE0E and words"},
        // Flags right after an emoji, the last of three indicators alone.
        {"flags after emoji", u"\U0001F602\U0001F1E8\U0001F1F3 " + family +
                                  u"\U0001F1E8\U0001F1F3\U0001F1EF\U0001F1F5 \u2764\uFE0F\U0001F1E8\U0001F1F3"
                                  u"\U0001F44D\U0001F3FD\U0001F1EF\U0001F1F5\U0001F1E8 ok"},
        {"families", u"ab" + Repeated(family, 40)},
        {"one emoji", u"\U0001F600"},
        // Clusters other fonts draw part of: marks on emoji, a man joined to a symbol.
        {"emoji and other fonts",
         u"\U0001F600\u0301 ok \U0001F468\u200D\U0001F53E \U0001F44D\U0001F3FD\u0301\u0323 \u00A9\uFE0F"},
        {"letters and emoji", Repeated(u"ok \U0001F600! ", 12)},
        {"emoji, then Chinese", u"\U0001F600 " + Repeated(u"很好\U0001F602", 8) + u"\U0001F1E8\U0001F1F3"},
        {"Chinese and emoji", Repeated(u"很好\U0001F602", 30)},
    };
    const QFont font = MakeFont(u"Segoe UI", 16, FontWeights::Normal);
    const struct {
        const char* name;
        std::function<void(LayoutRequest&)> set;
        bool wholeClusters = true;  // no span starts or ends inside a cluster
    } setups[] = {
        {"one line", [](LayoutRequest&) {}},
        {"wrapped", [](LayoutRequest& r) { r.wrap = true, r.maxWidth = 150; }},
        {"two lines and an ellipsis",
         [](LayoutRequest& r) {
             r.wrap = true, r.maxWidth = 150, r.maxLines = 2, r.trimming = TextTrimming::CharacterEllipsis;
         }},
        {"one trimmed line", [](LayoutRequest& r) { r.maxWidth = 200, r.trimming = TextTrimming::CharacterEllipsis; }},
        {"a trimmed line in a coloured span",
         [](LayoutRequest& r) {
             r.maxWidth = 200, r.trimming = TextTrimming::CharacterEllipsis;
             r.spans.push_back({0, static_cast<int>(r.text.size()), r.font, QColor(200, 0, 0), true});
         }},
        {"lines of a set height", [](LayoutRequest& r) { r.wrap = true, r.maxWidth = 150, r.lineHeight = 30; }},
        {"spaced letters",
         [](LayoutRequest& r) { r.wrap = true, r.maxWidth = 150, r.font.setLetterSpacing(QFont::AbsoluteSpacing, 2); }},
        {"a larger bold span",
         [](LayoutRequest& r) {
             r.wrap = true, r.maxWidth = 150;
             r.spans.push_back(
                 {2, static_cast<int>(r.text.size()) - 2, MakeFont(u"Segoe UI", 21, FontWeights::Bold), {}, false});
         }},
        {"two lines, a larger span after them",
         [](LayoutRequest& r) {
             r.wrap = true, r.maxWidth = 150, r.maxLines = 2, r.trimming = TextTrimming::CharacterEllipsis;
             const int n = static_cast<int>(r.text.size());
             r.spans.push_back({n - 2, 2, MakeFont(u"Segoe UI", 30, FontWeights::Bold), {}, false});
         }},
        // Qt shapes the emoji cut by the span as it does without pictures.
        {"a span ending inside a cluster",
         [](LayoutRequest& r) {
             r.wrap = true, r.maxWidth = 150;
             r.spans.push_back({0, 5, MakeFont(u"Segoe UI", 21, FontWeights::Bold), {}, false});
         },
         false},
    };
    for (const auto& t : texts)
        for (const auto& s : setups) {
            SCOPED_TRACE(std::string(t.name) + ", " + s.name);
            LayoutRequest req;
            req.text = QString::fromStdU16String(t.text);
            req.font = font;
            req.maxWidth = req.maxHeight = std::numeric_limits<double>::infinity();
            s.set(req);
            LayoutRequest qtOwn = req;
            qtOwn.emojiAsPictures = false;
            const auto pictures = LaidText::Layout(req);
            const auto reference = LaidText::Layout(qtOwn);
            // Qt shapes only the last cluster of a text cut short (which may be cut itself).
            if (s.wholeClusters) {
                EXPECT_LE(pictures->EmojiGlyphsShapedForTesting(), kJoinsShown + 1);
            }
            EXPECT_GT(reference->EmojiGlyphsShapedForTesting(), 0);
            EXPECT_EQ(pictures->Extent(), reference->Extent());
            EXPECT_EQ(pictures->LineCount(), reference->LineCount());
            EXPECT_EQ(pictures->Trimmed(), reference->Trimmed());
            for (const double scale : {1.0, 2.0})
                for (const QColor color : {QColor(Qt::black), QColor(30, 120, 200, 140)})
                    EXPECT_TRUE(DrawLaid(*pictures, scale, color) == DrawLaid(*reference, scale, color))
                        << "at scale " << scale << " in " << color.name(QColor::HexArgb).toStdString();
        }
}

// The part of an image that is not white.
QImage Inked(const QImage& image)
{
    QRect ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255)) ink |= QRect(x, y, 1, 1);
    return image.copy(ink);
}

// A cluster drawn in emoji is drawn as the emoji font alone shapes it, where
// Qt takes parts of it from other fonts: a keycap (Qt draws the digit from
// the text's font and an empty key after it), a symbol the text's fonts
// draw as text followed by the emoji selector or a skin tone (Qt draws the
// text symbol), and a chain joined after such a symbol (Qt draws its emoji
// one by one). It stays one cluster, drawn from its picture, as wide as the
// emoji font's one glyph for it and with that glyph's pixels.
TEST_F(TextLayout, EmojiSequencesDrawAsTheEmojiFontsOneGlyph)
{
    using namespace plat::ui::text;
    std::vector<std::pair<std::string, std::u16string>> clusters;
    for (const char16_t base : {u'1', u'0', u'#', u'*'})
        for (const bool selector : {true, false})
            clusters.emplace_back(
                std::string("keycap ") + static_cast<char>(base) + (selector ? " with its selector" : ""),
                base + std::u16string(selector ? u"\uFE0F\u20E3" : u"\u20E3"));
    clusters.insert(clusters.end(), {
                                        {"index pointing up", u"\u261D\uFE0F"},
                                        {"sun", u"\u2600\uFE0F"},
                                        {"heart suit", u"\u2665\uFE0F"},
                                        {"warning", u"\u26A0\uFE0F"},
                                        {"trade mark", u"\u2122\uFE0F"},
                                        {"copyright", u"\u00A9\uFE0F"},
                                        {"double exclamation mark", u"\u203C\uFE0F"},
                                        {"blood type A", u"\U0001F170\uFE0F"},
                                        {"index pointing up in a skin tone", u"\u261D\U0001F3FD"},
                                        {"heart on fire", u"\u2764\uFE0F\u200D\U0001F525"},
                                        {"mending heart", u"\u2764\uFE0F\u200D\U0001FA79"},
                                        {"rainbow flag", u"\U0001F3F3\uFE0F\u200D\U0001F308"},
                                        {"couple with heart", u"\U0001F469\u200D\u2764\uFE0F\u200D\U0001F468"},
                                        {"woman golfing", u"\U0001F3CC\uFE0F\u200D\u2640\uFE0F"},
                                    });
    for (const auto& [name, text] : clusters) {
        SCOPED_TRACE(name);
        LayoutRequest req;
        req.text = QString::fromStdU16String(text);
        req.font = MakeFont(u"Segoe UI", 16, FontWeights::Normal);
        req.maxWidth = req.maxHeight = std::numeric_limits<double>::infinity();
        LayoutRequest emojiFont = req;
        emojiFont.font.setFamilies({QStringLiteral("Noto Color Emoji")});
        emojiFont.font.setStyleStrategy(QFont::NoFontMerging);
        emojiFont.emojiAsPictures = false;
        const auto laid = LaidText::Layout(req);
        const auto reference = LaidText::Layout(emojiFont);
        ASSERT_EQ(reference->EmojiGlyphsShapedForTesting(), 1);
        EXPECT_TRUE(laid->HasPictures());
        EXPECT_EQ(laid->Lines()->nextCursorPosition(0), req.text.size());
        EXPECT_EQ(laid->Extent().Width, reference->Extent().Width);
        for (const double scale : {1.0, 2.0})
            EXPECT_TRUE(Inked(DrawLaid(*laid, scale)) == Inked(DrawLaid(*reference, scale))) << "at scale " << scale;
    }
}

// Where Qt lays out the text itself (a trimmed line's end shaped again, a
// text with right-to-left script), a symbol asking for emoji is drawn from
// the colour-emoji font too: the heart suit in red, not in the text's black.
TEST_F(TextLayout, SymbolsAskingForEmojiAreInColourWhereQtLaysThemOut)
{
    using namespace plat::ui::text;
    const std::u16string heart = u"\u2665\uFE0F", line = u"\u2028";
    const struct {
        const char* name;
        std::u16string text;
        std::function<void(LayoutRequest&)> set;
    } cases[] = {
        // The second line fits, but lines follow: it is shaped again with its ellipsis.
        {"the end of a trimmed line", u"words" + line + heart + heart + line + u"more",
         [](LayoutRequest& r) {
             r.wrap = true, r.maxWidth = 150, r.maxLines = 2, r.trimming = TextTrimming::CharacterEllipsis;
         }},
        {"a trimmed line in a coloured span", u"words " + Repeated(heart, 20),
         [](LayoutRequest& r) {
             r.maxWidth = 150, r.trimming = TextTrimming::CharacterEllipsis;
             r.spans.push_back({0, static_cast<int>(r.text.size()), r.font, QColor(Qt::black), true});
         }},
        {"right-to-left text", u"\u05E9\u05DC\u05D5\u05DD " + heart, [](LayoutRequest&) {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LayoutRequest req;
        req.text = QString::fromStdU16String(c.text);
        req.font = MakeFont(u"Segoe UI", 16, FontWeights::Normal);
        req.maxWidth = req.maxHeight = std::numeric_limits<double>::infinity();
        c.set(req);
        const QImage image = DrawLaid(*LaidText::Layout(req), 2);
        int red = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor p = image.pixelColor(x, y);
                red += p.red() - std::max(p.green(), p.blue()) > 80;
            }
        EXPECT_GT(red, 100);
    }
}

// Many distinct emoji, as a peer may send them: each of the emoji font's
// animals, objects and faces, some in every skin tone.
std::u16string DistinctEmoji()
{
    std::u16string text;
    const auto add = [&](char32_t c) {
        text += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
        text += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    };
    for (char32_t c = 0x1F400; c <= 0x1F4FC; ++c) add(c);
    for (char32_t c = 0x1F600; c <= 0x1F64F; ++c) add(c);
    for (char32_t c = 0x1F645; c <= 0x1F64F; ++c)
        for (char32_t tone = 0x1F3FB; tone <= 0x1F3FF; ++tone) add(c), add(tone);
    return text;
}

// Laying out distinct emoji decodes none of their pictures; a frame of a
// window that draws them decodes none either: it leaves them out and says
// so, they are decoded apart, and once they are back the text waiting for
// them is repainted, to what Qt draws.
TEST_F(TextLayout, DistinctEmojiAreLaidOutWithoutPicturesAndDrawnOnceDecodedApart)
{
    using namespace plat::ui::text;
    LayoutRequest req;
    req.text = QString::fromStdU16String(DistinctEmoji());
    req.font = MakeFont(u"Segoe UI", 23.5, FontWeights::Normal);  // a size no other test draws at
    req.wrap = true;
    req.maxWidth = 1000;
    req.maxHeight = std::numeric_limits<double>::infinity();
    const int decodedBefore = EmojiBitmapsDecodedForTesting(), qtBefore = EmojiClustersShapedByQtForTesting();
    const auto laid = LaidText::Layout(req);
    EXPECT_EQ(EmojiBitmapsDecodedForTesting(), decodedBefore);
    EXPECT_EQ(EmojiClustersShapedByQtForTesting(), qtBefore);

    const Size extent = laid->Extent();
    QImage image(static_cast<int>(std::ceil(extent.Width + 4)), static_cast<int>(std::ceil(extent.Height + 4)),
                 QImage::Format_ARGB32_Premultiplied);
    int frames = 0;
    for (bool whole = false; !whole && frames < 200; ++frames) {
        bool repainted = false;
        {
            const PictureFrame frame;
            image.fill(Qt::white);
            QPainter painter(&image);
            whole = laid->Draw(painter, {2, 2}, extent.Width, TextAlignment::Left, Qt::black, QRectF(0, 0, 1e6, 1e6));
            if (!whole) RepaintForPictures([&] { repainted = true; });
        }
        EXPECT_EQ(EmojiBitmapsDecodedForTesting(), decodedBefore);
        if (!whole) {
            ASSERT_TRUE(plat::test::PumpUntil([&] { return repainted; }, std::chrono::seconds(10)));
        }
    }
    EXPECT_GE(frames, 2);
    LayoutRequest qtOwn = req;
    qtOwn.emojiAsPictures = false;
    EXPECT_TRUE(image == DrawLaid(*LaidText::Layout(qtOwn), 1));
}

// More distinct emoji than the pictures of a few screens (each of four
// blocks alone, in each skin tone, and joined to a man and to a woman), in
// one text: Qt lays out its runs of emoji as a few pieces, not one or two
// for each, and the text is laid out again, at another width (a window
// resized), from the pictures made the first time, and at another size
// from the shapes of its face's emoji.
TEST_F(TextLayout, ATextOfManyDistinctEmojiIsLaidOutAgainFromWhatItsFirstLayoutMade)
{
    using namespace plat::ui::text;
    std::u16string text;
    int clusters = 0;
    const auto add = [&](std::initializer_list<char32_t> cluster) {
        for (const char32_t c : cluster) text += QString::fromUcs4(&c, 1).toStdU16String();
        ++clusters;
    };
    std::vector<char32_t> bases;
    for (const auto& [from, to] :
         {std::pair<char32_t, char32_t>{0x1F300, 0x1F3FA}, {0x1F400, 0x1F64F}, {0x1F680, 0x1F6FF}, {0x1F90C, 0x1F9FF}})
        for (char32_t c = from; c <= to; ++c) bases.push_back(c);
    for (const char32_t c : bases) {
        add({c});
        for (char32_t tone = 0x1F3FB; tone <= 0x1F3FF; ++tone) add({c, tone});
        add({0x1F468, 0x200D, c});
        add({0x1F469, 0x200D, c});
    }
    ASSERT_GT(clusters, 8192);
    LayoutRequest req;
    req.text = QString::fromStdU16String(text);
    req.font = MakeFont(u"Segoe UI", 15.3, FontWeights::Normal);  // a size no other test lays out
    req.wrap = true;
    req.maxWidth = 600;
    req.maxHeight = std::numeric_limits<double>::infinity();
    const auto first = LaidText::Layout(req);
    EXPECT_LT(first->FormatRangesForTesting() * 4, clusters);

    const int made = PicturesMadeForTesting(), shaped = PicturesShapedForTesting();
    req.maxWidth = 500;
    EXPECT_GT(LaidText::Layout(req)->LineCount(), first->LineCount());
    EXPECT_EQ(PicturesMadeForTesting(), made);
    EXPECT_EQ(PicturesShapedForTesting(), shaped);
    // At another size only what other fonts draw is shaped again.
    req.font = MakeFont(u"Segoe UI", 16.3, FontWeights::Normal);
    LaidText::Layout(req);
    EXPECT_LT(PicturesShapedForTesting() - shaped, clusters / 20);
}

// Characters of the emoji blocks that the text's own fonts draw as text,
// or that no font of the text has, are left to the lines at every size:
// none is shaped on its own to find it draws no emoji, and each draws as Qt
// draws it.
TEST_F(TextLayout, ClustersWithoutColourEmojiAreNotShapedApartAtANewSize)
{
    using namespace plat::ui::text;
    const std::u16string clusters[] = {u"\u2190", u"\u2603", u"\u2713", u"\U0001F322", u"\U0001F650",
                                       u"\U0001F6D9", u"\U0001F000"};
    for (const double size : {11.37, 12.37, 13.37}) {  // sizes no other test lays out
        for (const std::u16string& cluster : clusters) {
            SCOPED_TRACE("U+" + QString::number(QString::fromStdU16String(cluster).toUcs4().front(), 16).toStdString() +
                         " at size " + std::to_string(size));
            LayoutRequest req;
            req.text = QString::fromStdU16String(u"好" + cluster + u"的");
            req.font = MakeFont(u"Microsoft YaHei UI", size, FontWeights::Normal);
            req.maxWidth = req.maxHeight = std::numeric_limits<double>::infinity();
            const int shaped = PicturesShapedForTesting();
            const auto laid = LaidText::Layout(req);
            EXPECT_EQ(PicturesShapedForTesting(), shaped);
            LayoutRequest qtOwn = req;
            qtOwn.emojiAsPictures = false;
            const auto reference = LaidText::Layout(qtOwn);
            EXPECT_EQ(laid->Extent(), reference->Extent());
            EXPECT_TRUE(DrawLaid(*laid, 1) == DrawLaid(*reference, 1));
        }
    }
}

// Emoji drawn only from the colour-emoji font are shaped in one size of a
// face and scaled to the others: at each size and weight they look as Qt
// draws them there, with the same extent, whether they fill a line of
// their own font or a span that holds nothing but them (whose font's height
// they alone then give the line).
TEST_F(TextLayout, EmojiScaledToEachSizeLookAsQtDrawsThem)
{
    using namespace plat::ui::text;
    const std::u16string emoji =
        u"\U0001F468\u200D\U0001F469\u200D\U0001F467\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466"
        u"\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F468\U0001F600\U0001F44D\U0001F3FD\U0001F1E8\U0001F1F3"
        u"\u2764\uFE0F";
    const int before = PicturesShapedForTesting();
    const int decodedBefore = EmojiBitmapsDecodedForTesting();
    const int leftToQtBefore = EmojiRunsLeftToQtForTesting();
    for (const FontWeight weight : {FontWeights::Light, FontWeights::SemiBold})
        for (const double size : {9.0, 12.8, 13.25, 14.0, 17.07, 24.0, 31.5, 64.0}) {
            LayoutRequest own;
            own.text = QString::fromStdU16String(u"a " + emoji + u" 很好");
            own.font = MakeFont(u"Microsoft YaHei UI", size, weight);
            LayoutRequest spanned;
            spanned.text = QString::fromStdU16String(u"很好" + emoji);
            spanned.font = MakeFont(u"Microsoft YaHei UI", 12, FontWeights::Normal);
            spanned.spans.push_back(
                {2, static_cast<int>(emoji.size()), MakeFont(u"Segoe UI", size, weight), {}, false});
            for (LayoutRequest& req : {std::ref(own), std::ref(spanned)}) {
                SCOPED_TRACE((req.spans.empty() ? "own font, weight " : "span, weight ") +
                             std::to_string(weight.Weight) + ", size " + std::to_string(size));
                req.maxWidth = req.maxHeight = std::numeric_limits<double>::infinity();
                LayoutRequest qtOwn = req;
                qtOwn.emojiAsPictures = false;
                const auto pictures = LaidText::Layout(req);
                const auto reference = LaidText::Layout(qtOwn);
                EXPECT_EQ(pictures->EmojiGlyphsShapedForTesting(), 0);
                EXPECT_EQ(pictures->Extent(), reference->Extent());
                for (const double scale : {1.0, 2.0})
                    EXPECT_TRUE(DrawLaid(*pictures, scale) == DrawLaid(*reference, scale)) << "at scale " << scale;
            }
        }
    // Each of the two faces, light or semibold, shapes its six clusters at
    // most once (other tests may have shaped them already; a chain of four
    // draws as a family and one more, apart); only the heart, whose selector
    // draws from another font, is shaped at each size.
    EXPECT_LE(PicturesShapedForTesting() - before, 2 * 6 + 4 * 8);
    // Each glyph is decoded once to be drawn at all 16 sizes, at two scales,
    // and Qt draws none of them.
    EXPECT_LE(EmojiBitmapsDecodedForTesting() - decodedBefore, 10);
    EXPECT_EQ(EmojiRunsLeftToQtForTesting() - leftToQtBefore, 0);
}

// Each distinct emoji cluster is shaped once per face, however often and at
// whatever size it is laid out: a name of families in three places, laid
// out again and again.
TEST_F(TextLayout, EachEmojiIsShapedOncePerFace)
{
    const std::u16string name = Repeated(u"\U0001F468\u200D\U0001F469\u200D\U0001F467", 300);
    const int before = plat::ui::text::PicturesShapedForTesting();
    for (int round = 0; round < 3; ++round)
        for (const double size : {13.25, 15.25, 17.25}) {
            // A face no other test uses, at several sizes and weights.
            auto title = Text(name, size);
            title->FontFamily(u"Consolas");
            title->FontWeight(round == 1 ? FontWeights::Medium : FontWeights::Normal);
            title->TextTrimming(TextTrimming::CharacterEllipsis);
            title->LayoutAsRoot({200.0 + round, 40.0});
            auto wrapped = Text(name, size);
            wrapped->FontFamily(u"Consolas");
            wrapped->FontWeight(round == 2 ? FontWeights::SemiBold : FontWeights::Normal);
            wrapped->TextWrapping(TextWrapping::Wrap);
            wrapped->LayoutAsRoot({300.0 + round, 400.0});
        }
    EXPECT_LE(plat::ui::text::PicturesShapedForTesting() - before, 1);
}

}  // namespace
