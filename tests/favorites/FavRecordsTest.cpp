/*
 * Checks the plain functions behind the favorites, with tables of input and expected output and no
 * window: the key that names a message, the links cut out of its text, and the search match. The
 * rows are independent, and a failure prints the row's key, name or typed text. Search text passes
 * through LowerText before it reaches the matcher, so the two are tested as a pair.
 */
#include <gtest/gtest.h>

#include "favorites/FavRecords.h"
#include "platform/core/Text.h"

namespace winrt::VeltraIM::implementation {
namespace {

TEST(FavKeyTest, ChatKeyThenServerIdWhenAssignedElseRowKey)
{
    struct Case {
        std::int64_t targetId;
        bool isGroup;
        std::int64_t serverId, rowKey;
        std::u16string key;
    };
    // A server id counts as assigned from 1 up: 0 and -3 both fall back to row key 3 and give
    // p:7::c3. The letters s and c keep a server id and a row key of the same number apart.
    const Case cases[] = {
        {12, true, 345, 3, u"g:12::s345"}, {7, false, 0, 3, u"p:7::c3"},       {7, false, -3, 3, u"p:7::c3"},
        {7, false, 1, 3, u"p:7::s1"},      {-5, false, 345, 3, u"p:-5::s345"}, {-5, true, 0, 9, u"g:-5::c9"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FavKey(c.targetId, c.isGroup, c.serverId, c.rowKey), c.key) << plat::Utf16ToUtf8(c.key);
}

TEST(ExtractLinksTest, EdgeCases)
{
    struct Case {
        const char* name;
        std::u16string text;
        std::vector<std::u16string> links;
    };
    const Case cases[] = {
        {"none", u"没有链接", {}},
        {"shorter than four", u"htt", {}},
        {"capitals are not found", u"HTTP://a.example HTTPS://b.example", {}},
        {"mid-word", u"看这里http://a.example/x 吧", {u"http://a.example/x"}},
        {"one slash", u"http:/a.example", {}},
        {"ends in https:/", u"链接是 https:/", {}},
        {"http:// alone at the end", u"只有 http://", {u"http://"}},
        {"round brackets", u"文档 (https://wiki.example/api) 请看", {u"https://wiki.example/api"}},
        {"Chinese run-on",
         u"见 https://docs.example/flow/42看完告诉我，谢谢",
         {u"https://docs.example/flow/42看完告诉我，谢谢"}},
        {"two links in order",
         u"https://a.example/1 和 http://b.example/2",
         {u"https://a.example/1", u"http://b.example/2"}},
        {"stop characters",
         u"<http://a.example/q>\"https://b.example/'x`http://c.example]\thttp://d.example\r\n",
         {u"http://a.example/q", u"https://b.example/", u"http://c.example", u"http://d.example"}},
        {"trailing full stop stays", u"http://a.example.", {u"http://a.example."}},
        {"httphttp://", u"httphttp://x.example", {u"http://x.example"}},
    };
    for (const Case& c : cases) {
        UiMsg msg;
        msg.text = c.text;
        EXPECT_EQ(ExtractLinks(msg), c.links) << c.name;
    }
}

TEST(FavSearchTest, AsciiFoldingAndTheFieldsSearched)
{
    EXPECT_EQ(LowerText(u"HTTPS://Docs.Example/ÄÖ 王芳"), u"https://docs.example/ÄÖ 王芳");

    FavItem link;
    link.kind = u"link";
    link.link = u"https://Docs.Example/x";
    link.text = u"见 https://Docs.Example/x 周报";
    link.convName = u"项目讨论组";
    link.sender = u"我";
    struct Case {
        std::u16string typed;
        bool matches;
    };
    // 周报 is found in the text alone, 项目 in the chat's name and 我 in the sender. The blank after
    // "docs" counts, as typed text isn't trimmed.
    const Case cases[] = {
        {u"", true},   {u"DOCS.EXAMPLE", true}, {u"周报", true},   {u"项目", true},
        {u"我", true}, {u"王芳", false},        {u"docs ", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FavMatchesQuery(LowerText(c.typed), link), c.matches) << plat::Utf16ToUtf8(c.typed);
}

}  // namespace
}  // namespace winrt::VeltraIM::implementation
