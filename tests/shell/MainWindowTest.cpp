// The window as the program builds it: first start, the skeleton's named
// elements and bindings, the rail, the theme and the settings file.
#include <algorithm>
#include <atomic>
#include <functional>
#include <map>

#include "app/Package.h"
#include "common/Config.h"
#include "platform/async/TestLoop.h"
#include "platform/core/Environment.h"
#include "platform/core/File.h"
#include "platform/core/Text.h"
#include "platform/desktop/ColorScheme.h"
#include "platform/desktop/Pickers.h"
#include "platform/media/MediaCapture.h"
#include "platform/media/ScreenCapture.h"
#include "platform/ui/Automation.h"
#include "platform/ui/Render.h"
#include "platform/ui/XamlReader.h"
#include "common/AppSettings.h"
#include "shell/DemoContent.h"
#include "tests/support/ElementTree.h"
#include "tests/support/RawHttpServer.h"
#include "tests/support/WindowFixture.h"

using namespace plat::ui;
using namespace std::chrono_literals;
using veltra::test::RawAction;
using veltra::test::RawHttpServer;
using veltra::test::RawRequest;
using veltra::test::WindowFixture;
using winrt::VeltraIM::implementation::AppxPath;

// The composer's pickers ask this fake, never the desktop: it counts the
// image pickers (".png" first in their filter) and the file pickers ("*").
struct PickerCount {
    // Both counts are atomic because the fake runs on the picker's thread while the test thread
    // polls them in Are.
    std::atomic<int> images{0}, files{0};
    // The fake holds a plain pointer to this object, so the object has to outlive every pick it
    // answers. Each test makes one as a local before the first button is pressed.
    PickerCount()
    {
        plat::desktop::SetPickerFakeForTesting([this](const plat::desktop::PickerRequest& r) {
            // The empty check comes first because front() on an empty filter is undefined. A pick
            // with no filter therefore counts as a file pick, as does one whose first entry is
            // anything but ".png".
            ++(!r.typeFilter.empty() && r.typeFilter.front() == u".png" ? images : files);
            return std::optional<std::u16string>();
        });
    }
    // Takes the fake out before the counts die, since the installed lambda points into this
    // object.
    ~PickerCount() { plat::desktop::SetPickerFakeForTesting({}); }
    // Compares totals since construction, not picks per click: after Are(1, 0), one press of the
    // file button is awaited with Are(1, 1). The pickers open asynchronously, so this pumps the
    // loop until both totals match. One pick too many, or one missing, shows as a false result
    // after five seconds.
    bool Are(int i, int f) const
    {
        return plat::test::PumpUntil([&] { return images == i && files == f; }, std::chrono::seconds(5));
    }
};
using winrt::VeltraIM::implementation::MainWindow;

// The screenshot and recording buttons reach fakes, never the display or devices.
struct CaptureFakes {
    // The screen fake answers with an empty byte vector, so no picture comes back. The media fake
    // is a default-made one, which still counts as set; only nullopt in the destructor stands for
    // none.
    CaptureFakes()
    {
        plat::media::SetScreenCaptureFakeForTesting([] { return std::vector<std::uint8_t>(); });
        plat::media::SetMediaCaptureFakeForTesting(plat::media::MediaCaptureFake{});
    }
    // Takes both fakes out when the test's scope ends, so that a later test does not run on them
    // by accident.
    ~CaptureFakes()
    {
        plat::media::SetScreenCaptureFakeForTesting(nullptr);
        plat::media::SetMediaCaptureFakeForTesting(std::nullopt);
    }
};

namespace {

// The window stepped aside for a screenshot.
bool SteppedAside(MainWindow& w)
{
    // Either state counts, so the check does not depend on whether the window minimizes or hides
    // itself.
    return w.AppWindow().IsMinimized() || !w.AppWindow().IsVisible();
}

// The overlay shows the recording card with that title.
bool ShowsRecordingCard(MainWindow& w, const std::u16string& title)
{
    // Exactly one child is required before the texts are read, so an empty overlay or a second
    // card stacked on the first fails even if the title is there.
    if (w.OverlayHost()->Children().Size() != 1) return false;
    const auto texts = veltra::test::TextsIn(*w.OverlayHost());
    return std::find(texts.begin(), texts.end(), title) != texts.end();
}

// A null brush, or one that is not a plain colour, gives a default Color instead of a crash. The
// comparison in the caller then fails with a readable message.
Color ColorOf(const std::shared_ptr<Brush>& brush)
{
    auto solid = std::dynamic_pointer_cast<SolidColorBrush>(brush);
    return solid ? solid->Color() : Color{};
}

// Looks the brush up at each call, so the answer follows the theme in force at that moment. Keep
// the returned Color, as the accent check does, to compare across a theme switch.
Color Resource(const char16_t* key)
{
    return ColorOf(as<Brush>(Application::Current().Resources().Lookup(key)));
}

// Reads the element's own Visibility only. An element inside a collapsed page still counts as
// visible here, so tests ask about the page itself.
bool Visible(const std::shared_ptr<UIElement>& e)
{
    return e->Visibility() == Visibility::Visible;
}

class MainWindowTest : public WindowFixture {};

}  // namespace

