// A peer's presence pushed by the service reaches every surface that shows
// the peer, as one presence: the chat row, the open chat's header, the
// friends list and profile, the group's members and the call records.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "platform/ui/Border.h"
#include "platform/ui/Panel.h"
#include "platform/ui/Shapes.h"
#include "platform/ui/TextBlock.h"
#include "tests/chats/RealtimeFixture.h"

using namespace plat::ui;
using namespace veltra::test;

namespace {

constexpr Color kGreen{255, 16, 185, 129};

void Walk(UIElement& e, const std::function<void(UIElement&)>& visit)
{
    visit(e);
    for (std::size_t i = 0, n = e.VisualChildCount(); i < n; ++i)
        if (UIElement* c = e.VisualChild(i)) Walk(*c, visit);
}

bool HasText(UIElement& root, const std::u16string& text)
{
    bool found = false;
    Walk(root, [&](UIElement& e) {
        if (auto* t = dynamic_cast<TextBlock*>(&e); t && t->Text() == text) found = true;
    });
    return found;
}

// The dots drawn beside the name: the one ellipse of each box that shows it.
std::set<Ellipse*> DotsBeside(UIElement& root, const std::u16string& name)
{
    std::set<Ellipse*> dots;
    Walk(root, [&](UIElement& e) {
        if (!dynamic_cast<Border*>(&e) || !HasText(e, name)) return;
        std::vector<Ellipse*> inside;
        Walk(e, [&](UIElement& x) {
            if (auto* dot = dynamic_cast<Ellipse*>(&x)) inside.push_back(dot);
        });
        if (inside.size() == 1) dots.insert(inside.front());
    });
    return dots;
}

bool Green(const std::shared_ptr<Brush>& fill)
{
    auto solid = std::dynamic_pointer_cast<SolidColorBrush>(fill);
    return solid && solid->Color() == kGreen;
}

class PresenceTest : public RealtimeFixture {
protected:
    // The service announces the peer's presence; waits until the window has it.
    void SetPresence(std::int64_t userId, bool online)
    {
        const int before = *m_handled;
        m_svc->Control("POST", "/_control/presence",
                       R"({"userId":)" + std::to_string(userId) + R"(,"online":)" + (online ? "true" : "false") + "}");
        ASSERT_TRUE(PumpUntil([&] { return *m_handled > before; }));
    }
};

TEST_F(PresenceTest, APushReachesEverySurfaceThatShowsThePeer)
{
    MainWindow& w = SignInLive();
    SetPresence(kWangfang, false);
    OpenLoaded(kWangfang);
    ASSERT_TRUE(PumpUntil([&] { return !w.m_contacts.empty(); }));
    // The friends list on the left, the project group's members on the right.
    w.SelectNav(1);
    w.ShowGroupOnGroupsPage(kProjectGroup);
    ASSERT_TRUE(PumpUntil([&] {
        return w.m_groupMemberCache.contains(kProjectGroup) && !w.m_groupDetailLoading[kProjectGroup];
    }));
    w.LoadCallRecords();
    ASSERT_TRUE(PumpUntil([&] { return w.m_callsLoaded; }));

    const auto allDots = [&] {
        std::set<Ellipse*> dots = DotsBeside(*w.ContactListPanel(), u"王芳");
        for (auto* root : {static_cast<UIElement*>(w.ContactsRightPane().get()),
                           static_cast<UIElement*>(w.CallListPanel().get())})
            for (Ellipse* dot : DotsBeside(*root, u"王芳")) dots.insert(dot);
        return dots;
    };
    // One in the friends list, one among the members, one in the calls.
    ASSERT_EQ(allDots().size(), 3u);
    for (Ellipse* dot : allDots()) ASSERT_FALSE(Green(dot->Fill()));
    ASSERT_EQ(w.ChatStatusText()->Text(), u"离线");

    for (const bool online : {true, false}) {
        SCOPED_TRACE(online ? "online" : "offline");
        SetPresence(kWangfang, online);
        EXPECT_EQ(w.ChatStatusText()->Text(), online ? u"在线" : u"离线");
        EXPECT_EQ(Green(w.ChatOnlineDot()->Fill()), online);
        for (Ellipse* dot : allDots()) EXPECT_EQ(Green(dot->Fill()), online);
        // What the pages draw next shows it too.
        EXPECT_EQ(w.m_contactById.at(kWangfang).online, online);
        for (const auto& m : w.m_groupMemberCache.at(kProjectGroup))
            if (m.userId == kWangfang) {
                EXPECT_EQ(m.online, online);
            }
    }

    // The profile says it in words.
    for (std::size_t i = 0; i < w.m_contacts.size(); ++i)
        if (w.m_contacts[i].id == kWangfang) w.OnContactRowTapped(static_cast<std::int32_t>(i));
    EXPECT_TRUE(HasText(*w.ContactsRightPane(), u"离线"));
    SetPresence(kWangfang, true);
    EXPECT_TRUE(HasText(*w.ContactsRightPane(), u"在线"));

    // Signing out forgets the dots the account's pages drew.
    ASSERT_GT(w.m_presenceDots.SizeForTesting(), 0u);
    w.OnLogoutClick(nullptr, {});
    EXPECT_EQ(w.m_presenceDots.SizeForTesting(), 0u);
}

}  // namespace
