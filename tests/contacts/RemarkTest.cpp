// The remark dialog of a private chat and its save against the local service.
#include "tests/contacts/ContactsFixture.h"

#include <algorithm>

#include "platform/json/JsonObject.h"
#include "platform/ui/Border.h"
#include "platform/ui/StackPanel.h"
#include "platform/ui/TextInputs.h"

using namespace veltra::test;
using namespace plat::ui;
using winrt::VeltraIM::implementation::MainWindow;

namespace {

// Drives the remark dialog of a private chat in a window against the local service. Open shows the
// dialog for a chat's index and takes its card apart, Save clicks and waits for an outcome, and
// StoredRemark asks the service what it kept, so a test can compare dialog, chat entry and stored
// value. Save counts requests on the path of m_friend, which therefore has to name the friend
// whose dialog is open. Cases that change the window between click and reply raise the click
// themselves and use a delayed answer.
class RemarkTest : public ContactsFixture {
protected:
    // The dialog's parts: title, text box, error line, save button.
    struct Dialog {
        std::shared_ptr<TextBlock> title;
        std::shared_ptr<TextBox> box;
        std::shared_ptr<TextBlock> error;
        // Not owned, unlike the three parts above: the pointer is good only as long as the button
        // itself lives.
        Button* save = nullptr;
    };
    Dialog Open(MainWindow& w, int index)
    {
        w.ShowRemarkDialog(index);
        Dialog d;
        // Any count other than one gives back an empty Dialog with null parts, so check title
        // before using the rest. Opening a second dialog over one still shown gets past this only
        // if the new card takes the old one's place.
        if (w.OverlayHost()->Children().Size() != 1) return d;
        auto card = std::dynamic_pointer_cast<Border>(w.OverlayHost()->Children().GetAt(0));
        auto stack = std::dynamic_pointer_cast<StackPanel>(card->Child());
        // The positions follow the card's layout: the title, a border around the text box, the
        // error line. Change that layout and these indices have to change with it.
        d.title = std::dynamic_pointer_cast<TextBlock>(stack->Children().GetAt(0));
        d.box =
            std::dynamic_pointer_cast<TextBox>(std::dynamic_pointer_cast<Border>(stack->Children().GetAt(1))->Child());
        d.error = std::dynamic_pointer_cast<TextBlock>(stack->Children().GetAt(2));
        d.save = FindButton(*card, u"保存");
        return d;
    }
    // The remark the service holds for demo's friend.
    std::u16string StoredRemark(std::int64_t friendId)
    {
        // Fetched again on each call, so it tells what the service holds and not what the window
        // shows.
        const auto reply = plat::test::RunUntilComplete(veltra::Api::Instance().GetFriends());
        for (const plat::JsonObject& o : veltra::ListObjects(reply))
            if (veltra::JsonGetInt64Any(o, {u"friendId"}) == friendId) return veltra::JsonGetString(o, u"remark");
        // No such friend in the reply. The mark differs from the empty string, which stands for a
        // friend without a remark.
        return u"?";
    }
    // Saves and waits until the answer shows: the dialog closed, or its error said.
    void Save(MainWindow& w, const Dialog& d)
    {
        // Taken before the click, so that an earlier save on the same path is not mistaken for
        // this one.
        const int asked = Count("/api/friends/" + std::to_string(m_friend) + "/remark");
        d.save->RaiseClick();
        ASSERT_TRUE(PumpUntil([&] { return Count("/api/friends/" + std::to_string(m_friend) + "/remark") > asked; }));
        // A request that has arrived is not yet an answer that was handled, hence the second wait.
        // A failed ASSERT leaves only this helper; the calling test still goes on to its own
        // checks.
        ASSERT_TRUE(PumpUntil([&] {
            return w.OverlayHost()->Visibility() == Visibility::Collapsed ||
                   d.error->Visibility() == Visibility::Visible;
        }));
    }
    std::int64_t m_friend = kZhangwei;
};

}  // namespace

TEST_F(RemarkTest, TitleAndBoxByWhetherTheChatHasARemark)
{
    MainWindow& w = SignedIn();
    const int z = IndexOf(w, kZhangwei);
    struct Case {
        const char16_t* title;
        const char16_t* nickname;
        const char16_t* dialogTitle;
        const char16_t* box;
    };
    // A title equal to the nickname means no remark, and a title that differs is the remark,
    // offered for editing. With an empty nickname there is nothing to compare, so 老张 is not taken
    // for a remark and the box stays empty.
    for (const Case c : {Case{u"张伟", u"张伟", u"设置备注", u""}, Case{u"老张", u"张伟", u"修改备注", u"老张"},
                         Case{u"老张", u"", u"设置备注", u""}}) {
        w.m_convs[z].title = c.title;
        w.m_convs[z].nickname = c.nickname;
        const Dialog d = Open(w, z);
        ASSERT_TRUE(d.title);
        EXPECT_EQ(d.title->Text(), c.dialogTitle);
        EXPECT_EQ(d.box->Text(), c.box);
        EXPECT_EQ(d.box->PlaceholderText(), u"为该联系人设置备注（仅自己可见）");
        EXPECT_EQ(d.error->Visibility(), Visibility::Collapsed);
    }
    // An index outside the list opens nothing.
    w.HideOverlay();
    // The size is the first index past the end. The overlay was hidden just before, so a card
    // found here could only come from this call.
    w.ShowRemarkDialog(static_cast<int>(w.m_convs.size()));
    EXPECT_EQ(w.OverlayHost()->Children().Size(), 0u);
}