TEST_F(MainWindowTest, FirstStartShowsTheSignInScreenOverTheDemo)
{
    MainWindow& w = Build();
    EXPECT_EQ(w.Title(), u"翎澜");
    EXPECT_EQ(w.AppWindow().Size(), (SizeInt32{1024, 700}));
    EXPECT_EQ(w.AppWindow().IconSize(), (SizeInt32{32, 32}));
    ASSERT_EQ(w.m_convs.size(), 5u);
    EXPECT_EQ(w.ConvListPanel()->Children().Size(), 5u);
    // The first demo conversation is open from the start. Tests below rely on this when they send
    // to or change m_convs[0] without opening it.
    EXPECT_EQ(w.m_activeConv, 0);
    EXPECT_EQ(w.ChatTitleText()->Text(), w.m_convs[0].title);
    // One element per message: conversation 0 has eight demo messages, its system line among them.
    EXPECT_EQ(w.MessagePanel()->Children().Size(), 8u);
    EXPECT_TRUE(Visible(w.ChatsPage()) && Visible(w.ChatArea()) && Visible(w.NavChatsMark()));
    EXPECT_FALSE(Visible(w.ContactsPage()) || Visible(w.SettingsPage()) || Visible(w.ExtraPage()));
    EXPECT_TRUE(Visible(w.LoginOverlay()));
    // False is the password form and true the code form. The CodeTab and PasswordTab rows further
    // down flip this flag.
    EXPECT_FALSE(w.m_loginMode);
    EXPECT_TRUE(Visible(w.PasswordModePanel()));
    EXPECT_FALSE(Visible(w.CodeModePanel()));
    EXPECT_FALSE(Visible(w.LoginErrorBox()));
    EXPECT_FALSE(Visible(w.OverlayHost()));
    EXPECT_FALSE(Visible(w.LoginProgress()));
    EXPECT_FALSE(w.m_online);
    EXPECT_FALSE(w.m_isDark);
    // A width of 250 means the detail column starts open; DetailToggleButton takes it to 0.
    EXPECT_EQ(w.DetailColumn()->Width(), GridLength::Pixel(250));
    // Nothing is written at start: no settings until a settings page changes one.
    EXPECT_FALSE(std::filesystem::exists(AppFolderPath() / "settings.json"));
}

// Checks one table against two sources: the names parsed from the markup, and the accessors of a
// built window. A new named element needs a row here and both counts raised.
TEST_F(MainWindowTest, EveryNamedElementHasItsClass)
{
    struct Named {
        const char16_t* name;
        std::u16string_view type;
    };
    const Named expected[] = {
        {u"RootGrid", u"Grid"},
        {u"OverlayHost", u"Grid"},
        {u"LoginOverlay", u"Grid"},
        {u"LoginThemeButton", u"Button"},
        {u"LoginThemeGlyph", u"FontIcon"},
        {u"PasswordModePanel", u"StackPanel"},
        {u"CodeModePanel", u"StackPanel"},
        {u"PasswordTab", u"Button"},
        {u"CodeTab", u"Button"},
        {u"AccountBox", u"TextBox"},
        {u"PasswordField", u"PasswordBox"},
        {u"RevealButton", u"Button"},
        {u"RevealGlyph", u"FontIcon"},
        {u"PhoneBox", u"TextBox"},
        {u"CodeBox", u"TextBox"},
        {u"SendCodeButton", u"Button"},
        {u"SendCodeText", u"TextBlock"},
        {u"LoginFieldFrame1", u"Border"},
        {u"LoginFieldFrame2", u"Border"},
        {u"LoginFieldFrame3", u"Border"},
        {u"LoginFieldFrame4", u"Border"},
        {u"LoginErrorBox", u"Border"},
        {u"LoginErrorText", u"TextBlock"},
        {u"LoginButton", u"Button"},
        {u"LoginProgress", u"ProgressRing"},
        {u"NavAvatarHost", u"Grid"},
        {u"NavChatsButton", u"Button"},
        {u"NavContactsButton", u"Button"},
        {u"NavCallsButton", u"Button"},
        {u"NavFavoritesButton", u"Button"},
        {u"NavExtraButton", u"Button"},
        {u"NavSettingsButton", u"Button"},
        {u"NavChatsMark", u"Border"},
        {u"NavContactsMark", u"Border"},
        {u"NavCallsMark", u"Border"},
        {u"NavFavoritesMark", u"Border"},
        {u"NavExtraMark", u"Border"},
        {u"NavSettingsMark", u"Border"},
        {u"NavChatsBadge", u"Border"},
        {u"NavChatsBadgeText", u"TextBlock"},
        {u"NavContactsBadge", u"Border"},
        {u"NavContactsBadgeText", u"TextBlock"},
        {u"NavThemeButton", u"Button"},
        {u"NavThemeGlyph", u"FontIcon"},
        {u"ChatsPage", u"Grid"},
        {u"ContactsPage", u"Grid"},
        {u"CallsPage", u"Grid"},
        {u"FavoritesPage", u"Grid"},
        {u"ExtraPage", u"ScrollViewer"},
        {u"SettingsPage", u"Grid"},
        {u"ConvSearchBox", u"TextBox"},
        {u"FilterAllTab", u"Border"},
        {u"FilterUnreadTab", u"Border"},
        {u"FilterGroupsTab", u"Border"},
        {u"FilterAllText", u"TextBlock"},
        {u"FilterUnreadText", u"TextBlock"},
        {u"FilterGroupsText", u"TextBlock"},
        {u"ConvListPanel", u"StackPanel"},
        {u"ChatArea", u"Grid"},
        {u"ChatAvatarHost", u"Grid"},
        {u"ChatTitleText", u"TextBlock"},
        {u"ChatStatusText", u"TextBlock"},
        {u"ChatOnlineDot", u"Ellipse"},
        {u"ChatBadgeHost", u"Grid"},
        {u"DetailToggleButton", u"Button"},
        {u"ChatScroll", u"ScrollViewer"},
        {u"MessagePanel", u"StackPanel"},
        {u"ReplyBar", u"Border"},
        {u"AttachTray", u"Border"},
        {u"AttachTrayPanel", u"StackPanel"},
        {u"ComposerBox", u"TextBox"},
        {u"ImageButton", u"Button"},
        {u"FileButton", u"Button"},
        {u"ScreenshotButton", u"Button"},
        {u"MentionButton", u"Button"},
        {u"VoiceButton", u"Button"},
        {u"VideoButton", u"Button"},
        {u"EmojiList", u"GridView"},
        {u"DetailColumn", u"ColumnDefinition"},
        {u"DetailPanelScroll", u"ScrollViewer"},
        {u"DetailPanel", u"StackPanel"},
        {u"ContactSearchBox", u"TextBox"},
        {u"ContactListPanel", u"StackPanel"},
        {u"NewFriendsTab", u"Border"},
        {u"GroupsTab", u"Border"},
        {u"TagsTab", u"Border"},
        {u"RequestBadge", u"Border"},
        {u"RequestBadgeText", u"TextBlock"},
        {u"ContactsRightPane", u"Grid"},
        {u"CallSearchBox", u"TextBox"},
        {u"CallTabsPanel", u"StackPanel"},
        {u"CallCountText", u"TextBlock"},
        {u"CallListPanel", u"StackPanel"},
        {u"CallDetailHost", u"Grid"},
        {u"CallReloadButton", u"Button"},
        {u"NewCallButton", u"Button"},
        {u"FavSearchBox", u"TextBox"},
        {u"FavCountText", u"TextBlock"},
        {u"FavChipsPanel", u"StackPanel"},
        {u"FavContentPanel", u"StackPanel"},
        {u"SettingsCategoryList", u"StackPanel"},
        {u"SettingsScroll", u"ScrollViewer"},
        {u"SettingsContent", u"Grid"},
    };
    ASSERT_EQ(std::size(expected), 103u);

    // The markup declares exactly these names, each with its class ...
    const MarkupResult markup = XamlReader::LoadComponentFromFile(plat::Utf16ToUtf8(AppxPath(u"MainWindow.xaml")));
    // The count closes the check in the other direction. The loop only proves that each listed
    // name exists; 103 names on both sides leaves no room for an unlisted one.
    EXPECT_EQ(markup.Names.size(), 103u);
    for (const Named& n : expected) {
        auto it = markup.Names.find(n.name);
        // This has to be an ASSERT: the next line dereferences the iterator, which is undefined at
        // end().
        ASSERT_NE(it, markup.Names.end()) << plat::Utf16ToUtf8(n.name);
        EXPECT_EQ(it->second->TypeName(), n.type) << plat::Utf16ToUtf8(n.name);
    }
    // ... and the window's accessors hand them out.
    MainWindow& w = Build();
    std::map<std::u16string, std::u16string_view> held;
// The list macro calls this once per element. For the name RootGrid it becomes held[u"RootGrid"] =
// w.RootGrid()->TypeName(), the u prefix being pasted onto the stringised name. Class is ignored,
// because the type compared is the one the live object reports. A name the list lacks gives an
// empty view from operator[] and fails the comparison below.
#define VELTRA_HELD(Class, Name) held[u## #Name] = w.Name()->TypeName();
    VELTRA_MAINWINDOW_ELEMENTS(VELTRA_HELD)
#undef VELTRA_HELD
    for (const Named& n : expected) EXPECT_EQ(held[n.name], n.type) << plat::Utf16ToUtf8(n.name);
    // The filter tabs carry the Tags the filter reads.
    EXPECT_EQ(unbox_value_or<std::u16string>(w.FilterAllTab()->Tag()), u"all");
    EXPECT_EQ(unbox_value_or<std::u16string>(w.FilterUnreadTab()->Tag()), u"unread");
    EXPECT_EQ(unbox_value_or<std::u16string>(w.FilterGroupsTab()->Tag()), u"groups");
    // A GridView raises ItemClick only when this is on, and the emoji handler is bound to that
    // event.
    EXPECT_TRUE(w.EmojiList()->IsItemClickEnabled());
}

