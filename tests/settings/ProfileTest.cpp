// The signed-in user as the account page and the own profile card show it,
// over user objects as a sign-in stores them (also odd ones); the language
// page's zone and clock; the card's handlers, its way to the settings page,
// and sign-out closing it.
#include "common/Brushes.h"
#include "platform/core/Clock.h"
#include "platform/desktop/TimeZone.h"
#include "platform/ui/BitmapImage.h"
#include "platform/ui/Brush.h"
#include "platform/ui/FocusManager.h"
#include "platform/ui/Grid.h"
#include "platform/ui/Image.h"
#include "platform/ui/ToolTip.h"
#include "tests/settings/SettingsFixture.h"
#include "tests/support/ScopedTimeZone.h"

using namespace plat::ui;
namespace au = plat::ui::automation;

namespace {

// The result is null when the child has another type, so a test that moves on to its members
// depends on the exact layout.
template <class T>
std::shared_ptr<T> Child(const std::shared_ptr<Panel>& panel, std::uint32_t i)
{
    return std::dynamic_pointer_cast<T>(panel->Children().GetAt(i));
}

// Where a picture is shown below root: the addresses of its images.
std::vector<std::u16string> Pictures(UIElement& root)
{
    std::vector<std::u16string> out;
    // A std::function because the lambda calls itself. The walk goes depth first and takes a
    // parent before its children, so the addresses come in tree order; an Image whose source is
    // not a BitmapImage adds nothing.
    std::function<void(UIElement&)> walk = [&](UIElement& e) {
        if (auto* image = dynamic_cast<Image*>(&e))
            if (auto bitmap = std::dynamic_pointer_cast<BitmapImage>(image->Source()))
                out.push_back(bitmap->UriSource());
        for (std::size_t i = 0, n = e.VisualChildCount(); i < n; ++i)
            if (UIElement* c = e.VisualChild(i)) walk(*c);
    };
    walk(root);
    return out;
}

// The helpers reach the parts of the page and the card by position. They read the window's present
// tree at each call, so they keep working after the card is shown again for another user.
class ProfileTest : public veltra::test::SettingsFixture {
protected:
    void TearDown() override
    {
        plat::desktop::SetTimeZoneStandardNameForTesting(std::nullopt);
        if (plat::VirtualTime::Active()) plat::VirtualTime::Uninstall();
        SettingsFixture::TearDown();
    }

    // The texts beside the avatar on the account page: name, then the number
    // line and the signature when shown.
    std::vector<std::u16string> AccountTexts()
    {
        // Card 0 of the account page holds a panel whose child 1 is a row: the avatar at 0 and the
        // column of texts at 1.
        auto card = Child<Border>(Page(), 0);
        auto body = Child<StackPanel>(std::dynamic_pointer_cast<StackPanel>(card->Child()), 1);
        return Texts(*body->Children().GetAt(1));
    }

