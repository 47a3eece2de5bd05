// The three friend-list loaders against the local service: what each installs
// and renders, what it keeps, the selection kept by id, rows left by a reload,
// the private chats filled from the list, and the end of a session.
#include "tests/contacts/ContactsFixture.h"

#include "platform/ui/Border.h"
#include "platform/ui/Panel.h"

using namespace veltra::test;
using namespace plat::ui;
using winrt::VeltraIM::implementation::ContactItem;
using winrt::VeltraIM::implementation::MainWindow;

namespace {

ContactItem Friend(std::int64_t id, const std::u16string& name)
{
    ContactItem c;
    c.id = id;
    c.name = name;
    return c;
}

void Install(MainWindow& w, std::vector<ContactItem> contacts, std::int32_t sel)
{
    w.m_contacts = std::move(contacts);
    w.RebuildContactIndex();
    w.m_contactSel = sel;
}

class ContactLoadingTest : public ContactsFixture {};

}  // namespace

TEST_F(ContactLoadingTest, EachLoaderInstallsOrKeepsByItsRules)
{
    enum class Loader { Load, Reload, Cache };
    enum class Reply { List, Empty, Refused, Listless };
    MainWindow& w = SignedIn();
    // On the contacts page: the cache refresh draws only a page that shows.
    w.SelectNav(1);
    int asked = Count("/api/friends");
    for (Loader loader : {Loader::Load, Loader::Reload, Loader::Cache}) {
        for (bool installed : {false, true}) {
            for (Reply reply : {Reply::List, Reply::Empty, Reply::Refused, Reply::Listless}) {
                SCOPED_TRACE(testing::Message()
                             << "loader " << int(loader) << " installed " << installed << " reply " << int(reply));
                w.ClearContacts();
                // As the page does before a first load.
                w.m_contactsLoaded = true;
                if (installed) Install(w, {Friend(1, u"旧友")}, -1);
                w.ContactListPanel()->Children().Clear();
                if (reply == Reply::Empty) FaultEmptyFriends();
                if (reply == Reply::Refused) FaultRefusedFriends();
                if (reply == Reply::Listless)
                    Fault(R"({"method":"GET","path":"/api/friends","body":{"success":true,"data":{"total":0}}})");
                if (loader == Loader::Load) w.LoadContacts();
                if (loader == Loader::Reload) w.ReloadContacts();
                if (loader == Loader::Cache) w.RefreshContactCache();
                Settle(++asked);

                if (reply == Reply::List) {
                    ASSERT_EQ(w.m_contacts.size(), 6u);
                    EXPECT_EQ(w.m_contacts[0].id, kZhangwei);
                    EXPECT_EQ(w.m_contactById.size(), 6u);
                    EXPECT_EQ(w.m_contactById.count(1), 0u);
                    EXPECT_EQ(w.m_contactSel, 0);
                    // 6 friends under 6 letters.
                    EXPECT_EQ(w.ContactListPanel()->Children().Size(), 12u);
                } else if (installed) {
                    ASSERT_EQ(w.m_contacts.size(), 1u);
                    EXPECT_EQ(w.m_contactById.count(1), 1u);
                    EXPECT_EQ(w.ContactListPanel()->Children().Size(), 0u);
                } else if (reply == Reply::Refused || reply == Reply::Listless) {
                    // Nothing held: said as a failure, never as no friends; its retry loads.
                    EXPECT_TRUE(w.m_contacts.empty());
                    EXPECT_TRUE(HasText(*w.ContactListPanel(), u"加载失败"));
                    EXPECT_TRUE(HasText(*w.ContactsRightPane(), u"加载失败"));
                    EXPECT_FALSE(HasText(*w.ContactsRightPane(), u"暂无联系人 —— 在「新的朋友」里添加好友"));
                    Button* retry = FindButton(*w.ContactListPanel(), u"点此重试");
                    ASSERT_TRUE(retry);
                    retry->RaiseClick();
                    Settle(++asked);
                    EXPECT_EQ(w.m_contacts.size(), 6u);
                    EXPECT_FALSE(HasText(*w.ContactListPanel(), u"加载失败"));
                } else {
                    EXPECT_TRUE(w.m_contacts.empty());
                    // Only the first load installs an empty list, and shows so.
                    const bool shown = loader == Loader::Load && reply == Reply::Empty;
                    ASSERT_EQ(w.ContactListPanel()->Children().Size(), shown ? 1u : 0u);
                    if (shown) {
                        EXPECT_EQ(Texts(*w.ContactListPanel()),
                                  std::vector<std::u16string>{u"暂无联系人 —— 在「新的朋友」里添加好友"});
                    }
                }
            }
        }
    }
}

