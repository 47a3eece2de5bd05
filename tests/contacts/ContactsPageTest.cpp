// The contacts page: letters and order, search, badges, side tabs, the
// profile and its actions.
#include "tests/contacts/ContactsFixture.h"

#include "platform/ui/Border.h"
#include "platform/ui/Grid.h"
#include "platform/ui/ScrollViewer.h"
#include "platform/ui/Shapes.h"
#include "platform/ui/StackPanel.h"

using namespace veltra::test;
using namespace plat::ui;
using winrt::VeltraIM::implementation::ContactItem;
using winrt::VeltraIM::implementation::FriendRequestItem;
using winrt::VeltraIM::implementation::MainWindow;

namespace {

ContactItem Friend(std::int64_t id, const std::u16string& name, const std::u16string& accountNo = u"")
{
    ContactItem c;
    c.id = id;
    c.name = name;
    c.accountNo = accountNo;
    return c;
}

// The list as it reads: letter headers, names, and the header texts.
std::vector<std::u16string> ListTexts(MainWindow& w)
{
    std::vector<std::u16string> out;
    for (std::uint32_t i = 0; i < w.ContactListPanel()->Children().Size(); ++i) {
        auto child = w.ContactListPanel()->Children().GetAt(i);
        const auto texts = Texts(*child);
        out.push_back(texts.empty() ? u"" : texts.back());
    }
    return out;
}

// Line i of the list, which must be a text (a header); an empty one otherwise.
std::shared_ptr<TextBlock> ListLine(MainWindow& w, std::uint32_t i)
{
    auto line = i < w.ContactListPanel()->Children().Size()
                    ? std::dynamic_pointer_cast<TextBlock>(w.ContactListPanel()->Children().GetAt(i))
                    : nullptr;
    EXPECT_TRUE(line) << "line " << i << " is no text";
    return line ? line : plat::ui::make<TextBlock>();
}

class ContactsPageTest : public ContactsFixture {
protected:
    void Show(MainWindow& w, std::vector<ContactItem> contacts, const std::u16string& query = u"")
    {
        w.m_contacts = std::move(contacts);
        w.RebuildContactIndex();
        w.m_contactsLoaded = true;
        w.ContactSearchBox()->Text(query);
        w.m_contactQuery = query;
        w.RenderContactsList();
    }
    // The two info cards' labels of the profile shown, by grid cell.
    static std::vector<std::u16string> ProfileCards(MainWindow& w)
    {
        auto scroll = std::dynamic_pointer_cast<ScrollViewer>(w.ContactsRightPane()->Children().GetAt(0));
        auto frame = std::dynamic_pointer_cast<Grid>(scroll->Content());
        auto body = std::dynamic_pointer_cast<StackPanel>(frame->Children().GetAt(0));
        auto grid = std::dynamic_pointer_cast<Grid>(body->Children().GetAt(1));
        std::vector<std::u16string> out;
        for (std::uint32_t i = 0; i < grid->Children().Size(); ++i) {
            auto card = grid->Children().GetAt(i);
            const auto texts = Texts(*card);
            out.push_back(texts[0] + u"@" + plat::Int64ToText(Grid::GetRow(card)) + u"," +
                          plat::Int64ToText(Grid::GetColumn(card)) + u"=" + texts[1]);
        }
        return out;
    }
};

}  // namespace

TEST_F(ContactsPageTest, TheDemoAccountsFriendsUnderTheirLetters)
{
    MainWindow& w = SignedIn();
    w.OnNavContactsClick(nullptr, {});
    ASSERT_TRUE(PumpUntil([&] { return w.ContactListPanel()->Children().Size() == 12; }));
    EXPECT_EQ(ListTexts(w), (std::vector<std::u16string>{u"C", u"陈静", u"L", u"李娜", u"W", u"王芳", u"Y", u"洋洋",
                                                         u"Z", u"张伟", u"#", u"翎澜团队"}));
    // The first visit loads, the next ones reload; both ask for the requests.
    EXPECT_TRUE(w.m_contactsLoaded);
}

TEST_F(ContactsPageTest, LettersOrderAndHeaders)
{
    MainWindow& w = Build();
    Show(w, {Friend(1, u"bob"), Friend(2, u"Alice"), Friend(3, u"张三"), Friend(4, u"阿明"), Friend(5, u"1号"),
             Friend(6, u"☆星")});
    EXPECT_EQ(ListTexts(w), (std::vector<std::u16string>{u"A", u"Alice", u"阿明", u"B", u"bob", u"Z", u"张三", u"#",
                                                         u"1号", u"☆星"}));
    // The first header sits 4 from the top, the next ones 8 below a row.
    EXPECT_EQ(ListLine(w, 0)->Margin(), (Thickness{6, 4, 0, 2}));
    EXPECT_EQ(ListLine(w, 3)->Margin(), (Thickness{6, 8, 0, 2}));
    EXPECT_EQ(ListLine(w, 0)->FontSize(), 11);
}

