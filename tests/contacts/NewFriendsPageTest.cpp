// The new-friends page and the friend requests behind it: the cards' action
// cells, tab counts and empty texts, the demo account's requests answered
// here and by the other side, loads that come back out of order, and the
// search box that survives the page's rebuilds.
#include "tests/contacts/ContactsFixture.h"
#include "tests/support/ElementTree.h"
#include "tests/support/LayoutBounds.h"
#include "tests/support/ShownNotices.h"

#include "common/Dialogs.h"
#include "platform/core/Text.h"
#include "platform/ui/Automation.h"
#include "platform/ui/Border.h"
#include "platform/ui/FocusManager.h"
#include "platform/ui/FontIcon.h"
#include "platform/ui/Grid.h"
#include "platform/ui/ScrollViewer.h"
#include "platform/ui/StackPanel.h"
#include "platform/ui/TextInputs.h"

using namespace veltra::test;
using namespace plat::ui;
using winrt::VeltraIM::implementation::FriendRequestItem;
using winrt::VeltraIM::implementation::MainWindow;

namespace {

constexpr std::int64_t kZhaolei = 10007, kSunyue = 10008, kDemo = 10001;

std::shared_ptr<StackPanel> PageColumn(MainWindow& w)
{
    auto scroll = std::dynamic_pointer_cast<ScrollViewer>(w.ContactsRightPane()->Children().GetAt(0));
    auto frame = std::dynamic_pointer_cast<Grid>(scroll->Content());
    return std::dynamic_pointer_cast<StackPanel>(frame->Children().GetAt(0));
}

std::shared_ptr<StackPanel> List(MainWindow& w)
{
    return std::dynamic_pointer_cast<StackPanel>(PageColumn(w)->Children().GetAt(2));
}

// The numbers on the two tabs; "" for a tab without one.
std::vector<std::u16string> TabCounts(MainWindow& w)
{
    auto tabs = std::dynamic_pointer_cast<Border>(PageColumn(w)->Children().GetAt(1));
    auto strip = std::dynamic_pointer_cast<StackPanel>(tabs->Child());
    std::vector<std::u16string> out;
    for (std::uint32_t i = 0; i < strip->Children().Size(); ++i) {
        const auto texts = Texts(*strip->Children().GetAt(i));
        out.push_back(texts.size() > 1 ? texts[1] : u"");
    }
    return out;
}

// One line per card: the peer's name, then its action cell ("[拒绝]" for a
// button, "✓" for the check mark); or the list's one text when it has no card.
std::vector<std::u16string> Cards(MainWindow& w)
{
    std::vector<std::u16string> out;
    auto list = List(w);
    for (std::uint32_t i = 0; i < list->Children().Size(); ++i) {
        auto card = std::dynamic_pointer_cast<Border>(list->Children().GetAt(i));
        if (!card) {
            out.push_back(Texts(*list->Children().GetAt(i)).front());
            continue;
        }
        auto grid = std::dynamic_pointer_cast<Grid>(card->Child());
        std::u16string line = Texts(*grid->Children().GetAt(1)).front();
        auto action = std::dynamic_pointer_cast<StackPanel>(grid->Children().GetAt(2));
        for (std::uint32_t j = 0; j < action->Children().Size(); ++j) {
            auto e = action->Children().GetAt(j);
            line += u" ";
            if (auto b = std::dynamic_pointer_cast<Button>(e)) {
                auto text = unbox_value_or<std::u16string>(b->Content());
                line += u"[" + (text.empty() ? Texts(*b).front() : text) + u"]";
            } else if (std::dynamic_pointer_cast<FontIcon>(e)) {
                line += u"✓";
            } else {
                line += Texts(*e).front();
            }
        }
        out.push_back(line);
    }
    return out;
}

// The card's second and third lines: the message and the origin.
std::vector<std::u16string> CardDetails(MainWindow& w, std::uint32_t index)
{
    auto card = std::dynamic_pointer_cast<Border>(List(w)->Children().GetAt(index));
    auto texts = Texts(*std::dynamic_pointer_cast<Grid>(card->Child())->Children().GetAt(1));
    return {texts.end() - 2, texts.end()};
}

Button* CardButton(MainWindow& w, const std::u16string& name, const std::u16string& label)
{
    auto list = List(w);
    for (std::uint32_t i = 0; i < list->Children().Size(); ++i) {
        auto card = list->Children().GetAt(i);
        if (HasText(*card, name)) return FindButton(*card, label);
    }
    return nullptr;
}

FriendRequestItem Request(std::int64_t id, const std::u16string& name, bool incoming, const std::u16string& status)
{
    FriendRequestItem r;
    r.requestId = id;
    r.peerName = name;
    r.incoming = incoming;
    r.status = status;
    return r;
}

class NewFriendsPageTest : public ContactsFixture {
protected:
    // The page shown as the side tab shows it, with the list given.
    MainWindow& Page(std::vector<FriendRequestItem> requests)
    {
        MainWindow& w = Build();
        w.m_contactsLoaded = true;
        w.m_friendRequests = std::move(requests);
        w.m_contactsMode = 1;
        w.RenderNewFriends();
        return w;
    }
    void ShowTab(MainWindow& w, int tab)
    {
        w.m_requestTab = tab;
        w.RenderNewFriends();
    }
    // Signed in as demo, on the new-friends page.
    MainWindow& DemoPage()
    {
        MainWindow& w = SignedIn();
        w.SelectNav(1);
        Tap(w.NewFriendsTab());
        return w;
    }
};

}  // namespace

