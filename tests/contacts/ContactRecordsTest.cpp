// The friend list as the service sends it, the index letter of a name, and
// the remark as it is saved.
#include <gtest/gtest.h>

#include "contacts/ContactRecords.h"
#include "platform/json/JsonObject.h"

using namespace winrt::VeltraIM::implementation;

namespace {

std::vector<ContactItem> Parse(const std::string& list)
{
    return ParseContacts(plat::JsonObject::Parse(std::string_view(R"({"success":true,"data":{"list":)" + list + "}}")));
}

}  // namespace

TEST(ParseContactsTest, EntriesAndTheirSources)
{
    struct Case {
        const char* name;
        const char* entry;
        std::int64_t id;  // 0: the entry is left out
        std::u16string displayName;
        bool online = false;
        std::u16string region = u"";
    };
    const Case cases[] = {
        {"id and name only in friend", R"({"friend":{"id":7,"nickname":"李娜"}})", 7, u"李娜"},
        {"numeric string id", R"({"id":"12","nickname":"王芳"})", 12, u"王芳"},
        {"friendId 0 decides over id 5", R"({"friendId":0,"id":5,"nickname":"甲"})", 0, u""},
        {"friendId 0, id from the user", R"({"friendId":0,"id":5,"user":{"id":8,"nickname":"乙"}})", 8, u"乙"},
        {"target gives only the id", R"({"target":{"id":9,"nickname":"不用"}})", 9, u"用户#9"},
        {"remark over the friend's nickname", R"({"id":3,"remark":"老张","friend":{"nickname":"张伟"}})", 3, u"老张"},
        {"friend remark over user nickname", R"({"id":3,"friend":{"remark":"阿伟"},"user":{"nickname":"张伟"}})", 3,
         u"阿伟"},
        {"item nickname last", R"({"id":3,"user":{"username":"zw"},"nickname":"张伟"})", 3, u"zw"},
        {"isOnline 0, user online", R"({"id":4,"isOnline":0,"user":{"online":true},"nickname":"丙"})", 4, u"丙", true},
        {"no name anywhere", R"({"id":57})", 57, u"用户#57"},
        {"negative id", R"({"id":-3,"nickname":"丁"})", 0, u""},
        {"no id", R"({"nickname":"戊"})", 0, u""},
        {"region from location", R"({"id":6,"nickname":"己","location":"杭州"})", 6, u"己", false, u"杭州"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = Parse(std::string("[") + c.entry + "]");
        if (c.id == 0) {
            EXPECT_TRUE(got.empty());
            continue;
        }
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].id, c.id);
        EXPECT_EQ(got[0].name, c.displayName);
        EXPECT_EQ(got[0].online, c.online);
        EXPECT_EQ(got[0].region, c.region);
    }
}

TEST(ParseContactsTest, ListShapes)
{
    // Strings and numbers among the entries are skipped; duplicates both stay.
    const auto got = Parse(R"(["x", 3, {"id":1,"nickname":"A"}, null, {"id":1,"nickname":"B"}])");
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].name, u"A");
    EXPECT_EQ(got[1].name, u"B");
    // A refusal gives nothing, whatever it carries.
    EXPECT_TRUE(ParseContacts(plat::JsonObject::Parse(
                                  std::string_view(R"({"success":false,"data":{"list":[{"id":1,"nickname":"A"}]}})")))
                    .empty());
    // The list under another key of data, or data itself an array.
    EXPECT_EQ(ParseContacts(plat::JsonObject::Parse(std::string_view(R"({"success":true,"data":[{"id":2}]})"))).size(),
              1u);
    EXPECT_EQ(
        ParseContacts(plat::JsonObject::Parse(std::string_view(R"({"success":true,"data":{"friends":[{"id":2}]}})")))
            .size(),
        1u);
}

TEST(ParseContactsTest, OfficialByNameForThePillByFlagForChoices)
{
    const auto got = Parse(R"([
        {"id":1,"nickname":"翎澜团队","isOfficial":true},
        {"id":2,"remark":"官方客服小王","nickname":"小王"},
        {"id":3,"nickname":"Official Fan"},
        {"id":4,"user":{"id":4,"nickname":"服务号","userType":"official"}},
        {"id":5,"nickname":"普通人"}])");
    ASSERT_EQ(got.size(), 5u);
    const bool pill[] = {true, true, true, true, false};
    const bool flag[] = {true, false, false, true, false};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(got[i].official, pill[i]) << i;
        EXPECT_EQ(got[i].serviceOfficial, flag[i]) << i;
    }
}

TEST(ContactIndexLetterTest, Letters)
{
    struct Case {
        const char16_t* name;
        char16_t letter;
    };
    const Case cases[] = {
        {u"bob", u'B'},    {u"Alice", u'A'},    {u"张三", u'Z'},         {u"阿明", u'A'},
        {u"啊", u'A'},  // 0xB0A1, the first code in range
        {u"座", u'Z'},  // 0xD7F9, the last
        {u"  张三", u'Z'}, {u"\t李娜", u'L'},   {u"陈静", u'C'},         {u"王芳", u'W'},
        {u"洋洋", u'Y'},   {u"1号", u'#'},      {u"☆星", u'#'},          {u"丌", u'#'},  // GB2312 level 2
        {u"Ａ", u'#'},  // full width
        {u"祎", u'#'},  // GBK extensions inside the range's lead bytes
        {u"翀", u'#'},     {u"翎澜团队", u'#'}, {u"\U0001F600笑", u'#'},  // a surrogate pair: no character of its own
        {u"\xDC00", u'#'}, {u"", u'#'},         {u"   ", u'#'},
    };
    for (const Case& c : cases) EXPECT_EQ(ContactIndexLetter(c.name), c.letter) << "case " << (&c - cases);
}

TEST(CutRemarkTest, TrimmedAndCutWhole)
{
    const std::u16string forty(40, u'备');
    EXPECT_EQ(CutRemark(forty), std::u16string(32, u'备'));
    EXPECT_EQ(CutRemark(u"  老张 \t\r\n"), u"老张");
    EXPECT_EQ(CutRemark(u" \t "), u"");
    // An emoji at units 32 and 33 goes whole: the cut comes before it.
    const std::u16string across = std::u16string(31, u'a') + u"\U0001F600" + u"b";
    EXPECT_EQ(CutRemark(across), std::u16string(31, u'a'));
    // One that ends at unit 32 stays.
    const std::u16string ending = std::u16string(30, u'a') + u"\U0001F600" + u"b";
    EXPECT_EQ(CutRemark(ending), std::u16string(30, u'a') + u"\U0001F600");
}
