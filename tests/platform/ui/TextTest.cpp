// Text measured with the real fonts: wrapping, trimming, line limits.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "platform/ui/Render.h"
#include "platform/ui/TextBlock.h"

using namespace plat::ui;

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

}  // namespace