TEST_F(ContactLoadingTest, TheCacheInstallsBehindTheChatsAndThePageDrawsItOnItsVisit)
{
    MainWindow& w = SignedIn();
    int asked = Count("/api/friends");
    ASSERT_EQ(w.m_contactsMode, 0);
    w.ClearContacts();
    w.ContactListPanel()->Children().Clear();
    w.RefreshContactCache();
    Settle(++asked);
    EXPECT_EQ(w.m_contacts.size(), 6u);
    EXPECT_EQ(w.ContactListPanel()->Children().Size(), 0u);
    w.OnNavContactsClick(nullptr, {});
    // 6 friends under 6 letters, drawn from the installed list at once.
    EXPECT_EQ(w.ContactListPanel()->Children().Size(), 12u);
    EXPECT_TRUE(HasText(*w.ContactsRightPane(), u"张伟"));
    Settle(++asked);
}

TEST_F(ContactLoadingTest, ReloadKeepsTheSelectionById)
{
    MainWindow& w = SignedIn();
    int asked = Count("/api/friends");
    // 张伟 is selected at index 3; the service lists him first.
    Install(w, {Friend(1, u"甲"), Friend(2, u"乙"), Friend(3, u"丙"), Friend(kZhangwei, u"张伟")}, 3);
    w.ReloadContacts();
    Settle(++asked);
    EXPECT_EQ(w.m_contactSel, 0);
    // A selected friend who is gone leaves the index where it was.
    Install(w, {Friend(1, u"甲"), Friend(2, u"乙"), Friend(3, u"丙"), Friend(999, u"走了")}, 3);
    w.ReloadContacts();
    Settle(++asked);
    ASSERT_EQ(w.m_contacts.size(), 6u);
    EXPECT_EQ(w.m_contactSel, 3);
    // Nothing selected: the first.
    w.m_contactSel = -1;
    w.ReloadContacts();
    Settle(++asked);
    EXPECT_EQ(w.m_contactSel, 0);
    // On another tab the friends column, which shows there too, is redrawn;
    // the tab's own pane is left as it is.
    w.m_contactsMode = 3;
    w.ContactListPanel()->Children().Clear();
    w.ContactsRightPane()->Children().Clear();
    w.ReloadContacts();
    Settle(++asked);
    EXPECT_EQ(w.ContactListPanel()->Children().Size(), 12u);
    EXPECT_EQ(w.ContactsRightPane()->Children().Size(), 0u);
}

// The friends column is redrawn by a reload on the tags view, and a tap on a
// row built before it (already routed when the reload came) acts on that
// row's own friend, wherever the reload put it, and on nobody once gone.
TEST_F(ContactLoadingTest, AReloadOutsideTheFriendsViewRedrawsTheColumnAndAnOlderRowActsOnItsOwnFriend)
{
    MainWindow& w = SignedIn();
    Tap(w.TagsTab());
    auto row = [&](const std::u16string& name) -> std::shared_ptr<UIElement> {
        auto panel = w.ContactListPanel();
        for (std::size_t i = 0; i < panel->Children().Size(); ++i)
            if (std::dynamic_pointer_cast<Border>(panel->Children().GetAt(i)) &&
                HasText(*panel->Children().GetAt(i), name))
                return panel->Children().GetAt(i);
        return nullptr;
    };
    const std::shared_ptr<UIElement> zhangwei = row(u"张伟");
    const std::shared_ptr<UIElement> wangfang = row(u"王芳");
    ASSERT_NE(zhangwei, nullptr);
    ASSERT_NE(wangfang, nullptr);
    // 张伟, first in the list, ends the friendship.
    ASSERT_EQ(AsUser(kZhangwei, "DELETE", "/api/friends/10001").status, 200);
    int asked = Count("/api/friends");
    w.ReloadContacts();
    Settle(++asked);
    ASSERT_EQ(w.m_contacts.size(), 5u);
    EXPECT_EQ(row(u"张伟"), nullptr);
    EXPECT_NE(row(u"王芳"), nullptr);
    EXPECT_EQ(w.m_contactsMode, 3);
    // The older row of the friend who is gone does nothing.
    const std::int32_t selected = w.m_contactSel;
    Tap(zhangwei);
    EXPECT_EQ(w.m_contactsMode, 3);
    EXPECT_EQ(w.m_contactSel, selected);
    // The older row labelled 王芳 opens 王芳, wherever the reload put her.
    Tap(wangfang);
    ASSERT_EQ(w.m_contactsMode, 0);
    EXPECT_EQ(w.m_contacts[w.m_contactSel].id, kWangfang);
    EXPECT_TRUE(HasText(*w.ContactsRightPane(), u"王芳"));
}

