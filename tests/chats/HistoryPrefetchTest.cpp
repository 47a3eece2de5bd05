// The jobs after a list load, against the local service: the history
// prefetch on virtual time, and the member collages of groups without a picture.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/Config.h"
#include "tests/chats/OpenChatFixture.h"

using namespace std::chrono_literals;
using namespace plat::ui;
using namespace veltra::test;

namespace {

// The list of the sign-in: five chats with target ids and one without, the
// newest first. (Asked again by the realtime client's resynchronisation.)
constexpr const char* kListFault =
    R"({"path":"/api/messages/conversations","times":5,"body":{"success":true,"data":{"list":[
    {"id":1,"chatType":"private","targetId":10002,"targetName":"张伟","lastMessageTime":"2026-01-06T00:00:00Z"},
    {"id":2,"chatType":"private","targetId":10003,"targetName":"王芳","lastMessageTime":"2026-01-05T00:00:00Z"},
    {"id":3,"chatType":"private","targetId":0,"targetName":"无目标","lastMessageTime":"2026-01-04T00:00:00Z"},
    {"id":4,"chatType":"private","targetId":10004,"targetName":"李娜","lastMessageTime":"2026-01-03T00:00:00Z"},
    {"id":5,"chatType":"private","targetId":10005,"targetName":"刘洋","lastMessageTime":"2026-01-02T00:00:00Z"},
    {"id":6,"chatType":"private","targetId":10009,"targetName":"翎澜团队","lastMessageTime":"2026-01-01T00:00:00Z"}]}}})";

class HistoryPrefetchTest : public OpenChatFixture {
protected:
    // Which of the chats after the first have been asked for their history.
    std::vector<std::int64_t> Asked()
    {
        std::vector<std::int64_t> out;
        for (std::int64_t id : {kWangfang, kLina, kLiuyang, kTeam})
            if (HistoryAsks(id) > 0) out.push_back(id);
        return out;
    }
    // Moves the clock to just before the next request, then onto it.
    void Step(const std::vector<std::int64_t>& before, const std::vector<std::int64_t>& after)
    {
        plat::VirtualTime::Advance(119ms);
        plat::test::PumpUiFor(40ms);
        EXPECT_EQ(Asked(), before);
        plat::VirtualTime::Advance(1ms);
        EXPECT_TRUE(PumpUntil([&] { return Asked() == after; }));
        plat::test::PumpUiFor(20ms);
        EXPECT_EQ(Asked(), after);
    }
    // Moves the clock one prefetch step on and lets the window take the turn
    // it was posted: a task posted after it runs after it.
    bool TakePrefetchTurn()
    {
        plat::VirtualTime::Advance(120ms);
        return plat::test::PumpUntilPostedRan();
    }
};

using GroupCollageTest = OpenChatFixture;

// Twelve members; the second and the fifth have the placeholder picture.
std::string MembersFault(int delayMs = 0)
{
    std::string list;
    for (int k = 1; k <= 12; ++k) {
        const bool placeholder = k == 2 || k == 5;
        if (!list.empty()) list += ",";
        list += R"({"userId":)" + std::to_string(30000 + k) + R"(,"nickname":"成员","avatar":")" +
                (placeholder ? std::string("/uploads/default_avatar.png") : "/avatars/m" + std::to_string(k) + ".png") +
                R"("})";
    }
    return R"({"method":"GET","path":"/api/groups/20001/members","delayMs":)" + std::to_string(delayMs) +
           R"(,"body":{"success":true,"data":{"list":[)" + list + "]}}}";
}

std::vector<std::u16string> FirstNineUsable()
{
    std::vector<std::u16string> out;
    for (int k : {1, 3, 4, 6, 7, 8, 9, 10, 11})
        out.push_back(veltra::ApiBaseUrl() + u"/avatars/m" + plat::Int64ToText(k) + u".png");
    return out;
}

