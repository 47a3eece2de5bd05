// The group actions end to end against the local service: switches, the
// introduction, the announcement, removal, leaving and dissolving, and what
// the window keeps when the service refuses them.
#include "common/Dialogs.h"
#include "platform/ui/ContentDialog.h"
#include "tests/groups/GroupsFixture.h"

using namespace plat::ui;
using namespace veltra::test;

namespace {

class GroupActionsTest : public GroupsFixture {
protected:
    void TearDown() override
    {
        veltra::SetInfoDialogObserverForTesting({});
        GroupsFixture::TearDown();
    }
    ToggleSwitch* Switch(int i) { return Switches().at(static_cast<std::size_t>(i)); }
    // The announcement editor's parts while it is shown.
    TextBox* EditorBox()
    {
        return All<TextBox>(*W().OverlayHost()).empty() ? nullptr : All<TextBox>(*W().OverlayHost())[0];
    }
    Button* PublishButton() { return FindButton(*W().OverlayHost(), u"发布公告"); }
    bool EditorShown() { return W().OverlayHost()->Children().Size() == 1 && EditorBox() != nullptr; }
    // Clicks the button below root that shows the text; false when there is none.
    static bool Click(UIElement& root, const std::u16string& text)
    {
        Button* button = FindButton(root, text);
        if (button) button->RaiseClick();
        return button != nullptr;
    }
    // Clicks the page's leave or dissolve button, then the card's confirm button.
    void LeaveConfirmed(const std::u16string& button, const std::u16string& confirm)
    {
        ASSERT_TRUE(Click(Page(), button));
        ASSERT_TRUE(Click(*W().OverlayHost(), confirm));
    }
};

TEST_F(GroupActionsTest, MuteAllOnAndOffSendsOnePutEachWithThatKeyAlone)
{
    MainWindow& w = SignInAs(u"demo");
    OpenGroup(kProject, 2);
    ASSERT_FALSE(Switch(2)->IsOn());
    Switch(2)->IsOn(true);
    WaitFor("/api/groups/20001/members", 1);
    ASSERT_TRUE(PumpUntil([&] { return Group(kProject)->muteAll; }));
    Switch(2)->IsOn(false);
    ASSERT_TRUE(PumpUntil([&] { return !Group(kProject)->muteAll; }));
    const auto puts = Logged("PUT", "/api/groups/20001");
    ASSERT_EQ(puts.size(), 2u);
    EXPECT_EQ(BodyOf(puts[0]), R"({"muteAll":true})");
    EXPECT_EQ(BodyOf(puts[1]), R"({"muteAll":false})");
    // Drawn again from the stored value.
    EXPECT_FALSE(Switch(2)->IsOn());
    EXPECT_EQ(w.m_groupTab, 2);
}

TEST_F(GroupActionsTest, IntroductionSentOnlyWhenChanged)
{
    MainWindow& w = SignInAs(u"demo");
    OpenGroup(kProject, 2);
    auto intro = Shared(IntroBox());
    Focus(intro, false);
    plat::test::PumpUiFor(std::chrono::milliseconds(30));
    EXPECT_EQ(Logged("PUT", "/api/groups/20001").size(), 0u) << "unchanged";

    std::static_pointer_cast<TextBox>(intro)->Text(u"新的简介 ");
    Focus(intro, false);
    ASSERT_TRUE(PumpUntil([&] { return Group(kProject)->description == u"新的简介 "; }));
    const auto puts = Logged("PUT", "/api/groups/20001");
    ASSERT_EQ(puts.size(), 1u);
    EXPECT_EQ(BodyOf(puts[0]), R"({"description":"新的简介 "})");
    EXPECT_EQ(IntroBox()->Text(), u"新的简介 ");
    (void)w;
}

TEST_F(GroupActionsTest, RemovalReloadsAndShowsTheMemberUntilThen)
{
    MainWindow& w = SignInAs(u"demo");
    OpenGroup(kProject);
    ResetCounts();
    Button* remove = RemoveButtonOf(u"李娜");
    ASSERT_NE(remove, nullptr);
    remove->RaiseClick();
    ASSERT_TRUE(PumpUntil([&] { return Count("/api/groups/20001") == 1; }));
    EXPECT_TRUE(w.m_groupDetailLoading[kProject]);
    EXPECT_TRUE(HasText(Page(), u"李娜")) << "until the reloaded list arrives";
    ASSERT_TRUE(PumpUntil([&] { return !HasText(Page(), u"李娜"); }));
    EXPECT_EQ(Logged("DELETE", "/api/groups/20001/members/10004").size(), 1u);
    EXPECT_EQ(w.m_groupMembers.size(), 4u);
    EXPECT_EQ(w.m_groupMemberCache.at(kProject).size(), 4u);
}

TEST_F(GroupActionsTest, LeavingOneOfTwoSelectsTheOtherAndReloadsIt)
{
    MainWindow& w = SignInAs(u"demo");
    OpenGroup(kProject);
    OpenGroup(kBadminton, 2);
    ResetCounts();
    LeaveConfirmed(u"退出该群", u"退出");
    ASSERT_TRUE(PumpUntil([&] { return Group(kBadminton) == nullptr; }));
    EXPECT_EQ(w.m_selectedGroupId, kProject);
    // Its cached members at once, then its reload.
    EXPECT_EQ(w.m_groupMembers.size(), 5u);
    EXPECT_EQ(w.m_groupTab, 2);
    WaitFor("/api/groups/20001/members", 1);
    EXPECT_EQ(Count("/api/groups/20001"), 1);
    // The chat stays in the list.
    EXPECT_GE(IndexOf(w, kBadminton, true), 0);
}

TEST_F(GroupActionsTest, DissolvingTheOnlyGroupLeavesTheEmptyPage)
{
    MainWindow& w = SignInAs(u"demo");
    OpenGroup(kBadminton);
    OpenGroup(kProject, 2);
    w.m_groups.erase(w.m_groups.begin() + 1);  // as if the list held this group alone
    ResetCounts();
    LeaveConfirmed(u"解散该群", u"解散");
    ASSERT_TRUE(PumpUntil([&] { return w.m_groups.empty(); }));
    EXPECT_EQ(Logged("DELETE", "/api/groups/20001").size(), 1u);
    EXPECT_EQ(w.m_selectedGroupId, 0);
    EXPECT_TRUE(w.m_groupMembers.empty());
    EXPECT_TRUE(HasText(Page(), u"你还没有加入任何群"));
    plat::test::PumpUiFor(std::chrono::milliseconds(30));
    EXPECT_EQ(Count("/api/groups/20002"), 0) << "no reload without a selection";
}

TEST_F(GroupActionsTest, LeavingAndDissolvingAskFirst)
{
    MainWindow& w = SignInAs(u"demo");
    OpenGroup(kBadminton, 2);
    OpenGroup(kProject, 2);
    ResetCounts();
    // Two clicks on the button: one card, nothing sent; cancelled, nothing happens.
    ASSERT_TRUE(Click(Page(), u"解散该群"));
    ASSERT_TRUE(Click(Page(), u"解散该群"));
    EXPECT_TRUE(HasText(*w.OverlayHost(), u"将解散群聊 \"项目讨论组\"，全部成员都将被移出，且无法恢复。"));
    ASSERT_TRUE(Click(*w.OverlayHost(), u"取消"));
    plat::test::PumpUiFor(std::chrono::milliseconds(50));
    EXPECT_TRUE(Logged("DELETE", "/api/groups/20001").empty());
    EXPECT_NE(Group(kProject), nullptr);

    // Confirmed, the group goes; the next group's button under the pointer only asks.
    LeaveConfirmed(u"解散该群", u"解散");
    ASSERT_TRUE(PumpUntil([&] { return Group(kProject) == nullptr; }));
    EXPECT_EQ(w.OverlayHost()->Visibility(), Visibility::Collapsed);
    w.OnGroupTabTapped(2);
    ASSERT_TRUE(Click(Page(), u"退出该群"));
    EXPECT_TRUE(HasText(*w.OverlayHost(), u"将退出群聊 \"周末羽毛球\"。"));
    plat::test::PumpUiFor(std::chrono::milliseconds(50));
    EXPECT_TRUE(Logged("POST", "/api/groups/20002/leave").empty());
}

// Refusals: the view was drawn before the service's roles changed.
TEST_F(GroupActionsTest, AdminRemovingAnotherAdminOrThemselvesChangesNothing)
{
    MainWindow& w = SignInAs(u"zhangwei");
    OpenGroup(kProject);
    SetRole(kProject, 10003, R"("admin")");
    ResetCounts();
    for (const std::u16string name : {u"王芳", u"张伟"}) {
        Button* remove = RemoveButtonOf(name);
        ASSERT_NE(remove, nullptr) << plat::Utf16ToUtf8(name);
        remove->RaiseClick();
    }
    ASSERT_TRUE(PumpUntil([&] { return Logged("DELETE", "/api/groups/20001/members/10002").size() == 1; }));
    plat::test::PumpUiFor(std::chrono::milliseconds(50));
    EXPECT_EQ(Logged("DELETE", "/api/groups/20001/members/10003").size(), 1u);
    EXPECT_EQ(Count("/api/groups/20001/members"), 0) << "no reload after a refusal";
    EXPECT_EQ(w.m_groupMembers.size(), 5u);
    EXPECT_TRUE(HasText(Page(), u"王芳"));
}

TEST_F(GroupActionsTest, DemotedOwnerIsRefusedDissolvingAndSwitches)
{
    MainWindow& w = SignInAs(u"demo");
    OpenGroup(kProject, 2);
    SetRole(kProject, kDemo, "null");
    ResetCounts();
    Switch(0)->IsOn(false);  // "加群需审核" is on in the seed
    ASSERT_TRUE(PumpUntil([&] { return Logged("PUT", "/api/groups/20001").size() == 1; }));
    // The page is drawn again from the stored value.
    ASSERT_TRUE(PumpUntil([&] { return Switches().size() == 3 && Switch(0)->IsOn(); }));
    EXPECT_TRUE(Group(kProject)->joinNeedApproval);

    LeaveConfirmed(u"解散该群", u"解散");
    ASSERT_TRUE(PumpUntil([&] { return Logged("DELETE", "/api/groups/20001").size() == 1; }));
    plat::test::PumpUiFor(std::chrono::milliseconds(50));
    EXPECT_NE(Group(kProject), nullptr);
    EXPECT_EQ(w.m_selectedGroupId, kProject);
    EXPECT_EQ(Count("/api/groups/20001/members"), 0);
}

TEST_F(GroupActionsTest, PublishingClosesOnSuccessAndKeepsTheTextOnRefusal)
{
    MainWindow& w = SignInAs(u"zhangwei");
    OpenGroup(kProject, 1);
    FindButton(Page(), u"+ 修改公告")->RaiseClick();
    ASSERT_TRUE(EditorShown());
    EXPECT_EQ(EditorBox()->Text(), Group(kProject)->announcement);
    EditorBox()->Text(u"周五改到四点");
    // Held back a moment, so the editor is seen while the request is out: a
    // reply already there when the click awaits it is taken at once.
    Fault(R"({"method":"PUT","path":"/api/groups/20001","delayMs":150,"pass":true})");
    PublishButton()->RaiseClick();
    ASSERT_TRUE(EditorShown()) << "open until the reply";
    EXPECT_FALSE(PublishButton()->IsEnabled()) << "disabled while the request is out";
    ASSERT_TRUE(PumpUntil([&] { return w.OverlayHost()->Children().Size() == 0; }));
    ASSERT_TRUE(PumpUntil([&] { return Group(kProject)->announcement == u"周五改到四点"; }));

    // Demoted behind the page's back: the editor stays with the text and the reason.
    SetRole(kProject, 10002, "null");
    FindButton(Page(), u"+ 修改公告")->RaiseClick();
    EditorBox()->Text(u"再改一次");
    PublishButton()->RaiseClick();
    ASSERT_TRUE(PumpUntil([&] { return PublishButton() && PublishButton()->IsEnabled(); }));
    EXPECT_TRUE(EditorShown());
    EXPECT_EQ(EditorBox()->Text(), u"再改一次");
    EXPECT_TRUE(HasText(*w.OverlayHost(), u"你没有权限修改该设置"));
    EXPECT_EQ(Group(kProject)->announcement, u"周五改到四点");
}

TEST_F(GroupActionsTest, ARefusalAfterTheEditorWasReplacedShowsInADialog)
{
    MainWindow& w = SignInAs(u"demo");
    OpenGroup(kProject, 1);
    std::vector<std::u16string> dialogs;
    std::shared_ptr<ContentDialog> open;
    veltra::SetInfoDialogObserverForTesting([&](const std::shared_ptr<ContentDialog>& d) {
        dialogs.push_back(unbox_value_or<std::u16string>(d->Content()));
        open = d;
    });
    struct Case {
        const char* name;
        std::string body;
        std::u16string shown;
    };
    const Case cases[] = {
        {"the reply's message", R"({"success":false,"message":"公告含有敏感词"})", u"公告含有敏感词"},
        {"no message", R"({"success":false})", u"发布失败，请稍后重试"},
    };
    for (const Case& c : cases) {
        dialogs.clear();
        Fault(R"({"method":"PUT","path":"/api/groups/20001","delayMs":150,"status":400,"body":)" + c.body + "}");
        FindButton(Page(), u"+ 修改公告")->RaiseClick();
        EditorBox()->Text(u"新公告");
        PublishButton()->RaiseClick();
        // Another card takes the overlay meanwhile; the refusal must not close it.
        w.ShowInviteMembers(kProject);
        const auto other = w.OverlayHost()->Children().GetAt(0);
        ASSERT_TRUE(PumpUntil([&] { return !dialogs.empty(); })) << c.name;
        EXPECT_EQ(dialogs, std::vector<std::u16string>{c.shown}) << c.name;
        EXPECT_EQ(w.OverlayHost()->Children().GetAt(0), other) << c.name;
        w.HideOverlay();
        open->Hide();
        plat::test::PumpUiFor(std::chrono::milliseconds(20));
    }
}

}  // namespace