TEST_F(MainWindowTest, TheMarkupDeclaresFortyEightBindings)
{
    const MarkupResult markup = XamlReader::LoadComponentFromFile(plat::Utf16ToUtf8(AppxPath(u"MainWindow.xaml")));
    // The table in the next test has the same number of rows. A binding added to the markup needs
    // a row there and both numbers raised.
    EXPECT_EQ(markup.Events.size(), 48u);
    // Six bound buttons carry no name.
    int unnamed = 0;
    for (const auto& b : markup.Events) {
        auto fe = std::dynamic_pointer_cast<FrameworkElement>(b.Element);
        // Bound elements that are not FrameworkElements have no name to read and are passed over.
        if (fe && fe->Name().empty()) {
            ++unnamed;
            EXPECT_EQ(fe->TypeName(), u"Button");
        }
    }
    // They are the ones the next test must find by other means: sign out, send, search in chat,
    // new group, and the two add-friend buttons.
    EXPECT_EQ(unnamed, 6);
}

// Each markup binding, raised on its element, reaches its handler: the table
// gives the element, what is done to it, and the effect that shows it.
TEST_F(MainWindowTest, EachMarkupBindingReachesItsHandler)
{
    MainWindow& w = Build();
    PickerCount pickers;
    CaptureFakes fakes;
    // Channels run alpha, red, green, blue. The frame lambdas below copy this value, so it may go
    // out of scope before they do.
    const Color focused{255, 124, 165, 250};
    // element and event serve only the failure message. act and effect are stored unrun and called
    // by the loop at the end, so nothing happens while the table is being built.
    struct Row {
        const char* element;
        const char* event;
        std::function<void()> act;
        std::function<bool()> effect;
    };
    // These helpers return lambdas that hold their own shared_ptr copy. Capturing the parameter by
    // reference would leave it dangling once the helper returns.
    auto click = [](std::shared_ptr<ButtonBase> b) { return [b] { b->RaiseClick(); }; };
    auto tap = [](std::shared_ptr<UIElement> e) { return [e] { Tap(e); }; };
    auto type = [](std::shared_ptr<TextBox> box, std::u16string text) { return [box, text] { box->Text(text); }; };
    // True for any single card, whichever button opened it. A row that uses it must therefore
    // start with the overlay hidden, or a card left by an earlier row would pass for its own.
    auto shownCard = [&w] { return Visible(w.OverlayHost()) && w.OverlayHost()->Children().Size() == 1; };
    auto frameFocused = [&](std::shared_ptr<Border> f) {
        return [f, focused] { return ColorOf(f->BorderBrush()) == focused && f->BorderThickness() == Thickness{2}; };
    };
    // The divider colour is looked up when the effect runs, not when the table is made. That
    // matters because the LoginThemeButton row has already switched to dark by then, which
    // recolours DividerBrush.
    auto frameBlurred = [&](std::shared_ptr<Border> f) {
        return [f] {
            return ColorOf(f->BorderBrush()) == Resource(u"DividerBrush") && f->BorderThickness() == Thickness{1};
        };
    };
    auto focus = [](std::shared_ptr<UIElement> e, bool got) { return [e, got] { Focus(e, got); }; };
    auto page = [&w](std::shared_ptr<UIElement> p) { return [p] { return Visible(p); }; };
    const auto logout = UnnamedButton(u"退出登录");
    const auto send = UnnamedButton(u"发送");
    const auto chatSearch = UnnamedButton(u"搜索聊天记录");
    const auto newGroup = UnnamedButton(u"发起群聊");
    std::vector<std::shared_ptr<Button>> addFriend;
    // Both buttons carry the same tooltip, so only their order in the tree tells them apart: index
    // 0 is used for the chats page and index 1 for the contacts page.
    for (auto& b : automation::FindAll<Button>(w))
        if (unbox_value_or<std::u16string>(ToolTipService::GetToolTip(b)) == u"添加好友") addFriend.push_back(b);
    // Stops the test before addFriend[0] and addFriend[1] are read below.
    ASSERT_EQ(addFriend.size(), 2u);
    // The composer's tools act on a chat with a target (the demo chats have none).
    auto tool = [&w](std::shared_ptr<ButtonBase> b) {
        // The target is set at click time rather than up front, because the sign-out row empties
        // m_convs and the send row fills it with new demo chats. m_activeConv must be a valid
        // index by then, which the send row sees to by opening conversation 0.
        return [&w, b] {
            w.m_convs[w.m_activeConv].targetId = 10002;
            b->RaiseClick();
        };
    };
    // The calls page reloads from the service it is pointed at.
    RawHttpServer calls([](const RawRequest&) {
        // One call, so a completed reload shows as a count of 1. The peer's name contains 张, the
        // text the CallSearchBox row leaves in the search.
        return RawAction::Reply(
            200,
            R"({"success":true,"data":[{"id":1,"peer":{"id":5,"nickname":"张三"},"callType":"audio","duration":5}]})");
    });
    // The address is shared beyond this window, so it is kept here and put back on the last line
    // of the test.
    const std::u16string baseUrl = veltra::ApiBaseUrl();
    veltra::SetApiBaseUrlForTesting(calls.BaseUrl());

    // The rows run in order in one window, and later ones build on earlier ones. The first theme
    // button turns the window dark and the rail's turns it light again; the sign-in rows leave an
    // error that the CodeTab row expects to be gone; the mention row leaves "@" in the composer,
    // so the emoji row expects "@😂". Moving, adding or removing a row can break those after it.
    const std::vector<Row> rows = {
        {"OverlayHost", "Tapped",
         [&] {
             // The overlay is hidden at start, so something has to be shown before a tap can be
             // seen to close it.
             w.ShowOverlay(make<Border>());
             Tap(w.OverlayHost());
         },
         [&] { return !Visible(w.OverlayHost()); }},
        {"LoginThemeButton", "Click", click(w.LoginThemeButton()), [&] { return w.m_isDark; }},
        {"LoginButton", "Click", click(w.LoginButton()),
         [&] { return w.LoginErrorText()->Text() == u"请输入账号和密码" && Visible(w.LoginErrorBox()); }},
        {"SendCodeButton", "Click", click(w.SendCodeButton()),
         [&] { return w.LoginErrorText()->Text() == u"请输入手机号"; }},
        {"CodeBox", "GotFocus", focus(w.CodeBox(), true), frameFocused(w.LoginFieldFrame4())},
        {"CodeBox", "LostFocus", focus(w.CodeBox(), false), frameBlurred(w.LoginFieldFrame4())},
        {"PhoneBox", "GotFocus", focus(w.PhoneBox(), true), frameFocused(w.LoginFieldFrame3())},
        {"PhoneBox", "LostFocus", focus(w.PhoneBox(), false), frameBlurred(w.LoginFieldFrame3())},
        {"PasswordField", "GotFocus", focus(w.PasswordField(), true), frameFocused(w.LoginFieldFrame2())},
        {"PasswordField", "LostFocus", focus(w.PasswordField(), false), frameBlurred(w.LoginFieldFrame2())},
        {"RevealButton", "Click", click(w.RevealButton()),
         [&] {
             // Two effects are asked for: the box shows its text, and the button's glyph has
             // changed to match.
             return w.PasswordField()->PasswordRevealMode() == PasswordRevealMode::Visible &&
                    w.RevealGlyph()->Glyph() == u"\uED1A";
         }},
        {"AccountBox", "GotFocus", focus(w.AccountBox(), true), frameFocused(w.LoginFieldFrame1())},
        {"AccountBox", "LostFocus", focus(w.AccountBox(), false), frameBlurred(w.LoginFieldFrame1())},
        {"CodeTab", "Click", click(w.CodeTab()),
         [&] { return w.m_loginMode && Visible(w.CodeModePanel()) && !Visible(w.LoginErrorBox()); }},
        {"PasswordTab", "Click", click(w.PasswordTab()),
         [&] { return !w.m_loginMode && Visible(w.PasswordModePanel()); }},
        {"LogoutButton", "Click",
         [&] {
             // The sign-in screen is already up in a window that has not signed in. Without
             // collapsing it first, its being visible afterwards would prove nothing.
             w.LoginOverlay()->Visibility(Visibility::Collapsed);
             logout->RaiseClick();
         },
         [&] { return Visible(w.LoginOverlay()) && w.m_convs.empty(); }},
        {"FavSearchBox", "TextChanged", type(w.FavSearchBox(), u"照片"), [&] { return w.m_favQuery == u"照片"; }},
        {"CallSearchBox", "TextChanged", type(w.CallSearchBox(), u"张"),
         [&] { return w.m_callQuery == u"张" && w.CallCountText()->Text() == u"0 条"; }},
        {"CallReloadButton", "Click",
         [&] {
             // The window has not signed in and so is offline; the row sets the flag itself before
             // asking for a reload.
             w.m_online = true;
             w.CallReloadButton()->RaiseClick();
         },
         [&] {
             // The reload answers asynchronously, hence the pump. The count text read 0 in the row
             // before, so a 1 can only come from the reply. The request count then shows that one
             // click sent one request.
             return plat::test::PumpUntil([&] { return w.CallCountText()->Text() == u"1 条"; }, 5s) &&
                    calls.Requests().size() == 1;
         }},
        {"NewCallButton", "Click", click(w.NewCallButton()), shownCard},
        {"NewFriendsTab", "Tapped", tap(w.NewFriendsTab()), [&] { return w.m_contactsMode == 1; }},
        {"GroupsTab", "Tapped", tap(w.GroupsTab()),
         [&] { return w.m_contactsMode == 2 && w.ContactsRightPane()->Children().Size() == 1; }},
        {"TagsTab", "Tapped", tap(w.TagsTab()), [&] { return w.m_contactsMode == 3; }},
        {"ContactSearchBox", "TextChanged", type(w.ContactSearchBox(), u"李"),
         [&] { return w.m_contactQuery == u"李"; }},
        {"ContactsAddFriendButton", "Click",
         [&] {
             w.HideOverlay();
             // Set to a different group first, so that finding 同事 afterwards shows that the click
             // changed it.
             w.m_afGroup = u"朋友";
             addFriend[1]->RaiseClick();
         },
         [&] { return shownCard() && w.m_afGroup == u"同事"; }},
        {"SendButton", "Click",
         [&] {
             // Signing out emptied the conversations, so the demo ones are made again, listed and
             // opened. The composer, filter and search rows that follow need them.
             w.m_convs = winrt::VeltraIM::implementation::MakeDemoConversations();
             w.RenderConvList();
             w.OpenConversation(0);
             w.ComposerBox()->Text(u"在的");
             send->RaiseClick();
         },
         [&] {
             // Three signs of a send: the text is the last message, it is marked as the user's
             // own, and the composer has been emptied.
             return w.m_convs[0].messages.back().text == u"在的" && w.m_convs[0].messages.back().mine &&
                    w.ComposerBox()->Text().empty();
         }},
        {"ImageButton", "Click", tool(w.ImageButton()), [&] { return pickers.Are(1, 0); }},
        {"FileButton", "Click", tool(w.FileButton()), [&] { return pickers.Are(1, 1); }},
        {"ScreenshotButton", "Click", tool(w.ScreenshotButton()), [&] { return SteppedAside(w); }},
        {"MentionButton", "Click", click(w.MentionButton()), [&] { return w.ComposerBox()->Text() == u"@"; }},
        {"VoiceButton", "Click", tool(w.VoiceButton()), [&] { return ShowsRecordingCard(w, u"语音消息"); }},
        {"VideoButton", "Click",
         [&] {
             // Puts away the voice card first: ShowsRecordingCard wants exactly one child in the
             // overlay.
             w.HideOverlay();
             tool(w.VideoButton())();
         },
         [&] { return ShowsRecordingCard(w, u"视频消息"); }},
        {"EmojiList", "ItemClick", [&] { w.EmojiList()->RaiseItemClick(w.EmojiList()->Items().GetAt(1)); },
         [&] { return w.ComposerBox()->Text() == u"@😂"; }},
        {"ChatSearchButton", "Click",
         [&] {
             w.HideOverlay();
             chatSearch->RaiseClick();
         },
         shownCard},
        {"DetailToggleButton", "Click", click(w.DetailToggleButton()),
         [&] {
             // The panel has been open since the start, so this first click closes it: the flag,
             // the column width and the panel itself must agree.
             return !w.m_detailOpen && w.DetailColumn()->Width() == GridLength::Pixel(0) &&
                    !Visible(w.DetailPanelScroll());
         }},
        {"FilterUnreadTab", "Tapped", tap(w.FilterUnreadTab()),
         [&] { return w.m_convFilter == 1 && !Visible(w.m_convRows[0]) && Visible(w.m_convRows[1]); }},
        {"FilterGroupsTab", "Tapped", tap(w.FilterGroupsTab()),
         [&] { return w.m_convFilter == 2 && !Visible(w.m_convRows[1]); }},
        {"FilterAllTab", "Tapped", tap(w.FilterAllTab()),
         [&] { return w.m_convFilter == 0 && Visible(w.m_convRows[0]); }},
        {"ConvSearchBox", "TextChanged", type(w.ConvSearchBox(), u"EXAMPLE"),
         [&] { return w.m_convQuery == u"EXAMPLE" && Visible(w.m_convRows[1]) && !Visible(w.m_convRows[0]); }},
        {"ChatsAddFriendButton", "Click",
         [&] {
             // The card from the chat search row is still up and would satisfy shownCard without
             // any click. The new group row hides the overlay for the same reason.
             w.HideOverlay();
             addFriend[0]->RaiseClick();
         },
         shownCard},
        {"NewGroupButton", "Click",
         [&] {
             w.HideOverlay();
             newGroup->RaiseClick();
         },
         shownCard},
        {"NavThemeButton", "Click", click(w.NavThemeButton()),
         [&] { return !w.m_isDark && w.NavThemeGlyph()->Glyph() == u"\uE708"; }},
        {"NavSettingsButton", "Click", click(w.NavSettingsButton()),
         [&] {
             // The category list is checked as well as the page, since showing the page alone
             // would leave an empty left column unnoticed.
             return Visible(w.SettingsPage()) && w.m_settingsCatsBuilt &&
                    w.SettingsCategoryList()->Children().Size() > 0;
         }},
        {"NavExtraButton", "Click", click(w.NavExtraButton()), page(w.ExtraPage())},
        {"NavFavoritesButton", "Click", click(w.NavFavoritesButton()),
         [&] { return Visible(w.FavoritesPage()) && w.FavCountText()->Text() == u"0 项内容"; }},
        {"NavCallsButton", "Click", click(w.NavCallsButton()),
         [&] { return Visible(w.CallsPage()) && w.CallTabsPanel()->Children().Size() == 3; }},
        {"NavContactsButton", "Click", click(w.NavContactsButton()), page(w.ContactsPage())},
        {"NavChatsButton", "Click", click(w.NavChatsButton()), page(w.ChatsPage())},
    };
    // Matches the number of bindings the markup declares, so a binding without a row is noticed.
    EXPECT_EQ(rows.size(), 48u);
    for (const Row& r : rows) {
        r.act();
        // An EXPECT, so a failing row is named and the rest still run. Failures after the first
        // may only be its consequence, since rows build on each other.
        EXPECT_TRUE(r.effect()) << r.element << " " << r.event;
    }
    // The loads these rows started (a group's detail among them) end against
    // the calls server, not against the address restored below.
    ReleaseWindow();
    veltra::SetApiBaseUrlForTesting(baseUrl);
}