// The tiles of a member collage, 0 for any other avatar.
std::uint32_t CollageTiles(const std::shared_ptr<UIElement>& avatar)
{
    auto grid = std::dynamic_pointer_cast<Grid>(avatar);
    if (!grid || grid->Children().Size() < 2) return 0;
    auto clip = std::dynamic_pointer_cast<Border>(grid->Children().GetAt(1));
    auto inner = clip ? std::dynamic_pointer_cast<Grid>(clip->Child()) : nullptr;
    return inner ? inner->Children().Size() : 0;
}

}  // namespace

TEST_F(HistoryPrefetchTest, RequestsStart120MsApartAndAChatWithoutATargetIsPassedAtOnce)
{
    Fault(kListFault);
    plat::VirtualTime::Install();
    MainWindow& w = Build();
    SignIn();
    // The first chat loads through its opening; the prefetch asks for the
    // second at once.
    ASSERT_EQ(w.m_convs.size(), 6u);
    ASSERT_EQ(w.m_activeConv, 0);
    // The realtime client's resynchronisation fetches loaded chats again: it
    // is stopped, and what it asked for before is the baseline.
    w.m_socketClient.Stop();
    ASSERT_TRUE(PumpUntil([&] { return !w.m_resyncRunning && HistoryAsks(kZhangwei) >= 1 && Asked().size() == 1; }));
    // A resynchronisation asked for before the stop (the connection's, the
    // window's activation) would fetch the open chat again: none starts now.
    w.m_resyncRunning = true;
    const int opened = HistoryAsks(kZhangwei);
    EXPECT_EQ(Asked(), (std::vector<std::int64_t>{kWangfang}));
    // At 120 ms the chat without a target is passed over and 李娜 is asked for.
    Step({kWangfang}, {kWangfang, kLina});
    Step({kWangfang, kLina}, {kWangfang, kLina, kLiuyang});
    Step({kWangfang, kLina, kLiuyang}, {kWangfang, kLina, kLiuyang, kTeam});
    EXPECT_EQ(HistoryAsks(kZhangwei), opened);
    EXPECT_TRUE(PumpUntil([&] {
        for (const ConvItem& c : w.m_convs)
            if (c.targetId > 0 && !c.historyLoaded) return false;
        return true;
    }));
}

TEST_F(HistoryPrefetchTest, ItStopsWhenTheWindowGoesOffline)
{
    Fault(kListFault);
    plat::VirtualTime::Install();
    MainWindow& w = Build();
    SignIn();
    // Stopped, the realtime client's resynchronisation loads nothing meanwhile.
    w.m_socketClient.Stop();
    ASSERT_TRUE(PumpUntil([&] { return !w.m_resyncRunning && Asked().size() == 1; }));
    const auto started = [&] {
        return std::count_if(w.m_convs.begin(), w.m_convs.end(),
                             [](const ConvItem& c) { return c.historyLoading || c.historyLoaded; });
    };
    const auto before = started();
    w.m_online = false;
    ASSERT_TRUE(TakePrefetchTurn());
    EXPECT_EQ(started(), before);
    // Online again, the job has ended.
    w.m_online = true;
    plat::VirtualTime::Advance(500ms);
    plat::test::PumpUiFor(50ms);
    EXPECT_EQ(Asked(), (std::vector<std::int64_t>{kWangfang}));
}

TEST_F(HistoryPrefetchTest, AWindowClosedDuringTheWaitIsNotKeptByIt)
{
    Fault(kListFault);
    plat::VirtualTime::Install();
    MainWindow& w = Build();
    SignIn();
    ASSERT_TRUE(PumpUntil([&] { return Asked().size() == 1; }));
    w.m_socketClient.Stop();
    const std::weak_ptr<MainWindow> weak = m_window;
    m_window.reset();
    // The clock stands still: the job is still waiting.
    EXPECT_TRUE(PumpUntil([&] { return weak.expired(); }));
}

