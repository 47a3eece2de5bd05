// The simulated call screen on virtual time, checked in the service's request
// log, and the new-call picker.
#include "platform/core/Clock.h"
#include "platform/ui/Border.h"
#include "platform/ui/Grid.h"
#include "tests/calls/CallsFixture.h"

namespace veltra::test {

using namespace plat::ui;

namespace {

class CallScreenTest : public CallsFixture {
protected:
    MainWindow& SignedInOnVirtualTime()
    {
        plat::VirtualTime::Install();
        return SignedIn();
    }
    // The card the overlay shows now, and the call it owns.
    std::shared_ptr<Border> Card() const
    {
        if (m_window->OverlayHost()->Children().Size() != 1) return nullptr;
        return std::dynamic_pointer_cast<Border>(m_window->OverlayHost()->Children().GetAt(0));
    }
    std::shared_ptr<CallScreen> Call() const
    {
        auto card = Card();
        if (!card) return nullptr;
        const auto* call = std::any_cast<std::shared_ptr<CallScreen>>(&card->Tag());
        return call ? *call : nullptr;
    }
    // Ticks the open call has seen.
    int Ticks() const
    {
        auto call = Call();
        return call && call->connected ? call->seconds + 1 : 0;
    }
    // Moves the clock on by whole seconds and lets the ticks that fell due run.
    void Seconds(int n)
    {
        const int expected = Ticks() + n;
        plat::VirtualTime::Advance(std::chrono::seconds(n));
        if (Call()) ASSERT_TRUE(PumpUntil([&] { return Ticks() >= expected; }));
        else plat::test::PumpUiFor(std::chrono::milliseconds(20));
    }
    std::shared_ptr<TextBlock> StatusLine() const { return Call()->statusLine.lock(); }
    void HangUp() { All<Button>(*Card()).at(0)->RaiseClick(); }
    // Waits for the post and the reload it starts (both count on the path);
    // returns the posted body.
    plat::JsonObject Posted(int asked)
    {
        EXPECT_TRUE(
            PumpUntil([&] { return Logged("POST", "/api/calls").size() == 1 && Count("/api/calls") >= asked + 2; }));
        const auto posts = Logged("POST", "/api/calls");
        return posts.empty() ? plat::JsonObject() : posts[0].GetNamedObject(u"body", plat::JsonObject());
    }
};

}  // namespace

TEST_F(CallScreenTest, HangingUpPostsOneOutgoingRecordAndReloads)
{
    SignedInOnVirtualTime();
    struct Case {
        const char* name;
        bool video;
        int seconds;  // ticks before the hang-up
        const char16_t* line;
        const char* status;
        int duration;  // -1: no duration field
    };
    const Case cases[] = {
        {"before the first tick", false, 0, u"正在发起语音通话…", "canceled", -1},
        {"after one tick", true, 1, u"通话中 00:00", "answered", -1},
        {"at 01:05", false, 66, u"通话中 01:05", "answered", 65},
    };
    for (const Case& c : cases) {
        m_svc->Control("POST", "/_control/reset");
        W().m_callsLoaded = false;
        W().ShowCallModal(kZhangwei, u"张伟", u"", c.video);
        Seconds(c.seconds);
        EXPECT_EQ(StatusLine()->Text(), c.line) << c.name;
        const int loadsBefore = Count("/api/calls");
        HangUp();
        EXPECT_EQ(W().OverlayHost()->Children().Size(), 0u) << c.name;
        const plat::JsonObject body = Posted(loadsBefore);
        EXPECT_EQ(veltra::JsonGetInt64Any(body, {u"peerId"}), kZhangwei) << c.name;
        EXPECT_EQ(veltra::JsonGetString(body, u"callType"), c.video ? u"video" : u"audio") << c.name;
        EXPECT_EQ(veltra::JsonGetString(body, u"type"), c.video ? u"video" : u"audio") << c.name;
        EXPECT_EQ(veltra::JsonGetString(body, u"direction"), u"out") << c.name;
        EXPECT_EQ(veltra::JsonGetString(body, u"status"), plat::Utf8ToUtf16(c.status)) << c.name;
        EXPECT_EQ(body.HasKey(u"duration"), c.duration >= 0) << c.name;
        if (c.duration >= 0) {
            EXPECT_EQ(veltra::JsonGetInt64Any(body, {u"duration"}), c.duration) << c.name;
        }
        // The post and one reload, and the new record on top.
        ASSERT_TRUE(PumpUntil([&] { return W().m_callsLoaded; })) << c.name;
        EXPECT_EQ(Count("/api/calls"), loadsBefore + 2) << c.name;
        EXPECT_EQ(Logged("GET", "/api/calls").size(), 1u) << c.name;
        EXPECT_EQ(W().m_callRecords.front().peerName, u"张伟") << c.name;
        EXPECT_EQ(W().m_callRecords.front().status, plat::Utf8ToUtf16(c.status)) << c.name;
    }
}

TEST_F(CallScreenTest, MinutesRunPastAnHour)
{
    SignedInOnVirtualTime();
    W().ShowCallModal(kZhangwei, u"张伟", u"", false);
    Seconds(6001);
    EXPECT_EQ(StatusLine()->Text(), u"通话中 100:00");
}

TEST_F(CallScreenTest, ACardClosedAnyOtherWayStopsItsClockPostsNothingAndIsFreed)
{
    SignedInOnVirtualTime();
    struct Case {
        const char* name;
        void (*close)(MainWindow&);
    };
    const Case cases[] = {
        {"a tap on the backdrop", [](MainWindow& w) { WindowFixture::Tap(w.OverlayHost()); }},
        {"another card in its place", [](MainWindow& w) { w.ShowOverlay(make<Border>()); }},
        {"sign-out", [](MainWindow& w) { w.OnLogoutClick(nullptr, {}); }},
    };
    for (const Case& c : cases) {
        if (W().LoginOverlay()->Visibility() == Visibility::Visible) SignIn();
        W().ShowCallModal(kZhangwei, u"张伟", u"", false);
        Seconds(3);
        std::weak_ptr<CallScreen> call = Call();
        const std::shared_ptr<TextBlock> line = StatusLine();
        ASSERT_EQ(line->Text(), u"通话中 00:02") << c.name;
        // Something may keep the card after it left: its clock stops all the same.
        std::shared_ptr<Border> kept = Card();
        c.close(W());
        Seconds(10);
        EXPECT_EQ(line->Text(), u"通话中 00:02") << c.name;
        kept.reset();
        EXPECT_TRUE(call.expired()) << c.name;
        plat::test::PumpUiFor(std::chrono::milliseconds(100));
        EXPECT_TRUE(Logged("POST", "/api/calls").empty()) << c.name;
        W().HideOverlay();
    }
}

TEST_F(CallScreenTest, ThePickerListsFriendsButTheServicesOfficialOnes)
{
    SignedIn();
    ASSERT_TRUE(PumpUntil([&] { return !W().m_contacts.empty(); }));
    W().NewCallButton()->RaiseClick();
    std::vector<std::u16string> expected;
    for (const auto& c : W().m_contacts)
        if (!c.serviceOfficial) expected.push_back(c.name);
    ASSERT_LT(expected.size(), W().m_contacts.size()) << "the seed has an official friend";
    auto rows = All<Grid>(*Card());
    std::vector<std::u16string> shown;
    for (Grid* row : rows)
        if (row->ColumnDefinitions().Size() == 3) shown.push_back(All<TextBlock>(*row).back()->Text());
    EXPECT_EQ(shown, expected);
    EXPECT_TRUE(HasText(*Card(), u"发起新通话"));

    // A friend's video button: the picker closes and the call screen opens for that friend.
    const auto friendItem = W().m_contacts[0].serviceOfficial ? W().m_contacts[1] : W().m_contacts[0];
    for (Grid* row : All<Grid>(*Card()))
        if (row->ColumnDefinitions().Size() == 3 && HasText(*row, friendItem.name)) {
            All<Button>(*row).at(1)->RaiseClick();
            break;
        }
    ASSERT_NE(Call(), nullptr);
    EXPECT_EQ(Call()->peerId, friendItem.id);
    EXPECT_EQ(Call()->callType, u"video");
    EXPECT_TRUE(HasText(*Card(), friendItem.name));
    EXPECT_TRUE(HasText(*Card(), u"正在发起视频通话…"));
    W().HideOverlay();

    // Only official friends: an empty list, without "暂无联系人".
    const auto all = W().m_contacts;
    winrt::VeltraIM::implementation::ContactItem official;
    official.id = 10009;
    official.name = u"翎澜团队";
    official.serviceOfficial = official.official = true;
    W().m_contacts = {official};
    W().OnCallNew(nullptr, {});
    EXPECT_FALSE(HasText(*Card(), u"暂无联系人"));
    EXPECT_FALSE(HasText(*Card(), u"翎澜团队"));
    W().HideOverlay();

    // Before the first friends load: "暂无联系人", and the load that follows does not rebuild it.
    // The load is held: on a loaded machine a quick reply could otherwise be
    // taken before the card is built.
    Fault(R"({"method":"GET","path":"/api/friends","hold":true,"pass":true,"times":1000})");
    W().ClearContacts();
    const int asked = Count("/api/friends");
    W().OnCallNew(nullptr, {});
    EXPECT_TRUE(HasText(*Card(), u"暂无联系人"));
    m_svc->Control("DELETE", "/_control/faults");
    m_svc->Control("POST", "/_control/release");
    ASSERT_TRUE(PumpUntil([&] { return Count("/api/friends") > asked && !W().m_contacts.empty(); }));
    EXPECT_TRUE(HasText(*Card(), u"暂无联系人"));
    W().OnCallNew(nullptr, {});
    EXPECT_FALSE(HasText(*Card(), u"暂无联系人"));
    EXPECT_TRUE(HasText(*Card(), expected[0]));
}

}  // namespace veltra::test