TEST_F(MainWindowTest, ComposerToolsActOnlyOnAChatWithATarget)
{
    MainWindow& w = Build();
    PickerCount pickers;
    CaptureFakes fakes;
    // Conversation 0 is the active one after Build, so this gives the open chat its target.
    w.m_convs[0].targetId = 10002;
    for (auto b : {w.ImageButton(), w.FileButton()}) b->RaiseClick();
    EXPECT_TRUE(pickers.Are(1, 1));
    w.ScreenshotButton()->RaiseClick();
    EXPECT_TRUE(SteppedAside(w));
    // Undoes the stepping aside. Without it the last check could not tell a refused screenshot
    // from the window still being away after this one.
    w.AppWindow().Restore();
    w.VoiceButton()->RaiseClick();
    EXPECT_TRUE(ShowsRecordingCard(w, u"语音消息"));
    w.HideOverlay();
    w.VideoButton()->RaiseClick();
    EXPECT_TRUE(ShowsRecordingCard(w, u"视频消息"));
    w.HideOverlay();
    // An index of -1 means no conversation is open. The handlers must notice this before they use
    // it to index m_convs.
    w.m_activeConv = -1;
    for (auto b : {w.ImageButton(), w.ScreenshotButton(), w.VoiceButton(), w.VideoButton()}) b->RaiseClick();
    // Nothing can be awaited when nothing should happen, so the loop runs for a short while to let
    // an unwanted picker or card appear.
    plat::test::PumpUiFor(std::chrono::milliseconds(50));
    // The totals are still those of the first half, so the presses without an open chat added no
    // pick.
    EXPECT_TRUE(pickers.Are(1, 1));
    EXPECT_FALSE(SteppedAside(w));
    EXPECT_EQ(w.OverlayHost()->Children().Size(), 0u);
}

