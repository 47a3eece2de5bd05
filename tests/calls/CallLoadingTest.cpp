// Loading the call records: every alias and derivation of a record served
// through the control door, the peer's completion from the chats and friends,
// the selection across loads, failed replies and sign-out.
#include "common/Config.h"
#include "tests/calls/CallsFixture.h"

namespace veltra::test {

namespace {

// Drives the loading of call records end to end: a test sets what the service answers, triggers a
// load and then reads the window's own members and panels. Replies are shaped through ServeCalls,
// for the list, and Fault, for one prepared answer on /api/calls. The signed-in window is shared
// state within a test, so the order of steps matters: a later load is judged against the records,
// selection and loaded flag left by the one before. Expected and ExpectRecord serve the table of
// JSON records, where one row states the full outcome of one record.
struct Expected {
    // The key for the lookup through Record. ExpectRecord does not compare it, so it has to repeat
    // the id written in the row's JSON.
    std::int64_t id;
    std::int64_t peerId;
    const char16_t* peerName;
    const char16_t* type;
    const char16_t* direction;
    const char16_t* status;
    std::int32_t duration;
    // Seconds since the Unix epoch, whatever unit or form the JSON used; 0 when the record carries
    // no usable time.
    std::int64_t time;
};

// The name goes into each message because all rows are checked in one loop and a bare mismatch
// would not tell which row it came from.
void ExpectRecord(const CallItem* got, const Expected& e, const std::string& name)
{
    // A fatal assertion leaves only this helper, so a missing record ends its own check before the
    // pointer is read, while the caller goes on with the next row.
    ASSERT_NE(got, nullptr) << name;
    EXPECT_EQ(got->peerId, e.peerId) << name;
    EXPECT_EQ(got->peerName, e.peerName) << name;
    EXPECT_EQ(got->type, e.type) << name;
    EXPECT_EQ(got->direction, e.direction) << name;
    EXPECT_EQ(got->status, e.status) << name;
    EXPECT_EQ(got->duration, e.duration) << name;
    EXPECT_EQ(got->time, e.time) << name;
}

using CallLoadingTest = CallsFixture;

}  // namespace

// All rows travel in one reply and are found again by id, so a new row needs an id of its own. A
// value the JSON lacks is expected as its default: type audio, direction out, and a status worked
// out from duration and direction.
TEST_F(CallLoadingTest, EveryAliasAndDerivationOfARecord)
{
    SignedIn();
    // The rows compare their caller with this id: callerId 10001 makes the call "out", fromId 555
    // makes it "in". With another own id those expectations would not hold.
    ASSERT_EQ(W().m_favOwnerId, 10001);
    // Peers 7, 9 and 13 are neither chats nor friends: their names come from the record.
    struct Case {
        const char* name;
        const char* json;
        Expected expected;
    };
    // Without a status, a duration above 0 gives "answered"; otherwise "in" gives "missed" and
    // other directions "canceled". So row 5 (in, 12) is answered, row 8 (in, 0) missed, and row 22
    // missed as well because its narrowed duration is negative. That lowest 32-bit value is
    // written as -2147483647 - 1 since 2147483648 does not fit a 32-bit int.
    const Case cases[] = {
        {"callerId is the own id",
         R"({"id":1,"callerId":10001,"peerId":7,"duration":12})",
         {1, 7, u"用户#7", u"audio", u"out", u"answered", 12, 0}},
        {"fromId differs from the own id",
         R"({"id":2,"fromId":555,"peerId":7})",
         {2, 7, u"用户#7", u"audio", u"in", u"missed", 0, 0}},
        {"caller_id as text",
         R"({"id":3,"caller_id":"10001","peerId":7})",
         {3, 7, u"用户#7", u"audio", u"out", u"canceled", 0, 0}},
        {"no direction and no caller",
         R"({"id":4,"peerId":7})",
         {4, 7, u"用户#7", u"audio", u"out", u"canceled", 0, 0}},
        {"dir in, answered by its duration",
         R"({"id":5,"dir":"in","duration":12,"peerId":7})",
         {5, 7, u"用户#7", u"audio", u"in", u"answered", 12, 0}},
        {"completed",
         R"({"id":6,"direction":"out","status":"completed","peerId":7})",
         {6, 7, u"用户#7", u"audio", u"out", u"answered", 0, 0}},
        {"outgoing and incoming",
         R"({"id":7,"direction":"outgoing","status":"answered","peerId":7})",
         {7, 7, u"用户#7", u"audio", u"out", u"answered", 0, 0}},
        {"incoming without status",
         R"({"id":8,"direction":"incoming","peerId":7})",
         {8, 7, u"用户#7", u"audio", u"in", u"missed", 0, 0}},
        {"Outgoing stays as it came",
         R"({"id":9,"direction":"Outgoing","peerId":7})",
         {9, 7, u"用户#7", u"audio", u"Outgoing", u"canceled", 0, 0}},
        {"Video is audio",
         R"({"id":10,"type":"Video","peerId":7})",
         {10, 7, u"用户#7", u"audio", u"out", u"canceled", 0, 0}},
        {"call_type video",
         R"({"id":11,"call_type":"video","peerId":7})",
         {11, 7, u"用户#7", u"video", u"out", u"canceled", 0, 0}},
        {"peerId 0 and the peer's id",
         R"({"id":12,"peerId":0,"peer":{"id":7,"nickname":"小七"}})",
         {12, 7, u"小七", u"audio", u"out", u"canceled", 0, 0}},
        {"targetId", R"({"id":13,"targetId":9})", {13, 9, u"用户#9", u"audio", u"out", u"canceled", 0, 0}},
        {"a string peer and an object user",
         R"({"id":14,"peer":"x","user":{"userId":"13","name":"十三"}})",
         {14, 13, u"十三", u"audio", u"out", u"canceled", 0, 0}},
        {"no peer id and a peer without a name",
         R"({"id":15,"peer":{"avatar":"/a.png"}})",
         {15, 0, u"未知联系人", u"audio", u"out", u"canceled", 0, 0}},
        {"milliseconds",
         R"({"id":16,"peerId":7,"createdAt":"1709776800000"})",
         {16, 7, u"用户#7", u"audio", u"out", u"canceled", 0, 1709776800}},
        {"seconds",
         R"({"id":17,"peerId":7,"created_at":"1709776800"})",
         {17, 7, u"用户#7", u"audio", u"out", u"canceled", 0, 1709776800}},
        {"a JSON number",
         R"({"id":18,"peerId":7,"timestamp":1709776800000})",
         {18, 7, u"用户#7", u"audio", u"out", u"canceled", 0, 1709776800}},
        {"ISO time",
         R"({"id":19,"peerId":7,"time":"2024-03-07T02:00:00Z"})",
         {19, 7, u"用户#7", u"audio", u"out", u"canceled", 0, 1709776800}},
        {"numbers as text",
         R"({"callId":"20","peer_id":"7","durationSec":"30"})",
         {20, 7, u"用户#7", u"audio", u"out", u"answered", 30, 0}},
        // Narrowed to 32 bits: 2^32 + 10 keeps 10, 2^31 turns negative.
        {"a duration beyond 32 bits",
         R"({"id":21,"peerId":7,"seconds":4294967306})",
         {21, 7, u"用户#7", u"audio", u"out", u"answered", 10, 0}},
        {"a duration of 2^31",
         R"({"id":22,"peerId":7,"duration":2147483648,"direction":"in"})",
         {22, 7, u"用户#7", u"audio", u"in", u"missed", -2147483647 - 1, 0}},
        {"wrong types everywhere",
         R"({"id":23,"peerId":7,"type":5,"direction":true,"status":{},"duration":"x","createdAt":[],"peer":"p"})",
         {23, 7, u"用户#7", u"audio", u"out", u"canceled", 0, 0}},
    };
    // Five entries that are no objects lead the list. They must be skipped without stopping the
    // rows behind them, which the size check below proves by counting the rows alone. The array
    // stays open here and is closed when it is served.
    std::string list = R"([5,"x",null,[],true)";
    for (const Case& c : cases) list += std::string(",") + c.json;
    ServeCalls(list + "]");
    Load();
    EXPECT_EQ(W().m_callRecords.size(), std::size(cases));
    for (const Case& c : cases) ExpectRecord(Record(c.expected.id), c.expected, c.name);
    // A path that starts with a slash is completed with the API base, even on a record that has no
    // peer id.
    EXPECT_EQ(Record(15)->avatar, veltra::ApiBaseUrl() + u"/a.png");
    // The record with duration -2147483648: the formatter has to show a negative duration as zero.
    const CallItem* later = Record(22);
    EXPECT_EQ(winrt::VeltraIM::implementation::FormatCallDuration(later->duration), u"0:00");

    // Without an own id the caller says nothing: the call counts as outgoing.
    W().m_favOwnerId = 0;
    // Caller 555 was incoming while the own id was 10001; with own id 0 it has to come out like
    // caller 10001, so both end as out and canceled.
    ServeCalls(R"([{"id":30,"callerId":555,"peerId":7},{"id":31,"callerId":10001,"peerId":7}])");
    Load();
    ExpectRecord(Record(30), {30, 7, u"用户#7", u"audio", u"out", u"canceled", 0, 0}, "own id 0, other caller");
    ExpectRecord(Record(31), {31, 7, u"用户#7", u"audio", u"out", u"canceled", 0, 0}, "own id 0, own caller");
}

TEST_F(CallLoadingTest, ThePeerIsCompletedFromChatsThenFriends)
{
    SignedIn();
    // The chat sets every compared field except the signature, so a signature on record 1 can only
    // come from the friend.
    winrt::VeltraIM::implementation::ConvItem chat;
    chat.targetId = 7;
    chat.title = u"会话标题";
    chat.avatar = u"http://a.example/chat.png";
    chat.online = true;
    chat.accountNo = u"A-chat";
    // Chats and friends are put straight into the window's members, and before Load, so that the
    // completion finds them.
    W().m_convs.push_back(chat);
    // Shares id 8 with a friend below. If groups were matched like private chats, records 2 and 3
    // would carry the group's title.
    winrt::VeltraIM::implementation::ConvItem group;
    group.targetId = 8;
    group.isGroup = true;
    group.title = u"一个群";
    W().m_convs.push_back(group);
    // Name and account number differ from those of the chat with the same id, so the checks show
    // which source won.
    winrt::VeltraIM::implementation::ContactItem friend7;
    friend7.id = 7;
    friend7.name = u"好友七";
    friend7.accountNo = u"A-friend";
    friend7.signature = u"签名七";
    W().m_contactById[7] = friend7;
    winrt::VeltraIM::implementation::ContactItem friend8;
    friend8.id = 8;
    friend8.name = u"好友八";
    friend8.avatar = u"http://a.example/8.png";
    friend8.online = true;
    W().m_contactById[8] = friend8;

    // The records step down through the sources: chat, the record's own peer object, friend, a
    // name built from the id (99 gives 用户#99), and the text for an unknown contact when there is
    // no id.
    ServeCalls(R"([{"id":1,"peerId":7,"peer":{"nickname":"昵称七","avatar":"http://a.example/p.png"}},
                   {"id":2,"peerId":8,"peer":{"nickname":"昵称八"}},
                   {"id":3,"peerId":8},
                   {"id":4,"peerId":99},
                   {"id":5}])");
    Load();
    // The private chat wins over the peer object; the friend fills what is still empty.
    const CallItem* c = Record(1);
    EXPECT_EQ(c->peerName, u"会话标题");
    EXPECT_EQ(c->avatar, u"http://a.example/chat.png");
    EXPECT_TRUE(c->online);
    EXPECT_EQ(c->accountNo, u"A-chat");
    EXPECT_EQ(c->signature, u"签名七");
    // A group chat of the same id is no private chat: the peer's own name stays.
    c = Record(2);
    // The friend supplies avatar and online state here but must not replace the nickname that came
    // with the record.
    EXPECT_EQ(c->peerName, u"昵称八");
    EXPECT_EQ(c->avatar, u"http://a.example/8.png");
    EXPECT_TRUE(c->online);
    EXPECT_EQ(Record(3)->peerName, u"好友八");
    EXPECT_EQ(Record(4)->peerName, u"用户#99");
    EXPECT_EQ(Record(5)->peerName, u"未知联系人");
}