// At the window's default size the page takes the pane's width (up to 760):
// nothing crosses, and the subtitle stands clear of the search field.
TEST_F(NewFriendsPageTest, ThePageShowsWholeAtTheDefaultSize)
{
    MainWindow& w = Page({Request(1, u"甲", true, u"pending"), Request(2, u"乙", true, u"accepted")});
    w.SelectNav(1);
    for (plat::ui::Size size : {plat::ui::Size{1024, 700}, plat::ui::Size{1280, 800}}) {
        SCOPED_TRACE(size.Width);
        w.Content()->LayoutAsRoot(size);
        EXPECT_EQ(Joined(LayoutMisfits(*w.ContactsRightPane())), "");
        plat::ui::TextBlock* subtitle = nullptr;
        for (auto* t : AllIn<plat::ui::TextBlock>(*w.ContactsRightPane()))
            if (t->Text() == u"管理你收到和发出的好友请求") subtitle = t;
        auto box = w.m_requestSearchBox.lock();
        ASSERT_TRUE(subtitle && box);
        const plat::ui::UIElement* field = box->Parent()->Parent();
        const double textEnd = subtitle->TransformToAncestor({subtitle->DesiredSize().Width, 0}).X;
        EXPECT_GE(field->TransformToAncestor({0, 0}).X - textEnd, 16);
    }
}

TEST_F(NewFriendsPageTest, TheActionCellFollowsTabAndStatus)
{
    MainWindow& w = Page({Request(1, u"甲", true, u"pending"), Request(2, u"乙", true, u"accepted"),
                          Request(3, u"丙", true, u"rejected"), Request(4, u"丁", true, u"Accepted"),
                          Request(5, u"戊", false, u"accepted"), Request(6, u"己", false, u"rejected"),
                          Request(7, u"庚", false, u"pending"), Request(8, u"辛", false, u"expired")});
    EXPECT_EQ(Cards(w), (std::vector<std::u16string>{u"甲 [拒绝] [接受]", u"乙 ✓ 已添加", u"丙 已拒绝", u"丁 已拒绝"}));
    ShowTab(w, 1);
    EXPECT_EQ(Cards(w),
              (std::vector<std::u16string>{u"戊 ✓ 对方已通过", u"己 对方已拒绝", u"庚 等待验证", u"辛 等待验证"}));
}

TEST_F(NewFriendsPageTest, CardLinesFallBackOnEmptyFields)
{
    FriendRequestItem full = Request(1, u"赵磊", true, u"pending");
    full.accountNo = u"vl_7";
    full.message = u"技术沙龙见过";
    full.source = u"qrcode";
    full.createdAt = u"2026-03-04T05:06:07";
    MainWindow& w = Page({full, Request(2, u"钱", true, u"pending"), Request(3, u"孙", false, u"pending")});
    EXPECT_TRUE(HasText(*List(w)->Children().GetAt(0), u"翎澜号 vl_7"));
    EXPECT_EQ(CardDetails(w, 0), (std::vector<std::u16string>{u"技术沙龙见过", u"来自 · 扫一扫 · 2026/3/4 05:06:07"}));
    EXPECT_EQ(CardDetails(w, 1), (std::vector<std::u16string>{u"请求添加你为好友", u"来自 · 搜索"}));
    ShowTab(w, 1);
    EXPECT_EQ(CardDetails(w, 0), (std::vector<std::u16string>{u"—", u"来自 · 搜索"}));
}