TEST_F(ContactsPageTest, SearchHeaderTexts)
{
    MainWindow& w = Build();
    const std::vector<ContactItem> friends = {Friend(1, u"Alice"), Friend(2, u"bob", u"vl_ali88"), Friend(3, u"张三")};
    // Blanks around, capitals: a name and an account number match.
    Show(w, friends, u"  ALI ");
    EXPECT_EQ(ListTexts(w), (std::vector<std::u16string>{u"共 2 位匹配", u"A", u"Alice", u"B", u"bob"}));
    EXPECT_EQ(ListLine(w, 0)->Margin(), (Thickness{6, 2, 0, 4}));
    EXPECT_EQ(ListLine(w, 1)->Margin(), (Thickness{6, 8, 0, 2}));
    // No hit: the header alone, with the trimmed query as typed.
    Show(w, friends, u" Zed ");
    EXPECT_EQ(ListTexts(w), std::vector<std::u16string>{u"没有匹配「Zed」的联系人"});
    Show(w, {}, u"x");
    EXPECT_EQ(ListTexts(w), std::vector<std::u16string>{u"没有匹配「x」的联系人"});
    // No query and no friends: loading until the first load was started.
    Show(w, {});
    EXPECT_EQ(ListTexts(w), std::vector<std::u16string>{u"暂无联系人 —— 在「新的朋友」里添加好友"});
    EXPECT_EQ(ListLine(w, 0)->Margin(), (Thickness{6, 8, 0, 4}));
    w.m_contactsLoaded = false;
    w.RenderContactsList();
    EXPECT_EQ(ListTexts(w), std::vector<std::u16string>{u"正在加载…"});
    // Typing rebuilds the list through the box's handler.
    Show(w, friends);
    w.ContactSearchBox()->Text(u"张");
    w.OnContactSearchChanged(nullptr, {});
    EXPECT_EQ(ListTexts(w), (std::vector<std::u16string>{u"共 1 位匹配", u"Z", u"张三"}));
}

TEST_F(ContactsPageTest, RowsSelectionAndModes)
{
    MainWindow& w = Build();
    Show(w, {Friend(1, u"Alice"), Friend(2, u"bob")});
    w.OnContactRowTapped(1);
    auto row = [&](std::uint32_t i) {
        return std::dynamic_pointer_cast<Border>(w.ContactListPanel()->Children().GetAt(i));
    };
    // A, Alice, B, bob: bob is selected.
    EXPECT_EQ(row(3)->Background(), veltra::BrushRes(u"SelectedBrush"));
    EXPECT_NE(row(1)->Background(), veltra::BrushRes(u"SelectedBrush"));
    // The tags tab: no row highlighted, the selection kept, the tags page shown.
    w.OnTagsTabTapped(nullptr, GestureRoutedEventArgs(Point{1, 1}));
    EXPECT_EQ(w.m_contactSel, 1);
    EXPECT_NE(row(3)->Background(), veltra::BrushRes(u"SelectedBrush"));
    EXPECT_EQ(w.TagsTab()->Background(), veltra::BrushRes(u"SelectedBrush"));
    EXPECT_EQ(Texts(*w.ContactsRightPane()),
              (std::vector<std::u16string>{u"标签", u"暂无标签 —— 标签用于给联系人分组"}));
    // A tap on a row goes back to the profile.
    Tap(row(1));
    EXPECT_EQ(w.m_contactsMode, 0);
    EXPECT_EQ(w.m_contactSel, 0);
    EXPECT_EQ(row(1)->Background(), veltra::BrushRes(u"SelectedBrush"));
    EXPECT_NE(w.TagsTab()->Background(), veltra::BrushRes(u"SelectedBrush"));
}

TEST_F(ContactsPageTest, PendingRequestBadges)
{
    MainWindow& w = Build();
    auto request = [](bool incoming, const char16_t* status) {
        FriendRequestItem r;
        r.incoming = incoming;
        r.status = status;
        return r;
    };
    struct Case {
        int pending;
        const char16_t* side;
        const char16_t* rail;
    };
    for (const Case c : {Case{0, u"", u""}, Case{1, u"1", u"1"}, Case{120, u"120", u"99+"}}) {
        SCOPED_TRACE(c.pending);
        w.m_friendRequests.assign(c.pending, request(true, u"pending"));
        // Sent ones and answered ones do not count.
        w.m_friendRequests.push_back(request(false, u"pending"));
        w.m_friendRequests.push_back(request(true, u"accepted"));
        w.m_friendRequests.push_back(request(true, u"Pending"));
        w.UpdateContactsNav();
        EXPECT_EQ(w.RequestBadge()->Visibility() == Visibility::Visible, c.pending > 0);
        EXPECT_EQ(w.NavContactsBadge()->Visibility() == Visibility::Visible, c.pending > 0);
        if (c.pending == 0) continue;
        EXPECT_EQ(w.RequestBadgeText()->Text(), c.side);
        EXPECT_EQ(w.NavContactsBadgeText()->Text(), c.rail);
    }
}

