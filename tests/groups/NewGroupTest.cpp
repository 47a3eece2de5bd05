// The new-group flow end to end against the local service: step 1's own
// friends load, its filter, selection and status line, the naming step, the
// create and invite requests, and the chat it opens.
#include "common/Config.h"
#include "common/Dialogs.h"
#include "platform/ui/Automation.h"
#include "platform/ui/ContentDialog.h"
#include "platform/ui/ScrollViewer.h"
#include "platform/ui/StackPanel.h"
#include "tests/groups/GroupsFixture.h"

using namespace plat::ui;
using namespace veltra::test;
using winrt::VeltraIM::implementation::NgCandidate;

namespace {

// Walks the new-group card through its two steps, choosing friends from a freshly loaded list and
// then naming and creating the group. OpenStep1 opens the first step, ChooseAndName carries on to
// the naming box, and CreateButton and ErrorLine read that second step. Tests script a reply with
// Fault or FaultFriends before the action that asks for it, then compare the window's fields, its
// controls and the logged requests. Replies are taken in while the UI loop is pumped, so checks on
// their effect come after a wait.
class NewGroupTest : public GroupsFixture {
protected:
    void TearDown() override
    {
        // One test's observer captures its locals by reference. They are gone once the test body
        // returns, even early through a failed ASSERT, so the observer is cleared before the base
        // class tears down and a late dialog could call it.
        veltra::SetInfoDialogObserverForTesting({});
        GroupsFixture::TearDown();
    }
    // Step 1 from the chats page's button; waits for its friends unless told not to.
    void OpenStep1(bool wait = true)
    {
        UnnamedButton(u"发起群聊")->RaiseClick();
        if (wait) {
            // This relies on the click setting m_ngLoading before it returns; otherwise the wait
            // would end at once, with no friends listed. A failed ASSERT leaves only this helper,
            // not the calling test.
            ASSERT_TRUE(PumpUntil([&] { return !W().m_ngLoading; }));
        }
    }
    UIElement& Overlay() { return *W().OverlayHost(); }
    std::shared_ptr<Border> Row(std::size_t i)
    {
        return std::dynamic_pointer_cast<Border>(W().m_ngList->Children().GetAt(i));
    }
    // The name line of a row: avatar initials and the account line left aside.
    static std::u16string NameOf(Border& row)
    {
        // The indexes follow the row's layout: child 0 is the check box that CheckOf reads, and
        // child 2 is the text column, whose first line is the name. Rearranging the row means
        // changing both helpers.
        auto line = std::dynamic_pointer_cast<StackPanel>(row.Child());
        auto texts = std::dynamic_pointer_cast<StackPanel>(line->Children().GetAt(2));
        return std::dynamic_pointer_cast<TextBlock>(texts->Children().GetAt(0))->Text();
    }
    static std::shared_ptr<CheckBox> CheckOf(Border& row)
    {
        auto line = std::dynamic_pointer_cast<StackPanel>(row.Child());
        return std::dynamic_pointer_cast<CheckBox>(line->Children().GetAt(0));
    }
    std::vector<std::u16string> Listed()
    {
        std::vector<std::u16string> out;
        for (std::size_t i = 0; i < W().m_ngList->Children().Size(); ++i) out.push_back(NameOf(*Row(i)));
        return out;
    }
    void TapFriend(const std::u16string& name)
    {
        // The first row with the name takes the tap and the search stops, so scripted friends need
        // distinct names. A miss marks the test failed but lets it run on.
        for (std::size_t i = 0; i < W().m_ngList->Children().Size(); ++i)
            if (NameOf(*Row(i)) == name) return Tap(Row(i));
        ADD_FAILURE() << "no row " << plat::Utf16ToUtf8(name);
    }
    // The search box is the first TextBox in the overlay, which holds only for step 1. Setting its
    // text from code drives the filter just as typing does.
    void Search(const std::u16string& text) { All<TextBox>(Overlay()).at(0)->Text(text); }
    std::u16string Status() { return W().m_ngStatusText->Text(); }
    std::u16string Counter() { return W().m_ngCountText->Text(); }
    // The naming step after choosing these friends in this order.
    void ChooseAndName(const std::vector<std::u16string>& names)
    {
        // Starting from step 1 asks for the friends again, so a scripted list must be set before
        // this call, and set again before another one.
        OpenStep1();
        for (const auto& n : names) TapFriend(n);
        W().m_ngNextButton->RaiseClick();
        ASSERT_TRUE(NameBox() != nullptr);
    }
    TextBox* NameBox()
    {
        // Matching on the placeholder keeps step 1's search box out, so a non-null result also
        // proves that the naming step is up.
        for (auto* box : All<TextBox>(Overlay()))
            if (box->PlaceholderText() == u"请输入群名称") return box;
        return nullptr;
    }
    TextBlock* ErrorLine()
    {
        // The error line is recognised by its opaque red, and a collapsed one is passed over, so
        // null means that no error is showing.
        for (auto* t : All<TextBlock>(Overlay())) {
            auto red = std::dynamic_pointer_cast<SolidColorBrush>(t->Foreground());
            if (red && red->Color() == Color{255, 239, 68, 68} && t->Visibility() == Visibility::Visible) return t;
        }
        return nullptr;
    }
    Button* CreateButton()
    {
        // The label changes while a creation is running; trying both finds the button in either
        // state.
        Button* b = FindButton(Overlay(), u"创建群聊");
        return b ? b : FindButton(Overlay(), u"创建中…");
    }
    void FaultFriends(const std::string& list, int delayMs = 0)
    {
        // The list is pasted in unescaped and must be a valid JSON array. The three closing braces
        // end data, body and the fault itself.
        Fault(R"({"method":"GET","path":"/api/friends","delayMs":)" + std::to_string(delayMs) +
              R"(,"body":{"success":true,"data":{"list":)" + list + "}}}");
    }
    // Waits until the service has answered every request logged for the path.
    void WaitAnswered(const std::string& method, const std::string& path, std::size_t n)
    {
        // An entry gains its status once answered. The log keeps earlier requests for the path, so
        // n counts from its start: a caller expecting two more passes the old size plus 2.
        ASSERT_TRUE(PumpUntil([&] {
            const auto logged = Logged(method, path);
            if (logged.size() < n) return false;
            for (const auto& r : logged)
                if (!r.HasKey(u"status")) return false;
            return true;
        }));
        // An answer from the service still has to be taken in by the window, so the loop runs a
        // little longer.
        plat::test::PumpUiFor(std::chrono::milliseconds(50));
    }
};

// Either step's card takes the focus as it opens, in its box: Escape closes
// it without a click inside, as it closes the other cards; other keys go to
// the box.
TEST_F(NewGroupTest, EscapeClosesBothSteps)
{
    SignInAs(u"demo");
    for (bool naming : {false, true}) {
        SCOPED_TRACE(naming ? "naming" : "choosing");
        if (naming) ChooseAndName({u"王芳"});
        else OpenStep1();
        W().UpdateNow();
        TextBox* box = naming ? NameBox() : All<TextBox>(Overlay()).at(0);
        ASSERT_NE(box->FocusState(), FocusState::Unfocused);
        // The naming box opens with a proposed name and the search box empty, so growth by one
        // character is checked instead of the text itself.
        const std::size_t before = box->Text().size();
        plat::ui::automation::TypeText(W(), u"x");
        EXPECT_EQ(box->Text().size(), before + 1);
        EXPECT_EQ(Overlay().Visibility(), Visibility::Visible);
        plat::ui::automation::PressKey(W(), VirtualKey::Escape);
        EXPECT_EQ(Overlay().Visibility(), Visibility::Collapsed);
    }
}

TEST_F(NewGroupTest, FriendsFromEveryAliasOfficialAndIdLessLeftOut)
{
    MainWindow& w = SignInAs(u"demo");
    // Ten entries give six candidates: 17 and 18 are flagged official, one has no id and one is
    // not an object. Fields may sit on the entry or inside friend, user or target. For 15 the
    // nested remark 己 wins over the outer nickname 戊, and 14, with no name at all, becomes 用户#14.
    FaultFriends(R"([
        {"friendId":11,"remark":"甲","avatar":"/uploads/a.png","veltraId":"v11","isOnline":true},
        {"friend":{"id":12,"nickname":"乙","avatar_url":"/uploads/b.png","veltra_id":"v12","online":true}},
        {"user":{"id":13,"username":"bing"}},
        {"target":{"id":14}},
        {"id":15,"nickname":"戊","friend":{"remark":"己"}},
        {"id":16,"remark":"官方客服"},
        {"id":17,"nickname":"O","isOfficial":true},
        {"id":18,"friend":{"nickname":"P","role":"official"}},
        {"nickname":"无号"},
        "text"])");
    OpenStep1();
    const std::u16string base = veltra::ApiBaseUrl();
    const std::vector<NgCandidate> expected = {
        {11, u"甲", base + u"/uploads/a.png", u"v11", true},
        {12, u"乙", base + u"/uploads/b.png", u"v12", true},
        {13, u"bing", u"", u"", false},
        {14, u"用户#14", u"", u"", false},
        {15, u"己", u"", u"", false},
        // A name that reads official proves nothing: only the service's flag leaves a friend out.
        {16, u"官方客服", u"", u"", false},
    };
    ASSERT_EQ(w.m_ngCandidates.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const NgCandidate& got = w.m_ngCandidates[i];
        const NgCandidate& e = expected[i];
        EXPECT_EQ(std::tie(got.id, got.name, got.avatar, got.accountNo, got.online),
                  std::tie(e.id, e.name, e.avatar, e.accountNo, e.online))
            << i;
    }
    EXPECT_EQ(Listed().size(), expected.size());
    EXPECT_TRUE(HasText(*Row(0), u"翎澜号 v11"));
    EXPECT_EQ(All<TextBlock>(*Row(2)).size(), 2u) << "initials and name, no account line";
    EXPECT_EQ(Status(), u"");
}