TEST_F(NewFriendsPageTest, CountsIgnoreTheSearchAndEmptyTextsFollowTheTab)
{
    std::vector<FriendRequestItem> requests(150, Request(1, u"张三", true, u"pending"));
    requests.push_back(Request(2, u"李四", true, u"accepted"));
    for (const char16_t* status : {u"pending", u"accepted", u"rejected"})
        requests.push_back(Request(3, u"王五", false, status));
    MainWindow& w = Page(requests);
    EXPECT_EQ(TabCounts(w), (std::vector<std::u16string>{u"150", u"3"}));
    EXPECT_EQ(Cards(w).size(), 151u);

    // A search that matches nothing: the counts stay, the tab's empty text shows.
    w.m_requestQuery = u"nobody";
    w.RenderNewFriends();
    EXPECT_EQ(TabCounts(w), (std::vector<std::u16string>{u"150", u"3"}));
    EXPECT_EQ(Cards(w), (std::vector<std::u16string>{u"暂无好友申请"}));
    // Switching tabs keeps the search.
    ShowTab(w, 1);
    EXPECT_EQ(Cards(w), (std::vector<std::u16string>{u"你还没有发出过好友申请"}));
    w.m_requestQuery = u"王";
    w.RenderNewFriends();
    EXPECT_EQ(Cards(w).size(), 3u);

    // Before the friend list was ever asked for, an empty tab is still loading.
    w.m_friendRequests.clear();
    w.m_contactsLoaded = false;
    w.RenderNewFriends();
    EXPECT_EQ(TabCounts(w), (std::vector<std::u16string>{u"", u""}));
    EXPECT_EQ(Cards(w), (std::vector<std::u16string>{u"正在加载…"}));
}

TEST_F(NewFriendsPageTest, TheDemoAccountAcceptsZhaoLei)
{
    MainWindow& w = DemoPage();
    EXPECT_EQ(Cards(w), (std::vector<std::u16string>{u"赵磊 [拒绝] [接受]", u"刘洋 ✓ 已添加", u"陈静 ✓ 已添加"}));
    EXPECT_EQ(TabCounts(w), (std::vector<std::u16string>{u"1", u"1"}));
    EXPECT_EQ(w.RequestBadge()->Visibility(), Visibility::Visible);
    EXPECT_EQ(w.NavContactsBadge()->Visibility(), Visibility::Visible);
    ShowTab(w, 1);
    EXPECT_EQ(Cards(w), (std::vector<std::u16string>{u"孙悦 等待验证"}));
    ShowTab(w, 0);

    CardButton(w, u"赵磊", u"接受")->RaiseClick();
    ASSERT_TRUE(PumpUntil([&] { return Cards(w).front() == u"赵磊 ✓ 已添加"; }));
    EXPECT_EQ(w.RequestBadge()->Visibility(), Visibility::Collapsed);
    EXPECT_EQ(w.NavContactsBadge()->Visibility(), Visibility::Collapsed);
    EXPECT_TRUE(PumpUntil([&] { return w.m_contactById.count(kZhaolei) == 1; }));
    // The list on the left names the new friend.
    EXPECT_TRUE(HasText(*w.ContactListPanel(), u"赵磊"));
}

TEST_F(NewFriendsPageTest, TheDemoAccountRejectsZhaoLei)
{
    MainWindow& w = DemoPage();
    const auto zhaolei = [&] {
        for (const std::u16string& line : Cards(w))
            if (line.starts_with(u"赵磊")) return line;
        return std::u16string();
    };
    CardButton(w, u"赵磊", u"拒绝")->RaiseClick();
    ASSERT_TRUE(PumpUntil([&] { return zhaolei() == u"赵磊 已拒绝"; })) << plat::Utf16ToUtf8(zhaolei());
    const auto answers = Logged("POST", "/api/friends/handle");
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].GetNamedObject(u"body").GetNamedString(u"action"), u"reject");
    EXPECT_EQ(w.RequestBadge()->Visibility(), Visibility::Collapsed);
    // The service took it as a refusal: a reload shows it so, and no friend came of it.
    w.LoadFriendRequests();
    EXPECT_TRUE(PumpUntil([&] { return w.m_requestLoadApplied == w.m_requestLoadsStarted; }));
    EXPECT_EQ(zhaolei(), u"赵磊 已拒绝");
    EXPECT_EQ(w.m_contactById.count(kZhaolei), 0u);
}