TEST_F(CallLoadingTest, SelectionAcrossLoadsAndFailedReplies)
{
    SignedIn();
    // Ids 2 and 3 share the time 300 and arrive in the order 2, 3, so keeping the reply's order
    // would not pass the check on the tie.
    ServeCalls(R"([{"id":1,"peerId":7,"createdAt":"100"},{"id":2,"peerId":7,"createdAt":"300"},
                   {"id":3,"peerId":7,"createdAt":"300"}])");
    Load();
    // Newest first; equal times by the larger id.
    ASSERT_EQ(W().m_callRecords.size(), 3u);
    EXPECT_EQ(W().m_callRecords[0].id, 3);
    EXPECT_EQ(W().m_callRecords[1].id, 2);
    // With nothing selected before, the load picks the first record of the sorted list.
    EXPECT_EQ(W().m_selectedCallId, 3);
    // Selects the oldest record, so a failure that fell back to the newest would show up as 3
    // below.
    W().OnCallRowTapped(1);

    // Failures change nothing, whatever their form.
    for (const char* fault : {
             R"({"method":"GET","path":"/api/calls","status":200,"body":{"success":"true","data":{"list":[]}}})",
             R"({"method":"GET","path":"/api/calls","status":500,"body":{"success":false,"message":"忙"}})",
             R"({"method":"GET","path":"/api/calls","status":200,"raw":"{not json"})",
             R"({"method":"GET","path":"/api/calls","status":200,"body":{"success":true,"data":{"list":"x"}}})",
             // Up to five: the network layer sends a GET again once its connection drops.
             R"({"method":"GET","path":"/api/calls","drop":true,"times":5})",
         }) {
        // In the first reply success is the text "true" and not a boolean. It counts as a failure,
        // so even its valid empty list must not clear the records.
        Fault(fault);
        LoadAnswered();
        // No change is expected, so there is no condition to wait for; the pause gives a wrong
        // update time to reach the window.
        plat::test::PumpUiFor(std::chrono::milliseconds(200));
        // A fault may have answers left, such as the drop with up to five, and these would hit the
        // next round or the loads after the loop.
        m_svc->Control("DELETE", "/_control/faults");
        EXPECT_EQ(W().m_callRecords.size(), 3u) << fault;
        EXPECT_EQ(W().m_selectedCallId, 1) << fault;
    }

    // A reload that still holds the selection keeps it; one that drops it selects the newest.
    ServeCalls(R"([{"id":1,"peerId":7,"createdAt":"100"},{"id":4,"peerId":7,"createdAt":"50"}])");
    Load();
    EXPECT_EQ(W().m_selectedCallId, 1);
    // The selected record 1 is gone; of the remaining ones id 5 at time 60 is newer than id 4 at
    // 50.
    ServeCalls(R"([{"id":4,"peerId":7,"createdAt":"50"},{"id":5,"peerId":7,"createdAt":"60"}])");
    Load();
    EXPECT_EQ(W().m_selectedCallId, 5);
    // Only a list the reply holds empties the page.
    ServeCalls("[]");
    Load();
    EXPECT_TRUE(W().m_callRecords.empty());
    // 0 stands for no selection.
    EXPECT_EQ(W().m_selectedCallId, 0);
    EXPECT_TRUE(HasText(*W().CallListPanel(), u"还没有通话记录"));
    EXPECT_TRUE(HasText(*W().CallDetailHost(), u"还没有通话记录"));
}

