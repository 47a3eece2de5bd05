// What arrives at once: frames handed to the window in one turn are worked
// through in slices timed on a clock the test ticks (every reading moves it
// on), with the loop's own work between them; every message is shown once
// and in order, what the burst freed is asked back once it is worked
// through, and what a session left waiting is dropped when it ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "common/Format.h"
#include "common/KeptText.h"
#include "notify/Notif.h"
#include "platform/async/DispatcherQueue.h"
#include "platform/async/FreedMemory.h"
#include "platform/ui/BitmapImage.h"
#include "tests/chats/OpenChatFixture.h"
#include "tests/support/ElementTree.h"

namespace veltra::test {
namespace {

using RealtimeBurstTest = OpenChatFixture;

plat::JsonObject Text(std::int64_t from, std::int64_t id)
{
    return plat::JsonObject::Parse(u"{\"id\":" + plat::Int64ToText(id) + u",\"senderId\":" + plat::Int64ToText(from) +
                                   u",\"chatType\":\"private\",\"content\":\"刷屏 " + plat::Int64ToText(id) + u"\"}");
}

// The window's slices timed on a clock that moves `stepNs` at every reading.
void TickingClock(MainWindow& w, std::int64_t stepNs)
{
    auto now = std::make_shared<std::int64_t>(0);
    w.m_realtimeClock = [now, stepNs] { return *now += stepNs; };
}

// The chat of that peer open and in view, its history in.
int OpenInView(MainWindow& w, std::int64_t peer)
{
    const int i = w.FindConv(peer, false);
    w.OpenConversation(i);
    EXPECT_TRUE(PumpUntil([&] { return w.m_convs[i].historyLoaded; }));
    w.AppWindow().SetForegroundForTesting(true);
    w.UpdateNow();
    return i;
}

// What a marker saw. It posts itself again each time it runs until the
// backlog is worked through; a test that gives up leaves it queued, running on
// after the test has ended, so it holds its state shared and the window weakly.
struct Marks {
    std::size_t firstSeen = 0;  // the backlog when it first ran
    int count = 0;
    bool done = false;
};

void PostMarker(const std::weak_ptr<MainWindow>& window, const std::shared_ptr<Marks>& marks)
{
    plat::DispatcherQueue::GetForCurrentThread().TryEnqueue([window, marks] {
        const auto w = window.lock();
        if (!w) return;
        if (marks->count++ == 0) marks->firstSeen = w->m_realtimeBacklog.size();
        if (w->m_realtimeBacklog.empty() && !w->m_realtimeSliceQueued) marks->done = true;
        else PostMarker(window, marks);
    });
}

std::shared_ptr<const Marks> StartMarker(MainWindow& w)
{
    auto marks = std::make_shared<Marks>();
    PostMarker(w.weak_from_this(), marks);
    return marks;
}

// A test whose wait gave up before its marker ran: the marker runs after the
// scope that started it has ended, and touches only what it holds.
TEST_F(RealtimeBurstTest, AMarkerLeftQueuedByAWaitThatGaveUpTouchesNothingGone)
{
    MainWindow& w = Build();
    std::shared_ptr<const Marks> marks;
    {
        marks = StartMarker(w);
    }
    ASSERT_TRUE(plat::test::PumpUntilPostedRan());
    EXPECT_TRUE(marks->done);
    EXPECT_EQ(marks->count, 1);
}

TEST_F(RealtimeBurstTest, TextsArrivingAtOnceAreShownInSlicesEachOnceInOrder)
{
    MainWindow& w = SignInQuietly();
    const int lina = OpenInView(w, kLina);
    TickingClock(w, 100'000);
    const std::size_t held = w.m_convs[lina].messages.size();
    // Pictures drained from the decode pool ask memory back too.
    ASSERT_TRUE(PumpUntil([] { return plat::ui::BitmapImage::PendingDecodes() == 0; }));
    const std::uint64_t askedBefore = plat::FreedMemoryReturns().asked;

    constexpr std::int64_t kBurst = 3000, kFirst = 700000;
    for (std::int64_t id = kFirst; id < kFirst + kBurst; ++id) w.HandleRealtimeEvent(u"newMessage", Text(kLina, id));
    // The turn they came in handled a slice of them, not all.
    const std::size_t inFirstTurn = w.m_convs[lina].messages.size() - held;
    EXPECT_GT(inFirstTurn, 0u);
    EXPECT_LT(inFirstTurn, 200u);

    // Work posted now runs between two slices, while messages still wait:
    // the marker sees the backlog shrink a slice at a time.
    const auto marks = StartMarker(w);
    ASSERT_TRUE(PumpUntil([&] { return marks->done; }));
    EXPECT_GT(marks->firstSeen, 0u);
    EXPECT_GT(marks->count, 10);
    // Pictures drained meanwhile (avatars among them) may ask as well.
    EXPECT_GT(plat::FreedMemoryReturns().asked, askedBefore) << "asked when the last slice was done";

    // The newest kept, each once and in order, a row for each, the view at the bottom.
    w.UpdateNow();
    const auto& kept = w.m_convs[lina].messages;
    ASSERT_GE(kept.size(), 900u);
    ASSERT_LE(kept.size(), 1000u);
    for (std::size_t i = 0; i < kept.size(); ++i)
        ASSERT_EQ(kept[i].serverId, kFirst + kBurst - static_cast<std::int64_t>(kept.size() - i)) << i;
    auto& rows = w.MessagePanel()->Children();
    ASSERT_EQ(rows.Size(), kept.size());
    EXPECT_EQ(w.ChatScroll()->VerticalOffset(), w.ChatScroll()->ScrollableHeight());
    // Only the rows the view came near were built, the newest shown as it is.
    std::size_t built = 0;
    for (std::size_t i = 0; i < kept.size(); ++i) built += w.IsMessageRowBuilt(i);
    EXPECT_LT(built, kept.size() / 2);
    ASSERT_TRUE(w.IsMessageRowBuilt(kept.size() - 1));
    const auto newest = TextsIn(*rows.GetAt(static_cast<std::uint32_t>(kept.size() - 1)));
    EXPECT_NE(std::find(newest.begin(), newest.end(), u"刷屏 " + plat::Int64ToText(kFirst + kBurst - 1)), newest.end());
    EXPECT_EQ(w.m_convs[lina].preview, u"刷屏 " + plat::Int64ToText(kFirst + kBurst - 1));
    EXPECT_EQ(w.m_convs[lina].unread, 0);
}

// Handling a message is quick next to drawing a slice: with time to spare,
// a burst into the open chat is drawn a few hundred messages at a time.
TEST_F(RealtimeBurstTest, QuickTextsIntoTheOpenChatAreDrawnInFewSlices)
{
    MainWindow& w = SignInQuietly();
    const int lina = OpenInView(w, kLina);
    TickingClock(w, 0);
    const std::size_t held = w.m_convs[lina].messages.size();

    constexpr std::int64_t kBurst = 2000, kFirst = 740000;
    MainWindow::RealtimeBatch burst;
    for (std::int64_t id = kFirst; id < kFirst + kBurst; ++id) burst.emplace_back(u"newMessage", Text(kLina, id));
    w.HandleRealtimeEvents(std::move(burst));
    // However little time they take, a slice takes a few hundred of them, not all.
    const std::size_t inFirstSlice = w.m_convs[lina].messages.size() - held;
    EXPECT_GT(inFirstSlice, 0u);
    EXPECT_LE(inFirstSlice, 500u);
    // The marker runs once between two slices.
    const auto marks = StartMarker(w);
    ASSERT_TRUE(PumpUntil([&] { return marks->done; }));
    EXPECT_LE(marks->count, 8);
    EXPECT_EQ(w.m_convs[lina].messages.back().serverId, kFirst + kBurst - 1);
}

// A slice's drawing counts against its turn: when the rows of one slice took
// long to draw, the next handles only for what the turn has left, and a
// floor of its own still moves the burst on; quick drawing leaves it whole.
TEST_F(RealtimeBurstTest, ASliceHandlesForWhatTheDrawingOfTheLastLeftOfTheTurn)
{
    struct Case {
        const char* name;
        std::int64_t peer;
        std::int64_t drawPerRowNs;
        std::size_t secondAtLeast, secondAtMost;
    };
    // Handling reads the clock once a message, 10 us a reading: 500 in a whole
    // budget, about 100 in the floor.
    const Case cases[] = {
        {"quick drawing", kLina, 0, 300, 500},
        {"slow drawing", kWangfang, 40'000, 50, 150},
    };
    MainWindow& w = SignInQuietly();
    std::int64_t first = 760000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int chat = OpenInView(w, c.peer);
        // Every reading moves the clock on; the rows drawn since the last one add their cost.
        auto panel = w.MessagePanel();
        auto now = std::make_shared<std::int64_t>(0);
        auto rows = std::make_shared<std::size_t>(panel->Children().Size());
        w.m_realtimeClock = [now, rows, panel, cost = c.drawPerRowNs] {
            // Each case's chat starts far from its bound: no trim hides the rows it draws.
            const std::size_t drawn = panel->Children().Size();
            *now += 10'000 + cost * static_cast<std::int64_t>(drawn > *rows ? drawn - *rows : 0);
            *rows = drawn;
            return *now;
        };
        const std::size_t held = w.m_convs[chat].messages.size();

        constexpr std::int64_t kBurst = 1200;
        MainWindow::RealtimeBatch burst;
        for (std::int64_t id = first; id < first + kBurst; ++id) burst.emplace_back(u"newMessage", Text(c.peer, id));
        w.HandleRealtimeEvents(std::move(burst));
        const std::size_t afterFirst = w.m_convs[chat].messages.size();
        EXPECT_GE(afterFirst - held, 400u);
        w.RunRealtimeSlice(w.m_realtimeClock());
        const std::size_t second = w.m_convs[chat].messages.size() - afterFirst;
        EXPECT_GE(second, c.secondAtLeast);
        EXPECT_LE(second, c.secondAtMost);

        ASSERT_TRUE(PumpUntil([&] { return w.m_realtimeBacklog.empty() && !w.m_realtimeSliceQueued; }));
        EXPECT_EQ(w.m_convs[chat].messages.back().serverId, first + kBurst - 1);
        first += kBurst;
    }
}

// Mixed events at once: each acted on in its order among the messages, a
// user's presence flips ending in the last, an unknown event passed over.
TEST_F(RealtimeBurstTest, MixedEventsAtOnceAreEachActedOnInOrder)
{
    MainWindow& w = SignInQuietly();
    const int lina = OpenInView(w, kLina);
    const int wang = w.FindConv(kWangfang, false);
    ASSERT_GE(wang, 0);
    TickingClock(w, 100'000);
    const auto json = [](const std::u16string& text) { return plat::JsonObject::Parse(text); };
    const plat::JsonObject wangfang = json(u"{\"userId\":10003}");

    constexpr std::int64_t kRounds = 400, kFirst = 720000;
    for (std::int64_t i = 0; i < kRounds; ++i) {
        w.HandleRealtimeEvent(u"newMessage", Text(kLina, kFirst + i));
        w.HandleRealtimeEvent(i % 2 == 0 ? u"userOnline" : u"userOffline", wangfang);
        w.HandleRealtimeEvent(u"friendRequest", json(u"{}"));
        w.HandleRealtimeEvent(u"noSuchEvent", json(u"{\"x\":1}"));
        // Every tenth message revoked a few events after it came.
        if (i % 10 == 9)
            w.HandleRealtimeEvent(u"messageRevoked", json(u"{\"messageId\":" + plat::Int64ToText(kFirst + i - 5) +
                                                          u",\"operatorId\":10004}"));
    }
    // The turn they came in handled a slice of them, not all.
    EXPECT_GT(w.m_realtimeBacklog.size(), 0u);
    ASSERT_TRUE(PumpUntil([&] { return w.m_realtimeBacklog.empty() && !w.m_realtimeSliceQueued; }));
    w.UpdateNow();

    // Offline was the last word.
    EXPECT_FALSE(w.m_convs[wang].online);
    const auto& kept = w.m_convs[lina].messages;
    ASSERT_GE(kept.size(), static_cast<std::size_t>(kRounds));
    const std::size_t first = kept.size() - kRounds;
    auto& rows = w.MessagePanel()->Children();
    ASSERT_EQ(rows.Size(), kept.size());
    for (std::int64_t i = 0; i < kRounds; ++i) {
        const auto& m = kept[first + static_cast<std::size_t>(i)];
        ASSERT_EQ(m.serverId, kFirst + i) << i;
        const bool revoked = i % 10 == 4;
        EXPECT_EQ(m.isSystem, revoked) << i;
        // Its row shows it as it is now, whether it was built before or after
        // the revoke, or only as the view comes near it.
        if (!w.IsMessageRowBuilt(first + static_cast<std::size_t>(i)))
            w.BuildMessageRowsNear(first + static_cast<std::size_t>(i));
        const auto texts = TextsIn(*rows.GetAt(static_cast<std::uint32_t>(first + static_cast<std::size_t>(i))));
        const std::u16string shown = revoked ? u"对方撤回了一条消息" : u"刷屏 " + plat::Int64ToText(kFirst + i);
        EXPECT_NE(std::find(texts.begin(), texts.end(), shown), texts.end()) << i;
    }
}

// Messages at once into a chat not in view: every one counted unread, and
// one toast a slice with the newest, not one a message.
TEST_F(RealtimeBurstTest, ABurstIntoAnotherChatCountsEachMessageAndToastsOnceASlice)
{
    MainWindow& w = SignInQuietly();
    OpenInView(w, kLina);
    const int zhang = w.FindConv(kZhangwei, false);
    TickingClock(w, 100'000);
    const int unread = w.m_convs[zhang].unread;
    const int toasts = veltra::Notif::Instance().ToastsRequested();

    constexpr std::int64_t kBurst = 600, kFirst = 730000;
    for (std::int64_t id = kFirst; id < kFirst + kBurst; ++id) w.HandleRealtimeEvent(u"newMessage", Text(kZhangwei, id));
    ASSERT_TRUE(PumpUntil([&] { return w.m_realtimeBacklog.empty() && !w.m_realtimeSliceQueued; }));

    EXPECT_EQ(w.m_convs[zhang].unread, unread + kBurst);
    EXPECT_EQ(w.m_convs[zhang].preview, u"刷屏 " + plat::Int64ToText(kFirst + kBurst - 1));
    const int raised = veltra::Notif::Instance().ToastsRequested() - toasts;
    EXPECT_GT(raised, 0);
    EXPECT_LT(raised, kBurst / 5);
}

// A sign-out in the middle of a burst, by one of its events or by the user
// between two slices: what came after it is not acted on, not even held for
// the next sign-in's list.
TEST_F(RealtimeBurstTest, ASignOutMidBurstDropsTheRest)
{
    struct Case {
        const char* name;
        bool byEvent;
    };
    const Case cases[] = {{"a forced log-out among the events", true}, {"the user, a slice still queued", false}};
    MainWindow& w = SignInQuietly();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (&c != &cases[0]) {
            SignIn();
            w.m_socketClient.Stop();
        }
        OpenInView(w, kLina);
        TickingClock(w, 100'000);
        const plat::JsonObject none = plat::JsonObject::Parse(u"{}");
        for (std::int64_t id = 1; id <= 500; ++id) w.HandleRealtimeEvent(u"newMessage", Text(kZhangwei, 900000 + id));
        if (c.byEvent) w.HandleRealtimeEvent(u"forceDisconnected", none);
        for (std::int64_t id = 501; id <= 1000; ++id) w.HandleRealtimeEvent(u"newMessage", Text(kZhangwei, 900000 + id));
        if (!c.byEvent) {
            ASSERT_TRUE(w.m_realtimeSliceQueued);
            w.OnLogoutClick(nullptr, {});
        }

        ASSERT_TRUE(PumpUntil([&] { return w.m_realtimeBacklog.empty() && !w.m_realtimeSliceQueued; }));
        EXPECT_TRUE(w.m_convs.empty());
        EXPECT_TRUE(w.m_heldPushes.empty());
    }
}

// A text near the frame limit: lines of a pasted log, `units` long.
std::u16string BigText(std::size_t units)
{
    std::u16string text;
    text.reserve(units + 64);
    while (text.size() < units) text += u"2026-12-17 02:42:10 worker-7 finished the nightly export\n";
    text.resize(units);
    return text;
}

plat::JsonObject Pushed(std::int64_t from, std::int64_t id, const std::u16string& content)
{
    plat::JsonObject data;
    data.SetNamedValue(u"id", plat::JsonValue::CreateNumberValue(static_cast<double>(id)));
    data.SetNamedValue(u"senderId", plat::JsonValue::CreateNumberValue(static_cast<double>(from)));
    data.SetNamedValue(u"chatType", plat::JsonValue::CreateStringValue(u"private"));
    data.SetNamedValue(u"content", plat::JsonValue::CreateStringValue(content));
    return data;
}

std::size_t KeptBytesOf(const ConvItem& conv)
{
    std::size_t bytes = 0;
    for (const UiMsg& m : conv.messages) bytes += veltra::KeptBytes(m);
    return bytes;
}

// A big text is kept whole once, in its message: the list row, the toast and
// the open chat's bubble take only its start.
TEST_F(RealtimeBurstTest, ABigTextIsKeptWholeInItsMessageAndOnlyItsStartElsewhere)
{
    MainWindow& w = SignInQuietly();
    const int lina = OpenInView(w, kLina);
    const int wang = w.FindConv(kWangfang, false);
    w.m_convs[wang].historyLoaded = true;
    TickingClock(w, 0);
    const std::u16string big = BigText(3'500'000);
    std::int64_t id = 760000;
    for (const int chat : {lina, wang}) {
        SCOPED_TRACE(chat == lina ? "open" : "not open");
        w.HandleRealtimeEvent(u"newMessage", Pushed(w.m_convs[chat].targetId, ++id, big));
        ASSERT_TRUE(PumpUntil([&] { return w.m_realtimeBacklog.empty() && !w.m_realtimeSliceQueued; }));
        const ConvItem& conv = w.m_convs[chat];
        ASSERT_EQ(conv.messages.back().serverId, id);
        EXPECT_TRUE(conv.messages.back().text == big);
        EXPECT_TRUE(conv.preview == big.substr(0, veltra::kPreviewUnits - 1) + u"…") << conv.preview.size();
    }
    w.UpdateNow();
    auto& rows = w.MessagePanel()->Children();
    ASSERT_TRUE(w.IsMessageRowBuilt(rows.Size() - 1));
    std::size_t shown = 0;
    for (const std::u16string& text : TextsIn(*rows.GetAt(rows.Size() - 1))) shown += text.size();
    EXPECT_GT(shown, veltra::kTextPartUnits / 2);
    EXPECT_LT(shown, veltra::kTextPartUnits + 100);
}

// A big text that comes alone, handled in the turn it came in, leaves as
// much freed behind it as a burst does, and asks it back the same way.
TEST_F(RealtimeBurstTest, ABigTextAloneAsksWhatItFreedBack)
{
    MainWindow& w = SignInQuietly();
    const int lina = OpenInView(w, kLina);
    TickingClock(w, 0);
    ASSERT_TRUE(PumpUntil([] { return plat::ui::BitmapImage::PendingDecodes() == 0; }));
    const std::uint64_t askedBefore = plat::FreedMemoryReturns().asked;
    w.HandleRealtimeEvent(u"newMessage", Pushed(kLina, 761000, BigText(3'500'000)));
    ASSERT_EQ(w.m_convs[lina].messages.back().serverId, 761000) << "handled in the turn it came in";
    ASSERT_FALSE(w.m_realtimeSliceQueued);
    EXPECT_TRUE(PumpUntil([&] { return plat::FreedMemoryReturns().asked > askedBefore; }));
}

// A slice weighs the messages it brought, not every message every chat keeps:
// bursts touching many chats that hold many messages cost what they add, and
// each chat's tally stays what its messages cost.
TEST_F(RealtimeBurstTest, SlicesWeighWhatTheyAppendNotAllThatIsKept)
{
    MainWindow& w = SignInQuietly();
    OpenInView(w, kLina);
    TickingClock(w, 0);
    constexpr int kChats = 40, kHeld = 500, kRounds = 10;
    for (int c = 0; c < kChats; ++c) {
        ConvItem conv;
        conv.title = u"批量 " + plat::Int64ToText(c);
        conv.targetId = 60000 + c;
        conv.historyLoaded = true;
        for (int j = 0; j < kHeld; ++j) {
            UiMsg m;
            m.serverId = 1 + c * 1000 + j;
            m.senderId = conv.targetId;
            m.text = u"早上好";
            conv.messages.push_back(std::move(m));
        }
        w.m_convs.push_back(std::move(conv));
    }
    const std::uint64_t before = w.m_keptMessagesWeighed;
    std::int64_t id = 1'000'000;
    for (int round = 0; round < kRounds; ++round) {
        MainWindow::RealtimeBatch batch;
        for (int c = 0; c < kChats; ++c) batch.emplace_back(u"newMessage", Text(60000 + c, ++id));
        w.HandleRealtimeEvents(std::move(batch));
        ASSERT_TRUE(PumpUntil([&] { return w.m_realtimeBacklog.empty() && !w.m_realtimeSliceQueued; }));
    }
    std::size_t held = 0;
    for (const ConvItem& conv : w.m_convs) held += conv.messages.size();
    // Each message weighed about once (again when a chat's messages move), not once a slice for each chat.
    EXPECT_LT(w.m_keptMessagesWeighed - before, 3 * held);
    for (ConvItem& conv : w.m_convs) {
        if (conv.targetId < 60000) continue;
        ASSERT_EQ(conv.messages.size(), static_cast<std::size_t>(kHeld + kRounds));
        w.TrimKeptChat(w.FindConv(conv.targetId, false));
        EXPECT_EQ(conv.keptTally.bytes, KeptBytesOf(conv)) << conv.targetId;
    }
}

// Kept history is bounded in bytes: a chat past its budget gives up its
// oldest messages (the open one its rows with them), and all chats past
// theirs give up the oldest of the chats not open, a chat left with none
// to be loaded again when it opens.
TEST_F(RealtimeBurstTest, KeptHistoryIsBoundedInBytesOldestFirst)
{
    MainWindow& w = SignInQuietly();
    const int lina = OpenInView(w, kLina);
    TickingClock(w, 0);
    const int zhang = w.FindConv(kZhangwei, false), wang = w.FindConv(kWangfang, false),
              liu = w.FindConv(kLiuyang, false);
    // 13 MiB each as kept: two pass a chat's budget, four all chats'.
    const std::u16string big(std::size_t{13} << 19, u'x');
    const auto hold = [&](int chat, std::vector<std::int64_t> times) {
        ConvItem& conv = w.m_convs[chat];
        conv.messages.clear();
        conv.historyLoaded = true;
        for (std::int64_t t : times) {
            UiMsg m;
            m.serverId = 800000 + t;
            m.senderId = conv.targetId;
            m.createdMs = t;
            m.text = big;
            conv.messages.push_back(std::move(m));
        }
        if (chat == lina) w.RenderMessages();
    };
    std::int64_t id = 770000;

    // One chat's budget, open or not.
    for (const int chat : {wang, lina}) {
        SCOPED_TRACE(chat == lina ? "open" : "not open");
        hold(chat, {1, 2});
        w.HandleRealtimeEvent(u"newMessage", Pushed(w.m_convs[chat].targetId, ++id, u"小"));
        const ConvItem& conv = w.m_convs[chat];
        ASSERT_EQ(conv.messages.size(), 2u);
        EXPECT_EQ(conv.messages.front().serverId, 800002);
        EXPECT_EQ(conv.messages.back().serverId, id);
        EXPECT_LE(KeptBytesOf(conv), veltra::kKeptChatBytesMax);
        if (chat == lina) {
            EXPECT_EQ(w.MessagePanel()->Children().Size(), conv.messages.size());
        }
    }

    // All chats' budget: the open chat's oldest stays, the oldest of the others goes.
    hold(lina, {1});
    hold(zhang, {2});
    hold(wang, {3});
    hold(liu, {4});
    const int project = w.FindConv(kProjectGroup, true);
    w.m_convs[project].historyLoaded = true;
    const std::size_t projectKept = w.m_convs[project].messages.size();
    plat::JsonObject data = Pushed(kZhangwei, ++id, u"群里");
    data.SetNamedValue(u"groupId", plat::JsonValue::CreateNumberValue(static_cast<double>(kProjectGroup)));
    data.SetNamedValue(u"chatType", plat::JsonValue::CreateStringValue(u"group"));
    w.HandleRealtimeEvent(u"newMessage", data);
    std::size_t total = 0;
    for (const ConvItem& conv : w.m_convs) total += KeptBytesOf(conv);
    EXPECT_LE(total, veltra::kKeptBytesMax);
    EXPECT_EQ(w.m_convs[lina].messages.size(), 1u);
    EXPECT_TRUE(w.m_convs[zhang].messages.empty());
    EXPECT_FALSE(w.m_convs[zhang].historyLoaded);
    EXPECT_EQ(w.m_convs[wang].messages.size(), 1u);
    EXPECT_EQ(w.m_convs[liu].messages.size(), 1u);
    EXPECT_EQ(w.m_convs[project].messages.size(), projectKept + 1);
}

}  // namespace
}  // namespace veltra::test
