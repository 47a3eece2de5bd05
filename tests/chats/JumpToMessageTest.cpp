// Jumping to a message: against a seeded chat of 1500 messages (the pages of
// 120, 300, 600 and 1000 newest, no position sent), the ways a jump ends when
// the chat is left or the list changes, the merge of what is fetched, and the
// highlight of each kind of row on the test clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "platform/ui/Automation.h"
#include "tests/chats/MessageViewFixture.h"
#include "tests/chats/OpenChatFixture.h"

using namespace plat::ui;
using namespace veltra::test;
namespace au = plat::ui::automation;

namespace {

using namespace std::chrono_literals;

constexpr int kLong = 1500;

std::string Record(std::int64_t id, const std::string& text)
{
    return R"({"id":)" + std::to_string(id) + R"(,"senderId":10004,"messageType":"text","content":")" + text +
           R"(","createdAt":"2026-01-01T10:00:00Z"})";
}

std::string Page(const std::vector<std::string>& records, int delayMs = 0)
{
    std::string list;
    for (const auto& r : records) list += (list.empty() ? "" : ",") + r;
    // Only the long chat's history: another chat's, fetched in the background, passes by.
    return R"({"method":"GET","path":"/api/messages","query":{"targetId":"10004"},"delayMs":)" +
           std::to_string(delayMs) + R"(,"body":{"success":true,"data":[)" + list + "]}}";
}

class JumpTest : public OpenChatFixture {
protected:
    // Signs in with the long chat seeded and open, its newest page loaded.
    MainWindow& OpenLongChat()
    {
        const auto reply =
            plat::JsonObject::Parse(m_svc->Control("POST", "/_control/long-chat", R"({"messages":1500})").body);
        m_first = veltra::JsonGetInt64Any(reply.GetNamedObject(u"data"), {u"first"});
        MainWindow& w = SignInQuietly();
        w.OpenConversation(w.FindConv(kLina, false));
        EXPECT_TRUE(PumpUntil([&] { return w.m_convs[w.m_activeConv].historyLoaded; }));
        m_asksBefore = HistoryAsks(kLina);
        return w;
    }
    // The server id of the j-th message of the long chat (0-based, oldest first).
    std::int64_t Nth(int j) const { return m_first + j; }
    ConvItem& Lina() { return W().m_convs[W().FindConv(kLina, false)]; }
    // Runs the clock in steps until the jump is over.
    void Settle()
    {
        EXPECT_TRUE(PumpUntil([&] {
            plat::VirtualTime::Advance(20ms);
            return !W().m_jumping;
        }));
        plat::test::PumpUiFor(1ms);
    }
    // The limits of the history requests for the long chat since it opened.
    std::vector<int> Limits()
    {
        const plat::JsonObject reply =
            plat::JsonObject::Parse(m_svc->Control("GET", "/_control/requests?limit=200").body);
        std::vector<int> out;
        int seen = 0;
        for (const plat::JsonObject& r : veltra::ListObjects(reply)) {
            if (r.GetNamedString(u"path") != u"/api/messages") continue;
            const auto query = r.GetNamedObject(u"query", plat::JsonObject());
            if (veltra::JsonGetInt64Any(query, {u"targetId"}) != kLina) continue;
            if (++seen <= m_asksBefore) continue;
            EXPECT_FALSE(query.HasKey(u"beforeId"));
            out.push_back(static_cast<int>(veltra::JsonGetInt64Any(query, {u"limit"})));
        }
        return out;
    }
    bool Loaded(std::int64_t id)
    {
        for (const UiMsg& m : Lina().messages) {
            if (m.serverId == id) return true;
            for (const auto& item : m.setItems)
                if (item.serverId == id) return true;
        }
        return false;
    }
    // Server ids in list order rise, with no id twice.
    void ExpectOrderedAndUnique()
    {
        std::vector<std::int64_t> ids;
        for (const UiMsg& m : Lina().messages)
            if (m.serverId > 0) ids.push_back(m.serverId);
        EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
        EXPECT_EQ(std::set<std::int64_t>(ids.begin(), ids.end()).size(), ids.size());
    }

    std::int64_t m_first = 0;
    int m_asksBefore = 0;
};

TEST_F(JumpTest, PagesGrowUntilTheMessageIsFound)
{
    struct Case {
        int index;
        std::vector<int> limits;
        bool found;
    };
    const Case cases[] = {
        {kLong - 1, {}, true},  // loaded: no request
        {1400, {120}, true},
        {1250, {120, 300}, true},
        {1000, {120, 300, 600}, true},
        {600, {120, 300, 600, 1000}, true},
        {100, {120, 300, 600, 1000}, false},  // beyond the page of 1000
    };
    for (const Case& c : cases) {
        MainWindow& w = OpenLongChat();
        w.JumpToMessage(Nth(c.index));
        if (c.limits.empty()) {
            EXPECT_FALSE(w.m_jumping);
        }
        Settle();
        EXPECT_EQ(Limits(), c.limits) << c.index;
        EXPECT_EQ(Loaded(Nth(c.index)), c.found) << c.index;
        EXPECT_FALSE(w.m_jumping);
        ExpectOrderedAndUnique();
        TearDown();
        SetUp();
    }
}

