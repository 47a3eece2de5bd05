// What a peer's file name becomes in the download folder.
#include <gtest/gtest.h>

#include "chats/DownloadNames.h"
#include "platform/core/Text.h"

using namespace winrt::VeltraIM::implementation;

TEST(DownloadNamesTest, APeersNameBecomesAPlainNameOfTheFolder)
{
    const struct {
        std::u16string given, stored;
    } cases[] = {
        {u"report.pdf", u"report.pdf"},
        {u"a/b:c?.txt", u"b_c_.txt"},
        {u"..\\..\\escape.txt", u"escape.txt"},
        {u"../../etc/passwd", u"passwd"},
        {u".hidden", u"hidden"},
        {u"..", u"download"},
        {u"", u"download"},
        {u"dir/", u"download"},
        {u"a\u0001b\u001f\u007fc.txt", u"abc.txt"},
        {u"*x<y>|\".txt", u"_x_y___.txt"},
        {u"  . 名单 .xlsx ", u"名单 .xlsx"},
        {u"run.sh", u"run.sh"},
        // Direction controls would make the name read as another one.
        {u"report.pdf\u202Eexe.sh", u"report.pdfexe.sh"},
        {u"\u202A\u202B\u202Cx\u202D\u2066\u2067\u2068\u2069.txt", u"x.txt"},
    };
    for (const auto& c : cases) EXPECT_EQ(SafeDownloadName(c.given), c.stored);
}

TEST(DownloadNamesTest, TriesAfterTheFirstCarryTheirNumberBeforeTheExtension)
{
    EXPECT_EQ(NumberedName(u"a.txt", 1), u"a.txt");
    EXPECT_EQ(NumberedName(u"a.txt", 2), u"a (2).txt");
    EXPECT_EQ(NumberedName(u"archive.tar.gz", 3), u"archive.tar (3).gz");
    EXPECT_EQ(NumberedName(u"download", 2), u"download (2)");
}

// A name beyond what a file system holds (255 bytes) loses the end of its
// stem, never its extension, and never half a character.
TEST(DownloadNamesTest, LongNamesFitInTwoHundredFiftyFiveBytesKeepingTheExtension)
{
    const auto bytes = [](const std::u16string& s) { return plat::Utf16ToUtf8(s).size(); };
    const std::u16string latin(300, u'a'), cjk(100, u'文'), emoji = [] {
        std::u16string s;
        for (int i = 0; i < 70; ++i) s += u"😀";
        return s;
    }();
    const struct {
        std::u16string given, stem, ext;
    } cases[] = {
        {latin + u".pdf", std::u16string(251, u'a'), u".pdf"},
        {cjk + u".docx", std::u16string(83, u'文'), u".docx"},  // 3 bytes a character
        {emoji + u".png", emoji.substr(0, 2 * 62), u".png"},  // 4 bytes, never half a pair
        {latin, std::u16string(255, u'a'), u""},
        // A tail too long to be an extension is cut with the rest.
        {u"a." + latin, u"a." + std::u16string(253, u'a'), u""},
    };
    for (const auto& c : cases) {
        const std::u16string name = SafeDownloadName(c.given);
        EXPECT_EQ(name, c.stem + c.ext) << plat::Utf16ToUtf8(c.given);
        EXPECT_LE(bytes(name), 255u);
        for (int n : {2, 1000}) {
            const std::u16string numbered = NumberedName(name, n);
            EXPECT_LE(bytes(numbered), 255u) << n;
            EXPECT_TRUE(numbered.ends_with(u" (" + plat::Int64ToText(n) + u")" + c.ext)) << plat::Utf16ToUtf8(numbered);
        }
    }
}