TEST_F(NewGroupTest, FilterIsTrimmedAndExactAndHiddenChoicesStayCounted)
{
    MainWindow& w = SignInAs(u"demo");
    OpenStep1();
    // The unfiltered list is kept as the expected result of the blank query, which therefore also
    // checks that the order comes back unchanged.
    const std::vector<std::u16string> all = Listed();
    ASSERT_EQ(all.size(), 5u) << "six friends, the official one left out";
    EXPECT_EQ(std::count(all.begin(), all.end(), u"翎澜团队"), 0);
    EXPECT_EQ(Counter(), u"已选择 0 人");
    EXPECT_FALSE(w.m_ngNextButton->IsEnabled());

    TapFriend(u"张伟");
    EXPECT_EQ(Counter(), u"已选择 1 人");
    EXPECT_TRUE(w.m_ngNextButton->IsEnabled());
    struct Case {
        std::u16string query;
        std::vector<std::u16string> shown;
        std::u16string status;
    };
    // Part of a name is enough, as 王 finds 王芳. Case counts in the account number: vl_10003 finds
    // her and VL_10003 finds nobody.
    const Case cases[] = {
        {u" \t\r\n", all, u""},
        {u"王", {u"王芳"}, u""},
        {u"  王芳 ", {u"王芳"}, u""},
        {u"vl_10003", {u"王芳"}, u"" /* the account number alone */},
        {u"VL_10003", {}, u"没有匹配的好友"},
        {u"洋洋", {u"洋洋"}, u""},
    };
    for (const Case& c : cases) {
        Search(c.query);
        EXPECT_EQ(Listed(), c.shown) << plat::Utf16ToUtf8(c.query);
        EXPECT_EQ(Status(), c.status) << plat::Utf16ToUtf8(c.query);
        EXPECT_EQ(w.m_ngQuery, c.query) << "kept as typed";
        // 张伟 is hidden by most queries and stays chosen and counted.
        EXPECT_EQ(Counter(), u"已选择 1 人");
        // The selection is held as ids apart from the rows, so rebuilding the list for a query
        // does not lose a choice whose row is hidden.
        EXPECT_EQ(w.m_ngSelected, std::vector<std::int64_t>{kZhangwei});
    }
}