TEST_F(JumpTest, ShortAndRefusedPagesEndTheJump)
{
    for (const bool refused : {false, true}) {
        MainWindow& w = OpenLongChat();
        if (refused)
            Fault(R"({"method":"GET","path":"/api/messages","query":{"targetId":"10004"},"status":500,"raw":"down"})");
        else Fault(Page({Record(Nth(3), "较早的一条")}));
        w.JumpToMessage(Nth(2));
        Settle();
        EXPECT_EQ(Limits(), std::vector<int>{120});
        EXPECT_EQ(Loaded(Nth(3)), !refused);
        TearDown();
        SetUp();
    }
}

TEST_F(JumpTest, LeavingTheChatEndsTheJumpUntouched)
{
    enum class Leave { SwitchDuringRequest, ReloadDuringRequest, SwitchDuringPause };
    for (Leave leave : {Leave::SwitchDuringRequest, Leave::ReloadDuringRequest, Leave::SwitchDuringPause}) {
        MainWindow& w = OpenLongChat();
        const std::size_t held = Lina().messages.size();
        const int delay = leave == Leave::SwitchDuringPause ? 0 : 300;
        Fault(Page({Record(Nth(5), "第五条")}, delay));
        Fault(Page({Record(Nth(4), "第四条")}));
        w.JumpToMessage(Nth(5) + 100000);  // never found: only the leaving ends it
        const int other = w.FindConv(kZhangwei, false);
        const std::size_t otherHeld = w.m_convs[other].messages.size();
        if (leave == Leave::SwitchDuringPause) {
            ASSERT_TRUE(PumpUntil([&] { return Loaded(Nth(5)); }));
            w.OpenConversation(other);
        } else if (leave == Leave::SwitchDuringRequest) {
            w.OpenConversation(other);
            EXPECT_TRUE(w.m_jumping);  // the new chat's renders keep off the bottom meanwhile
        } else {
            // A reload put another chat at the saved position, still marked open.
            std::swap(w.m_convs[w.m_activeConv], w.m_convs[other]);
        }
        Settle();
        EXPECT_EQ(Limits(), std::vector<int>{120});
        EXPECT_EQ(Lina().messages.size(), held + (leave == Leave::SwitchDuringPause ? 1 : 0));
        EXPECT_FALSE(w.m_jumping);
        if (leave == Leave::ReloadDuringRequest) {  // nothing went into the chat now at that place
            EXPECT_EQ(w.m_convs[w.FindConv(kZhangwei, false)].messages.size(), otherHeld);
        }
        TearDown();
        SetUp();
    }
}

TEST_F(JumpTest, ASecondTapOvertakesTheFirst)
{
    MainWindow& w = OpenLongChat();
    Fault(Page({Record(Nth(7), "第七条")}, 200));
    w.JumpToMessage(Nth(7));
    w.JumpToMessage(Nth(1400));
    Settle();
    plat::test::PumpUiFor(400ms);  // the first one's late page comes and goes
    EXPECT_FALSE(Loaded(Nth(7)));  // the first ended without merging
    EXPECT_TRUE(Loaded(Nth(1400)));
    EXPECT_EQ(Limits(), (std::vector<int>{120, 120}));
    ExpectOrderedAndUnique();
}

TEST_F(JumpTest, MergeTakesOnlyServerRecordsInTheirPlaces)
{
    MainWindow& w = OpenLongChat();
    ConvItem& lina = Lina();
    // A newer message the view missed, and a message still being sent.
    const std::int64_t missed = lina.messages[lina.messages.size() - 3].serverId;
    ASSERT_GT(missed, 0);
    lina.messages.erase(lina.messages.end() - 3);
    UiMsg sending;
    sending.text = u"发送中";
    sending.mine = true;
    sending.sending = true;
    lina.messages.push_back(sending);
    w.RenderMessages();
    Fault(Page({Record(0, "无编号"), Record(missed, "漏掉的"), Record(Nth(2), "更早的")}));
    w.JumpToMessage(Nth(2));
    Settle();
    EXPECT_TRUE(Loaded(Nth(2)));
    EXPECT_TRUE(Loaded(missed));
    ExpectOrderedAndUnique();
    EXPECT_TRUE(Lina().messages.back().sending);  // kept last, with its state
    for (const UiMsg& m : Lina().messages) EXPECT_NE(m.text, u"无编号");
}