// An answer that fails, however it fails, is said in a notice, as the
// detail panel's actions say theirs; the request stays pending.
TEST_F(NewFriendsPageTest, AFailedAnswerIsSaidAndChangesNothing)
{
    ShownNotices shown;
    std::vector<std::u16string>& notices = shown.texts;
    MainWindow& w = DemoPage();
    struct Case {
        const char* name;
        const char* reply;  // the fault's reply fields
        std::u16string notice;
    };
    const Case cases[] = {
        {"refused with a reason", R"("status":400,"body":{"success":false,"message":"该请求已处理"})", u"该请求已处理"},
        {"500", R"("status":500,"body":{"success":false})", u"操作失败，请稍后重试"},
        {"502 page", R"("status":502,"raw":"<html>bad gateway</html>")", u"无法解析响应(502)"},
        {"408", R"("status":408,"raw":"")", u"无法解析响应(408)"},
        {"429", R"("status":429,"body":{"success":false,"message":"请求过于频繁"})", u"请求过于频繁"},
        {"empty", R"("status":200,"raw":"")", u"无法解析响应(200)"},
        {"truncated", R"("status":200,"raw":"{\"success\":true,\"data\":{\"id\"")", u"无法解析响应(200)"},
        {"HTML", R"("status":200,"raw":"<html><body>维护中</body></html>")", u"无法解析响应(200)"},
        {"dropped", R"("drop":true)", u"网络错误"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        notices.clear();
        Fault(std::string(R"({"path":"/api/friends/handle",)") + c.reply + "}");
        CardButton(w, u"赵磊", u"接受")->RaiseClick();
        WaitFaultsAnswered();
        ASSERT_TRUE(PumpUntil([&] { return !notices.empty(); }));
        EXPECT_TRUE(notices.front().starts_with(c.notice)) << plat::Utf16ToUtf8(notices.front());
        veltra::CloseDialogs(w.Content());
        EXPECT_EQ(Cards(w).front(), u"赵磊 [拒绝] [接受]");
        EXPECT_EQ(w.m_friendRequests.front().status, u"pending");
        EXPECT_EQ(w.RequestBadgeText()->Text(), u"1");
        EXPECT_EQ(w.m_contactById.count(kZhaolei), 0u);
    }
}

// An answer whose reply comes after demo signed out and in again belongs to
// the session that ended: whatever it says, the new session's requests stay
// as its own load showed them, and nothing is said.
TEST_F(NewFriendsPageTest, AnAnswersReplyAfterSigningOutAndInChangesNothing)
{
    ShownNotices shown;
    MainWindow& w = DemoPage();
    for (const char* reply : {R"("status":400,"body":{"success":false,"message":"该请求已处理"})",
                              R"("body":{"success":true})"}) {
        SCOPED_TRACE(reply);
        Fault(std::string(R"({"path":"/api/friends/handle","hold":true,)") + reply + "}");
        Button* accept = CardButton(w, u"赵磊", u"接受");
        ASSERT_TRUE(accept);
        accept->RaiseClick();
        ASSERT_TRUE(PumpUntil([&] {
            return !veltra::ListObjects(plat::JsonObject::Parse(m_svc->Control("GET", "/_control/held").body)).empty();
        }));
        w.OnLogoutClick(nullptr, {});
        SignIn();
        ASSERT_TRUE(PumpUntil([&] { return w.m_contacts.size() == 6 && w.m_friendRequests.size() == 4; }));
        w.SelectNav(1);
        Tap(w.NewFriendsTab());
        shown.texts.clear();

        m_svc->Control("POST", "/_control/release");
        // The answer holds the window until it has taken its reply in.
        ASSERT_TRUE(plat::test::PumpUntil([&] { return m_window.use_count() == 1; }, std::chrono::seconds(60)));
        EXPECT_TRUE(shown.texts.empty()) << plat::Utf16ToUtf8(shown.texts.front());
        EXPECT_EQ(w.m_friendRequests.front().status, u"pending");
        EXPECT_EQ(Cards(w).front(), u"赵磊 [拒绝] [接受]");
        EXPECT_EQ(w.RequestBadgeText()->Text(), u"1");
    }
}

// A success without its lists, or with lists of another kind, answers
// nothing: 刷新 keeps the shown requests, their buttons and the badges.
TEST_F(NewFriendsPageTest, AReplyWithoutTheListsOrWithListsOfAnotherKindKeepsTheShownRequestsAndBadges)
{
    MainWindow& w = DemoPage();
    const auto shown = Cards(w);
    ASSERT_EQ(shown.front(), u"赵磊 [拒绝] [接受]");
    for (const char* body :
         {R"({"success":true})", R"({"success":true,"data":null})", R"({"success":true,"data":{}})",
          R"({"success":true,"data":{"total":7,"page":1}})", R"({"success":true,"data":{"received":null,"sent":null}})",
          R"({"success":true,"data":{"list":"x","received":"x","sent":"x"}})",
          R"({"success":true,"data":{"received":[],"sent":7}})", R"({"success":true,"data":{"received":null,"sent":{}}})",
          R"({"success":true,"data":{"list":[{"id":1}]}})", R"({"success":true,"data":5})",
          R"({"success":true,"data":"x"})", R"({"success":true,"data":[1]})", R"({"success":true,"data":false})"}) {
        SCOPED_TRACE(body);
        ASSERT_TRUE(PumpUntil([&] { return !w.m_requestLoads.Running(); }));
        Fault(std::string(R"({"path":"/api/friends/requests","body":)") + body + "}");
        FindButton(*w.ContactsRightPane(), u"刷新")->RaiseClick();
        WaitFaultsAnswered();
        ASSERT_TRUE(PumpUntil([&] { return !w.m_requestLoads.Running(); }));
        EXPECT_EQ(Cards(w), shown);
        EXPECT_EQ(w.m_friendRequests.size(), 4u);
        EXPECT_EQ(w.RequestBadge()->Visibility(), Visibility::Visible);
        EXPECT_EQ(w.NavContactsBadgeText()->Text(), u"1");
    }
}

// A first load that fails is said as a failure with its retry, never as "no requests".
TEST_F(NewFriendsPageTest, AFailedFirstLoadIsSaidAsAFailureWithItsRetry)
{
    MainWindow& w = DemoPage();
    for (const char* fault : {R"({"path":"/api/friends/requests","status":500,"body":{"success":false}})",
                              R"({"path":"/api/friends/requests","status":429,"raw":"slow down"})",
                              R"({"path":"/api/friends/requests","drop":true,"times":5})",
                              R"({"path":"/api/friends/requests","body":{"success":true,"data":5}})"}) {
        SCOPED_TRACE(fault);
        ASSERT_TRUE(PumpUntil([&] { return !w.m_requestLoads.Running(); }));
        // As after a new sign-in: nothing loaded yet.
        w.ClearContacts();
        w.m_contactsLoaded = true;
        Fault(fault);
        w.LoadFriendRequests();
        WaitFaultsAnswered();
        ASSERT_TRUE(PumpUntil([&] { return !w.m_requestLoads.Running(); }));
        m_svc->Control("DELETE", "/_control/faults");
        EXPECT_TRUE(HasText(*w.ContactsRightPane(), u"加载失败"));
        EXPECT_FALSE(HasText(*w.ContactsRightPane(), u"暂无好友申请"));
        Button* retry = FindButton(*w.ContactsRightPane(), u"点此重试");
        ASSERT_TRUE(retry);
        retry->RaiseClick();
        ASSERT_TRUE(PumpUntil([&] { return w.m_friendRequests.size() == 4; }));
        EXPECT_FALSE(HasText(*w.ContactsRightPane(), u"加载失败"));
    }
}

TEST_F(NewFriendsPageTest, AnExplicitEmptyListHoldsNoRequests)
{
    MainWindow& w = DemoPage();
    for (const char* body :
         {R"({"success":true,"data":{"received":[],"sent":[]}})", R"({"success":true,"data":{"received":[]}})",
          R"({"success":true,"data":{"received":null,"sent":[]}})", R"({"success":true,"data":{"list":[]}})",
          R"({"success":true,"data":[]})"}) {
        SCOPED_TRACE(body);
        w.LoadFriendRequests();
        // A load still under way (the sign-in's, or one owed after it) would
        // take the fault and leave one more load to bring the requests back.
        ASSERT_TRUE(PumpUntil([&] { return w.m_friendRequests.size() == 4 && !w.m_requestLoads.Running(); }));
        Fault(std::string(R"({"path":"/api/friends/requests","body":)") + body + "}");
        w.LoadFriendRequests();
        WaitFaultsAnswered();
        ASSERT_TRUE(PumpUntil([&] { return !w.m_requestLoads.Running(); }));
        EXPECT_TRUE(w.m_friendRequests.empty());
        EXPECT_EQ(Cards(w), (std::vector<std::u16string>{u"暂无好友申请"}));
        EXPECT_EQ(w.RequestBadge()->Visibility(), Visibility::Collapsed);
        EXPECT_EQ(w.NavContactsBadge()->Visibility(), Visibility::Collapsed);
    }
}

TEST_F(NewFriendsPageTest, TheOtherSideSendsAndAnswersThroughThePush)
{
    MainWindow& w = DemoPage();
    WaitRealtimeJoined();
    // 孙悦 asks demo in turn: both badges go up as the push comes.
    ASSERT_EQ(AsUser(kSunyue, "POST", "/api/friends/request", R"({"friendId":10001,"message":"我是孙悦"})").status,
              200);
    ASSERT_TRUE(PumpUntil([&] { return w.RequestBadgeText()->Text() == u"2"; }));
    EXPECT_EQ(w.NavContactsBadgeText()->Text(), u"2");
    EXPECT_EQ(Cards(w).front(), u"孙悦 [拒绝] [接受]");

    // 孙悦 accepts demo's request: the sent tab says so.
    ShowTab(w, 1);
    const std::int64_t sent = w.m_friendRequests.back().requestId;
    ASSERT_EQ(AsUser(kSunyue, "POST", "/api/friends/handle",
                     "{\"requestId\":" + std::to_string(sent) + ",\"action\":\"accept\"}")
                  .status,
              200);
    EXPECT_TRUE(PumpUntil([&] { return Cards(w) == std::vector<std::u16string>{u"孙悦 ✓ 对方已通过"}; }));
    (void)kDemo;
}

// A load answered after a later one applied is old news; so is a load that
// was under way when an answer succeeded.
TEST_F(NewFriendsPageTest, LoadsApplyInTheOrderTheyStarted)
{
    MainWindow& w = DemoPage();
    const std::string old =
        R"({"path":"/api/friends/requests","delayMs":300,"body":{"success":true,"data":{"received":[
             {"id":50001,"status":"pending","user":{"id":10007,"nickname":"赵磊"}}],"sent":[]}}})";
    const int asked = Count("/api/friends/requests");
    Fault(old);
    w.LoadFriendRequests();
    w.LoadFriendRequests();
    ASSERT_TRUE(PumpUntil([&] { return Count("/api/friends/requests") == asked + 2; }));
    WaitFaultsAnswered();
    EXPECT_EQ(w.m_friendRequests.size(), 4u);

    Fault(old);
    w.LoadFriendRequests();
    CardButton(w, u"赵磊", u"接受")->RaiseClick();
    ASSERT_TRUE(PumpUntil([&] { return w.m_friendRequests.front().status == u"accepted"; }));
    WaitFaultsAnswered();
    EXPECT_EQ(w.m_friendRequests.front().status, u"accepted");
    EXPECT_EQ(Cards(w).front(), u"赵磊 ✓ 已添加");
    // A load started after the answer applies.
    w.LoadFriendRequests();
    EXPECT_TRUE(
        PumpUntil([&] { return w.m_requestLoadApplied == w.m_requestLoadsStarted && w.m_friendRequests.size() == 4; }));
}