TEST_F(RemarkTest, SavedRemarksAreCutTrimmedAndShownEverywhere)
{
    MainWindow& w = SignedIn();
    const int z = IndexOf(w, kZhangwei);
    // The header and the composer hint checked below show the open chat, so it has to be this one.
    w.OpenConversation(z);
    struct Case {
        std::u16string typed;
        std::u16string stored;
        std::u16string title;
    };
    const std::u16string forty(40, u'备');
    const std::u16string emojiAcross = std::u16string(31, u'a') + u"\U0001F600";
    const Case cases[] = {
        {u"  老张  ", u"老张", u"老张"},
        {forty, std::u16string(32, u'备'), std::u16string(32, u'备')},
        // The emoji at units 32 and 33 is left out whole, never cut in half.
        {emojiAcross, std::u16string(31, u'a'), std::u16string(31, u'a')},
        // Blank: an empty remark, the nickname back as the title.
        {u" \t ", u"", u"张伟"},
    };
    // The cases run on one chat, each starting from the remark the one before it left. The blank
    // case therefore clears a real remark of 31 letters, and order matters.
    for (const Case& c : cases) {
        SCOPED_TRACE(plat::Utf16ToUtf8(c.typed));
        const Dialog d = Open(w, z);
        d.box->Text(c.typed);
        // Holding the old avatar keeps it alive, so a new one cannot get the same address and the
        // pointer comparison after the save is sound.
        const auto headerAvatar = w.ChatAvatarHost()->Children().GetAt(0);
        Save(w, d);
        EXPECT_EQ(StoredRemark(kZhangwei), c.stored);
        EXPECT_EQ(w.m_convs[z].title, c.title);
        EXPECT_EQ(w.ChatTitleText()->Text(), c.title);
        EXPECT_EQ(w.ComposerBox()->PlaceholderText(), u"发送消息给 " + c.title + u"（可粘贴或拖入图片/文件）");
        // The header's avatar is drawn again, its initials from the new name.
        EXPECT_NE(w.ChatAvatarHost()->Children().GetAt(0), headerAvatar);
        EXPECT_TRUE(HasText(*w.DetailPanel(), c.title));
        EXPECT_TRUE(HasText(*w.ConvListPanel(), c.title));
        EXPECT_EQ(w.OverlayHost()->Visibility(), Visibility::Collapsed);
    }
}