TEST_F(MainWindowTest, EnterSendsAndShiftEnterDoesNot)
{
    MainWindow& w = Build();
    w.ComposerBox()->Text(u"第一行");
    // The handler is called directly with made-up key events and no sender, so it has to work from
    // the arguments alone.
    KeyRoutedEventArgs shiftEnter(VirtualKey::Enter, VirtualKeyModifiers::Shift);
    w.OnComposerKeyDown(nullptr, shiftEnter);
    // Left unhandled, the key goes on to the text box, which can then add its line break.
    EXPECT_FALSE(shiftEnter.Handled());
    // Still the eight demo messages, so nothing was sent.
    EXPECT_EQ(w.m_convs[0].messages.size(), 8u);
    KeyRoutedEventArgs enter(VirtualKey::Enter, VirtualKeyModifiers::None);
    w.OnComposerKeyDown(nullptr, enter);
    // Marked as handled, so the text box does not also put a line break into the composer.
    EXPECT_TRUE(enter.Handled());
    EXPECT_EQ(w.m_convs[0].messages.back().text, u"第一行");
}

TEST_F(MainWindowTest, TheRailShowsOnePageAndMarksItsButton)
{
    MainWindow& w = Build();
    // The three arrays run in parallel, and their index is the number SelectNav takes: 0 is chats,
    // 5 is settings. An entry moved in one must move in the others.
    const std::shared_ptr<UIElement> pages[] = {w.ChatsPage(),     w.ContactsPage(), w.CallsPage(),
                                                w.FavoritesPage(), w.ExtraPage(),    w.SettingsPage()};
    const std::shared_ptr<Border> marks[] = {w.NavChatsMark(),     w.NavContactsMark(), w.NavCallsMark(),
                                             w.NavFavoritesMark(), w.NavExtraMark(),    w.NavSettingsMark()};
    const std::shared_ptr<Button> buttons[] = {w.NavChatsButton(),     w.NavContactsButton(), w.NavCallsButton(),
                                               w.NavFavoritesButton(), w.NavExtraButton(),    w.NavSettingsButton()};
    const auto active = as<Brush>(Application::Current().Resources().Lookup(u"NavActiveBrush"));
    const auto muted = as<Brush>(Application::Current().Resources().Lookup(u"TextMutedBrush"));
    // Numbers 0 to 5 have a page each. 7 has none, so i == page is false throughout: every page
    // and mark must be hidden and every button muted.
    for (int page : {0, 1, 2, 3, 4, 5, 7}) {
        w.SelectNav(page);
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(Visible(pages[i]), i == page) << page << " page " << i;
            EXPECT_EQ(Visible(marks[i]), i == page) << page << " mark " << i;
            // Compares brush pointers, not colours. The buttons must use the shared resource
            // brushes themselves, which is also what lets them follow a theme switch.
            EXPECT_EQ(buttons[i]->Foreground(), i == page ? active : muted) << page << " button " << i;
        }
        // The chat area and the detail panel stand outside the six pages, so they are checked
        // separately: both belong to page 0 alone.
        EXPECT_EQ(Visible(w.ChatArea()), page == 0);
        EXPECT_EQ(Visible(w.DetailPanelScroll()), page == 0);
    }
}