TEST_F(ContactsPageTest, ProfileCardsAndEmptyState)
{
    MainWindow& w = Build();
    ContactItem full = Friend(1, u"张伟", u"vl_10002");
    full.online = true;
    full.region = u"北京";
    full.signature = u"代码改变世界";
    ContactItem bare = Friend(2, u"路人");
    Show(w, {full, bare});
    w.OnContactRowTapped(0);
    EXPECT_EQ(ProfileCards(w),
              (std::vector<std::u16string>{u"翎澜号@0,0=vl_10002", u"状态@0,1=在线", u"所在地@1,0=北京"}));
    EXPECT_TRUE(HasText(*w.ContactsRightPane(), u"代码改变世界"));
    EXPECT_FALSE(HasText(*w.ContactsRightPane(), u"官方"));
    // Without account number: two cards in one row; an empty region and signature.
    w.OnContactRowTapped(1);
    EXPECT_EQ(ProfileCards(w), (std::vector<std::u16string>{u"状态@0,0=离线", u"所在地@0,1=未知"}));
    EXPECT_TRUE(HasText(*w.ContactsRightPane(), u"（暂无个性签名）"));
    // The offline dot is grey.
    Ellipse* dot = nullptr;
    Walk(*w.ContactsRightPane(), [&](UIElement& e) {
        if (auto* el = dynamic_cast<Ellipse*>(&e)) dot = el;
    });
    ASSERT_NE(dot, nullptr);
    auto fill = std::dynamic_pointer_cast<SolidColorBrush>(dot->Fill());
    ASSERT_TRUE(fill);
    EXPECT_EQ(fill->Color(), (Color{255, 176, 176, 176}));
    // Nothing selected, or an index past the end: the centred empty text alone.
    for (std::int32_t sel : {-1, 2}) {
        w.m_contactSel = sel;
        w.RenderContactProfile();
        EXPECT_EQ(Texts(*w.ContactsRightPane()),
                  std::vector<std::u16string>{u"暂无联系人 —— 在「新的朋友」里添加好友"});
    }
}

TEST_F(ContactsPageTest, TheOfficialAccountShowsThePill)
{
    MainWindow& w = SignedIn();
    w.OnNavContactsClick(nullptr, {});
    const auto it =
        std::find_if(w.m_contacts.begin(), w.m_contacts.end(), [](const ContactItem& c) { return c.id == kVeltra; });
    ASSERT_NE(it, w.m_contacts.end());
    EXPECT_TRUE(it->official && it->serviceOfficial);
    w.OnContactRowTapped(static_cast<std::int32_t>(it - w.m_contacts.begin()));
    EXPECT_TRUE(HasText(*w.ContactsRightPane(), u"官方"));
    EXPECT_TRUE(HasText(*w.ContactsRightPane(), u"翎澜团队"));
}

TEST_F(ContactsPageTest, MessageOpensTheChatOrMakesOneAndCallsOpenTheCallCard)
{
    MainWindow& w = SignedIn();
    w.OnNavContactsClick(nullptr, {});
    auto select = [&](std::int64_t id) {
        for (std::size_t i = 0; i < w.m_contacts.size(); ++i)
            if (w.m_contacts[i].id == id) w.OnContactRowTapped(static_cast<std::int32_t>(i));
    };
    // 张伟 has a chat: it opens, nothing is added.
    const std::size_t convs = w.m_convs.size();
    select(kZhangwei);
    FindButton(*w.ContactsRightPane(), u"发消息")->RaiseClick();
    EXPECT_EQ(w.m_convs.size(), convs);
    ASSERT_GE(w.m_activeConv, 0);
    EXPECT_EQ(w.m_convs[w.m_activeConv].targetId, kZhangwei);
    EXPECT_EQ(w.ContactsPage()->Visibility(), Visibility::Collapsed);
    EXPECT_EQ(w.ChatTitleText()->Text(), u"张伟");
    // 陈静 has none: one is made at the top, with her account number and signature.
    w.OnNavContactsClick(nullptr, {});
    select(kChenjing);
    FindButton(*w.ContactsRightPane(), u"发消息")->RaiseClick();
    ASSERT_EQ(w.m_convs.size(), convs + 1);
    EXPECT_EQ(w.m_activeConv, 0);
    EXPECT_EQ(w.m_convs[0].targetId, kChenjing);
    EXPECT_FALSE(w.m_convs[0].isGroup);
    EXPECT_EQ(w.m_convs[0].title, u"陈静");
    EXPECT_EQ(w.m_convs[0].accountNo, u"vl_10006");
    EXPECT_EQ(w.m_convs[0].signature, u"静水流深");
    // The calls: the card for this friend, in the mode of the button.
    w.OnNavContactsClick(nullptr, {});
    select(kWangfang);
    for (const auto& [button, title] : {std::pair{u"语音", u"正在发起语音通话…"}, std::pair{u"视频", u"正在发起视频通话…"}}) {
        FindButton(*w.ContactsRightPane(), button)->RaiseClick();
        ASSERT_EQ(w.OverlayHost()->Visibility(), Visibility::Visible);
        EXPECT_TRUE(HasText(*w.OverlayHost(), title));
        EXPECT_TRUE(HasText(*w.OverlayHost(), u"王芳"));
        w.HideOverlay();
    }
}