// A burst of friendRequest pushes while a load is under way asks the service
// once more after it, and that load is the one shown.
TEST_F(NewFriendsPageTest, ABurstOfPushesLoadsOnceMoreAfterTheLoadUnderWay)
{
    MainWindow& w = DemoPage();
    const int asked = Count("/api/friends/requests");
    // The first load is held until the whole burst is handled, however slowly.
    Fault(R"({"path":"/api/friends/requests","hold":true,"body":{"success":true,"data":{"received":[
             {"id":50001,"status":"pending","user":{"id":10007,"nickname":"赵磊"}}],"sent":[]}}})");
    const plat::JsonObject none = plat::JsonObject::Parse(u"{}");
    for (const char16_t* name : {u"friendRequest", u"friend_request", u"newFriendRequest"})
        for (int i = 0; i < 1000; ++i) w.HandleRealtimeEvent(name, none);
    ASSERT_TRUE(PumpUntil([&] { return w.m_realtimeBacklog.empty() && !w.m_realtimeSliceQueued; }));
    ASSERT_TRUE(PumpUntil([&] {
        return !veltra::ListObjects(plat::JsonObject::Parse(m_svc->Control("GET", "/_control/held").body)).empty();
    }));
    m_svc->Control("POST", "/_control/release");
    ASSERT_TRUE(PumpUntil([&] { return !w.m_requestLoads.Running(); }));
    EXPECT_EQ(Count("/api/friends/requests"), asked + 2);
    EXPECT_EQ(w.m_friendRequests.size(), 4u);
}