TEST_F(MainWindowTest, TheThemeRecoloursEveryPaletteBrushAndBothGlyphs)
{
    struct Entry {
        const char16_t* key;
        Color dark, light;
    };
    const Entry palette[] = {
        {u"AppBgBrush", {255, 28, 28, 28}, {255, 243, 243, 243}},
        {u"NavRailBrush", {255, 23, 23, 23}, {255, 235, 235, 235}},
        {u"PanelBgBrush", {255, 36, 36, 36}, {255, 250, 250, 250}},
        {u"ContentBgBrush", {255, 31, 31, 31}, {255, 255, 255, 255}},
        {u"HoverBrush", {20, 255, 255, 255}, {10, 0, 0, 0}},
        {u"SelectedBrush", {28, 255, 255, 255}, {18, 0, 0, 0}},
        {u"FieldFillBrush", {20, 255, 255, 255}, {15, 0, 0, 0}},
        {u"TextPrimaryBrush", {255, 242, 242, 242}, {255, 26, 26, 26}},
        {u"TextMutedBrush", {255, 166, 166, 166}, {255, 92, 92, 92}},
        {u"TextFaintBrush", {255, 119, 119, 119}, {255, 138, 138, 138}},
        {u"DividerBrush", {24, 255, 255, 255}, {20, 0, 0, 0}},
        {u"BubbleRecvBrush", {255, 50, 50, 50}, {255, 255, 255, 255}},
        {u"BubbleRecvBorderBrush", {20, 255, 255, 255}, {17, 0, 0, 0}},
        {u"SystemPillBrush", {18, 255, 255, 255}, {16, 0, 0, 0}},
    };
    MainWindow& w = Build();
    // Taken before the switch and compared after it, because the accent is not part of the palette
    // and must keep its colour.
    const Color accent = Resource(u"AccentBrush");
    // An element built before the switch follows it without being rebuilt.
    auto title = std::dynamic_pointer_cast<TextBlock>(w.ChatTitleText());
    // Shown and laid out before the switch, so that the recolouring meets elements that already
    // have layout.
    w.Activate();
    w.UpdateNow();
    w.LoginThemeButton()->RaiseClick();
    ASSERT_TRUE(w.m_isDark);
    // Recoloured texts paint (a recoloured TextBlock once painted from freed layout memory).
    w.UpdateNow();
    // The width is only a token check; what matters is that painting the recoloured tree runs to
    // its end.
    EXPECT_EQ(RenderToImage(*w.Content(), Size{1024, 700}).Width(), 1024);
    for (const Entry& e : palette) EXPECT_EQ(Resource(e.key), e.dark) << plat::Utf16ToUtf8(e.key);
    // The same title object as before the switch, now in the dark value of TextPrimaryBrush.
    EXPECT_EQ(ColorOf(title->Foreground()), (Color{255, 242, 242, 242}));
    EXPECT_EQ(w.NavThemeGlyph()->Glyph(), u"\uE706");
    EXPECT_EQ(w.LoginThemeGlyph()->Glyph(), u"\uE706");
    EXPECT_EQ(w.RootGrid()->RequestedTheme(), ElementTheme::Dark);
    EXPECT_TRUE(w.AppWindow().IsDarkTitleBar());
    // The title bar belongs to the AppWindow and takes its colours as plain values, not through
    // the resource brushes, so it has to be set again on each switch. The background equals the
    // dark PanelBgBrush.
    EXPECT_EQ(w.AppWindow().TitleBar().BackgroundColor(), (Color{255, 36, 36, 36}));
    EXPECT_EQ(w.AppWindow().TitleBar().ButtonHoverBackgroundColor(), (Color{255, 51, 51, 51}));
    EXPECT_EQ(w.AppWindow().TitleBar().ButtonPressedBackgroundColor(), (Color{255, 61, 61, 61}));
    // The active sign-in tab follows the theme.
    EXPECT_EQ(ColorOf(w.PasswordTab()->Background()), (Color{255, 36, 36, 36}));
    EXPECT_EQ(Resource(u"AccentBrush"), accent);

    // Goes back with the other button, which shows that the sign-in screen's toggle and the rail's
    // work on the same state.
    w.NavThemeButton()->RaiseClick();
    ASSERT_FALSE(w.m_isDark);
    for (const Entry& e : palette) EXPECT_EQ(Resource(e.key), e.light) << plat::Utf16ToUtf8(e.key);
    EXPECT_EQ(w.NavThemeGlyph()->Glyph(), u"\uE708");
    EXPECT_EQ(w.LoginThemeGlyph()->Glyph(), u"\uE708");
    // These equal the light TextPrimaryBrush and TextMutedBrush. A palette change has to reach the
    // title bar too.
    EXPECT_EQ(w.AppWindow().TitleBar().ForegroundColor(), (Color{255, 26, 26, 26}));
    EXPECT_EQ(w.AppWindow().TitleBar().InactiveForegroundColor(), (Color{255, 92, 92, 92}));
    // The toggles never touch the stored setting.
    EXPECT_FALSE(std::filesystem::exists(AppFolderPath() / "settings.json"));
}

