// What a peer's file name becomes in the download folder.
#include <gtest/gtest.h>

#include "chats/DownloadNames.h"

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