TEST_F(ContactLoadingTest, TheCacheFillsOnlyEmptyFieldsOfPrivateChatsAndRedrawsTheOpenOne)
{
    MainWindow& w = SignedIn();
    int asked = Count("/api/friends");
    const int z = IndexOf(w, kZhangwei);
    const int g = IndexOf(w, 20001, true);
    ASSERT_GE(z, 0);
    ASSERT_GE(g, 0);
    w.OpenConversation(z);
    for (bool emptyReply : {false, true}) {
        SCOPED_TRACE(emptyReply ? "empty reply: the installed index fills" : "list reply");
        w.m_convs[z].nickname.clear();
        w.m_convs[z].accountNo.clear();
        w.m_convs[z].signature = u"自己的签名";
        w.m_convs[g].nickname.clear();
        w.m_convs[g].accountNo.clear();
        w.DetailPanel()->Children().Clear();
        if (emptyReply) FaultEmptyFriends();
        w.RefreshContactCache();
        Settle(++asked);
        EXPECT_EQ(w.m_convs[z].nickname, u"张伟");
        EXPECT_EQ(w.m_convs[z].accountNo, u"vl_10002");
        EXPECT_EQ(w.m_convs[z].signature, u"自己的签名");
        EXPECT_TRUE(w.m_convs[g].nickname.empty());
        EXPECT_TRUE(w.m_convs[g].accountNo.empty());
        // The open chat's panel shows the filled name.
        EXPECT_TRUE(HasText(*w.DetailPanel(), u"张伟"));
        EXPECT_TRUE(HasText(*w.DetailPanel(), u"翎澜号：vl_10002"));
    }
    // A name the chat already has stays; a remark is the contact's name.
    const int y = IndexOf(w, kLiuyang);
    w.m_convs[y].nickname.clear();
    w.m_convs[z].nickname = u"自己起的";
    w.RefreshContactCache();
    Settle(++asked);
    EXPECT_EQ(w.m_convs[y].nickname, u"洋洋");
    EXPECT_EQ(w.m_convs[z].nickname, u"自己起的");
}

TEST_F(ContactLoadingTest, AnEmptyConversationListStillLoadsTheFriends)
{
    m_svc->Control("POST", "/_control/bulk-seed", R"({"conversations":0,"messages":0})");
    MainWindow& w = Build();
    SignIn();
    ASSERT_TRUE(w.m_convs.empty());
    ASSERT_TRUE(PumpUntil([&] { return !w.m_contacts.empty(); }));
    EXPECT_TRUE(w.m_contactsLoaded);
}

TEST_F(ContactLoadingTest, LeavingTheSessionEmptiesTheFriendsAndALateReplyInstallsNothing)
{
    MainWindow& w = SignedIn();
    w.m_contactSel = 2;
    w.OnLogoutClick(nullptr, {});
    EXPECT_TRUE(w.m_contacts.empty());
    EXPECT_TRUE(w.m_contactById.empty());
    EXPECT_EQ(w.m_contactSel, -1);
    EXPECT_FALSE(w.m_contactsLoaded);
    EXPECT_TRUE(w.m_friendRequests.empty());

    // A load under way when the session ends: its reply is dropped.
    SignIn();
    ASSERT_TRUE(PumpUntil([&] { return w.m_contacts.size() == 6; }));
    const int asked = Count("/api/friends");
    Fault(
        R"({"method":"GET","path":"/api/friends","delayMs":300,"status":200,"body":{"success":true,"data":{"list":[{"id":77,"nickname":"上一位的好友"}]}}})");
    // Each loader gets the delayed reply.
    w.LoadContacts();
    w.ReloadContacts();
    w.RefreshContactCache();
    ASSERT_TRUE(PumpUntil([&] { return Count("/api/friends") == asked + 3; }));
    w.OnLogoutClick(nullptr, {});
    plat::test::PumpUiFor(std::chrono::milliseconds(600));
    EXPECT_TRUE(w.m_contacts.empty());
    EXPECT_TRUE(w.m_contactById.empty());
    EXPECT_EQ(w.m_contactSel, -1);
}

