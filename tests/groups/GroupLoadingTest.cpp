// The group loaders against the local service on virtual time: the one load
// per group at a time and the one after it, the failure mark, the prefetch's spacing, the open
// group chat that must not ask again and again, and signing out.
#include "tests/groups/GroupsFixture.h"

using namespace std::chrono_literals;
using namespace plat::ui;
using namespace veltra::test;

namespace {

using GroupLoadingTest = GroupsFixture;

constexpr const char* kMembersFail =
    R"({"method":"GET","path":"/api/groups/20001/members","times":100,"status":500,"body":{"success":false,"message":"服务繁忙"}})";
constexpr const char* kMembersNoArray =
    R"({"method":"GET","path":"/api/groups/20001/members","times":100,"body":{"success":true,"data":{"list":"x","total":5}}})";
constexpr const char* kMembersEmpty =
    R"({"method":"GET","path":"/api/groups/20001/members","times":100,"body":{"success":true,"data":{"list":[]}}})";

// Moves virtual time on in steps, letting the window answer what each step starts.
void RunVirtual(std::chrono::milliseconds total, std::chrono::milliseconds step = 500ms)
{
    for (auto t = 0ms; t < total; t += step) {
        plat::VirtualTime::Advance(step);
        plat::test::PumpUiFor(5ms);
    }
}

TEST_F(GroupLoadingTest, OneLoadPerGroupAtATimeAndTheFailureMark)
{
    MainWindow& w = SignInAs(u"demo");
    w.m_groupMemberCache.erase(kProject);
    ResetCounts();
    // Asked for while a load runs, as after an invitation: the reply in flight
    // predates the change, so one more load follows it, however often asked.
    // Ids below 1 do nothing.
    Fault(
        R"({"method":"GET","path":"/api/groups/20001/members","delayMs":300,"body":{"success":true,"data":{"list":[{"userId":10001,"nickname":"林晓","role":"owner"}]}}})");
    w.LoadGroupDetail(kProject);
    ASSERT_TRUE(PumpUntil([&] { return Count("/api/groups/20001/members") == 1; }));
    w.LoadGroupDetail(kProject);
    w.LoadGroupDetail(kProject);
    w.LoadGroupDetail(0);
    w.LoadGroupDetail(-4);
    WaitFor("/api/groups/20001/members", 2);
    ASSERT_TRUE(PumpUntil([&] { return !w.m_groupDetailLoading[kProject]; }));
    EXPECT_EQ(Count("/api/groups/20001"), 2);
    EXPECT_EQ(Count("/api/groups/20001/members"), 2);
    EXPECT_EQ(Count("/api/groups/0"), 0);
    ASSERT_TRUE(w.m_groupMemberCache.contains(kProject));
    EXPECT_EQ(w.m_groupMemberCache.at(kProject).size(), 5u) << "the newer list stays";

    struct Step {
        const char* name;
        bool cached;  // the cache entry before the load
        const char* fault;
        bool failed;  // the mark after it
        std::size_t cachedAfter;  // members cached after it (0: none)
    };
    const Step steps[] = {
        {"fails with nothing cached: marked", false, kMembersFail, true, 0},
        {"succeeds: unmarked and cached", false, nullptr, false, 5},
        {"fails with a list cached: unmarked, the list kept", true, kMembersFail, false, 5},
        {"a list that is no array is a failure: the list kept", true, kMembersNoArray, false, 5},
        {"a list that is no array, nothing cached: marked", false, kMembersNoArray, true, 0},
        {"an empty list is a load", false, kMembersEmpty, false, 0},
    };
    for (const Step& s : steps) {
        m_svc->Control("DELETE", "/_control/faults");
        if (!s.cached) w.m_groupMemberCache.erase(kProject);
        if (s.cached) w.m_groupMembersFailed.insert(kProject);
        if (s.fault) Fault(s.fault);
        const int before = Count("/api/groups/20001/members");
        w.LoadGroupDetail(kProject);
        WaitFor("/api/groups/20001/members", before + 1);
        EXPECT_EQ(w.m_groupMembersFailed.contains(kProject), s.failed) << s.name;
        ASSERT_EQ(w.m_groupMemberCache.contains(kProject), s.cachedAfter > 0 || !s.failed) << s.name;
        if (w.m_groupMemberCache.contains(kProject)) {
            EXPECT_EQ(w.m_groupMemberCache.at(kProject).size(), s.cachedAfter) << s.name;
        }
    }
}

TEST_F(GroupLoadingTest, AListReplyThatIsNoSuccessOrHasNoListChangesNothing)
{
    MainWindow& w = SignInAs(u"demo");
    OpenGroup(kProject);
    const char* replies[] = {
        R"("body":{"success":"true","data":{"list":[{"id":9,"name":"假"}]}})",
        R"("body":{"data":{"list":[{"id":9,"name":"假"}]}})",
        R"("status":502,"raw":"<html>bad gateway</html>")",
        R"("body":{"success":true,"data":{"list":"x","total":0}})",
    };
    for (const char* reply : replies) {
        Fault(std::string(R"({"method":"GET","path":"/api/groups",)") + reply + "}");
        const int before = Count("/api/groups");
        w.LoadGroups();
        WaitFor("/api/groups", before + 1);
        ASSERT_EQ(w.m_groups.size(), 2u) << reply;
        EXPECT_EQ(w.m_selectedGroupId, kProject) << reply;
    }
}

// A first load that fails is said as a failure with its retry, never as "no groups".
TEST_F(GroupLoadingTest, AFailedFirstLoadIsSaidAsAFailureWithItsRetry)
{
    MainWindow& w = SignInAs(u"demo");
    w.SelectNav(1);
    for (const char* reply : {R"("status":500,"body":{"success":false}})", R"("status":408,"body":{"success":false}})",
                              R"("drop":true,"times":5})", R"("body":{"success":true,"data":{"list":"x"}}})",
                              R"("body":{"success":true,"data":null}})"}) {
        SCOPED_TRACE(reply);
        w.ClearGroups();
        Fault(std::string(R"({"method":"GET","path":"/api/groups",)") + reply);
        const int before = Count("/api/groups");
        Tap(w.GroupsTab());
        WaitFor("/api/groups", before + 1);
        ASSERT_TRUE(PumpUntil([&] { return HasText(Page(), u"加载失败"); }));
        m_svc->Control("DELETE", "/_control/faults");
        EXPECT_FALSE(HasText(Page(), u"你还没有加入任何群"));
        plat::ui::Button* retry = FindButton(Page(), u"点此重试");
        ASSERT_TRUE(retry);
        retry->RaiseClick();
        ASSERT_TRUE(PumpUntil([&] { return w.m_groups.size() == 2; }));
        EXPECT_FALSE(HasText(Page(), u"加载失败"));
        Settle();
    }
}

TEST_F(GroupLoadingTest, PrefetchSpacesItsStartsAndSkipsCachedGroups)
{
    MainWindow& w = SignInAs(u"demo");
    const plat::JsonObject made =
        plat::JsonObject::Parse(m_svc->Control("POST", "/_control/groups", R"({"count":3,"members":2})").body);
    std::vector<std::string> paths;
    for (const auto& v : made.GetNamedObject(u"data").GetNamedArray(u"ids"))
        paths.push_back("/api/groups/" + std::to_string(static_cast<std::int64_t>(v.GetNumber())));
    Settle();
    w.m_groupMemberCache.clear();
    w.m_groupMemberCache[kProject] = {};  // cached (empty): skipped without a wait
    ResetCounts();
    // Off the groups page: the list, then the prefetch alone.
    w.m_contactsMode = 0;
    w.LoadGroups();
    ASSERT_TRUE(PumpUntil([&] { return w.m_groups.size() == 5; }));
    // The list order: the seed groups, then the generated ones.
    auto asked = [&] {
        std::vector<int> n;
        for (const std::string& p :
             {std::string("/api/groups/20001"), std::string("/api/groups/20002"), paths[0], paths[1], paths[2]})
            n.push_back(Count(p));
        return n;
    };
    ASSERT_TRUE(PumpUntil([&] { return asked() == std::vector<int>{0, 1, 0, 0, 0}; }));
    for (int next = 2; next < 5; ++next) {
        plat::VirtualTime::Advance(149ms);
        plat::test::PumpUiFor(30ms);
        std::vector<int> expected{0, 1, 0, 0, 0};
        for (int k = 2; k < next; ++k) expected[k] = 1;
        EXPECT_EQ(asked(), expected) << "before " << next;
        plat::VirtualTime::Advance(1ms);
        expected[next] = 1;
        EXPECT_TRUE(PumpUntil([&] { return asked() == expected; })) << "at " << next;
    }
    RunVirtual(2s);
    EXPECT_EQ(asked(), (std::vector<int>{0, 1, 1, 1, 1}));
    EXPECT_EQ(Count("/api/groups"), 1);
}

TEST_F(GroupLoadingTest, AnOpenGroupChatAsksOnceWhateverTheMembersAnswer)
{
    MainWindow& w = SignInAs(u"demo");
    const int chat = IndexOf(w, kProject, true);
    ASSERT_GE(chat, 0);
    for (const char* fault : {kMembersFail, kMembersEmpty}) {
        m_svc->Control("DELETE", "/_control/faults");
        w.OpenConversation(IndexOf(w, kWangfang));
        Settle();
        w.m_groupMemberCache.erase(kProject);
        w.m_groupMembersFailed.erase(kProject);
        Fault(fault);
        ResetCounts();
        w.OpenConversation(chat);
        RunVirtual(60s);
        Settle();
        EXPECT_EQ(Count("/api/groups/20001"), 1) << fault;
        EXPECT_EQ(Count("/api/groups/20001/members"), 1) << fault;
        EXPECT_TRUE(HasText(*w.DetailPanel(), fault == kMembersFail ? u"加载失败" : u"· 0")) << fault;
        // A retry asks once more; so does a new opening.
        w.RetryGroupMembers(kProject);
        WaitFor("/api/groups/20001/members", 2);
        RunVirtual(10s);
        EXPECT_EQ(Count("/api/groups/20001/members"), 2) << fault;
    }
    // And after the empty list, a new opening has nothing to ask: an entry is a load.
    w.OpenConversation(IndexOf(w, kWangfang));
    w.OpenConversation(chat);
    RunVirtual(2s);
    EXPECT_EQ(Count("/api/groups/20001/members"), 2);
}

TEST_F(GroupLoadingTest, OpeningAGroupChatWithoutMembersPaintsTheirNames)
{
    MainWindow& w = SignInAs(u"demo");
    const int chat = IndexOf(w, kProject, true);
    w.OpenConversation(IndexOf(w, kWangfang));
    Settle();
    w.m_groupMemberCache.erase(kProject);
    w.OpenConversation(chat);
    EXPECT_TRUE(HasText(*w.DetailPanel(), u"正在加载…"));
    ASSERT_TRUE(PumpUntil([&] { return w.m_groupMemberCache.contains(kProject); }));
    EXPECT_TRUE(HasText(*w.DetailPanel(), u"· 5"));
    EXPECT_TRUE(HasText(*w.DetailPanel(), u"张伟"));
}

// After a failed member fetch, the asks that follow (a sender the kept list
// lacks, the channel back) fetch again 5 s apart at the soonest, however many
// come meanwhile.
TEST_F(GroupLoadingTest, AFailedMemberFetchIsAskedAgainFiveSecondsApart)
{
    MainWindow& w = SignInAs(u"demo");
    w.m_groupMemberCache.erase(kProject);
    Fault(kMembersFail);
    w.LoadGroupDetail(kProject);
    WaitFor("/api/groups/20001/members", 1);
    ASSERT_TRUE(w.m_groupMembersFailed.contains(kProject));
    ResetCounts();
    std::int64_t id = 96001;
    std::vector<int> fetched;
    for (int second = 1; second <= 12; ++second) {
        plat::VirtualTime::Advance(1s);
        // A burst of three from someone unknown, then the channel back.
        for (int k = 0; k < 3; ++k)
            w.HandleRealtimeEvent(u"newMessage",
                                  plat::JsonObject::Parse(plat::Utf8ToUtf16(
                                      R"({"id":)" + std::to_string(id++) +
                                      R"(,"senderId":10099,"groupId":20001,"chatType":"group","content":"在吗"})")));
        w.AskFailedGroupMembers();
        Settle();
        fetched.push_back(Count("/api/groups/20001/members"));
    }
    EXPECT_EQ(fetched, (std::vector<int>{0, 0, 0, 0, 1, 1, 1, 1, 1, 2, 2, 2}));
}

// 张伟 invites 赵磊 into the open 周末羽毛球 and 赵磊 writes: his messages
// fetch the members once, then show his name, and the panel counts four. A
// sender the fetched list still lacks is not asked about again.
TEST_F(GroupLoadingTest, ANewMembersMessagesFetchTheMembersOnceAndShowTheirName)
{
    MainWindow& w = SignInAs(u"demo");
    const int chat = IndexOf(w, kBadminton, true);
    ASSERT_GE(chat, 0);
    w.OpenConversation(chat);
    ASSERT_TRUE(PumpUntil([&] { return w.m_convs[chat].historyLoaded && w.m_groupMemberCache.contains(kBadminton); }));
    Settle();
    const std::size_t members = w.m_groupMemberCache.at(kBadminton).size();
    const auto invited = m_svc->Control(
        "POST", "/_control/as-user",
        R"({"userId":10002,"method":"POST","path":"/api/groups/20002/invite","body":{"userIds":[10007]}})");
    ASSERT_EQ(invited.status, 200) << invited.body;
    ResetCounts();
    const auto push = [&](std::int64_t id, std::int64_t sender, const char* text) {
        w.HandleRealtimeEvent(u"newMessage",
                              plat::JsonObject::Parse(plat::Utf8ToUtf16(
                                  R"({"id":)" + std::to_string(id) + R"(,"senderId":)" + std::to_string(sender) +
                                  R"(,"groupId":20002,"chatType":"group",)" + R"("content":")" + text + R"("})")));
    };
    struct Step {
        const char* name;
        std::int64_t sender;
        int messages;
        int fetches;  // member lists asked for, in all
    };
    const Step steps[] = {
        {"the new member's first messages", 10007, 3, 1},
        {"his later ones", 10007, 2, 1},
        {"a sender the list lacks", 10008, 2, 2},
        {"that sender again", 10008, 1, 2},
    };
    std::int64_t id = 95001;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        for (int k = 0; k < s.messages; ++k) push(id++, s.sender, "大家好");
        ASSERT_TRUE(PumpUntil([&] { return Count("/api/groups/20002/members") >= s.fetches; }));
        Settle();
        RunVirtual(2s);
        EXPECT_EQ(Count("/api/groups/20002/members"), s.fetches);
    }
    ASSERT_EQ(w.m_groupMemberCache.at(kBadminton).size(), members + 1);
    EXPECT_TRUE(HasText(*w.MessagePanel(), u"赵磊"));
    const std::u16string count = plat::Int64ToText(static_cast<std::int64_t>(members + 1));
    EXPECT_TRUE(HasText(*w.DetailPanel(), u"群聊 · " + count + u" 位成员"));
    EXPECT_TRUE(HasText(*w.DetailPanel(), u"· " + count));
}

