// The groups page against the local service: what owner, administrator and
// member are shown and may press, the member grid's states, the search box.
#include <functional>

#include "platform/ui/Automation.h"
#include "platform/ui/FocusManager.h"
#include "tests/groups/GroupsFixture.h"
#include "tests/support/LayoutBounds.h"

using namespace plat::ui;
using namespace veltra::test;

namespace {

using GroupsPageTest = GroupsFixture;

struct RoleCase {
    const char* name;
    std::u16string user;
    std::int64_t group;
    std::size_t removeButtons;
    bool owner;
    std::u16string announcementText;  // the tab's text without a button
    std::u16string announcementButton;  // empty: none
    std::u16string leaveText;
    std::string leaveMethod, leavePath;
};

const RoleCase kRoles[] = {
    // The owner manages the four others.
    {"owner", u"demo", kProject, 4, true, u"本周五下午三点进行版本评审，请大家提前准备。", u"+ 修改公告", u"解散该群",
     "DELETE", "/api/groups/20001"},
    // An administrator sees the button on every member but the owner, their own cell included.
    {"admin", u"zhangwei", kProject, 4, false, u"本周五下午三点进行版本评审，请大家提前准备。", u"+ 修改公告",
     u"退出该群", "POST", "/api/groups/20001/leave"},
    {"member", u"demo", kBadminton, 0, false, u"暂无公告，仅群主可发布", u"", u"退出该群", "POST",
     "/api/groups/20002/leave"},
};

class RoleTableTest : public GroupsFixture, public ::testing::WithParamInterface<RoleCase> {};

TEST_P(RoleTableTest, RenderedRightsAndTheLeavingRequest)
{
    const RoleCase& c = GetParam();
    MainWindow& w = SignInAs(c.user);
    OpenGroup(c.group, 0);
    EXPECT_EQ(RemoveButtons().size(), c.removeButtons);
    // The owner's cell never has one.
    const GroupMemberItem& first = w.m_groupMembers.front();
    ASSERT_EQ(first.role, u"owner");
    EXPECT_EQ(RemoveButtonOf(first.name), nullptr);
    EXPECT_TRUE(HasText(Page(), u"邀请成员"));

    w.OnGroupTabTapped(1);
    EXPECT_TRUE(HasText(Page(), c.announcementText));
    if (c.announcementButton.empty()) {
        EXPECT_EQ(FindButton(Page(), u"+ 发布新公告"), nullptr);
        EXPECT_EQ(FindButton(Page(), u"+ 修改公告"), nullptr);
    } else {
        EXPECT_NE(FindButton(Page(), c.announcementButton), nullptr);
    }

    w.OnGroupTabTapped(2);
    ASSERT_EQ(Switches().size(), 3u);
    for (ToggleSwitch* s : Switches()) EXPECT_EQ(s->IsEnabled(), c.owner);
    ASSERT_NE(IntroBox(), nullptr);
    EXPECT_EQ(IntroBox()->IsEnabled(), c.owner);
    EXPECT_EQ(IntroBox()->PlaceholderText(), c.owner ? u"一句话介绍这个群" : u"\u2014");
    Button* leave = FindButton(Page(), c.leaveText);
    ASSERT_NE(leave, nullptr);
    EXPECT_EQ(Logged("PUT", "/api/groups/" + std::to_string(c.group)).size(), 0u) << "building the tab sends nothing";

    leave->RaiseClick();
    EXPECT_TRUE(Logged(c.leaveMethod, c.leavePath).empty()) << "asked first";
    Button* confirm = FindButton(*w.OverlayHost(), c.owner ? u"解散" : u"退出");
    ASSERT_NE(confirm, nullptr);
    confirm->RaiseClick();
    ASSERT_TRUE(PumpUntil([&] { return Group(c.group) == nullptr; }));
    EXPECT_EQ(Logged(c.leaveMethod, c.leavePath).size(), 1u);
    // Only the named request goes: a leave never asks to dissolve, nor a dissolve to leave.
    const std::string groupPath = "/api/groups/" + std::to_string(c.group);
    EXPECT_TRUE(c.owner ? Logged("POST", groupPath + "/leave").empty() : Logged("DELETE", groupPath).empty());
    EXPECT_NE(w.m_selectedGroupId, c.group);
}

INSTANTIATE_TEST_SUITE_P(Roles, RoleTableTest, ::testing::ValuesIn(kRoles),
                         [](const auto& info) { return std::string(info.param.name); });

// Every tab at the window's default size and at 1280 × 800: in the narrow
// column the header's buttons go under the facts, in the wide one beside them.
TEST_F(GroupsPageTest, ThePageShowsWholeAtTheDefaultSize)
{
    MainWindow& w = SignInAs(u"demo");
    for (int tab : {0, 1, 2}) {
        OpenGroup(kProject, tab);
        for (plat::ui::Size size : {plat::ui::Size{1024, 700}, plat::ui::Size{1280, 800}}) {
            SCOPED_TRACE(std::to_string(tab) + " at " + std::to_string(int(size.Width)));
            // The header places its buttons when it learns its width; the next pass shows it.
            w.Content()->LayoutAsRoot(size);
            w.Content()->LayoutAsRoot(size);
            EXPECT_EQ(Joined(LayoutMisfits(Page())), "");
            // The switches take the column's width up to 460, their labels clear of them.
            if (tab == 2)
                for (ToggleSwitch* s : Switches()) {
                    auto* row = s->Parent();
                    const double column = std::min(460.0, Page().RenderSize().Width - 320 - 64);
                    EXPECT_NEAR(row->RenderSize().Width, column, 1);
                }
        }
    }
}

// At 1024 × 700 the owner's grid of 14 members: each name ends in "…" before
// its cell's remove button, and a group whose name, announcement and members
// run to half a million letters shows their start.
TEST_F(GroupsPageTest, LongNamesAreTrimmedBeforeTheButtons)
{
    MainWindow& w = SignInAs(u"demo");
    OpenGroup(kProject, 0);
    std::vector<GroupMemberItem> members(14);
    for (int i = 0; i < 14; ++i) {
        members[i].userId = 30000 + i;
        members[i].name = u"群成员 " + plat::Int64ToText(i + 1) + u" 的名字";
        members[i].role = i == 0 ? u"owner" : u"member";
    }
    w.m_groupMembers = members;
    w.RenderGroups();
    w.Content()->LayoutAsRoot({1024, 700});
    for (int i = 1; i < 14; ++i) {
        SCOPED_TRACE(i);
        Button* remove = RemoveButtonOf(members[i].name);
        ASSERT_NE(remove, nullptr);
        auto* cell = remove->Parent();
        TextBlock* name = nullptr;
        for (auto* t : All<TextBlock>(*cell))
            if (t->Text() == members[i].name) name = t;
        ASSERT_NE(name, nullptr);
        EXPECT_TRUE(name->IsTextTrimmed());
        const double nameRight = name->TransformToAncestor({name->RenderSize().Width, 0}, cell).X;
        EXPECT_LE(nameRight, remove->TransformToAncestor({0, 0}, cell).X + 0.5);
    }

    const std::u16string huge(500'000, u'x');
    GroupItem& g = *const_cast<GroupItem*>(Group(kProject));
    g.name = huge;
    g.announcement = huge;
    w.m_groupMembers[1].name = huge;
    for (int tab : {0, 1}) {
        w.OnGroupTabTapped(tab);
        w.Content()->LayoutAsRoot({1024, 700});
        for (auto* t : All<TextBlock>(Page())) EXPECT_LE(t->Text().size(), 3001u) << tab;
    }
}

TEST_F(GroupsPageTest, ListSearchAndEmptyStates)
{
    MainWindow& w = SignInAs(u"demo");
    OpenGroup(kProject);
    EXPECT_TRUE(HasText(Page(), u"2"));
    const std::u16string info = winrt::VeltraIM::implementation::GroupInfoLine(*Group(kProject));
    EXPECT_TRUE(HasText(Page(), info));
    EXPECT_EQ(info.rfind(u"5 位成员 · 创建于 20", 0), 0u) << plat::Utf16ToUtf8(info);
    EXPECT_NE(info.find(u" · 群主 林晓"), std::u16string::npos);

    // How many times a name shows: its row, and the detail of the selected group.
    auto shown = [&](const std::u16string& name) {
        const auto texts = Texts(Page());
        return std::count(texts.begin(), texts.end(), name);
    };
    struct Case {
        std::u16string query;
        long project, badminton, noMatch;
    };
    const Case cases[] = {
        {u"羽毛", 1, 1, 0},
        {u"无此群", 1, 0, 1},
        {u"", 2, 1, 0},
    };
    for (const Case& c : cases) {
        w.m_groupSearchBox.lock()->Text(c.query);
        EXPECT_EQ(w.m_groupQuery, c.query);
        EXPECT_EQ(shown(u"项目讨论组"), c.project) << plat::Utf16ToUtf8(c.query);
        EXPECT_EQ(shown(u"周末羽毛球"), c.badminton) << plat::Utf16ToUtf8(c.query);
        EXPECT_EQ(shown(u"没有匹配的群"), c.noMatch) << plat::Utf16ToUtf8(c.query);
        EXPECT_TRUE(HasText(Page(), u"2")) << "the count does not follow the search";
        EXPECT_EQ(w.m_groupSearchBox.lock()->Text(), c.query);
    }

    w.m_groups.clear();
    w.RenderGroups();
    const auto texts = Texts(Page());
    EXPECT_EQ(std::count(texts.begin(), texts.end(), u"你还没有加入任何群"), 2);
    EXPECT_TRUE(HasText(Page(), u"0"));
}

// Typed key by key, as a user types: each key goes where the caret is, and
// the rows follow what the box holds.
TEST_F(GroupsPageTest, TypingInTheSearchBoxKeepsItsCaret)
{
    MainWindow& w = SignInAs(u"demo");
    OpenGroup(kProject);
    auto box = w.m_groupSearchBox.lock();
    automation::Click(w, *box);
    ASSERT_EQ(FocusManager::GetFocusedElement(), box);
    auto shown = [&](const std::u16string& name) {
        const auto texts = Texts(Page());
        return std::count(texts.begin(), texts.end(), name);
    };

    automation::TypeText(w, u"羽毛");
    EXPECT_EQ(w.m_groupQuery, u"羽毛");
    EXPECT_EQ(box->SelectionStart(), 2);
    EXPECT_EQ(shown(u"周末羽毛球"), 1);
    EXPECT_EQ(shown(u"项目讨论组"), 1) << "only the selected group's detail";

    // Back to the start: the next keys go in before what was typed.
    automation::PressKey(w, VirtualKey::Home);
    automation::TypeText(w, u"周末");
    EXPECT_EQ(w.m_groupQuery, u"周末羽毛");
    EXPECT_EQ(box->SelectionStart(), 2);
    EXPECT_EQ(shown(u"周末羽毛球"), 1);
    EXPECT_EQ(FocusManager::GetFocusedElement(), w.m_groupSearchBox.lock());
}

TEST_F(GroupsPageTest, MemberGridLoadingRetryAndRowTaps)
{
    MainWindow& w = SignInAs(u"demo");
    OpenGroup(kProject);
    EXPECT_TRUE(HasText(Page(), u"共 5 位成员"));
    EXPECT_TRUE(HasText(Page(), u"管理员"));

    // Another group without cached members: the loading state, then its grid.
    w.m_groupMemberCache.erase(kBadminton);
    Fault(R"({"method":"GET","path":"/api/groups/20002/members","delayMs":200,"status":500,"body":{"success":false}})");
    w.OnGroupRowTapped(kBadminton);
    EXPECT_EQ(w.m_groupTab, 0);
    EXPECT_TRUE(HasText(Page(), u"正在加载成员…"));
    EXPECT_TRUE(PumpUntil([&] { return HasText(Page(), u"加载失败"); }));
    EXPECT_TRUE(w.m_groupMembersFailed.contains(kBadminton));
    Button* retry = FindButton(Page(), u"点此重试");
    ASSERT_NE(retry, nullptr);
    retry->RaiseClick();
    EXPECT_FALSE(w.m_groupMembersFailed.contains(kBadminton));
    EXPECT_TRUE(HasText(Page(), u"正在加载成员…")) << "at once, before the reply";
    ASSERT_TRUE(PumpUntil([&] { return HasText(Page(), u"共 4 位成员"); }));

    // Tapping the selected row does nothing; tapping back shows the cached grid at once.
    ResetCounts();
    w.OnGroupTabTapped(2);
    w.OnGroupRowTapped(kBadminton);
    EXPECT_EQ(w.m_groupTab, 2);
    EXPECT_EQ(Count("/api/groups/20002"), 0);
    w.OnGroupRowTapped(kProject);
    EXPECT_TRUE(HasText(Page(), u"共 5 位成员"));
}

TEST_F(GroupsPageTest, AnIntroductionTypedAndLeftByAnotherTabOrGroupIsSent)
{
    // The typed box leaves the tree before it loses its focus: the text goes out all the same.
    const std::vector<std::pair<const char*, std::function<void(MainWindow&)>>> leaves = {
        {"another tab", [](MainWindow& w) { w.OnGroupTabTapped(0); }},
        {"another group", [](MainWindow& w) { w.OnGroupRowTapped(kBadminton); }},
        {"a render", [](MainWindow& w) { w.RenderGroups(); }},
    };
    MainWindow& w = SignInAs(u"demo");
    for (const auto& [name, leave] : leaves) {
        SCOPED_TRACE(name);
        OpenGroup(kProject, 2);
        const std::u16string typed = u"改了一半 " + plat::Utf8ToUtf16(name);
        auto intro = Shared(IntroBox());
        ASSERT_TRUE(intro->Focus(FocusState::Pointer));
        std::static_pointer_cast<TextBox>(intro)->Text(typed);
        leave(w);
        ASSERT_TRUE(PumpUntil([&] { return Group(kProject)->description == typed; }));
        const auto puts = Logged("PUT", "/api/groups/20001");
        ASSERT_FALSE(puts.empty());
        EXPECT_EQ(BodyOf(puts.back()), R"({"description":")" + plat::Utf16ToUtf8(typed) + R"("})");
    }
    // Signing out takes the box away too: what was typed for the account that left goes nowhere.
    OpenGroup(kProject, 2);
    auto intro = Shared(IntroBox());
    ASSERT_TRUE(intro->Focus(FocusState::Pointer));
    std::static_pointer_cast<TextBox>(intro)->Text(u"退出前打的字");
    const std::size_t puts = Logged("PUT", "/api/groups/20001").size();
    w.OnLogoutClick(nullptr, {});
    plat::test::PumpUiFor(std::chrono::milliseconds(100));
    EXPECT_EQ(Logged("PUT", "/api/groups/20001").size(), puts);
}

TEST_F(GroupsPageTest, TheChatPanelsWayToTheGroupShowsThatGroupsMembers)
{
    MainWindow& w = SignInAs(u"demo");
    OpenGroup(kProject);
    OpenGroup(kBadminton);
    w.SelectNav(0);
    w.ShowGroupOnGroupsPage(kProject);
    EXPECT_EQ(w.m_contactsMode, 2);
    EXPECT_EQ(w.m_selectedGroupId, kProject);
    EXPECT_TRUE(HasText(Page(), u"共 5 位成员"));
    EXPECT_TRUE(HasText(Page(), u"李娜"));
    EXPECT_FALSE(HasText(Page(), u"陈静"));
}

// The friend whose profile was open last is not left drawn as selected
// beside the group, as the groups tab leaves none.
TEST_F(GroupsPageTest, TheWayToAGroupLeavesNoFriendShownSelected)
{
    MainWindow& w = SignInAs(u"demo");
    ASSERT_TRUE(PumpUntil([&] { return !w.m_contacts.empty(); }));
    w.SelectNav(1);
    w.OnContactRowTapped(0);
    auto selectedRows = [&] {
        std::size_t n = 0;
        const auto selected = veltra::BrushRes(u"SelectedBrush");
        for (std::uint32_t i = 0; i < w.ContactListPanel()->Children().Size(); ++i)
            if (auto row = std::dynamic_pointer_cast<Border>(w.ContactListPanel()->Children().GetAt(i)))
                n += row->Background() == selected;
        return n;
    };
    ASSERT_EQ(selectedRows(), 1u);
    w.SelectNav(0);
    w.ShowGroupOnGroupsPage(kProject);
    ASSERT_TRUE(PumpUntil([&] { return HasText(Page(), u"共 5 位成员"); }));
    EXPECT_EQ(selectedRows(), 0u);
    EXPECT_EQ(w.m_contactSel, 0) << "the selection stays for the friends view";
}

TEST_F(GroupsPageTest, TheWayToAGroupLoadsTheGroupsWhenNoneAreHeld)
{
    MainWindow& w = SignInAs(u"demo");
    ASSERT_TRUE(w.m_groups.empty());
    w.ShowGroupOnGroupsPage(kBadminton);
    EXPECT_EQ(w.m_contactsMode, 2);
    ASSERT_TRUE(PumpUntil([&] { return HasText(Page(), u"共 4 位成员"); }));
    EXPECT_EQ(w.m_selectedGroupId, kBadminton);
    EXPECT_TRUE(HasText(Page(), u"陈静"));
}

}  // namespace