TEST_F(CallLoadingTest, SignOutClearsTheCallsAndALateReplyLandsNothing)
{
    SignedIn();
    W().NavCallsButton()->RaiseClick();
    ASSERT_TRUE(PumpUntil([&] { return W().m_callsLoaded; }));
    // Without records and a selection to begin with, the checks after sign-out would pass without
    // proving anything.
    ASSERT_FALSE(W().m_callRecords.empty());
    ASSERT_NE(W().m_selectedCallId, 0);

    // A load under way when the session ends.
    Fault(R"({"method":"GET","path":"/api/calls","delayMs":300,"status":200,
              "body":{"success":true,"data":{"list":[{"id":9,"peerId":7}]}}})");
    // The reply is held back for 300 ms and sign-out follows at once, so the answer with record 9
    // arrives when the session is over.
    W().LoadCallRecords();
    W().OnLogoutClick(nullptr, {});
    // Checked without pumping the UI in between: the clearing has to happen within the sign-out
    // call itself.
    EXPECT_TRUE(W().m_callRecords.empty());
    EXPECT_EQ(W().m_selectedCallId, 0);
    EXPECT_FALSE(W().m_callsLoaded);
    EXPECT_EQ(W().CallListPanel()->Children().Size(), 0u);
    EXPECT_EQ(W().CallCountText()->Text(), u"0 条");
    EXPECT_TRUE(HasText(*W().CallDetailHost(), u"还没有通话记录"));
    // One request from the navigation click and one from the load above. Waiting for the second
    // makes sure that a late reply really is on its way.
    ASSERT_TRUE(PumpUntil([&] { return Count("/api/calls") == 2; }));
    // Longer than the 300 ms delay, so the reply has had its time to land before the state is
    // checked again.
    plat::test::PumpUiFor(std::chrono::milliseconds(400));
    EXPECT_TRUE(W().m_callRecords.empty());
    EXPECT_FALSE(W().m_callsLoaded);

    // Signed out, no load is asked for.
    W().LoadCallRecords();
    plat::test::PumpUiFor(std::chrono::milliseconds(50));
    // Still the two requests from before; a third would mean that the signed-out load went out.
    EXPECT_EQ(Count("/api/calls"), 2);
}

