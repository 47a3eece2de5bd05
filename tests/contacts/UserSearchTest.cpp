// The user search of the add-friend card on virtual time: the pause after
// typing, the newest search winning, the cards and the status line.
#include "tests/contacts/ContactsFixture.h"

#include "platform/core/Clock.h"
#include "platform/ui/Border.h"
#include "platform/ui/Grid.h"
#include "platform/ui/ScrollViewer.h"
#include "platform/ui/StackPanel.h"
#include "platform/ui/TextInputs.h"

using namespace veltra::test;
using namespace plat::ui;
using namespace std::chrono_literals;
using winrt::VeltraIM::implementation::MainWindow;

namespace {

// Types into the add-friend card's search box and reads back the status line and result cards,
// with the typing pause run on virtual time. Open has to come first, since it sets m_body, from
// which the other helpers find their elements afresh on each call. Search is the whole round:
// type, advance the clock by the 300 ms pause, then wait until the reply is shown. FaultSearch
// replaces the service's reply and is set just before the search it is meant for.
class UserSearchTest : public ContactsFixture {
protected:
    void SetUp() override
    {
        ContactsFixture::SetUp();
        // Virtual time goes in after the base set-up and comes out after the base tear-down, so
        // the fixture is taken down with the virtual clock still in place.
        plat::VirtualTime::Install();
    }
    void TearDown() override
    {
        ContactsFixture::TearDown();
        plat::VirtualTime::Uninstall();
    }
    MainWindow& Open()
    {
        MainWindow& w = SignedIn();
        w.StartAddFriend();
        // The card is a border around a grid whose second child is the body. The fixed indices
        // here and in the helpers below follow that layout and have to change with it.
        m_body = std::dynamic_pointer_cast<StackPanel>(
            std::dynamic_pointer_cast<Grid>(
                std::dynamic_pointer_cast<Border>(w.OverlayHost()->Children().GetAt(0))->Child())
                ->Children()
                .GetAt(1));
        return w;
    }
    std::shared_ptr<TextBox> Box()
    {
        auto field = std::dynamic_pointer_cast<Border>(m_body->Children().GetAt(2));
        return std::dynamic_pointer_cast<TextBox>(std::dynamic_pointer_cast<Grid>(field->Child())->Children().GetAt(1));
    }
    std::shared_ptr<StackPanel> Section() { return std::dynamic_pointer_cast<StackPanel>(m_body->Children().GetAt(4)); }
    std::u16string Status()
    {
        return std::dynamic_pointer_cast<TextBlock>(
                   std::dynamic_pointer_cast<StackPanel>(Section()->Children().GetAt(0))->Children().GetAt(1))
            ->Text();
    }
    // One "name|subtitle" per card.
    std::vector<std::u16string> Results()
    {
        auto scroll = std::dynamic_pointer_cast<ScrollViewer>(Section()->Children().GetAt(1));
        auto list = std::dynamic_pointer_cast<StackPanel>(scroll->Content());
        std::vector<std::u16string> out;
        for (std::uint32_t i = 0; i < list->Children().Size(); ++i) {
            const auto texts = Texts(*list->Children().GetAt(i));
            // The name and the subtitle are a card's last two texts; whatever comes before them is
            // skipped. A card needs at least two, as the unsigned size() - 2 would wrap otherwise.
            out.push_back(texts[texts.size() - 2] + u"|" + texts.back());
        }
        return out;
    }
    int Searches() { return Count("/api/users/search"); }
    // Types text, lets the pause pass and waits for the reply to be shown.
    void Search(const std::u16string& text)
    {
        const int asked = Searches();
        Box()->Text(text);
        plat::VirtualTime::Advance(300ms);
        // The service counts a request before its reply is shown, so the status has to move on
        // from 搜索中… as well. Asking for exactly one more request also catches a search sent twice.
        ASSERT_TRUE(PumpUntil([&] { return Searches() == asked + 1 && Status() != u"搜索中…"; }));
    }
    // The reply is pasted in as text before the closing brace, so a caller can add members after
    // the body, such as a delayMs.
    void FaultSearch(const std::string& reply) { Fault(R"({"path":"/api/users/search","body":)" + reply + "}"); }

