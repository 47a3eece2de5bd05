// A success that carries no list answers nothing: the groups page, a group's
// members (and the chat's member count), the group collage, the new-group
// friend picker and the call records each take it as a failed load, so what
// they show stays, as after a refusal.
#include <functional>

#include "tests/groups/GroupsFixture.h"

using namespace veltra::test;

namespace {

using ListRepliesTest = GroupsFixture;

TEST_F(ListRepliesTest, ASuccessWithoutItsListKeepsWhatEachListShows)
{
    MainWindow& w = SignInAs(u"demo");
    const auto sizeText = [](std::size_t n) { return std::to_string(n); };
    const auto shows = [](plat::ui::UIElement& root, const std::u16string& text) {
        return HasText(root, text) ? std::string(" shown:") + plat::Utf16ToUtf8(text) : std::string();
    };
    const std::function<std::string()> collage = [&] {
        const GroupItem* g = Group(kProject);
        return g ? sizeText(g->memberAvatars.size()) : std::string("no group");
    };

    struct ListLoad {
        const char* name;
        std::string path;
        // Brings the list on screen and returns what a failed load leaves shown.
        std::function<std::string()> show;
        std::function<void()> load;
        std::function<std::string()> state;
    };
    const ListLoad loads[] = {
        {"the groups page", "/api/groups",
         [&] {
             w.SelectNav(1);
             Tap(w.GroupsTab());
             EXPECT_TRUE(PumpUntil([&] { return w.m_groups.size() == 2; }));
             Settle();
             return std::string("2 shown:项目讨论组 shown:周末羽毛球");
         },
         [&] { w.LoadGroups(); },
         [&] { return sizeText(w.m_groups.size()) + shows(Page(), u"项目讨论组") + shows(Page(), u"周末羽毛球"); }},
        {"a group's members and the chat's count", "/api/groups/20001/members",
         [&] {
             w.OpenConversation(IndexOf(w, kProject, true));
             EXPECT_TRUE(PumpUntil([&] { return w.m_groupMemberCache.contains(kProject); }));
             Settle();
             // The groups page behind holds the same group's members.
             EXPECT_EQ(w.m_selectedGroupId, kProject);
             return std::string("5 5 5 shown:群聊 · 5 位成员 shown:· 5");
         },
         [&] { w.LoadGroupDetail(kProject); },
         [&] {
             const auto cached = w.m_groupMemberCache.find(kProject);
             return sizeText(cached == w.m_groupMemberCache.end() ? 0 : cached->second.size()) + " " +
                    sizeText(w.m_groupMembers.size()) + " " +
                    std::to_string(w.m_convs[IndexOf(w, kProject, true)].memberCount) +
                    shows(*w.DetailPanel(), u"群聊 · 5 位成员") + shows(*w.DetailPanel(), u"· 5");
         }},
        {"a group's collage", "/api/groups/20001/members",
         [&] {
             EXPECT_NE(collage(), "0");
             return collage();
         },
         [&] {
             // Asked only while none is kept.
             w.m_groupAvatarCache.erase(kProject);
             w.LoadGroupAvatars(kProject);
         },
         collage},
        {"the call records", "/api/calls",
         [&] {
             w.NavCallsButton()->RaiseClick();
             EXPECT_TRUE(PumpUntil([&] { return w.m_callsLoaded; }));
             return std::string("5 5 条");
         },
         [&] { w.LoadCallRecords(); },
         [&] { return sizeText(w.m_callRecords.size()) + " " + plat::Utf16ToUtf8(w.CallCountText()->Text()); }},
        {"the new group's friends", "/api/friends",
         [&] {
             w.SelectNav(0);
             UnnamedButton(u"发起群聊")->RaiseClick();
             EXPECT_TRUE(PumpUntil([&] { return !w.m_ngLoading && !w.m_ngCandidates.empty(); }));
             // Its list is asked afresh at each opening: a failure is said.
             return std::string("0 好友加载失败，请稍后重试");
         },
         [&] { w.NgLoadFriends(); },
         [&] { return sizeText(w.m_ngCandidates.size()) + " " + plat::Utf16ToUtf8(w.m_ngStatusText->Text()); }},
    };
    const char* replies[] = {
        R"({"success":true})",
        R"({"success":true,"data":null})",
        R"({"success":true,"data":{"total":7}})",
    };
    for (const ListLoad& list : loads) {
        SCOPED_TRACE(list.name);
        const std::string kept = list.show();
        for (const char* reply : replies) {
            SCOPED_TRACE(reply);
            Fault(R"({"method":"GET","path":")" + list.path + R"(","body":)" + reply + "}");
            const int before = Count(list.path);
            list.load();
            ASSERT_TRUE(PumpUntil([&] { return Count(list.path) > before; }));
            // A loader holds the window until it has taken its reply in.
            ASSERT_TRUE(PumpUntil([&] { return m_window.use_count() == 1; }));
            Settle();
            EXPECT_EQ(list.state(), kept);
        }
        m_svc->Control("DELETE", "/_control/faults");
    }
}

}  // namespace