// The page is rebuilt on every keystroke; typing, also through the input
// method, goes on in the new search box.
// A load's answer builds the page again while the user types in its search
// box: focus, caret and selection go on in the new box, and so does typing.
TEST_F(NewFriendsPageTest, TypingGoesOnWhenALoadBuildsThePageAgain)
{
    MainWindow& w = DemoPage();
    ASSERT_TRUE(PumpUntil([&] { return !w.m_requestLoads.Running(); }));
    auto box = w.m_requestSearchBox.lock();
    ASSERT_TRUE(box->Focus(FocusState::Programmatic));
    automation::TypeText(w, u"07");
    ASSERT_TRUE(PumpUntil([&] { return w.m_requestSearchBox.lock() != box; }));
    box = w.m_requestSearchBox.lock();
    box->Select(1, 1);
    w.LoadFriendRequests();
    ASSERT_TRUE(PumpUntil([&] { return w.m_requestSearchBox.lock() != box && !w.m_requestLoads.Running(); }));
    box = w.m_requestSearchBox.lock();
    EXPECT_EQ(FocusManager::GetFocusedElement(), box);
    EXPECT_EQ(box->SelectionStart(), 1);
    EXPECT_EQ(box->SelectionLength(), 1);
    automation::TypeText(w, u"x");
    ASSERT_TRUE(PumpUntil([&] { return w.m_requestSearchBox.lock() != box; }));
    EXPECT_EQ(w.m_requestQuery, u"0x");
}