TEST_F(NewGroupTest, StatusLineWhileLoadingAfterAFailureAndWhenTypingAfterIt)
{
    MainWindow& w = SignInAs(u"demo");
    // The 150 ms delay leaves time to type while the load is still out; the loading text must
    // survive that.
    Fault(R"({"method":"GET","path":"/api/friends","delayMs":150,"status":500,)"
          R"("body":{"success":false,"message":"服务繁忙"}})");
    OpenStep1(false);
    EXPECT_EQ(Status(), u"正在加载好友…");
    Search(u"张");
    EXPECT_EQ(Status(), u"正在加载好友…") << "typing while loading";
    ASSERT_TRUE(PumpUntil([&] { return !w.m_ngLoading; }));
    EXPECT_EQ(Status(), u"好友加载失败，请稍后重试");
    EXPECT_TRUE(Listed().empty());
    EXPECT_FALSE(w.m_ngNextButton->IsEnabled());
    // Typing works the status out again from the list, which the failure left empty, so the
    // failure text gives way to the plain "no friends" one.
    Search(u"");
    EXPECT_EQ(Status(), u"暂无好友");
}

TEST_F(NewGroupTest, OverlappingLoadsApplyOnlyTheLatest)
{
    MainWindow& w = SignInAs(u"demo");
    struct Case {
        const char* name;
        std::string late;  // the first load's delayed reply
    };
    // Either reply would show if it were applied late: the success would cut five friends to two
    // and rename 张伟 to 旧名, and the failure would put an error in the status line.
    const Case cases[] = {
        {"a late success", R"({"success":true,"data":{"list":[{"id":10002,"nickname":"旧名"},{"id":10003}]}})"},
        {"a late failure", R"({"success":false,"message":"超时"})"},
    };
    for (const Case& c : cases) {
        // The delayed reply is meant for the first load alone; the second must get the service's
        // real list, and get it sooner.
        Fault(R"({"method":"GET","path":"/api/friends","delayMs":250,"body":)" + c.late + "}");
        const std::size_t before = Logged("GET", "/api/friends").size();
        OpenStep1(false);
        // Opened again while the first load is out: the second is answered first.
        OpenStep1(false);
        // Both answers must be in before anything is checked. Stopping after the second load would
        // pass without the late reply having had its chance to do damage.
        WaitAnswered("GET", "/api/friends", before + 2);
        EXPECT_FALSE(w.m_ngLoading) << c.name;
        std::vector<std::u16string> listed = Listed();
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, (std::vector<std::u16string>{u"张伟", u"李娜", u"洋洋", u"王芳", u"陈静"})) << c.name;
        EXPECT_EQ(w.m_ngCandidates.size(), 5u) << c.name;
        EXPECT_EQ(Status(), u"") << c.name;
        w.HideOverlay();
    }
}