// An exact "dark" or "light" wins over the desktop. Any other text follows the desktop, as does a
// missing file, and a desktop that reports Unknown gives light. The match is case-sensitive:
// "Dark" on a light desktop starts light, where a looser match would start dark.
TEST_F(MainWindowTest, TheStartingThemeComesFromTheSettingOrTheDesktop)
{
    using plat::desktop::ColorScheme;
    struct Case {
        const char* settings;
        ColorScheme desktop;
        bool dark;
    };
    const Case cases[] = {
        {R"({"theme":"dark"})", ColorScheme::Light, true},
        {R"({"theme":"light"})", ColorScheme::Dark, false},
        {R"({"theme":"system"})", ColorScheme::Dark, true},
        {R"({"theme":"system"})", ColorScheme::Unknown, false},
        {R"({"theme":"blue"})", ColorScheme::Dark, true},
        {R"({"theme":"Dark"})", ColorScheme::Light, false},
        {"", ColorScheme::Dark, true},
    };
    for (const Case& c : cases) {
        // A case without settings text removes the file the case before it wrote; otherwise that
        // older theme would decide.
        if (*c.settings) WriteAppFile("settings.json", c.settings);
        else std::filesystem::remove(AppFolderPath() / "settings.json");
        // Set before the window is built, since the starting theme is settled during Build.
        plat::desktop::SystemColorScheme::SetOverrideForTesting(c.desktop);
        // A new application for each case, because the palette brushes live in its resources and
        // would otherwise keep the colours of the previous case. It must be current before Build,
        // and Resource reads from it too.
        m_app = winrt::VeltraIM::implementation::App::Create();
        Application::SetCurrent(m_app);
        MainWindow& w = Build();
        EXPECT_EQ(w.m_isDark, c.dark) << c.settings;
        EXPECT_EQ(w.AppWindow().IsDarkTitleBar(), c.dark) << c.settings;
        EXPECT_EQ(Resource(u"AppBgBrush"), c.dark ? (Color{255, 28, 28, 28}) : (Color{255, 243, 243, 243}))
            << c.settings;
    }
}