// Signed out on the new-friends page, by the user or by the service, with the
// page's own load still under way, and signed in again: the friends column
// shows the new sign-in's friends, not "正在加载…".
TEST_F(ContactLoadingTest, SigningInAgainOnTheNewFriendsPageShowsTheFriends)
{
    for (const bool forced : {false, true}) {
        SCOPED_TRACE(forced ? "forced sign-out" : "退出登录");
        MainWindow& w = m_window ? W() : SignedIn();
        w.OnNavContactsClick(nullptr, {});
        Tap(w.NewFriendsTab());
        ASSERT_EQ(w.m_contactsMode, 1);
        ASSERT_TRUE(HasText(*w.ContactListPanel(), u"张伟"));
        Fault(R"({"method":"GET","path":"/api/friends","pass":true,"delayMs":300})");
        w.RefreshContactsPage();
        const int asked = Count("/api/friends");
        if (forced) w.OnSignInLost();
        else w.OnLogoutClick(nullptr, {});
        EXPECT_TRUE(HasText(*w.ContactListPanel(), u"正在加载…"));

        SignIn();
        ASSERT_TRUE(PumpUntil([&] { return w.m_contacts.size() == 6 && w.m_friendRequests.size() == 4; }));
        Settle(asked + 1);
        EXPECT_EQ(w.m_contactsMode, 1);
        EXPECT_TRUE(HasText(*w.ContactListPanel(), u"张伟"));
        EXPECT_FALSE(HasText(*w.ContactListPanel(), u"正在加载…"));
        EXPECT_FALSE(HasText(*w.ContactsRightPane(), u"正在加载…"));
    }
}

// An account without friends, signed in again on the friends tab or on
// 新的朋友: once its empty friend list answers, the column and the requests
// pane say there is none, never "正在加载…".
TEST_F(ContactLoadingTest, AnAccountWithoutFriendsIsShownAsOneOnceItsListAnswers)
{
    MainWindow& w = SignedIn();
    w.OnNavContactsClick(nullptr, {});
    Settle(Count("/api/friends"));
    for (const int mode : {0, 1}) {
        SCOPED_TRACE(mode == 0 ? "friends tab" : "新的朋友");
        if (mode == 1) Tap(w.NewFriendsTab());
        ASSERT_EQ(w.m_contactsMode, mode);
        w.OnLogoutClick(nullptr, {});
        EXPECT_TRUE(HasText(*w.ContactListPanel(), u"正在加载…"));

        Fault(R"({"method":"GET","path":"/api/friends","times":100,"body":{"success":true,"data":{"list":[]}}})");
        Fault(
            R"({"method":"GET","path":"/api/friends/requests","times":100,"body":{"success":true,"data":{"received":[],"sent":[]}}})");
        const int asked = Count("/api/friends");
        SignIn();
        ASSERT_TRUE(PumpUntil([&] { return w.m_requestsLoaded; }));
        Settle(asked + 1);
        EXPECT_EQ(w.m_contactsMode, mode);
        EXPECT_TRUE(w.m_contacts.empty());
        EXPECT_TRUE(HasText(*w.ContactListPanel(), u"暂无联系人 —— 在「新的朋友」里添加好友"));
        EXPECT_FALSE(HasText(*w.ContactListPanel(), u"正在加载…"));
        EXPECT_FALSE(HasText(*w.ContactsRightPane(), u"正在加载…"));
        if (mode == 1) {
            EXPECT_TRUE(HasText(*w.ContactsRightPane(), u"暂无好友申请"));
        }
        m_svc->Control("DELETE", "/_control/faults");
    }
}