TEST_F(NewGroupTest, TheRowTakesTheTapAndTogglesInSelectionOrder)
{
    MainWindow& w = SignInAs(u"demo");
    OpenStep1();
    // A tap on the check box lands on its row.
    w.Content()->UpdateLayout();
    auto row = Row(0);
    auto check = CheckOf(*row);
    const Point centre =
        check->TransformToAncestor(Point{check->ActualWidth() / 2, check->ActualHeight() / 2}, w.OverlayHost().get());
    UIElement* hit = w.OverlayHost()->HitTest(centre);
    ASSERT_NE(hit, nullptr);
    EXPECT_NE(hit, check.get());
    bool inRow = false;
    // The hit may be any element inside the row, so its ancestors are walked until the row itself
    // turns up.
    for (UIElement* e = hit; e; e = e->Parent()) inRow = inRow || e == row.get();
    EXPECT_TRUE(inRow);

    // The taps select 10006, 10002 and 10003, and the second tap on 张伟 removes 10002. That leaves
    // 10006, 10003: in order of choice, not of id.
    TapFriend(u"陈静");
    TapFriend(u"张伟");
    TapFriend(u"王芳");
    TapFriend(u"张伟");
    EXPECT_EQ(w.m_ngSelected, (std::vector<std::int64_t>{kChenjing, kWangfang}));
    for (std::size_t i = 0; i < w.m_ngList->Children().Size(); ++i) {
        const std::u16string name = NameOf(*Row(i));
        EXPECT_EQ(CheckOf(*Row(i))->IsChecked(), name == u"陈静" || name == u"王芳") << plat::Utf16ToUtf8(name);
    }
    EXPECT_EQ(Counter(), u"已选择 2 人");

    // The naming step's "返回" starts afresh.
    w.m_ngNextButton->RaiseClick();
    EXPECT_TRUE(HasText(Overlay(), u"已选择 2 位成员"));
    // Counted before going back, so that exactly one further load can be put down to the 返回
    // button.
    const std::size_t loads = Logged("GET", "/api/friends").size();
    FindButton(Overlay(), u"返回")->RaiseClick();
    EXPECT_TRUE(w.m_ngSelected.empty());
    EXPECT_EQ(Counter(), u"已选择 0 人");
    EXPECT_FALSE(w.m_ngNextButton->IsEnabled());
    ASSERT_TRUE(PumpUntil([&] { return !w.m_ngLoading; }));
    EXPECT_EQ(Logged("GET", "/api/friends").size(), loads + 1);
    EXPECT_EQ(Listed().size(), 5u);
}