TEST_F(GroupLoadingTest, SigningOutAndInAsAnotherAccountShowsNoneOfTheFirstsGroups)
{
    MainWindow& w = SignInAs(u"demo");
    m_svc->Control("POST", "/_control/groups", R"({"count":1,"members":1})");
    OpenGroup(kProject);
    w.m_groupSearchBox.lock()->Text(u"生成");
    ASSERT_TRUE(PumpUntil([&] { return Group(20003) != nullptr; }));
    // A reply of the first session still on its way when it ends, arriving
    // after the next account's own list.
    Fault(R"({"method":"GET","path":"/api/groups","delayMs":2000,"body":{"success":true,"data":{"list":[
        {"id":20003,"name":"生成群聊 1","myRole":"owner"}]}}})");
    w.LoadGroups();
    w.ResetToSignIn();
    EXPECT_TRUE(w.m_groups.empty());
    EXPECT_EQ(w.m_selectedGroupId, 0);
    EXPECT_TRUE(w.m_groupMemberCache.empty());
    EXPECT_TRUE(w.m_groupQuery.empty());
    EXPECT_EQ(w.m_groupTab, 0);
    EXPECT_TRUE(HasText(Page(), u"你还没有加入任何群")) << "the page behind the sign-in screen is emptied";
    EXPECT_FALSE(HasText(Page(), u"项目讨论组"));

    m_svc->Control("DELETE", "/_control/faults");
    w.AccountBox()->Text(u"zhangwei");
    w.PasswordField()->Password(u"demo123");
    w.LoginButton()->RaiseClick();
    ASSERT_TRUE(PumpUntil([&] { return SignedInAndLoaded(w); }));
    w.SelectNav(1);
    Tap(w.GroupsTab());
    EXPECT_TRUE(HasText(Page(), u"你还没有加入任何群")) << "drawn at once, before the list";
    ASSERT_TRUE(PumpUntil([&] { return w.m_groups.size() == 2; }));
    plat::test::PumpUiFor(2500ms);
    for (const GroupItem& g : w.m_groups) EXPECT_NE(g.name, u"生成群聊 1");
    EXPECT_FALSE(HasText(Page(), u"生成群聊 1"));
    EXPECT_EQ(w.m_groupSearchBox.lock()->Text(), u"");
}

}  // namespace
