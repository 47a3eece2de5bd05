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

}  // namespace