TEST_F(GroupCollageTest, TheFirstNineUsableMemberPicturesInTheReplysOrder)
{
    MainWindow& w = SignInQuietly();
    const int g = w.FindConv(kProjectGroup, true);
    w.m_convs[g].memberAvatars.clear();
    w.UpdateConvRowAvatar(g);
    ASSERT_EQ(CollageTiles(w.m_convRowAvatars[g]), 0u);
    Fault(MembersFault());
    w.LoadGroupConvAvatars(g, kProjectGroup);
    ASSERT_TRUE(PumpUntil([&] { return !w.m_convs[g].memberAvatars.empty(); }));
    EXPECT_EQ(w.m_convs[g].memberAvatars, FirstNineUsable());
    EXPECT_EQ(CollageTiles(w.m_convRowAvatars[g]), 9u);
    EXPECT_EQ(std::dynamic_pointer_cast<Grid>(w.m_convRows[g]->Child())->Children().GetAt(0), w.m_convRowAvatars[g]);
}

TEST_F(GroupCollageTest, AnOpenGroupsHeaderTurnsIntoTheCollageAndKeepsTheReplyBeingWritten)
{
    MainWindow& w = SignInQuietly();
    const int g = w.FindConv(kProjectGroup, true);
    w.m_convs[g].memberAvatars.clear();
    w.OpenConversation(g);
    ASSERT_EQ(CollageTiles(w.ChatAvatarHost()->Children().GetAt(0)), 0u);
    // The group's details, asked for by the opening, read the members too: answered first.
    ASSERT_TRUE(PumpUntil([&] { return w.m_groupMemberCache.contains(kProjectGroup); }));
    w.m_reply.active = true;
    w.m_attachments.push_back({true, u"/tmp/a.png", u"a.png", 10});
    Fault(MembersFault());
    w.LoadGroupConvAvatars(g, kProjectGroup);
    ASSERT_TRUE(PumpUntil([&] { return !w.m_convs[g].memberAvatars.empty(); }));
    EXPECT_EQ(CollageTiles(w.ChatAvatarHost()->Children().GetAt(0)), 9u);
    EXPECT_TRUE(w.m_reply.active);
    EXPECT_EQ(w.m_attachments.size(), 1u);
}

TEST_F(GroupCollageTest, ALateReplyFindsItsGroupAndNeverReplacesACollageInPlace)
{
    MainWindow& w = SignInQuietly();
    struct Case {
        const char* name;
        bool filledMeanwhile;  // else a chat is added at the top meanwhile
    };
    for (const Case c : {Case{"filled meanwhile", true}, Case{"moved down by a new chat", false}}) {
        SCOPED_TRACE(c.name);
        const int g = w.FindConv(kProjectGroup, true);
        w.m_convs[g].memberAvatars.clear();
        w.UpdateConvRowAvatar(g);
        const int asked = Count("/api/groups/20001/members");
        Fault(MembersFault(300));
        w.LoadGroupConvAvatars(g, kProjectGroup);
        ASSERT_TRUE(PumpUntil([&] { return Count("/api/groups/20001/members") == asked + 1; }));
        if (c.filledMeanwhile) w.m_convs[g].memberAvatars = {u"http://127.0.0.1/a.png"};
        else w.OpenOrCreateChat(10007, u"赵磊", u"", false, u"", u"");
        const int at = w.FindConv(kProjectGroup, true);
        const auto row = w.m_convRowAvatars[at];
        // What the index asked for holds now.
        const int other = g;
        const auto otherAvatars = w.m_convs[other].memberAvatars;
        plat::test::PumpUiFor(600ms);
        if (c.filledMeanwhile) {
            EXPECT_EQ(w.m_convs[at].memberAvatars, (std::vector<std::u16string>{u"http://127.0.0.1/a.png"}));
            EXPECT_EQ(w.m_convRowAvatars[at], row);
        } else {
            EXPECT_EQ(at, g + 1);
            EXPECT_EQ(w.m_convs[at].memberAvatars, FirstNineUsable());
            EXPECT_EQ(w.m_convs[other].memberAvatars, otherAvatars);
        }
    }
}