TEST_F(NewGroupTest, ProposedNameAndALongerOneKeptWhole)
{
    MainWindow& w = SignInAs(u"demo");
    ChooseAndName({u"陈静", u"张伟", u"王芳"});
    // The number counts the user as well: three chosen friends plus one make 4.
    EXPECT_EQ(NameBox()->Text(), u"陈静、张伟、王芳(4)");
    EXPECT_EQ(NameBox()->MaxLength(), 30);
    w.HideOverlay();

    FaultFriends(
        R"([{"id":10002,"nickname":"第一位很长很长名字的好友甲"},{"id":10003,"nickname":"第二位很长很长名字的好友乙"},)"
        R"({"id":10004,"nickname":"第三位很长很长名字的好友丙"},{"id":10006,"nickname":"丁"}])");
    // With four friends the first three chosen are named, 等 stands for the rest, and the count is
    // 5. 丁 is last in the reply but second here, since names follow the order of choice.
    ChooseAndName({u"第一位很长很长名字的好友甲", u"丁", u"第二位很长很长名字的好友乙", u"第三位很长很长名字的好友丙"});
    const std::u16string proposed = u"第一位很长很长名字的好友甲、丁、第二位很长很长名字的好友乙 等(5)";
    // The proposal is 34 code units long, past the box's limit of 30. Without this check a
    // shortened test name could let the next comparison pass without testing the limit.
    ASSERT_GT(proposed.size(), 30u);
    EXPECT_EQ(NameBox()->Text(), proposed) << "set by code, not cut";
}