TEST_F(RemarkTest, ARefusedSaveKeepsTheNameAndSaysWhy)
{
    MainWindow& w = SignedIn();
    const int z = IndexOf(w, kZhangwei);
    w.OpenConversation(z);
    struct Case {
        const char* fault;  // empty: the service's own refusal
        // Null where the wording is left open and any text will do.
        const char16_t* message;
    };
    // The last reply has status 200, but its success is the string "true" and not a boolean, so it
    // counts as refused; with no message of its own it gets the general one. The paths spell out
    // 10002, which has to match kZhangwei.
    const Case cases[] = {
        {R"({"method":"PUT","path":"/api/friends/10002/remark","status":500,"body":{"success":false,"message":"备注含有敏感词"}})",
         u"备注含有敏感词"},
        {R"({"method":"PUT","path":"/api/friends/10002/remark","status":502,"raw":"<html>bad gateway"})", nullptr},
        {R"({"method":"PUT","path":"/api/friends/10002/remark","status":200,"body":{"success":"true"}})",
         u"备注保存失败，请稍后重试"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        Fault(c.fault);
        const Dialog d = Open(w, z);
        d.box->Text(u"新名字");
        Save(w, d);
        EXPECT_EQ(w.m_convs[z].title, u"张伟");
        EXPECT_EQ(w.ChatTitleText()->Text(), u"张伟");
        ASSERT_EQ(w.OverlayHost()->Visibility(), Visibility::Visible);
        // The typed name outlives the refusal, so the user can try again without retyping it.
        EXPECT_EQ(d.box->Text(), u"新名字");
        EXPECT_EQ(d.error->Visibility(), Visibility::Visible);
        if (c.message) EXPECT_EQ(d.error->Text(), c.message);
        else EXPECT_FALSE(d.error->Text().empty());
        EXPECT_EQ(std::dynamic_pointer_cast<SolidColorBrush>(d.error->Foreground())->Color(),
                  (Color{255, 239, 68, 68}));
    }
    // A chat with someone who is no friend: the service's 404 and its message.
    m_friend = 10007;
    // Only the target changes, the title stays 张伟. m_friend moves along with it because Save waits
    // for a request on that friend's path, and no fault is set, so the service answers by itself.
    w.m_convs[z].targetId = 10007;
    const Dialog d = Open(w, z);
    d.box->Text(u"赵磊");
    Save(w, d);
    EXPECT_EQ(w.m_convs[z].title, u"张伟");
    EXPECT_EQ(d.error->Text(), u"对方不是你的好友");
    EXPECT_EQ(w.OverlayHost()->Visibility(), Visibility::Visible);
}

TEST_F(RemarkTest, TheSaveFindsItsChatAgainAndClosesOnlyItsOwnDialog)
{
    MainWindow& w = SignedIn();
    int z = IndexOf(w, kZhangwei);
    // The list moves while the dialog is open: the save is for 张伟 still.
    {
        const Dialog open = Open(w, z);
        open.box->Text(u"张总");
        // Moves the first chat to the end and the others up by one, so the index the dialog was
        // opened with now belongs to another chat.
        std::rotate(w.m_convs.begin(), w.m_convs.begin() + 1, w.m_convs.end());
        ASSERT_NE(IndexOf(w, kZhangwei), z);
        Save(w, open);
        EXPECT_EQ(w.m_convs[IndexOf(w, kZhangwei)].title, u"张总");
        EXPECT_EQ(StoredRemark(kZhangwei), u"张总");
        z = IndexOf(w, kZhangwei);
    }
    // The list is reloaded during the save: the chat moved to another index.
    Fault(R"({"method":"PUT","path":"/api/friends/10002/remark","delayMs":200,"body":{"success":true,"data":{}}})");
    Dialog d = Open(w, z);
    d.box->Text(u"老张");
    // Clicked without Save, which would wait for the answer: the list has to change while the 200
    // ms delay is still running.
    d.save->RaiseClick();
    auto moved = w.m_convs[z];
    w.m_convs.erase(w.m_convs.begin() + z);
    w.m_convs.push_back(moved);
    ASSERT_TRUE(PumpUntil([&] { return w.m_convs.back().title == u"老张"; }));
    // Writing through an index remembered from before the move would rename some other chat, so
    // the rest of the list is checked too.
    for (std::size_t i = 0; i + 1 < w.m_convs.size(); ++i) EXPECT_NE(w.m_convs[i].title, u"老张");
    EXPECT_EQ(w.OverlayHost()->Visibility(), Visibility::Collapsed);

    // The chat is gone when the answer comes: nothing changes.
    const int y = IndexOf(w, kLiuyang);
    Fault(R"({"method":"PUT","path":"/api/friends/10005/remark","delayMs":200,"body":{"success":true,"data":{}}})");
    d = Open(w, y);
    d.box->Text(u"阿洋");
    const int asked = Count("/api/friends/10005/remark");
    d.save->RaiseClick();
    w.m_convs.erase(w.m_convs.begin() + y);
    // Noted after the erase, so a difference later can only come from the answer.
    std::vector<std::u16string> titles;
    for (const auto& c : w.m_convs) titles.push_back(c.title);
    ASSERT_TRUE(PumpUntil([&] { return Count("/api/friends/10005/remark") > asked; }));
    // No visible change marks the end of this save, so the test waits a fixed time, 400 ms against
    // the answer's 200 ms delay.
    plat::test::PumpUiFor(std::chrono::milliseconds(400));
    std::vector<std::u16string> after;
    for (const auto& c : w.m_convs) after.push_back(c.title);
    EXPECT_EQ(after, titles);
    EXPECT_EQ(w.OverlayHost()->Visibility(), Visibility::Visible);

    // Another card opened during the save stays open.
    const int z2 = IndexOf(w, kZhangwei);
    Fault(R"({"method":"PUT","path":"/api/friends/10002/remark","delayMs":200,"body":{"success":true,"data":{}}})");
    d = Open(w, z2);
    d.box->Text(u"张老师");
    d.save->RaiseClick();
    w.ShowCallModal(kWangfang, u"王芳", u"", true);
    // The new title shows that the answer was handled, so the checks after it see what the save
    // did to the overlay.
    ASSERT_TRUE(PumpUntil([&] { return w.m_convs[z2].title == u"张老师"; }));
    EXPECT_EQ(w.OverlayHost()->Visibility(), Visibility::Visible);
    EXPECT_TRUE(HasText(*w.OverlayHost(), u"正在发起视频通话…"));
}
