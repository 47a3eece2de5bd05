// The message menu and the bubble gestures: the items per message (the
// revocable rule on the test clock), the double tap by type, copying and the
// delete confirmation.
#include <gtest/gtest.h>

#include "platform/async/TestLoop.h"
#include "platform/core/Clock.h"
#include "platform/core/Text.h"
#include "platform/ui/Automation.h"
#include "platform/ui/ContentDialog.h"
#include "platform/ui/Flyouts.h"
#include "platform/ui/FontIcon.h"
#include "tests/chats/MessageViewFixture.h"

using namespace plat::ui;
using namespace veltra::test;
namespace au = plat::ui::automation;

namespace {

// A wall clock half-way into a second: ages count from the whole second.
constexpr std::int64_t kNowMs = 1'790'000'000'500;
constexpr std::int64_t kWholeSecondMs = 1'790'000'000'000;

UiMsg Own(std::int64_t serverId, std::int64_t createdMs)
{
    UiMsg m;
    m.text = u"早上好";
    m.mine = true;
    m.serverId = serverId;
    m.createdMs = createdMs;
    return m;
}

std::vector<std::u16string> Labels(MenuFlyout& menu)
{
    std::vector<std::u16string> out;
    for (auto& item : menu.Items())
        if (auto i = std::dynamic_pointer_cast<MenuFlyoutItem>(item)) out.push_back(i->Text());
    return out;
}

std::shared_ptr<MenuFlyoutItem> Item(MenuFlyout& menu, std::u16string_view label)
{
    for (auto& item : menu.Items())
        if (auto i = std::dynamic_pointer_cast<MenuFlyoutItem>(item); i && i->Text() == label) return i;
    return nullptr;
}

class MessageMenuTest : public MessageViewFixture {
protected:
    void SetUp() override
    {
        MessageViewFixture::SetUp();
        plat::VirtualTime::Install(kNowMs);
    }
    void TearDown() override
    {
        for (auto& d : au::FindAll<ContentDialog>(W())) d->Hide();
        plat::test::PumpUiFor(std::chrono::milliseconds(1));
        MessageViewFixture::TearDown();
        plat::VirtualTime::Uninstall();
    }
    // The window shown live, without the sign-in screen over the chat.
    MainWindow& Live(std::vector<UiMsg> messages)
    {
        MainWindow& w = OpenWith({Chat(10002, false, std::move(messages))});
        w.LoginOverlay()->Visibility(Visibility::Collapsed);
        w.Activate();
        w.UpdateNow();
        return w;
    }
    // The bubble of row i: the first element of its line that is not the avatar.
    std::shared_ptr<UIElement> Bubble(std::size_t i)
    {
        auto line = ChildAt<StackPanel>(Row(i), 0);
        const bool mine = W().m_convs[0].messages[i].mine;
        return line->Children().GetAt(mine ? 0 : 1);
    }
};

TEST_F(MessageMenuTest, ItemsFollowTheMessage)
{
    struct Case {
        const char* name;
        UiMsg msg;
        const char16_t* fifth;
    };
    UiMsg peer = Own(9, kWholeSecondMs);
    peer.mine = false;
    const Case cases[] = {
        {"own, aged 130000 ms", Own(5, kWholeSecondMs - 130000), u"撤回"},
        {"own, aged 131000 ms", Own(5, kWholeSecondMs - 131000), u"删除"},
        {"own, not delivered", Own(0, kWholeSecondMs), u"删除"},
        {"own, time unknown", Own(5, 0), u"撤回"},
        {"the peer's", peer, u"删除"},
    };
    MainWindow& w = OpenWith({Chat(10002, false, {})});
    for (const Case& c : cases) {
        auto menu = w.MakeMessageMenu(c.msg);
        EXPECT_EQ(Labels(*menu), (std::vector<std::u16string>{u"转发", u"复制", u"引用", u"收藏", c.fifth, u"多选"}))
            << c.name;
        auto fifth = Item(*menu, c.fifth);
        const bool red = std::u16string_view(c.fifth) == u"删除";
        EXPECT_EQ(fifth->Foreground() != nullptr, red) << c.name;
        if (red) {
            const Color danger{255, 225, 75, 75};
            EXPECT_EQ(std::dynamic_pointer_cast<SolidColorBrush>(fifth->Foreground())->Color(), danger);
            auto icon = std::dynamic_pointer_cast<FontIcon>(fifth->Icon());
            EXPECT_EQ(std::dynamic_pointer_cast<SolidColorBrush>(icon->Foreground())->Color(), danger);
            EXPECT_EQ(icon->Glyph(), u"\uE74D");
        }
    }
}

TEST_F(MessageMenuTest, StarLabelAndActionsReachTheirOperations)
{
    UiMsg msg = Own(5, 0);
    MainWindow& w = OpenWith({Chat(10002, false, {msg})});
    const UiMsg& held = w.m_convs[0].messages[0];
    w.m_favKeys.insert(w.MakeFavKey(w.m_convs[0], held));
    auto menu = w.MakeMessageMenu(held);
    EXPECT_EQ(Labels(*menu)[3], u"取消收藏");
    Item(*menu, u"取消收藏")->RaiseClick();
    EXPECT_TRUE(w.m_favKeys.empty());
    Item(*menu, u"引用")->RaiseClick();
    EXPECT_TRUE(w.m_reply.active);
    EXPECT_EQ(w.m_reply.messageId, 5);
}

TEST_F(MessageMenuTest, RightTapOffersRevokeOnceTheRowsMessageWasDelivered)
{
    MainWindow& w = Live({Own(0, kWholeSecondMs)});
    // Delivered after the row was built: the row's copy still has no server id.
    w.m_convs[0].messages[0].serverId = 41;
    au::RightClick(w, *Bubble(0));
    auto revoke = au::FindByText(w, u"撤回");
    ASSERT_NE(revoke, nullptr);
    EXPECT_EQ(au::FindByText(w, u"删除"), nullptr);
    au::Click(w, *revoke);
    // The revoke runs: with no service to answer, its refusal is shown.
    EXPECT_TRUE(
        plat::test::PumpUntil([&] { return au::FindByText(w, u"知道了") != nullptr; }, std::chrono::seconds(10)));
}

TEST_F(MessageMenuTest, SystemLineHasNoGestures)
{
    UiMsg line;
    line.isSystem = true;
    line.text = u"你撤回了一条消息";
    MainWindow& w = Live({line});
    au::RightClick(w, *Row(0));
    au::DoubleClick(w, *Row(0));
    EXPECT_EQ(au::FindByText(w, u"转发"), nullptr);
    EXPECT_FALSE(w.m_reply.active);
}

TEST_F(MessageMenuTest, DoubleTapByType)
{
    struct Case {
        const char16_t* type;
        bool replies;
    };
    const Case cases[] = {
        {u"voice", false},
        {u"text", true},
        {u"", true},
    };
    for (const Case& c : cases) {
        UiMsg m;
        m.type = c.type;
        m.text = u"周报";
        m.fileName = u"a.pdf";
        m.mediaUrl = u"http://127.0.0.1:1/uploads/a";
        m.serverId = 8;
        MainWindow& w = Live({m});
        // On a file card, its name: the gap between icon and texts is the bubble's.
        auto target = std::u16string_view(c.type) == u"file" ? au::FindByText(w, u"a.pdf") : Bubble(0);
        au::DoubleClick(w, *target);
        EXPECT_EQ(w.m_reply.active, c.replies) << plat::Utf16ToUtf8(c.type);
        au::AdvanceTime(w, std::chrono::milliseconds(600));
    }
}

TEST_F(MessageMenuTest, DoubleTapOnImageSetReplies)
{
    UiMsg set;
    set.type = u"imageset";
    set.text = u"三张图";
    MainWindow& w = OpenWith({Chat(10002, false, {})});
    w.OnBubbleDoubleTapped(set);
    EXPECT_EQ(w.m_reply.preview, u"三张图");
}

TEST_F(MessageMenuTest, CopyTakesTextOrMediaUrl)
{
    MainWindow& w = OpenWith({Chat(10002, false, {})});
    UiMsg text;
    text.text = u"复制我";
    UiMsg image;
    image.type = u"image";
    image.text = u"不取";
    image.mediaUrl = u"http://h/p.png";
    UiMsg empty;
    au::SetClipboardText(u"之前");
    w.CopyMessageText(empty);
    EXPECT_EQ(au::ClipboardText(), u"之前");
    w.CopyMessageText(text);
    EXPECT_EQ(au::ClipboardText(), u"复制我");
    w.CopyMessageText(image);
    EXPECT_EQ(au::ClipboardText(), u"http://h/p.png");
}

TEST_F(MessageMenuTest, DeleteAsksFirst)
{
    enum class Answer { Delete, Escape, Cancel, OtherDialogOpen };
    for (Answer answer : {Answer::Delete, Answer::Escape, Answer::Cancel, Answer::OtherDialogOpen}) {
        MainWindow& w = Live({Own(0, 0), Own(0, 0)});
        w.m_convs[0].preview = u"早上好";
        const std::int64_t first = w.m_convs[0].messages[0].rowKey;
        std::shared_ptr<ContentDialog> other;
        if (answer == Answer::OtherDialogOpen) {
            other = make<ContentDialog>();
            other->XamlRoot(w.Content()->XamlRoot());
            other->CloseButtonText(u"知道了");
            other->ShowAsync();
        }
        EXPECT_NO_THROW(w.DeleteMessage(first));
        w.UpdateNow();
        if (answer == Answer::Delete) au::Click(w, *au::FindByText(w, u"删除"));
        if (answer == Answer::Escape) au::PressKey(w, VirtualKey::Escape);
        if (answer == Answer::Cancel) au::Click(w, *au::FindByText(w, u"取消"));
        plat::test::PumpUiFor(std::chrono::milliseconds(1));
        const std::size_t left = answer == Answer::Delete ? 1 : 2;
        EXPECT_EQ(w.m_convs[0].messages.size(), left) << static_cast<int>(answer);
        EXPECT_EQ(w.MessagePanel()->Children().Size(), left);
        EXPECT_EQ(w.m_convs[0].preview, u"早上好");
        if (other) other->Hide();
        au::AdvanceTime(w, std::chrono::milliseconds(600));
    }
}

TEST_F(MessageMenuTest, DeleteFindsItsChatAgainByKey)
{
    MainWindow& w = Live({Own(0, 0)});
    const std::int64_t key = w.m_convs[0].messages[0].rowKey;
    w.DeleteMessage(key);
    w.UpdateNow();
    // A list reload put another chat first, where the open index points, and
    // the deleted one's chat second.
    ConvItem other = Chat(10003, false, {Own(0, 0)});
    other.messages[0].rowKey = key;
    w.m_convs.insert(w.m_convs.begin(), other);
    au::Click(w, *au::FindByText(w, u"删除"));
    plat::test::PumpUiFor(std::chrono::milliseconds(1));
    EXPECT_EQ(w.m_convs[0].messages.size(), 1u);
    EXPECT_TRUE(w.m_convs[1].messages.empty());
}

}  // namespace