TEST_F(NewGroupTest, BlankNameAndRefusalsStayOnTheCard)
{
    MainWindow& w = SignInAs(u"demo");
    ChooseAndName({u"张伟"});
    NameBox()->Text(u" \t ");
    CreateButton()->RaiseClick();
    ASSERT_NE(ErrorLine(), nullptr);
    EXPECT_EQ(ErrorLine()->Text(), u"群名称不能为空");
    // Gives a wrongly sent creation time to reach the log before its absence is checked.
    plat::test::PumpUiFor(std::chrono::milliseconds(30));
    EXPECT_TRUE(Logged("POST", "/api/groups").empty());

    struct Case {
        const char* name;
        std::string body;
        std::u16string shown;
    };
    // The message is shown first, then error if the message is empty, then a fixed text. The last
    // reply carries a group id, yet must not lead to a chat.
    const Case cases[] = {
        {"message", R"({"success":false,"message":"群名称含有敏感词","error":"bad"})", u"群名称含有敏感词"},
        {"error when the message is empty", R"({"success":false,"message":"","error":"名称过长"})", u"名称过长"},
        {"neither", R"({"success":false})", u"创建失败，请稍后重试"},
        {"a success that is not true", R"({"success":"true","data":{"id":20001}})", u"创建失败，请稍后重试"},
    };
    NameBox()->Text(u"新群");
    const std::size_t convs = w.m_convs.size();
    for (const Case& c : cases) {
        // The 60 ms delay keeps the creation running long enough to see the old error hidden, the
        // button disabled and its label changed.
        Fault(R"({"method":"POST","path":"/api/groups","delayMs":60,"status":400,"body":)" + c.body + "}");
        CreateButton()->RaiseClick();
        EXPECT_EQ(ErrorLine(), nullptr) << c.name << ": collapsed while creating";
        EXPECT_FALSE(CreateButton()->IsEnabled()) << c.name;
        EXPECT_NE(FindButton(Overlay(), u"创建中…"), nullptr) << c.name;
        ASSERT_TRUE(PumpUntil([&] { return CreateButton()->IsEnabled(); })) << c.name;
        ASSERT_NE(ErrorLine(), nullptr) << c.name;
        EXPECT_EQ(ErrorLine()->Text(), c.shown) << c.name;
        EXPECT_NE(FindButton(Overlay(), u"创建群聊"), nullptr) << c.name;
        EXPECT_EQ(w.m_convs.size(), convs) << c.name;
    }
    // 20001 is the id in the last case's reply; an invitation there would mean the reply had been
    // taken for a created group.
    EXPECT_TRUE(Logged("POST", "/api/groups/20001/invite").empty());
}

TEST_F(NewGroupTest, CreatingSendsTheSelectionInvitesAndOpensTheChat)
{
    MainWindow& w = SignInAs(u"demo");
    w.OpenConversation(2);
    // The open chat is remembered by its target because the new chat goes in at the front and
    // moves it from index 2 to 3.
    const std::int64_t openTarget = w.m_convs[2].targetId;
    const std::size_t convs = w.m_convs.size();
    ChooseAndName({u"陈静", u"张伟", u"李娜"});
    NameBox()->Text(u"  周末徒步  ");
    CreateButton()->RaiseClick();
    // The checks below read both logs without waiting again, so they depend on the invitation
    // having been logged by the time the card is gone.
    ASSERT_TRUE(PumpUntil([&] { return w.OverlayHost()->Children().Size() == 0; }));

    const auto creates = Logged("POST", "/api/groups");
    ASSERT_EQ(creates.size(), 1u);
    // The name is trimmed and the ids stay in order of choice under all three keys, unlike the
    // invite card, which sends them ascending.
    EXPECT_EQ(BodyOf(creates[0]),
              R"({"name":"周末徒步","description":"","members":[10006,10002,10004],"memberIds":[10006,10002,10004],)"
              R"("userIds":[10006,10002,10004],"category":"normal","isPublic":false,"joinNeedApproval":true})");
    ASSERT_EQ(w.m_convs.size(), convs + 1);
    const auto& conv = w.m_convs[0];
    const std::int64_t id = conv.targetId;
    const auto invites = Logged("POST", "/api/groups/" + std::to_string(id) + "/invite");
    ASSERT_EQ(invites.size(), 1u);
    EXPECT_EQ(BodyOf(invites[0]), R"({"userIds":[10006,10002,10004]})");
    EXPECT_TRUE(conv.isGroup);
    EXPECT_EQ(conv.title, u"周末徒步");
    // Three chosen friends plus the creator.
    EXPECT_EQ(conv.memberCount, 4);
    EXPECT_EQ(conv.unread, 0);
    EXPECT_GT(conv.conversationId, 0);
    EXPECT_EQ(conv.lastTimeMs % 1000, 0);
    EXPECT_EQ(w.m_convs[3].targetId, openTarget) << "the open chat moved down by one";
    EXPECT_EQ(w.m_activeConv, 0);
    EXPECT_EQ(w.m_selectedGroupId, id);
    // The groups and the new group's detail are loaded again.
    ASSERT_TRUE(PumpUntil([&] { return Group(id) != nullptr && w.m_groupMemberCache[id].size() == 4; }));
    EXPECT_TRUE(w.ChatArea()->Visibility() == Visibility::Visible);
}