    std::shared_ptr<StackPanel> m_body;
};

}  // namespace

TEST_F(UserSearchTest, KeystrokesCloserThan300MsSendOneRequestForTheWholeText)
{
    MainWindow& w = Open();
    const int asked = Searches();
    Box()->Text(u"z");
    // Each keystroke starts the pause again: 897 ms pass in three steps of 299 without a request,
    // and the single millisecond further down completes the last 300.
    plat::VirtualTime::Advance(299ms);
    Box()->Text(u"zh");
    plat::VirtualTime::Advance(299ms);
    Box()->Text(u" zha ");
    plat::VirtualTime::Advance(299ms);
    // Gives a request sent too early the time to reach the service's count, without which the
    // check below could pass by haste.
    plat::test::PumpUiFor(30ms);
    EXPECT_EQ(Searches(), asked);
    EXPECT_EQ(Status(), u"");
    plat::VirtualTime::Advance(1ms);
    ASSERT_TRUE(PumpUntil([&] { return Searches() == asked + 1 && Results().size() == 2; }));
    // Sent trimmed, kept as typed.
    // Other loads may come after it in the service's log: the search's own entry.
    const auto searches = Logged("GET", "/api/users/search");
    ASSERT_FALSE(searches.empty());
    EXPECT_EQ(searches.back().GetNamedObject(u"query").GetNamedString(u"keyword"), u"zha");
    EXPECT_EQ(w.m_afKeyword, u" zha ");
    EXPECT_EQ(Status(), u"");
    EXPECT_EQ(Results(), (std::vector<std::u16string>{u"张伟|翎澜号 vl_10002 · 代码改变世界",
                                                      u"赵磊|翎澜号 vl_10007 · 产品经理"}));
    // Far beyond one pause, so a timer left over from the earlier keystrokes would show up as a
    // second request.
    plat::VirtualTime::Advance(1s);
    plat::test::PumpUiFor(20ms);
    EXPECT_EQ(Searches(), asked + 1);
}

TEST_F(UserSearchTest, AStaleReplyChangesNothing)
{
    Open();
    Search(u"孙");
    ASSERT_EQ(Results().size(), 1u);
    FaultSearch(R"({"success":true,"data":{"list":[{"id":10005,"nickname":"过时的"}]}},"delayMs":200)");
    const int asked = Searches();
    Box()->Text(u"张");
    plat::VirtualTime::Advance(300ms);
    // The slow search has to be under way before the next text is typed. It then takes the delayed
    // reply, and Search below starts its count after it.
    ASSERT_TRUE(PumpUntil([&] { return Searches() == asked + 1; }));
    Search(u"王");  // overtakes the slow one
    EXPECT_EQ(Results(), (std::vector<std::u16string>{u"王芳|翎澜号 vl_10003 · 喜欢摄影和旅行"}));
    // Until now the slow reply may still have been on its way; the checks that follow are the ones
    // made after it was answered.
    WaitFaultsAnswered();
    EXPECT_EQ(Results(), (std::vector<std::u16string>{u"王芳|翎澜号 vl_10003 · 喜欢摄影和旅行"}));
    EXPECT_EQ(Status(), u"");
}

TEST_F(UserSearchTest, ABlankBoxClearsAtOnceAndEndsThePendingSearch)
{
    Open();
    Search(u"孙");
    ASSERT_EQ(Results().size(), 1u);
    const int asked = Searches();
    Box()->Text(u"张");
    Box()->Text(u"  ");
    // Checked without advancing the clock or pumping: clearing happens within the text change
    // itself. The second of virtual time afterwards outlasts the pause that 张 had started.
    EXPECT_TRUE(Results().empty());
    EXPECT_EQ(Status(), u"");
    EXPECT_EQ(Section()->Visibility(), Visibility::Collapsed);
    plat::VirtualTime::Advance(1s);
    plat::test::PumpUiFor(30ms);
    EXPECT_EQ(Searches(), asked);
}