// A first load that fails is said as a failure with its retry, never as an
// empty list; the retry loads the records.
TEST_F(CallLoadingTest, AFailedFirstLoadIsSaidAsAFailureWithItsRetry)
{
    MainWindow& w = SignedIn();
    for (const char* fault : {
             R"({"method":"GET","path":"/api/calls","status":500,"body":{"success":false,"message":"忙"}})",
             R"({"method":"GET","path":"/api/calls","status":502,"raw":"bad gateway"})",
             R"({"method":"GET","path":"/api/calls","status":408,"body":{"success":false}})",
             R"({"method":"GET","path":"/api/calls","status":429,"body":{"success":false}})",
             R"({"method":"GET","path":"/api/calls","status":200,"body":{"success":true,"data":{"list":"x"}}})",
             R"({"method":"GET","path":"/api/calls","status":200,"body":{"success":true}})",
             // Up to five: the network layer sends a GET again once its connection drops.
             R"({"method":"GET","path":"/api/calls","drop":true,"times":5})",
         }) {
        SCOPED_TRACE(fault);
        // The retry of the previous round has left the window loaded, and a loaded window keeps
        // its records on failure. Clearing brings back the state of a first load.
        w.ClearCalls();
        Fault(fault);
        LoadAnswered();
        plat::test::PumpUiFor(std::chrono::milliseconds(200));
        // Has to come before the retry is clicked, because the retry asks for the same path and
        // would meet what is left of the fault.
        m_svc->Control("DELETE", "/_control/faults");
        EXPECT_FALSE(w.m_callsLoaded);
        EXPECT_TRUE(HasText(*w.CallListPanel(), u"加载失败"));
        EXPECT_FALSE(HasText(*w.CallListPanel(), u"还没有通话记录"));
        EXPECT_FALSE(HasText(*w.CallDetailHost(), u"还没有通话记录"));
        // The count stays blank, as "0 条" would claim a known, empty list.
        EXPECT_EQ(w.CallCountText()->Text(), u"");
        plat::ui::Button* retry = FindButton(*w.CallListPanel(), u"点此重试");
        // Ends the test before the missing button is used.
        ASSERT_TRUE(retry);
        retry->RaiseClick();
        ASSERT_TRUE(PumpUntil([&] { return w.m_callsLoaded; }));
        // The test serves no list of its own, so the retry receives the records the service
        // already holds.
        EXPECT_FALSE(w.m_callRecords.empty());
        EXPECT_FALSE(HasText(*w.CallListPanel(), u"加载失败"));
        EXPECT_NE(w.CallCountText()->Text(), u"");
    }
    // Once loaded, a failure keeps what is shown.
    Fault(R"({"method":"GET","path":"/api/calls","status":500,"body":{"success":false}})");
    LoadAnswered();
    EXPECT_FALSE(HasText(*w.CallListPanel(), u"加载失败"));
}

}  // namespace veltra::test
