// Screenshots of the window for people to look at: written only when
// VELTRA_SHOTS_DIR names a folder (the suite skips otherwise).
#include <cstdlib>

#include "platform/ui/Automation.h"
#include "tests/support/WindowFixture.h"

using namespace plat::ui;
using veltra::test::WindowFixture;
using winrt::VeltraIM::implementation::MainWindow;

namespace {

class Screenshots : public WindowFixture {
protected:
    // A failed write ends only this helper, as ASSERT returns from the function it stands in; the
    // test goes on to the next picture.
    void Shot(MainWindow& w, const std::string& name)
    {
        w.Activate();
        automation::AdvanceTime(w, std::chrono::milliseconds(16));
        ASSERT_TRUE(automation::Screenshot(w, m_dir + "/" + name + ".png")) << name;
    }
    // Set by the test before its first Shot, which adds the "/" itself.
    std::string m_dir;
};

}  // namespace

TEST_F(Screenshots, SignInAndRailPages)
{
    const char* dir = std::getenv("VELTRA_SHOTS_DIR");
    // The skip returns from the test here, so a null pointer never reaches the string assignment
    // below.
    if (!dir) GTEST_SKIP() << "VELTRA_SHOTS_DIR not set";
    m_dir = dir;
    MainWindow& w = Build();
    Shot(w, "offscreen-signin-light");
    w.ApplyTheme(true);
    Shot(w, "offscreen-signin-dark");
    w.ApplyTheme(false);
    // Hidden by hand: no sign-in runs before the pages are taken.
    w.LoginOverlay()->Visibility(Visibility::Collapsed);
    const char* names[] = {"chats", "contacts", "calls", "favorites", "extra", "settings"};
    // Paired with the buttons by index: i = 1 clicks NavContactsButton and writes
    // offscreen-page-contacts.png.
    const std::shared_ptr<Button> buttons[] = {w.NavChatsButton(),     w.NavContactsButton(), w.NavCallsButton(),
                                               w.NavFavoritesButton(), w.NavExtraButton(),    w.NavSettingsButton()};
    for (int i = 0; i < 6; ++i) {
        buttons[i]->RaiseClick();
        Shot(w, std::string("offscreen-page-") + names[i]);
    }
}