TEST_F(UserSearchTest, UsersThatCannotBeChosenAreLeftOut)
{
    Open();
    // The account itself, as the service lists it for "demo".
    Search(u"demo");
    EXPECT_TRUE(Results().empty());
    EXPECT_EQ(Status(), u"没有找到相关用户");
    FaultSearch(R"({"success":true,"data":{"list":[{"id":10001,"nickname":"我自己"},{"id":0,"nickname":"零"},
        {"id":-3,"nickname":"负"},{"nickname":"无号"},7,"x",null,{"userId":"42","nickname":"留下"}]}})");
    Search(u"任意");
    // Left out are the account's own id 10001, ids of zero or below, a user without an id and
    // entries that are no objects. An id given as the string "42" under userId is accepted, and
    // without a username its subtitle ends after the label.
    EXPECT_EQ(Results(), (std::vector<std::u16string>{u"留下|用户名 "}));
}

TEST_F(UserSearchTest, NamesAndSubtitlesFallBack)
{
    Open();
    // Here data is the list itself and not an object holding one; both forms are read.
    FaultSearch(R"({"success":true,"data":[
        {"id":1,"nickname":"甲","name":"x","username":"jia","veltraId":"vl_1","signature":"签名"},
        {"id":2,"name":"乙","account":"yi"},
        {"id":3,"username":"bing","zelId":"z3"},
        {"uid":4,"veltraNo":"n4","bio":"简介"},
        {"id":5},
        {"id":6,"sign":"只有签名"}]})");
    Search(u"任意");
    // The name falls back from nickname to name, username, account number and at last the id, as
    // with 5. The subtitle prefers the number over the username, so user 1 shows vl_1 and not jia.
    // User 6 has two spaces because an empty username stands before the separator.
    EXPECT_EQ(Results(), (std::vector<std::u16string>{u"甲|翎澜号 vl_1 · 签名", u"乙|用户名 yi", u"bing|翎澜号 z3",
                                                      u"n4|翎澜号 n4 · 简介", u"5|用户名 ", u"6|用户名  · 只有签名"}));
}

TEST_F(UserSearchTest, RefusalsSayWhy)
{
    Open();
    struct Case {
        std::string reply;
        std::u16string status;
    };
    for (const Case& c :
         {Case{R"({"success":false})", u"搜索失败"}, Case{R"({"success":false,"message":"关键词太短"})", u"关键词太短"},
          Case{R"({"success":true,"data":{"list":[]}})", u"没有找到相关用户"},
          // A success without its list found no one only as far as it says.
          Case{R"({"success":true})", u"搜索失败"}, Case{R"({"success":true,"data":null})", u"搜索失败"},
          Case{R"({"success":true,"data":{"total":7}})", u"搜索失败"}}) {
        // Each case starts with one card on show from the service's own reply, so an empty list
        // afterwards proves that the refusal cleared it.
        Search(u"孙");
        ASSERT_EQ(Results().size(), 1u);
        FaultSearch(c.reply);
        Search(u"孙悦");
        EXPECT_TRUE(Results().empty());
        EXPECT_EQ(Status(), c.status);
    }
}

TEST_F(UserSearchTest, ATappedResultIsTheChosenUser)
{
    MainWindow& w = Open();
    Search(u"孙");
    auto scroll = std::dynamic_pointer_cast<ScrollViewer>(Section()->Children().GetAt(1));
    Tap(std::dynamic_pointer_cast<StackPanel>(scroll->Content())->Children().GetAt(0));
    EXPECT_EQ(w.m_afTarget.id, 10008);
    EXPECT_EQ(w.m_afTarget.name, u"孙悦");
    // The username is kept beside the number although a card's subtitle shows just one of the two.
    EXPECT_EQ(w.m_afTarget.account, u"sunyue");
    EXPECT_EQ(w.m_afTarget.accountNo, u"vl_10008");
    EXPECT_EQ(w.m_afTarget.region, u"武汉");
}