TEST_F(GroupCollageTest, AReplyForASessionThatEndedChangesNothing)
{
    MainWindow& w = SignInQuietly();
    const int g = w.FindConv(kProjectGroup, true);
    w.m_convs[g].memberAvatars.clear();
    Fault(MembersFault(2500));
    w.LoadGroupConvAvatars(g, kProjectGroup);
    ASSERT_TRUE(PumpUntil([&] { return Logged("GET", "/api/groups/20001/members") == 2; }));
    w.OnLogoutClick(nullptr, {});
    SignIn();
    w.m_socketClient.Stop();
    // The new session's collages are in; the group waits for one again.
    const int again = w.FindConv(kProjectGroup, true);
    ASSERT_TRUE(PumpUntil([&] { return !w.m_convs[again].memberAvatars.empty(); }));
    w.m_convs[again].memberAvatars.clear();
    plat::test::PumpUiFor(2800ms);
    EXPECT_TRUE(w.m_convs[again].memberAvatars.empty());
}

// A long list: the histories and the group collages asked for are those of
// the rows the list built (and the open chat's history), each once, and no
// more than a few wait for their answers at once.
TEST_F(HistoryPrefetchTest, ALongListAsksForTheRowsItBuiltAFewAtATime)
{
    m_svc->Control("POST", "/_control/bulk-seed", R"({"conversations":400,"messages":1})");
    // Member lists are held back: those asked for at once are those started.
    // (Held rather than late, so a loaded machine cannot answer one early.)
    Fault(R"({"method":"GET","pathPrefix":"/api/groups/","hold":true,"pass":true,"times":1000})");
    plat::VirtualTime::Install();
    MainWindow& w = Build();
    // The groups alone: the rows built are group rows, the open chat's is not among them.
    w.m_convFilter = 2;
    SignIn();
    w.m_socketClient.Stop();
    const auto asked = [&](bool members) {
        const plat::JsonObject counts =
            plat::JsonObject::Parse(m_svc->Control("GET", "/_control/counts").body).GetNamedObject(u"data");
        int n = 0;
        for (const auto& [key, value] : counts.GetNamedObject(u"byPath")) {
            const std::u16string path(key);
            if (members ? path.starts_with(u"/api/groups/") && path.ends_with(u"/members") : path == u"/api/messages")
                n += static_cast<int>(value.GetNumber());
        }
        return n;
    };
    std::size_t rows = 0, groupRows = 0;
    for (std::size_t i = 0; i < w.m_convs.size(); ++i)
        if (w.m_convRows[i]) {
            ++rows;
            if (w.m_convs[i].isGroup) ++groupRows;
        }
    ASSERT_EQ(w.m_convs.size(), 400u);
    ASSERT_FALSE(w.m_convRows[w.m_activeConv]);
    ASSERT_LT(rows, 50u);
    ASSERT_GT(groupRows, 4u);
    ASSERT_EQ(groupRows, rows);
    // Four wait for their answers and the rest for their turn.
    ASSERT_TRUE(PumpUntil([&] { return asked(true) >= 4; }));
    EXPECT_EQ(w.m_collageInFlight, 4);
    EXPECT_FALSE(w.m_collageQueue.empty());
    EXPECT_EQ(asked(true), 4);


    // Histories are held back too: the prefetch waits while three wait.
    Fault(R"({"method":"GET","path":"/api/messages","hold":true,"pass":true,"times":1000})");
    const auto loading = [&] {
        return std::count_if(w.m_convs.begin(), w.m_convs.end(), [](const ConvItem& c) { return c.historyLoading; });
    };
    for (int k = 0; k < 10; ++k) {
        ASSERT_TRUE(TakePrefetchTurn());
        EXPECT_LE(loading(), 3) << k;
    }
    EXPECT_EQ(loading(), 3);

    m_svc->Control("DELETE", "/_control/faults");
    m_svc->Control("POST", "/_control/release");
    EXPECT_TRUE(PumpUntil([&] {
        plat::VirtualTime::Advance(120ms);
        return asked(false) >= static_cast<int>(rows) + 1 && asked(true) == static_cast<int>(groupRows);
    }));
    for (int k = 0; k < 10; ++k) ASSERT_TRUE(TakePrefetchTurn());
    // The open chat's own, and one for each row built; a chat whose list
    // names a last message but whose page comes back empty is asked once more.
    EXPECT_GE(asked(false), static_cast<int>(rows) + 1);
    EXPECT_LE(asked(false), 2 * (static_cast<int>(rows) + 1));
    EXPECT_EQ(asked(true), static_cast<int>(groupRows));
}