// The highlight of each kind of row, on a live window and the test clock.
class HighlightTest : public MessageViewFixture {
protected:
    void SetUp() override
    {
        MessageViewFixture::SetUp();
        plat::VirtualTime::Install();
    }
    void TearDown() override
    {
        MessageViewFixture::TearDown();
        plat::VirtualTime::Uninstall();
    }
};

TEST_F(HighlightTest, EachKindOfRowLightsUpItsElement)
{
    auto msg = [](std::int64_t id, bool mine, bool quote, bool system = false) {
        UiMsg m;
        m.serverId = id;
        m.mine = mine;
        m.isSystem = system;
        m.text = u"消息";
        // Named by its record: in a group the name stands above the bubble.
        m.senderName = u"某人";
        if (quote) {
            m.replyToId = 999;
            m.replySenderName = u"某人";
        }
        return m;
    };
    enum class Lit { Pill, Row, Bubble, QuoteStack };
    struct Case {
        const char* name;
        bool group;
        UiMsg m;
        Lit lit;
    };
    const Case cases[] = {
        {"system line", false, msg(1, false, false, true), Lit::Pill},
        {"own", false, msg(1, true, false), Lit::Row},
        {"own, quoting", false, msg(1, true, true), Lit::Bubble},
        {"others'", false, msg(1, false, false), Lit::Row},
        {"others', quoting", false, msg(1, false, true), Lit::Bubble},
        {"others' with a name", true, msg(1, false, false), Lit::Bubble},
        {"others' with a name, quoting", true, msg(1, false, true), Lit::QuoteStack},
    };
    for (const Case& c : cases) {
        MainWindow& w = OpenWith({Chat(c.group ? 20001 : 10002, c.group, {c.m})});
        w.LoginOverlay()->Visibility(Visibility::Collapsed);
        w.Activate();
        w.UpdateNow();
        auto row = Row(0);
        std::shared_ptr<UIElement> expected = row;
        if (c.lit != Lit::Pill && c.lit != Lit::Row) {
            auto line = ChildAt<StackPanel>(row, 0);
            auto content = ChildAt<StackPanel>(line, c.m.mine ? 0 : 1);
            auto last = content->Children().GetAt(content->Children().Size() - 1);
            expected = last;
        }
        auto border = std::dynamic_pointer_cast<Border>(expected);
        const auto own = border ? border->Background() : nullptr;
        ASSERT_TRUE(w.ScrollToMessage(1)) << c.name;
        if (c.lit == Lit::Pill || c.lit == Lit::Bubble) {
            ASSERT_NE(border, nullptr) << c.name;
            auto lit = std::dynamic_pointer_cast<SolidColorBrush>(border->Background());
            EXPECT_EQ(lit->Color(), (Color{255, 166, 229, 208})) << c.name;
            EXPECT_NE(border->Background(), own);
        } else {
            au::AdvanceTime(w, 170ms);
            EXPECT_LT(expected->Opacity(), 0.6) << c.name;
            au::AdvanceTime(w, 600ms);
            EXPECT_EQ(expected->Opacity(), 1.0) << c.name;
        }
    }
}

TEST_F(HighlightTest, BubbleHoldsFadesAndGetsItsOwnBrushBack)
{
    UiMsg quoting;
    quoting.serverId = 3;
    quoting.mine = true;
    quoting.text = u"引用";
    quoting.replyToId = 1;
    MainWindow& w = OpenWith({Chat(10002, false, {quoting})});
    w.LoginOverlay()->Visibility(Visibility::Collapsed);
    w.Activate();
    w.UpdateNow();
    auto content = ChildAt<StackPanel>(ChildAt<StackPanel>(Row(0), 0), 0);
    auto bubble = std::dynamic_pointer_cast<Border>(content->Children().GetAt(1));
    const auto own = bubble->Background();
    const Color rest = std::dynamic_pointer_cast<SolidColorBrush>(own)->Color();
    ASSERT_TRUE(w.ScrollToMessage(3));
    auto lit = std::dynamic_pointer_cast<SolidColorBrush>(bubble->Background());
    const Color green{255, 166, 229, 208};
    EXPECT_EQ(lit->Color(), green);
    au::AdvanceTime(w, 700ms);
    EXPECT_EQ(lit->Color(), green);
    au::AdvanceTime(w, 350ms);
    EXPECT_NEAR(lit->Color().R, (green.R + rest.R) / 2.0, 3);
    au::AdvanceTime(w, 400ms);
    EXPECT_EQ(bubble->Background(), own);  // the very brush object
    EXPECT_EQ(std::dynamic_pointer_cast<SolidColorBrush>(own)->Color(), rest);
}

}  // namespace