TEST_F(NewFriendsPageTest, TypingGoesOnAcrossRebuilds)
{
    MainWindow& w = DemoPage();
    auto first = w.m_requestSearchBox.lock();
    ASSERT_TRUE(first->Focus(FocusState::Programmatic));
    automation::TypeText(w, u"0");
    automation::TypeText(w, u"7");  // before the rebuild: taken in by it
    ASSERT_TRUE(PumpUntil([&] { return w.m_requestSearchBox.lock() != first; }));
    auto box = w.m_requestSearchBox.lock();
    EXPECT_EQ(box->Text(), u"07");
    EXPECT_EQ(FocusManager::GetFocusedElement(), box);
    EXPECT_EQ(box->SelectionStart(), 2);
    EXPECT_EQ(Cards(w), (std::vector<std::u16string>{u"赵磊 [拒绝] [接受]"}));  // 翎澜号 vl_10007
    automation::Compose(w, u"zhao");
    automation::Commit(w, u"赵");
    ASSERT_TRUE(PumpUntil([&] { return w.m_requestSearchBox.lock() != box; }));
    box = w.m_requestSearchBox.lock();
    EXPECT_EQ(w.m_requestQuery, u"07赵");
    EXPECT_EQ(FocusManager::GetFocusedElement(), box);
    EXPECT_EQ(box->SelectionStart(), 3);
    // The caret is kept where it was, not sent to the end.
    box->Select(0, 0);
    automation::TypeText(w, u"x");
    ASSERT_TRUE(PumpUntil([&] { return w.m_requestSearchBox.lock() != box; }));
    EXPECT_EQ(w.m_requestQuery, u"x07赵");
    EXPECT_EQ(w.m_requestSearchBox.lock()->SelectionStart(), 1);
}
