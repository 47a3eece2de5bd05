#pragma once
// The window signed in against the local service on virtual time, with the
// groups page at hand: signing in as any seed account, opening the page on a
// group, reading its buttons, switches and boxes, and the service's log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/ui/TextInputs.h"
#include "tests/contacts/ContactsFixture.h"

namespace veltra::test {

using winrt::VeltraIM::implementation::GroupItem;
using winrt::VeltraIM::implementation::GroupMemberItem;
using winrt::VeltraIM::implementation::MainWindow;

// Owner demo, admin zhangwei, members wangfang, lina, liuyang.
constexpr std::int64_t kProject = 20001;
// Owner zhangwei, members demo, chenjing, wangfang; no announcement.
constexpr std::int64_t kBadminton = 20002;
constexpr std::int64_t kDemo = 10001;

class GroupsFixture : public ServiceWindowFixture {
protected:
    // Signs in on virtual time and waits for what the sign-in asks for, the
    // friend list among it (the invitation card offers friends). The realtime
    // client is stopped: its resynchronisations would redraw meanwhile.
    MainWindow& SignInAs(const std::u16string& user)
    {
        plat::VirtualTime::Install();
        MainWindow& w = Build();
        w.AccountBox()->Text(user);
        w.PasswordField()->Password(u"demo123");
        w.LoginButton()->RaiseClick();
        EXPECT_TRUE(PumpUntil([&] { return SignedInAndLoaded(w) && w.m_contactsLoaded; })) << SignInState(w);
        w.m_socketClient.Stop();
        Settle();
        return w;
    }
    // The groups page on that group's given tab, its members loaded.
    void OpenGroup(std::int64_t groupId, int tab = 0)
    {
        MainWindow& w = W();
        w.SelectNav(1);
        Tap(w.GroupsTab());
        ASSERT_TRUE(PumpUntil([&] { return Group(groupId) != nullptr; }));
        if (w.m_selectedGroupId != groupId) w.OnGroupRowTapped(groupId);
        ASSERT_TRUE(PumpUntil([&] { return !w.m_groupDetailLoading[groupId] && !w.m_groupMembers.empty(); }));
        Settle();
        w.OnGroupTabTapped(tab);
    }
    // Lets the loads under way finish (the prefetch's waits are virtual).
    void Settle()
    {
        MainWindow& w = W();
        auto busy = [&] {
            for (const auto& [id, loading] : w.m_groupDetailLoading)
                if (loading) return true;
            for (const auto& [id, loading] : w.m_groupAvatarLoading)
                if (loading) return true;
            for (const auto& c : w.m_convs)
                if (c.historyLoading) return true;
            return w.m_resyncRunning;
        };
        EXPECT_TRUE(PumpUntil([&] { return !busy(); }));
        plat::test::PumpUiFor(std::chrono::milliseconds(30));
        EXPECT_TRUE(PumpUntil([&] { return !busy(); }));
    }

    const GroupItem* Group(std::int64_t id)
    {
        for (const GroupItem& g : W().m_groups)
            if (g.id == id) return &g;
        return nullptr;
    }
    plat::ui::UIElement& Page() { return *W().ContactsRightPane(); }

    template <class T>
    std::vector<T*> All(plat::ui::UIElement& root)
    {
        std::vector<T*> out;
        Walk(root, [&](plat::ui::UIElement& e) {
            if (auto* t = dynamic_cast<T*>(&e)) out.push_back(t);
        });
        return out;
    }
    // The members tab's remove buttons, one per member cell that has one.
    std::vector<plat::ui::Button*> RemoveButtons()
    {
        std::vector<plat::ui::Button*> out;
        for (auto* b : All<plat::ui::Button>(Page()))
            for (auto* icon : All<plat::ui::FontIcon>(*b))
                if (icon->Glyph() == u"\uE8BB") out.push_back(b);
        return out;
    }
    // The remove button of the member cell that shows this name.
    plat::ui::Button* RemoveButtonOf(const std::u16string& name)
    {
        for (auto* grid : All<plat::ui::Grid>(Page())) {
            if (grid->ColumnDefinitions().Size() != 3 || !HasText(*grid, name)) continue;
            for (auto* b : All<plat::ui::Button>(*grid))
                if (!All<plat::ui::FontIcon>(*b).empty() && All<plat::ui::FontIcon>(*b)[0]->Glyph() == u"\uE8BB")
                    return b;
        }
        return nullptr;
    }
    std::vector<plat::ui::ToggleSwitch*> Switches() { return All<plat::ui::ToggleSwitch>(Page()); }
    plat::ui::TextBox* IntroBox()
    {
        for (auto* box : All<plat::ui::TextBox>(Page()))
            if (box->Height() == 80) return box;
        return nullptr;
    }
    std::shared_ptr<plat::ui::UIElement> Shared(plat::ui::UIElement* e) { return e ? e->SharedFromThis() : nullptr; }

    std::string BodyOf(const plat::JsonObject& logged)
    {
        return plat::Utf16ToUtf8(logged.GetNamedObject(u"body").Stringify());
    }
    void Fault(const std::string& json) { m_svc->Control("POST", "/_control/fault", json); }
    void SetRole(std::int64_t groupId, std::int64_t userId, const std::string& role)
    {
        const auto r = m_svc->Control("POST", "/_control/group-role",
                                      R"({"groupId":)" + std::to_string(groupId) + R"(,"userId":)" +
                                          std::to_string(userId) + R"(,"role":)" + role + "}");
        ASSERT_EQ(r.status, 200) << r.body;
    }
    void ResetCounts() { m_svc->Control("POST", "/_control/counts/reset"); }
    // Waits until that many requests have reached the path, and their replies the window.
    void WaitFor(const std::string& path, int n)
    {
        ASSERT_TRUE(PumpUntil([&] { return Count(path) >= n; })) << path;
        Settle();
    }
};

}  // namespace veltra::test