TEST_F(NewGroupTest, TheNewChatKeepsTheOpenChatAndTakesAnAbsoluteAvatar)
{
    MainWindow& w = SignInAs(u"demo");
    w.OpenConversation(2);
    const std::int64_t openTarget = w.m_convs[2].targetId;
    // Called directly, with no request involved. The 2 is the number of friends invited, so the
    // chat shows 3 members, and the active index follows its chat from 2 to 3.
    w.NgAddGroupConversation(29999, u"新群", 2,
                             plat::JsonObject::Parse(std::string_view(R"({"avatar":"/uploads/g/29999.png"})")));
    EXPECT_EQ(w.m_activeConv, 3);
    EXPECT_EQ(w.m_convs[3].targetId, openTarget);
    EXPECT_EQ(w.m_convs[0].avatar, veltra::ApiBaseUrl() + u"/uploads/g/29999.png");
    EXPECT_EQ(w.m_convs[0].memberCount, 3);
    // Held already: nothing is added.
    w.NgAddGroupConversation(29999, u"新群", 2, plat::JsonObject());
    EXPECT_EQ(w.m_activeConv, 3);
    EXPECT_EQ(std::count_if(w.m_convs.begin(), w.m_convs.end(), [](const auto& c) { return c.targetId == 29999; }), 1);
}

TEST_F(NewGroupTest, AReplyWithAnUploadedAvatarOrAHeldGroup)
{
    MainWindow& w = SignInAs(u"demo");
    // An id no group has: the invitation fails unseen and the chat still opens.
    Fault(R"({"method":"POST","path":"/api/groups","body":{"success":true,)"
          R"("data":{"id":29999,"avatar":"/uploads/g/29999.png","conversationId":39999}}})");
    ChooseAndName({u"张伟"});
    CreateButton()->RaiseClick();
    ASSERT_TRUE(PumpUntil([&] { return IndexOf(w, 29999, true) == 0 && w.m_activeConv == 0; }));
    EXPECT_EQ(w.m_convs[0].avatar, veltra::ApiBaseUrl() + u"/uploads/g/29999.png");
    EXPECT_EQ(w.m_convs[0].conversationId, 39999);

    // Looked up after the first creation, which put a chat at the front and so shifted the
    // indexes.
    const int held = IndexOf(w, kProject, true);
    ASSERT_GE(held, 0);
    const std::size_t convs = w.m_convs.size();
    Fault(R"({"method":"POST","path":"/api/groups","body":{"success":true,"data":{"groupId":20001}}})");
    ChooseAndName({u"张伟"});
    CreateButton()->RaiseClick();
    // A reply naming a group already in the list, here through groupId instead of id, opens the
    // existing chat at its own index and leaves the list's length alone.
    ASSERT_TRUE(PumpUntil([&] { return w.m_activeConv == held; }));
    EXPECT_EQ(w.m_convs.size(), convs);
    EXPECT_EQ(w.m_selectedGroupId, kProject);
}

