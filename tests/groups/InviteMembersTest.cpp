// Inviting friends into a group against the local service: who is offered,
// what one confirmation sends, and what the group shows afterwards.
#include "tests/groups/GroupsFixture.h"

using namespace plat::ui;
using namespace veltra::test;

namespace {

// Opens the invite card in the window's overlay, marks friends in it, and checks what reaches the
// service and what the group then holds. The helpers read the card by its visual shape: Rows finds
// the candidate borders, and Offered and RowOf build on it to compare names or pick a row to tap.
// A test signs in, opens the card, taps where it needs to, and calls Confirm before looking at the
// overlay, the request log or the page. Row pointers are raw, so they are good only while that
// card's elements live.
class InviteMembersTest : public GroupsFixture {
protected:
    UIElement& Overlay() { return *W().OverlayHost(); }
    // The candidate rows of the open card: Borders holding a three-column grid.
    std::vector<Border*> Rows()
    {
        std::vector<Border*> out;
        for (auto* b : All<Border>(Overlay()))
            if (auto g = std::dynamic_pointer_cast<Grid>(b->Child()); g && g->ColumnDefinitions().Size() == 3)
                out.push_back(b);
        return out;
    }
    std::vector<std::u16string> Offered()
    {
        std::vector<std::u16string> out;
        for (Border* row : Rows()) {
            auto g = std::dynamic_pointer_cast<Grid>(row->Child());
            out.push_back(std::dynamic_pointer_cast<TextBlock>(g->Children().GetAt(1))->Text());
        }
        // Sorting by UTF-16 code unit makes the comparison independent of card order, so expected
        // lists must be written that way: 张 (5F20), 李 (674E), 洋 (6D0B), 王 (738B), 陈 (9648).
        std::sort(out.begin(), out.end());
        return out;
    }
    Border* RowOf(const std::u16string& name)
    {
        for (Border* row : Rows())
            if (HasText(*row, name)) return row;
        ADD_FAILURE() << "no row " << plat::Utf16ToUtf8(name);
        return nullptr;
    }
    // Takes the last FontIcon in the row's tree, so an icon placed after the mark would be
    // returned instead.
    FontIcon* MarkOf(Border* row) { return All<FontIcon>(*row).back(); }
    void Confirm() { FindButton(Overlay(), u"确定邀请")->RaiseClick(); }
};

TEST_F(InviteMembersTest, CandidatesLeaveOutOfficialFriendsAndCachedMembers)
{
    MainWindow& w = SignInAs(u"demo");
    w.LoadGroupDetail(kProject);
    w.LoadGroupDetail(kBadminton);
    // Both member lists must be cached before a card opens, because the first two cases expect
    // those members to be left out.
    ASSERT_TRUE(PumpUntil(
        [&] { return w.m_groupMemberCache.contains(kProject) && w.m_groupMemberCache.contains(kBadminton); }));
    struct Case {
        const char* name;
        std::int64_t group;
        bool dropCache;
        std::vector<std::u16string> offered;
    };
    const Case cases[] = {
        {"members of the project left out", kProject, false, {u"陈静"}},
        {"members of badminton left out", kBadminton, false, {u"李娜", u"洋洋"}},
        {"no member list: every friend but the official one",
         kBadminton,
         true,
         {u"张伟", u"李娜", u"洋洋", u"王芳", u"陈静"}},
    };
    for (const Case& c : cases) {
        // The erased list is not loaded again here, so the case that drops badminton's cache has
        // to come after the one that needs it.
        if (c.dropCache) w.m_groupMemberCache.erase(c.group);
        w.ShowInviteMembers(c.group);
        EXPECT_EQ(Offered(), c.offered) << c.name;
        EXPECT_FALSE(HasText(Overlay(), u"没有可邀请的好友")) << c.name;
        w.HideOverlay();
    }

    // A name that reads official does not leave a friend out; the service's flag does.
    for (auto& c : w.m_contacts)
        if (c.id == kChenjing) c.name = u"官方客服", c.official = true;
    // The project's cached members leave 陈静 as the single candidate, so this one contact's flags
    // decide the whole list.
    w.ShowInviteMembers(kProject);
    EXPECT_EQ(Offered(), std::vector<std::u16string>{u"官方客服"});
    for (auto& c : w.m_contacts)
        if (c.id == kChenjing) c.serviceOfficial = true;
    w.ShowInviteMembers(kProject);
    EXPECT_TRUE(Rows().empty());
    EXPECT_TRUE(HasText(Overlay(), u"没有可邀请的好友"));
    // "确定邀请" only closes the card.
    Confirm();
    EXPECT_EQ(w.OverlayHost()->Children().Size(), 0u);

    w.m_contacts.clear();
    w.ShowInviteMembers(kBadminton);
    EXPECT_TRUE(HasText(Overlay(), u"没有可邀请的好友"));
}

TEST_F(InviteMembersTest, MarksAreSentAscendingAndASecondTapUnmarks)
{
    MainWindow& w = SignInAs(u"demo");
    Settle();
    // Without the member list 陈静, left out of badminton's card while it is cached, is offered as
    // well.
    w.m_groupMemberCache.erase(kBadminton);
    w.ShowInviteMembers(kBadminton);
    Border* lina = RowOf(u"李娜");
    Border* liuyang = RowOf(u"洋洋");
    const auto selected = veltra::BrushRes(u"SelectedBrush");
    // 陈静 (10006) is tapped before 李娜 (10004), so the body [10004,10006] shows id order, not tap
    // order.
    for (const std::u16string name : {u"陈静", u"李娜", u"洋洋"}) Tap(Shared(RowOf(name)));
    EXPECT_EQ(lina->Background(), selected);
    EXPECT_EQ(MarkOf(lina)->Glyph(), u"\uE73E");
    EXPECT_EQ(MarkOf(lina)->Foreground(), veltra::BrushRes(u"NavActiveBrush"));
    Tap(Shared(liuyang));
    auto clear = std::dynamic_pointer_cast<SolidColorBrush>(liuyang->Background());
    ASSERT_TRUE(clear);
    EXPECT_EQ(clear->Color(), (Color{0, 0, 0, 0}));
    EXPECT_EQ(MarkOf(liuyang)->Glyph(), u"\uE739");
    EXPECT_EQ(MarkOf(liuyang)->Foreground(), veltra::BrushRes(u"TextFaintBrush"));

    Confirm();
    EXPECT_EQ(w.OverlayHost()->Children().Size(), 0u) << "closed at once";
    WaitFor("/api/groups/20002/members", 1);
    const auto sent = Logged("POST", "/api/groups/20002/invite");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(BodyOf(sent[0]), R"({"userIds":[10004,10006]})");
}

TEST_F(InviteMembersTest, NothingMarkedSendsNothing)
{
    MainWindow& w = SignInAs(u"demo");
    w.ShowInviteMembers(kBadminton);
    Tap(Shared(RowOf(u"李娜")));
    Tap(Shared(RowOf(u"李娜")));
    Confirm();
    EXPECT_EQ(w.OverlayHost()->Children().Size(), 0u);
    // A request that must not happen cannot be waited for; pumping gives a wrongly sent one time
    // to reach the log.
    plat::test::PumpUiFor(std::chrono::milliseconds(50));
    EXPECT_TRUE(Logged("POST", "/api/groups/20002/invite").empty());
}

TEST_F(InviteMembersTest, AnAcceptedInvitationShowsTheNewMemberARefusedOneChangesNothing)
{
    MainWindow& w = SignInAs(u"demo");
    OpenGroup(kProject);
    ASSERT_FALSE(HasText(Page(), u"陈静"));

    // Refused: no reload, the grid as it was.
    ResetCounts();
    // The second invitation below is expected to succeed, so this refusal has to be used up by the
    // first.
    Fault(R"({"method":"POST","path":"/api/groups/20001/invite","status":400,)"
          R"("body":{"success":false,"message":"群成员已满"}})");
    FindButton(Page(), u"邀请")->RaiseClick();
    Tap(Shared(RowOf(u"陈静")));
    Confirm();
    ASSERT_TRUE(PumpUntil([&] { return Count("/api/groups/20001/invite") == 1; }));
    plat::test::PumpUiFor(std::chrono::milliseconds(50));
    EXPECT_EQ(Count("/api/groups/20001/members"), 0);
    EXPECT_EQ(w.m_groupMemberCache[kProject].size(), 5u);

    // Accepted through the members tab's tile: the reload shows the new member.
    Border* tile = nullptr;
    // Borders around the tile contain its text too; the left edge of 1 tells the tile apart, and
    // the last match is kept.
    for (auto* b : All<Border>(Page()))
        if (HasText(*b, u"邀请成员") && b->BorderThickness().Left == 1) tile = b;
    ASSERT_NE(tile, nullptr);
    Tap(Shared(tile));
    ASSERT_EQ(Rows().size(), 1u);
    Tap(Shared(RowOf(u"陈静")));
    Confirm();
    ASSERT_TRUE(PumpUntil([&] { return HasText(Page(), u"陈静"); }));
    EXPECT_EQ(w.m_groupMemberCache[kProject].size(), 6u);
}

}  // namespace
