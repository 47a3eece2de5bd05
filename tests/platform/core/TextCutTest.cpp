// Cutting text by UTF-16 units: a surrogate pair at the cut goes whole, and
// the mark follows only a text that was cut.
#include <gtest/gtest.h>

#include "platform/core/Text.h"
#include "platform/core/TextCut.h"

namespace {

TEST(TextCut, NeverSplitsAPairAndMarksOnlyACutText)
{
    const std::u16string emoji = u"\U0001F600";
    const std::u16string nine(9, u'字');
    struct Case {
        std::u16string text;
        std::size_t limit;
        std::u16string kept;  // without the mark
        bool cut;
    };
    const Case cases[] = {
        {u"abc", 5, u"abc", false},
        {u"abc", 3, u"abc", false},
        {u"abcdef", 3, u"abc", true},
        {nine + emoji, 10, nine, true},  // the pair would cross the cut: it goes whole
        {nine + emoji, 11, nine + emoji, false},
        {nine + emoji + u"x", 11, nine + emoji, true},
        {emoji + emoji, 1, u"", true},
        {u"ab", 0, u"", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(plat::Utf16ToUtf8(c.text) + " at " + std::to_string(c.limit));
        EXPECT_EQ(plat::CutPoint(c.text, c.limit), c.kept.size());
        EXPECT_EQ(plat::CutText(c.text, c.limit), c.kept);
        EXPECT_EQ(plat::CutText(c.text, c.limit, u"…"), c.cut ? c.kept + u"…" : c.kept);
    }
}

// A cut that keeps whole what reads as one character: a letter with its
// accents, a flag, a joined emoji; inside a character longer than any that
// people write, at a unit that splits no pair.
TEST(TextCut, AtAClusterKeepsALetterWithItsAccents)
{
    const std::u16string accented = u"e\u0301\u0301";
    const std::u16string family = u"\U0001F468\u200D\U0001F469\u200D\U0001F467";  // 8 units, one character
    const std::u16string flag = u"\U0001F1E8\U0001F1F3";
    struct Case {
        std::u16string text;
        std::size_t limit;
        std::size_t kept;
    };
    const Case cases[] = {
        {u"abc", 5, 3},
        {u"abcdef", 3, 3},
        {u"ab" + accented + u"x", 3, 2},  // the accents stay with their letter
        {u"ab" + accented + u"x", 4, 2},
        {u"ab" + accented + u"x", 5, 5},
        {u"ab" + family + u"x", 9, 2},  // the joined family goes whole
        {u"ab" + family + u"x", 10, 10},
        {u"a" + flag + flag, 4, 1},  // a flag is two indicators, never one
        {u"a" + flag + flag, 5, 5},
        {u"ab\r\nc", 3, 2},  // a line break of two units is one
        {u"\u1100\u1161\u11A8x", 2, 2},  // inside the first syllable: cut at a unit
        {u"a" + std::u16string(100'000, u'\u0301'), 256, 256},
        {u"ab" + std::u16string(100'000, u'\u0301'), 256, 256},  // a cluster too long to keep whole
        {family + family, 3, 3},
        {family + family, 2, 2},
        {u"\U0001F600\U0001F600", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(plat::Utf16ToUtf8(c.text.substr(0, 40)) + " at " + std::to_string(c.limit));
        EXPECT_EQ(plat::ClusterCutPoint(c.text, c.limit), c.kept);
    }
}

}  // namespace