TEST_F(NewGroupTest, TheCreationFindsItsCardAndSessionAgainAfterEachWait)
{
    MainWindow& w = SignInAs(u"demo");
    std::vector<std::u16string> dialogs;
    std::shared_ptr<ContentDialog> open;
    // Keeps the text of the dialogs for comparison, and the latest dialog itself so that the test
    // can close it before going on.
    veltra::SetInfoDialogObserverForTesting([&](const std::shared_ptr<ContentDialog>& d) {
        dialogs.push_back(unbox_value_or<std::u16string>(d->Content()));
        open = d;
    });
    // Refused after the card was closed: told in a dialog, the other card stays.
    ChooseAndName({u"张伟"});
    Fault(R"({"method":"POST","path":"/api/groups","delayMs":120,"status":400,)"
          R"("body":{"success":false,"message":"创建太频繁"}})");
    CreateButton()->RaiseClick();
    // Opening another card while the creation is out takes the naming card away, so its result has
    // to be told elsewhere.
    w.ShowInviteMembers(kProject);
    const auto other = w.OverlayHost()->Children().GetAt(0);
    ASSERT_TRUE(PumpUntil([&] { return !dialogs.empty(); }));
    EXPECT_EQ(dialogs, std::vector<std::u16string>{u"创建太频繁"});
    // Comparing the element itself shows that the other card was left in place, not closed and
    // built anew.
    EXPECT_EQ(w.OverlayHost()->Children().GetAt(0), other);
    open->Hide();
    plat::test::PumpUiFor(std::chrono::milliseconds(20));

    // Accepted after the card was closed: the other card stays, the chat opens.
    ChooseAndName({u"张伟"});
    Fault(R"({"method":"POST","path":"/api/groups","delayMs":120,)"
          R"("body":{"success":true,"data":{"id":29998}}})");
    CreateButton()->RaiseClick();
    w.ShowInviteMembers(kProject);
    const auto second = w.OverlayHost()->Children().GetAt(0);
    ASSERT_TRUE(PumpUntil([&] { return IndexOf(w, 29998, true) == 0; }));
    ASSERT_EQ(w.OverlayHost()->Children().Size(), 1u);
    EXPECT_EQ(w.OverlayHost()->Children().GetAt(0), second);

    // Accepted after the session ended: no chat, nothing opened.
    ChooseAndName({u"张伟"});
    Fault(R"({"method":"POST","path":"/api/groups","delayMs":120,)"
          R"("body":{"success":true,"data":{"id":29997}}})");
    CreateButton()->RaiseClick();
    // The session ends while the accepted reply is still on its way, so the id 29997 must leave no
    // invitation, chat or selected group behind.
    w.ResetToSignIn();
    WaitAnswered("POST", "/api/groups", 1);
    plat::test::PumpUiFor(std::chrono::milliseconds(50));
    EXPECT_TRUE(Logged("POST", "/api/groups/29997/invite").empty()) << "nothing sent for an ended session";
    EXPECT_EQ(IndexOf(w, 29997, true), -1);
    EXPECT_TRUE(w.m_convs.empty() || w.m_convs[0].targetId != 29997);
    EXPECT_EQ(w.m_selectedGroupId, 0);
}

}  // namespace

// Friends named with direction controls or marks ("\u202Egpj.exe陈静" would
// read "静陈exe.jpg") are listed, and proposed as the group's name, as they read.
TEST_F(NewGroupTest, NamesShowWithoutDirectionControlsOrMarks)
{
    SignInAs(u"demo");
    const std::string friends = R"([{"id":10006,"remark":"\u202Egpj.exe陈静"},{"id":10002,"nickname":"\u200Fpdf\u200F.exe"},)"
                                R"({"id":10003,"nickname":"\u2067王\u061C芳\u2069"}])";
    FaultFriends(friends);
    OpenStep1();
    EXPECT_EQ(Listed(), (std::vector<std::u16string>{u"gpj.exe陈静", u"pdf.exe", u"王芳"}));
    W().HideOverlay();
    // The naming flow opens step 1 again and so loads the friends again, which needs the scripted
    // list a second time.
    FaultFriends(friends);
    ChooseAndName({u"gpj.exe陈静", u"pdf.exe", u"王芳"});
    EXPECT_EQ(NameBox()->Text(), u"gpj.exe陈静、pdf.exe、王芳(4)");
}