TEST_F(MainWindowTest, SettingsRoundTripThroughTheWindow)
{
    // Mixes good values, two of the wrong type and one unknown key, to show that a bad entry costs
    // only itself: theme and dndStart still load.
    WriteAppFile("settings.json", R"({"theme":"light","acrylic":1,"fontScale":"big","dndStart":"23:30","extra":true})");
    MainWindow& w = Build();
    EXPECT_EQ(w.m_settings.theme, u"light");
    EXPECT_TRUE(w.m_settings.acrylic);  // a number is no Boolean: default
    EXPECT_EQ(w.m_settings.fontScale, 1.0);  // a text is no number: default
    EXPECT_EQ(w.m_settings.dndStart, u"23:30");
    w.m_settings.aiSummary = true;
    w.SaveSettings();
    const std::string saved = plat::ReadFileBytes(plat::Utf8ToUtf16((AppFolderPath() / "settings.json").string()));
    // The save writes the settings the window knows, not the text it read, so an unknown key is
    // lost with the first save.
    EXPECT_EQ(saved.find("extra"), std::string::npos);
    EXPECT_NE(saved.find(R"("aiSummary":true)"), std::string::npos);
    // Back to defaults in memory, so the values checked next can only have come from the file.
    w.m_settings = veltra::AppSettings{};
    w.LoadSettings();
    EXPECT_TRUE(w.m_settings.aiSummary);
    EXPECT_EQ(w.m_settings.dndStart, u"23:30");

    // A damaged file reads as all defaults.
    WriteAppFile("settings.json", "{\"theme\":\"dark\",");
    // The settings in memory still hold aiSummary as true and dndStart as 23:30. Loading must
    // replace them with defaults, not leave them standing, and must not pick the readable "dark"
    // out of the broken text.
    w.LoadSettings();
    EXPECT_EQ(w.m_settings.theme, u"system");
    EXPECT_FALSE(w.m_settings.aiSummary);
}

TEST_F(MainWindowTest, AtStartCrashLeftoversGoAndADamagedSettingsFileIsKeptAside)
{
    // Temporaries of writes a crash cut short, beside stores that were never written again.
    const char* leftovers[] = {"settings.json.tmp-0123abcd", "favorites.42.json.tmp-89abcdef",
                               "chat-prefs.json.tmp-00000000"};
    // Not the atomic write's: another name, a sub-folder's.
    const char* others[] = {"notes.tmp-0123abc", "settings.json.tmp-0123ABCD", "keep/settings.json.tmp-0123abcd"};
    // First: a store's own write would sweep its temporaries.
    WriteAppFile("settings.json", "{\"theme\":\"dark\",");
    for (const char* name : leftovers) WriteAppFile(name, "half");
    // One of the names lies in this sub-folder, so the folder is made before the files are
    // written.
    std::filesystem::create_directories(AppFolderPath() / "keep");
    for (const char* name : others) WriteAppFile(name, "mine");

    MainWindow& w = Build();
    // The swept names end in ".tmp-" and eight lower-case hexadecimal digits. Of those that stay,
    // one has seven digits, one has capitals, and one matches but lies in a sub-folder, which the
    // sweep does not enter.
    for (const char* name : leftovers) EXPECT_FALSE(std::filesystem::exists(AppFolderPath() / name)) << name;
    for (const char* name : others) EXPECT_TRUE(std::filesystem::exists(AppFolderPath() / name)) << name;

    w.m_settings.theme = u"light";
    w.SaveSettings();
    // The damaged text must survive byte for byte under the ".bad" name, although a good file has
    // since taken its place.
    EXPECT_EQ(plat::ReadFileBytes(plat::Utf8ToUtf16((AppFolderPath() / "settings.json.bad").string())),
              "{\"theme\":\"dark\",");
    EXPECT_NE(plat::ReadFileBytes(plat::Utf8ToUtf16((AppFolderPath() / "settings.json").string())).find("light"),
              std::string::npos);
}

TEST_F(MainWindowTest, SavingReplacesTheFileWholeAndOwnerOnly)
{
    MainWindow& w = Build();
    w.m_settings.theme = u"dark";
    w.SaveSettings();
    const auto path = AppFolderPath() / "settings.json";
    const auto perms = std::filesystem::status(path).permissions();
    // The mask drops the set-user, set-group and sticky bits, leaving read and write for the owner
    // and nothing for anyone else (0600).
    EXPECT_EQ(perms & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // No temporary file is left beside it.
    int files = 0;
    // rfind from position 0 is a prefix test. settings.json counts once; a leftover such as
    // settings.json.tmp-0a1b2c3d would make it two.
    for (const auto& entry : std::filesystem::directory_iterator(AppFolderPath()))
        if (entry.path().filename().string().rfind("settings", 0) == 0) ++files;
    EXPECT_EQ(files, 1);
}