    // The card shown in the overlay: its root grid and the body column.
    std::shared_ptr<Border> Card() { return std::dynamic_pointer_cast<Border>(W().OverlayHost()->Children().GetAt(0)); }
    // The root's children are the green band at 0, the close button at 1 and the body column at 2.
    std::shared_ptr<Grid> CardRoot() { return std::dynamic_pointer_cast<Grid>(Card()->Child()); }
    std::shared_ptr<StackPanel> CardBody() { return Child<StackPanel>(CardRoot(), 2); }
    std::shared_ptr<Grid> InfoGrid()
    {
        // The body holds the avatar ring, the name, the signature, the cells and the edit button.
        // Without cells the grid is left out and four children remain, so a count of 5 tells that
        // index 3 is the grid and not the button.
        auto body = CardBody();
        return body->Children().Size() == 5 ? Child<Grid>(body, 3) : nullptr;
    }
    std::shared_ptr<Button> EditButton()
    {
        auto body = CardBody();
        // Taken from the end because the cells are optional: the button is at 4 with them and at 3
        // without.
        return Child<Button>(body, static_cast<std::uint32_t>(body->Children().Size() - 1));
    }
    bool CardShown()
    {
        // Exactly one child is asked for, so showing the card a second time has to replace the
        // first and not lie on top of it.
        return W().OverlayHost()->Visibility() == Visibility::Visible && W().OverlayHost()->Children().Size() == 1;
    }
};

// One table serves both the account page and the card, so the two are held to the same reading of
// a user object.
struct UserCase {
    const char* user;  // as the sign-in reply carried it; "" for no stored user
    std::u16string name;
    std::u16string numberLine;  // the account page's; empty: not shown
    std::u16string signature;  // stored; empty: the page shows none, the card its fallback
    // The card's cells: label, value, row, column.
    std::vector<std::tuple<std::u16string, std::u16string, int, int>> cells;
};

// Cells come in a fixed order, number, user name, phone, gender, region, and fill two columns row
// by row; missing ones leave no gap, so with five cells the region is at row 2, column 0. Numbers
// count as text (12 and 0), while true and an array are passed over. Gender is matched with its
// case: F and male give a cell, f and Male do not, nor do a number or 其他.
const UserCase kUsers[] = {
    {"", u"我", u"", u"", {}},
    {R"({"nickname":"林晓"})", u"林晓", u"", u"", {}},
    {R"({"nickname":"","username":"","name":"晓"})", u"晓", u"", u"", {}},  // empty strings fall through
    {R"({"nickname":"","username":"linx"})", u"linx", u"", u"", {{u"用户名", u"linx", 0, 0}}},
    {R"({"nickname":"林晓","veltraId":10001234,"phone":"13800000000","region":"杭州","gender":"其他"})",
     u"林晓",
     u"翎澜号 10001234 · 13800000000",
     u"",
     {{u"翎澜号", u"10001234", 0, 0}, {u"手机号", u"13800000000", 0, 1}, {u"所在地", u"杭州", 1, 0}}},
    {R"({"nickname":"林晓","mobile":"13900000000","sign":"在路上"})",
     u"林晓",
     u"13900000000",
     u"在路上",
     {{u"手机号", u"13900000000", 0, 0}}},
    {R"({"nickname":12,"veltra_id":"","veltraNo":"VN-1","motto":0,"sex":"F"})",
     u"12",
     u"翎澜号 VN-1",
     u"0",
     {{u"翎澜号", u"VN-1", 0, 0}, {u"性别", u"女", 0, 1}}},
    {R"({"nickname":true,"name":["x"],"gender":"f","city":"","province":"浙江"})",
     u"我",
     u"",
     u"",
     {{u"所在地", u"浙江", 0, 0}}},
    {R"({"nickname":"全","zelId":"Z9","username":"quan","phone":"1","gender":"男","location":"北京","bio":"b"})",
     u"全",
     u"翎澜号 Z9 · 1",
     u"b",
     {{u"翎澜号", u"Z9", 0, 0},
      {u"用户名", u"quan", 0, 1},
      {u"手机号", u"1", 1, 0},
      {u"性别", u"男", 1, 1},
      {u"所在地", u"北京", 2, 0}}},
    {R"({"gender":"Male"})", u"我", u"", u"", {}},
    {R"({"gender":"male"})", u"我", u"", u"", {{u"性别", u"男", 0, 0}}},
    {R"({"gender":1})", u"我", u"", u"", {}},
};

TEST_F(ProfileTest, TheAccountPageShowsTheStoredUser)
{
    for (const UserCase& c : kUsers) {
        SCOPED_TRACE(c.user);
        // The empty string means that nobody is stored. Storing it would test a broken reply
        // instead.
        if (*c.user) StoreUser(c.user);
        OpenSettings();
        std::vector<std::u16string> expected{c.name};
        if (!c.numberLine.empty()) expected.push_back(c.numberLine);
        if (!c.signature.empty()) expected.push_back(c.signature);
        // The full list is compared, so a number line or signature that should be hidden fails the
        // case as well.
        EXPECT_EQ(AccountTexts(), expected);
        EXPECT_EQ(LinkValue(u"平台 / 版本"), u"desktop · 1.3.4");
        // Clears the user so that the next case does not inherit one. After the last case it also
        // leaves no user for the check of the window's own name below.
        veltra::Api::Instance().ClearSignIn();
    }
    // The window's own name stands in for a user object without one.
    W().m_myName = u"小林";
    W().RenderSettingsPage();
    EXPECT_EQ(AccountTexts(), std::vector<std::u16string>{u"小林"});
}

TEST_F(ProfileTest, TheCardShowsTheStoredUserInItsCells)
{
    Build();
    for (const UserCase& c : kUsers) {
        SCOPED_TRACE(c.user);
        if (*c.user) StoreUser(c.user);
        // The card of the previous case is still open here; CardShown then checks that the new one
        // took its place.
        W().ShowMyProfile();
        ASSERT_TRUE(CardShown());
        auto body = CardBody();
        EXPECT_EQ(Child<TextBlock>(body, 1)->Text(), c.name);
        EXPECT_EQ(Child<TextBlock>(body, 2)->Text(),
                  c.signature.empty() ? u"（这个人很懒，什么都没留下）" : c.signature);
        auto grid = InfoGrid();
        // The grid has to be absent exactly when no cells are expected; an empty grid would fail.
        ASSERT_EQ(grid != nullptr, !c.cells.empty());
        if (grid) {
            ASSERT_EQ(grid->Children().Size(), c.cells.size());
            // Two cells to a row, rounded up: five cells need (5 + 1) / 2 = 3 rows, one cell needs
            // 1.
            EXPECT_EQ(grid->RowDefinitions().Size(), (c.cells.size() + 1) / 2);
            for (std::uint32_t i = 0; i < c.cells.size(); ++i) {
                auto cell = Child<Border>(grid, i);
                const auto& [label, value, row, column] = c.cells[i];
                EXPECT_EQ(Texts(*cell), (std::vector<std::u16string>{label, value}));
                EXPECT_EQ(Grid::GetRow(cell), row);
                EXPECT_EQ(Grid::GetColumn(cell), column);
            }
        }
        veltra::Api::Instance().ClearSignIn();
    }
}

TEST_F(ProfileTest, TheCardsPictureIsTheUsersElseTheWindowsOwn)
{
    MainWindow& w = Build();
    w.m_myAvatarUrl = u"https://cdn.example/me.png";
    // The user has a picture address here, but it is the default avatar's, so it does not count
    // and the window's own picture is shown.
    StoreUser(R"({"nickname":"林晓","avatar":"/uploads/default_avatar.png"})");
    w.ShowMyProfile();
    EXPECT_EQ(Pictures(*Card()), std::vector<std::u16string>{u"https://cdn.example/me.png"});
    // Another user object with the address under another key: a real picture of the user wins over
    // the window's.
    StoreUser(R"({"nickname":"林晓","headImg":"https://cdn.example/lx.png"})");
    w.ShowMyProfile();
    EXPECT_EQ(Pictures(*Card()), std::vector<std::u16string>{u"https://cdn.example/lx.png"});
}

TEST_F(ProfileTest, TheCardsColoursFollowTheThemeAndTheGreenBandDoesNot)
{
    // The cell colours are nearly transparent, black at alpha 8 in the light theme and white at 13
    // in the dark one, so they tint the card behind them.
    struct {
        bool dark;
        Color card, cell;
    } cases[] = {{false, {255, 255, 255, 255}, {8, 0, 0, 0}}, {true, {255, 38, 38, 38}, {13, 255, 255, 255}}};
    MainWindow& w = Build();
    StoreUser(R"({"nickname":"林晓","phone":"1"})");
    for (const auto& c : cases) {
        // The theme is set before the card is shown, because the card is built with the colours of
        // that moment.
        w.ApplyTheme(c.dark);
        w.ShowMyProfile();
        auto solid = [](const std::shared_ptr<Brush>& b) {
            return std::dynamic_pointer_cast<SolidColorBrush>(b)->Color();
        };
        EXPECT_EQ(solid(Card()->Background()), c.card);
        auto ring = Child<Border>(CardBody(), 0);
        // The ring has the card's own colour, so where the negative margin lifts it 40 over the
        // band it looks like a gap cut around the avatar.
        EXPECT_EQ(solid(ring->Background()), c.card);
        EXPECT_EQ(ring->Margin().Top, -40);
        EXPECT_EQ(solid(Child<Border>(InfoGrid(), 0)->Background()), c.cell);

        auto band = std::dynamic_pointer_cast<LinearGradientBrush>(Child<Border>(CardRoot(), 0)->Background());
        auto edit = std::dynamic_pointer_cast<LinearGradientBrush>(EditButton()->Background());
        ASSERT_TRUE(band && edit);
        EXPECT_NE(band, edit);  // one brush each
        for (const auto& brush : {band, edit}) {
            ASSERT_EQ(brush->GradientStops().Size(), 2u);
            EXPECT_EQ(brush->GradientStops().GetAt(0)->Color(), (Color{255, 166, 229, 208}));
            EXPECT_EQ(brush->GradientStops().GetAt(1)->Color(), (Color{255, 127, 210, 189}));
        }
        auto close = Child<Button>(CardRoot(), 1);
        EXPECT_EQ(unbox_value_or<std::u16string>(ToolTipService::GetToolTip(close)), u"关闭 (Esc)");
    }
}

TEST_F(ProfileTest, TheLanguagePageShowsTheZoneAndTheTimeOfTheMoment)
{
    // In this POSIX form the sign is the other way round: CST-8 is eight hours ahead of UTC, hence
    // GMT+8 below.
    veltra::test::ScopedTimeZone zone("CST-8");
    // 2026-05-24 01:05:07 UTC, 09:05:07 in the zone.
    plat::VirtualTime::Install(1'779'584'707'000);
    // The stored language is English, yet the page is expected to name 简体中文 as the interface
    // language.
    WriteAppFile("settings.json", R"({"language":"en-US"})");
    // An empty name from the system is not shown as it is; the zone's offset takes its place.
    struct {
        std::optional<std::u16string> reported;
        std::u16string shown;
    } cases[] = {{u"中国标准时间", u"中国标准时间"}, {u"", u"GMT+8"}};
    for (const auto& c : cases) {
        plat::desktop::SetTimeZoneStandardNameForTesting(c.reported);
        // The window is made in the first round only. Later rounds just change the category, and
        // the tap on another one at the end of each round makes the next tap build the language
        // page again with the new name.
        if (!m_window) OpenSettings();
        Tap(CategoryRow(u"语言与地区"));
        EXPECT_EQ(LinkValue(u"界面语言"), u"简体中文");
        EXPECT_EQ(LinkValue(u"时区"), c.shown);
        EXPECT_EQ(LinkValue(u"当前时间"), u"2026/05/24 09:05:07");
        Tap(CategoryRow(u"账号"));
    }
    // The time is the moment's: it moves when the page is built again, not before.
    Tap(CategoryRow(u"语言与地区"));
    // 61 seconds move both the minute and the second, from 09:05:07 to 09:06:08, so a partly
    // updated time would show.
    plat::VirtualTime::Advance(std::chrono::seconds(61));
    EXPECT_EQ(LinkValue(u"当前时间"), u"2026/05/24 09:05:07");
    W().RenderSettingsPage();
    EXPECT_EQ(LinkValue(u"当前时间"), u"2026/05/24 09:06:08");
}

// ---- the card's handlers ----------------------------------------------------

TEST_F(ProfileTest, ATapInsideKeepsTheCardAndATapOnTheBackdropClosesIt)
{
    MainWindow& w = Build();
    StoreUser(R"({"nickname":"林晓","phone":"13800000000"})");
    w.RefreshMeAvatar();
    Tap(w.NavAvatarHost());  // as the rail's avatar opens it
    ASSERT_TRUE(CardShown());
    EXPECT_EQ(FocusManager::GetFocusedElement(), nullptr);  // the card takes no focus
    // The test's own handler on the overlay counts the taps that get that far, which tells a tap
    // stopped by the card from one that arrived and was ignored.
    int backdrop = 0;
    w.OverlayHost()->Tapped([&](const auto&, const TappedRoutedEventArgs&) { ++backdrop; });
    au::Click(w, *Child<TextBlock>(CardBody(), 1));
    au::Click(w, *Child<Border>(InfoGrid(), 0));
    EXPECT_TRUE(CardShown());
    EXPECT_EQ(backdrop, 0);  // a tap on the card never reaches the backdrop's handler
    // A point near the window's corner, outside the card.
    au::Click(w, Point{20, 20});
    EXPECT_FALSE(CardShown());
    EXPECT_EQ(backdrop, 1);

    w.ShowMyProfile();
    au::Click(w, *Child<Button>(CardRoot(), 1));  // the close button
    EXPECT_FALSE(CardShown());
}

TEST_F(ProfileTest, EscapeClosesTheCardOnceTheFocusIsInside)
{
    MainWindow& w = Build();
    w.ShowMyProfile();
    w.UpdateNow();
    au::PressKey(w, VirtualKey::Escape);
    EXPECT_TRUE(CardShown());  // nothing inside has the focus yet
    // Key events start at the focused element and rise through its parents. With the focus on a
    // button inside, they pass the card before they reach the overlay.
    ASSERT_TRUE(EditButton()->Focus(FocusState::Keyboard));
    bool passedOn = false;
    w.OverlayHost()->KeyDown([&](const auto&, const KeyRoutedEventArgs&) { passedOn = true; });
    au::PressKey(w, VirtualKey::A);
    EXPECT_TRUE(CardShown());
    EXPECT_TRUE(passedOn);  // other keys pass on
    // Reset because the A key has set it; otherwise the check after Escape would see the old
    // value.
    passedOn = false;
    au::PressKey(w, VirtualKey::Escape);
    EXPECT_FALSE(CardShown());
    EXPECT_FALSE(passedOn);  // handled by the card
}

TEST_F(ProfileTest, EditOpensTheSettingsAsTheRailDoesOnTheSelectedCategory)
{
    MainWindow& w = Build();
    // Makes sure that the category list does not exist yet, so that its nine rows below must come
    // from the edit button's way into the settings.
    ASSERT_FALSE(w.m_settingsCatsBuilt);
    w.ShowMyProfile();
    au::Click(w, *EditButton());
    EXPECT_FALSE(CardShown());
    EXPECT_EQ(w.SettingsPage()->Visibility(), Visibility::Visible);
    EXPECT_EQ(w.ChatsPage()->Visibility(), Visibility::Collapsed);
    EXPECT_TRUE(w.m_settingsCatsBuilt);
    EXPECT_EQ(w.SettingsCategoryList()->Children().Size(), 9u);
    EXPECT_EQ(PageTitle(), u"账号");
    EXPECT_EQ(SectionTitles(), (std::vector<std::u16string>{u"当前账号", u"关于"}));

    // The second round leaves the settings on another category: the edit button must return to
    // that one and not start again at the account page.
    Tap(CategoryRow(u"隐私"));
    w.OnNavChatsClick(nullptr, {});
    w.ShowMyProfile();
    EditButton()->RaiseClick();
    EXPECT_EQ(w.m_settingsCategory, u"隐私");
    EXPECT_EQ(PageTitle(), u"隐私");
}

TEST_F(ProfileTest, SignOutClosesTheCard)
{
    MainWindow& w = Build();
    StoreUser(R"({"nickname":"林晓","phone":"13800000000","veltraId":"10001"})");
    w.ShowMyProfile();
    ASSERT_TRUE(CardShown());
    w.OnLogoutClick(nullptr, {});
    EXPECT_EQ(w.LoginOverlay()->Visibility(), Visibility::Visible);
    // Hiding the overlay is not enough: the card shows the user's name and phone number, so it
    // must also be gone from the tree after the sign-out.
    EXPECT_EQ(w.OverlayHost()->Visibility(), Visibility::Collapsed);
    EXPECT_EQ(w.OverlayHost()->Children().Size(), 0u);
}

}  // namespace
