// The add-friend card: its steps and the ways between them, the request it
// sends, the outcome it shows, and a request that is answered after its flow
// was closed or begun again.
#include "tests/contacts/ContactsFixture.h"

#include "contacts/AddFriendIcons.h"
#include "platform/ui/Automation.h"
#include "platform/ui/Border.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Grid.h"
#include "platform/ui/StackPanel.h"
#include "platform/ui/TextInputs.h"
#include "platform/ui/Viewbox.h"

using namespace veltra::test;
using namespace plat::ui;
using winrt::VeltraIM::implementation::AddFriendTarget;
using winrt::VeltraIM::implementation::MainWindow;

namespace {

constexpr std::int64_t kDemo = 10001, kZhaolei = 10007, kSunyue = 10008;

AddFriendTarget Target(std::int64_t id, const std::u16string& name)
{
    AddFriendTarget t;
    t.id = id;
    t.name = name;
    return t;
}

class AddFriendTest : public ContactsFixture {
protected:
    // The card the overlay shows; null when it shows none or another.
    std::shared_ptr<Border> Card(MainWindow& w)
    {
        if (w.OverlayHost()->Children().Size() == 0 || w.OverlayHost()->Visibility() != Visibility::Visible)
            return nullptr;
        auto card = std::dynamic_pointer_cast<Border>(w.OverlayHost()->Children().GetAt(0));
        return card == w.m_afCard.lock() ? card : nullptr;
    }
    std::shared_ptr<Grid> Frame(MainWindow& w) { return std::dynamic_pointer_cast<Grid>(Card(w)->Child()); }
    std::shared_ptr<StackPanel> Body(MainWindow& w)
    {
        return std::dynamic_pointer_cast<StackPanel>(Frame(w)->Children().GetAt(1));
    }
    // "第 N / 4 步" of the card shown, "" without one.
    std::u16string StepLabel(MainWindow& w)
    {
        if (!Card(w)) return u"";
        for (const auto& t : Texts(*Frame(w)->Children().GetAt(0)))
            if (t.starts_with(u"第 ")) return t;
        return u"";
    }
    // The footer's buttons as "label" or "label(off)".
    std::vector<std::u16string> Footer(MainWindow& w)
    {
        std::vector<std::u16string> out;
        if (!Card(w)) return out;
        auto footer = std::dynamic_pointer_cast<Border>(Frame(w)->Children().GetAt(2));
        auto row = std::dynamic_pointer_cast<StackPanel>(footer->Child());
        for (std::uint32_t i = 0; i < row->Children().Size(); ++i) {
            auto b = std::dynamic_pointer_cast<Button>(row->Children().GetAt(i));
            out.push_back(unbox_value_or<std::u16string>(b->Content()) + (b->IsEnabled() ? u"" : u"(off)"));
        }
        return out;
    }
    Button* FooterButton(MainWindow& w, const std::u16string& label)
    {
        return FindButton(*Frame(w)->Children().GetAt(2), label);
    }
    // The header's buttons: 2 with back, 1 without.
    std::size_t HeaderButtons(MainWindow& w)
    {
        std::size_t n = 0;
        Walk(*Frame(w)->Children().GetAt(0), [&](UIElement& e) { n += dynamic_cast<Button*>(&e) != nullptr; });
        return n;
    }
    std::shared_ptr<TextBox> SearchBox(MainWindow& w)
    {
        auto field = std::dynamic_pointer_cast<Border>(Body(w)->Children().GetAt(2));
        return std::dynamic_pointer_cast<TextBox>(std::dynamic_pointer_cast<Grid>(field->Child())->Children().GetAt(1));
    }
    // Step 2's boxes: the message and the remark.
    std::shared_ptr<TextBox> Step2Box(MainWindow& w, int which)
    {
        auto section = std::dynamic_pointer_cast<StackPanel>(Body(w)->Children().GetAt(2 + which));
        return std::dynamic_pointer_cast<TextBox>(
            std::dynamic_pointer_cast<Border>(section->Children().GetAt(1))->Child());
    }
    std::u16string Counter(MainWindow& w) { return Texts(*Body(w)->Children().GetAt(2)).back(); }
    // The chip selected on step 2.
    std::u16string SelectedChip(MainWindow& w)
    {
        auto section = std::dynamic_pointer_cast<StackPanel>(Body(w)->Children().GetAt(4));
        auto chips = std::dynamic_pointer_cast<StackPanel>(section->Children().GetAt(1));
        for (std::uint32_t i = 0; i < chips->Children().Size(); ++i) {
            auto chip = std::dynamic_pointer_cast<Button>(chips->Children().GetAt(i));
            if (chip->BorderThickness().Left == 0) return unbox_value_or<std::u16string>(chip->Content());
        }
        return u"";
    }
    // Opens the flow and goes to step 2 with target chosen.
    void AtStep2(MainWindow& w, std::int64_t id, const std::u16string& name)
    {
        w.StartAddFriend();
        w.OnAfResultTapped(Target(id, name));
        FooterButton(w, u"下一步")->RaiseClick();
        ASSERT_EQ(StepLabel(w), u"第 3 / 4 步");
    }
    // Sends from step 2 and waits for step 3.
    void SendAndWait(MainWindow& w)
    {
        Button* send = FooterButton(w, u"发送申请");
        ASSERT_TRUE(send);
        send->RaiseClick();
        ASSERT_TRUE(PumpUntil([&] { return StepLabel(w) == u"第 4 / 4 步"; }));
    }
};

}  // namespace

TEST_F(AddFriendTest, TheThreeIconsLoad)
{
    struct Case {
        const char16_t* shapes;
        std::uint32_t count;
    };
    for (const Case& c : {Case{winrt::VeltraIM::implementation::kPhoneIconShapes, 1},
                          Case{winrt::VeltraIM::implementation::kQrIconShapes, 12},
                          Case{winrt::VeltraIM::implementation::kAtIconShapes, 2}}) {
        std::shared_ptr<UIElement> icon;
        ASSERT_NO_THROW(icon = MainWindow::MakeXamlPathIcon(c.shapes));
        auto box = std::dynamic_pointer_cast<Viewbox>(icon);
        ASSERT_TRUE(box);
        auto canvas = std::dynamic_pointer_cast<Canvas>(box->Child());
        ASSERT_TRUE(canvas);
        EXPECT_EQ(canvas->Children().Size(), c.count);
        for (std::uint32_t i = 0; i < canvas->Children().Size(); ++i) {
            auto shape = std::dynamic_pointer_cast<Shape>(canvas->Children().GetAt(i));
            if (!std::dynamic_pointer_cast<Path>(shape)) continue;
            EXPECT_EQ(shape->StrokeStartLineCap(), PenLineCap::Round);
            EXPECT_EQ(shape->StrokeEndLineCap(), PenLineCap::Round);
        }
    }
}

// The card takes the focus as it opens, in its first box: Escape closes it on
// any step without a click inside, as it closes the other cards; other keys
// go to the box.
TEST_F(AddFriendTest, EscapeClosesTheCardOnEveryStep)
{
    MainWindow& w = SignedIn();
    for (bool step2 : {false, true}) {
        SCOPED_TRACE(step2 ? "step 2" : "step 0");
        if (step2) AtStep2(w, kSunyue, u"孙悦");
        else w.StartAddFriend();
        w.UpdateNow();
        auto box = step2 ? Step2Box(w, 0) : SearchBox(w);
        ASSERT_NE(box->FocusState(), FocusState::Unfocused);
        plat::ui::automation::TypeText(w, u"a");
        EXPECT_TRUE(box->Text().ends_with(u"a"));
        ASSERT_TRUE(Card(w));
        plat::ui::automation::PressKey(w, VirtualKey::Escape);
        EXPECT_FALSE(Card(w));
        EXPECT_EQ(w.OverlayHost()->Visibility(), Visibility::Collapsed);
    }
}

TEST_F(AddFriendTest, StepsAndTheWaysBetweenThem)
{
    MainWindow& w = SignedIn();
    w.StartAddFriend();
    EXPECT_EQ(StepLabel(w), u"第 1 / 4 步");
    EXPECT_EQ(HeaderButtons(w), 1u);  // close only
    EXPECT_EQ(Footer(w), (std::vector<std::u16string>{u"取消", u"下一步(off)"}));
    EXPECT_EQ(Body(w)->Children().GetAt(4)->Visibility(), Visibility::Collapsed);  // no results section yet

    // A keyword of blanks is kept as typed and searches nothing.
    SearchBox(w)->Text(u" \t ");
    EXPECT_EQ(w.m_afKeyword, u" \t ");
    EXPECT_EQ(Body(w)->Children().GetAt(4)->Visibility(), Visibility::Collapsed);
    SearchBox(w)->Text(u"孙");

    struct Step {
        const char* action;
        std::function<void()> act;
        const char16_t* label;
        std::size_t headerButtons;
        std::vector<std::u16string> footer;
    };
    const Step steps[] = {
        {"a result tapped",
         [&] { w.OnAfResultTapped(Target(kSunyue, u"孙悦")); },
         u"第 2 / 4 步",
         2,
         {u"取消", u"下一步"}},
        {"back", [&] { w.OnAfBack(1); }, u"第 1 / 4 步", 1, {u"取消", u"下一步"}},
        {"next on step 0", [&] { FooterButton(w, u"下一步")->RaiseClick(); }, u"第 2 / 4 步", 2, {u"取消", u"下一步"}},
        {"next on step 1",
         [&] { FooterButton(w, u"下一步")->RaiseClick(); },
         u"第 3 / 4 步",
         2,
         {u"取消", u"发送申请"}},
        {"a chip", [&] { w.OnAfGroupChosen(u"客户"); }, u"第 3 / 4 步", 2, {u"取消", u"发送申请"}},
        {"rendered while sending",
         [&] {
             w.m_afSending = true;
             w.RenderAddFriend(2);
         },
         u"第 3 / 4 步",
         2,
         {u"取消", u"发送申请(off)"}},
        {"back from step 2", [&] { w.OnAfBack(2); }, u"第 2 / 4 步", 2, {u"取消", u"下一步"}},
        {"step 3", [&] { w.RenderAddFriend(3); }, u"第 4 / 4 步", 1, {u"完成"}},
        {"完成", [&] { FooterButton(w, u"完成")->RaiseClick(); }, u"", 0, {}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.action);
        if (std::string(s.action) == "rendered while sending") {
            // Typed text survives the chip's rebuild.
            Step2Box(w, 0)->Text(u"我是林晓");
            Step2Box(w, 1)->Text(u"小孙");
            w.OnAfGroupChosen(u"家人");
            EXPECT_EQ(Step2Box(w, 0)->Text(), u"我是林晓");
            EXPECT_EQ(Step2Box(w, 1)->Text(), u"小孙");
            EXPECT_EQ(SelectedChip(w), u"家人");
        }
        s.act();
        EXPECT_EQ(StepLabel(w), s.label);
        if (!Card(w)) continue;
        EXPECT_EQ(HeaderButtons(w), s.headerButtons);
        EXPECT_EQ(Footer(w), s.footer);
        if (std::string(s.action) == "back") {
            EXPECT_EQ(SearchBox(w)->Text(), u"孙");  // the keyword stays and searches again
            EXPECT_EQ(Body(w)->Children().GetAt(4)->Visibility(), Visibility::Visible);
        }
    }
    EXPECT_EQ(w.m_afGroup, u"家人");

    // A second opening starts clean; the search numbers go on.
    const std::uint64_t seq = w.m_afSearchSeq;
    EXPECT_GT(seq, 0u);
    w.StartAddFriend();
    EXPECT_EQ(w.m_afTarget.id, 0);
    EXPECT_EQ(w.m_afKeyword, u"");
    EXPECT_EQ(w.m_afMessage, u"");
    EXPECT_EQ(w.m_afGroup, u"同事");
    EXPECT_FALSE(w.m_afSending);
    EXPECT_EQ(w.m_afSearchSeq, seq);
    EXPECT_EQ(SearchBox(w)->Text(), u"");
    EXPECT_EQ(Footer(w), (std::vector<std::u16string>{u"取消", u"下一步(off)"}));
    // The close button and the overlay tap close it.
    w.HideOverlay();
    EXPECT_FALSE(Card(w));
}

TEST_F(AddFriendTest, TheRequestSentFromStep2)
{
    MainWindow& w = SignedIn();
    const std::u16string emoji = u"\U0001F600";
    struct Case {
        const char* name;
        std::u16string message, remark;
        const char16_t* chip;
        std::u16string keptMessage;  // in the box and the member
        int caret;  // after a cut: the end of the kept text; -1 when nothing is cut
        std::u16string sentMessage, sentRemark, sentGroup;
    };
    const std::u16string sixty(60, u'好'), fifty(50, u'好'), fortyNine(49, u'好');
    const Case cases[] = {
        {"blank message", u"  \n ", u"", u"同事", u"  \n ", -1, u"你好,请添加我为好友", u"", u"同事"},
        {"trimmed", u"  hi  ", u" 小孙 ", u"客户", u"  hi  ", -1, u"hi", u"小孙", u"客户"},
        {"未分组 is no group", u"hi", u"", u"未分组", u"hi", -1, u"hi", u"", u""},
        {"60 pasted", sixty, u"", u"朋友", fifty, 50, fifty, u"", u"朋友"},
        {"an emoji across the cut", fortyNine + emoji + u"ab", u"", u"家人", fortyNine, 49, fortyNine, u"", u"家人"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AtStep2(w, kSunyue, u"孙悦");
        w.OnAfGroupChosen(c.chip);
        Step2Box(w, 0)->Text(c.message);
        Step2Box(w, 1)->Text(c.remark);
        EXPECT_EQ(Step2Box(w, 0)->Text(), c.keptMessage);
        EXPECT_EQ(w.m_afMessage, c.keptMessage);
        if (c.caret >= 0) {
            EXPECT_EQ(Step2Box(w, 0)->SelectionStart(), c.caret);
        }
        EXPECT_EQ(Counter(w), plat::Int64ToText(static_cast<std::int64_t>(c.keptMessage.size())) + u" / 50");
        SendAndWait(w);
        const plat::JsonObject body = LastBody(u"/api/friends/request");
        EXPECT_EQ(veltra::JsonGetInt64Any(body, {u"friendId"}), kSunyue);
        EXPECT_EQ(body.GetNamedString(u"message"), c.sentMessage);
        EXPECT_EQ(body.GetNamedString(u"remark"), c.sentRemark);
        EXPECT_EQ(body.GetNamedString(u"group"), c.sentGroup);
        EXPECT_EQ(body.GetNamedString(u"source"), u"search");
    }
    // The remark keeps 20 units, a pair never split.
    AtStep2(w, kSunyue, u"孙悦");
    Step2Box(w, 1)->Text(std::u16string(19, u'备') + emoji);
    EXPECT_EQ(w.m_afRemark, std::u16string(19, u'备'));
    Step2Box(w, 1)->Text(std::u16string(25, u'备'));
    EXPECT_EQ(w.m_afRemark, std::u16string(20, u'备'));
    EXPECT_EQ(Step2Box(w, 1)->SelectionStart(), 20);
}

TEST_F(AddFriendTest, Step3ShowsTheOutcome)
{
    MainWindow& w = SignedIn();
    struct Case {
        const char* name;
        std::int64_t target;
        std::string fault;  // on the request, or none
        bool ok;
        std::u16string title, text;  // text empty: any non-empty text
        int sent;
    };
    const Case cases[] = {
        {"oneself", kDemo, "", false, u"发送失败", u"不能添加自己为好友。", 0},
        {"an existing friend", kZhangwei, "", false, u"发送失败", u"对方已经是你的好友", 1},
        {"refused without a message", kSunyue,
         R"({"path":"/api/friends/request","status":400,"body":{"success":false}})", false, u"发送失败",
         u"请稍后再试。", 1},
        {"no connection", kSunyue, R"({"path":"/api/friends/request","drop":true})", false, u"发送失败", u"", 1},
        {"success", kZhaolei, "", true, u"验证申请已发送",
         u"对方同意后，你们就可以开始聊天。可在「新的朋友」中查看进度。", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int asked = Count("/api/friends/request");
        AtStep2(w, c.target, u"某人");
        if (!c.fault.empty()) Fault(c.fault);
        Step2Box(w, 0)->Text(u"留言");
        SendAndWait(w);
        EXPECT_EQ(Count("/api/friends/request"), asked + c.sent);
        EXPECT_EQ(w.m_afSentOk, c.ok);
        const auto texts = Texts(*Body(w));
        ASSERT_GE(texts.size(), 2u);
        EXPECT_EQ(texts[texts.size() - 2], c.title);
        if (!c.text.empty()) EXPECT_EQ(texts.back(), c.text);
        else EXPECT_FALSE(texts.back().empty());
        EXPECT_EQ(Footer(w), (std::vector<std::u16string>{u"完成"}));
        // A failure keeps what was typed.
        EXPECT_EQ(w.m_afMessage, u"留言");
    }
}

TEST_F(AddFriendTest, ADoubleClickSendsOneRequest)
{
    MainWindow& w = SignedIn();
    AtStep2(w, kZhaolei, u"赵磊");
    const int asked = Count("/api/friends/request");
    // The answer comes after both presses, as it does after a double click:
    // on a busy machine an instant one could come between them and take the
    // card to its last step before the second.
    Fault(R"({"path":"/api/friends/request","delayMs":250,"body":{"success":true,"data":{}}})");
    const auto send = std::static_pointer_cast<Button>(FooterButton(w, u"发送申请")->SharedFromThis());
    send->RaiseClick();
    send->RaiseClick();
    ASSERT_TRUE(PumpUntil([&] { return StepLabel(w) == u"第 4 / 4 步"; }));
    plat::test::RunUntilComplete(veltra::Api::Instance().GetFriendRequests());
    EXPECT_EQ(Count("/api/friends/request"), asked + 1);
}

// The answer of a request that comes after its flow was closed covers no
// card; after a new flow began, it writes nothing into that flow either.
TEST_F(AddFriendTest, ALateAnswerStaysWithItsFlow)
{
    MainWindow& w = SignedIn();
    const std::string slow = R"({"path":"/api/friends/request","delayMs":250,"body":{"success":true,"data":{}}})";

    AtStep2(w, kZhaolei, u"赵磊");
    Fault(slow);
    FooterButton(w, u"发送申请")->RaiseClick();
    w.HideOverlay();
    w.ShowRemarkDialog(0);  // another card takes the overlay
    WaitFaultsAnswered();
    EXPECT_FALSE(Card(w));
    EXPECT_EQ(w.OverlayHost()->Children().Size(), 1u);
    EXPECT_TRUE(HasText(*w.OverlayHost(), u"保存"));
    w.HideOverlay();

    AtStep2(w, kZhaolei, u"赵磊");
    Fault(slow);
    FooterButton(w, u"发送申请")->RaiseClick();
    // A new flow while the first request is under way: it may send its own.
    AtStep2(w, kSunyue, u"孙悦");
    EXPECT_EQ(Footer(w), (std::vector<std::u16string>{u"取消", u"发送申请"}));
    WaitFaultsAnswered();
    ASSERT_EQ(StepLabel(w), u"第 3 / 4 步");
    EXPECT_FALSE(w.m_afSending);
    EXPECT_EQ(w.m_afResultTitle, u"");
    EXPECT_EQ(Footer(w), (std::vector<std::u16string>{u"取消", u"发送申请"}));
    Fault(R"({"path":"/api/friends/request","status":400,"body":{"success":false,"message":"对方拒绝添加"}})");
    SendAndWait(w);
    EXPECT_EQ(Texts(*Body(w)).back(), u"对方拒绝添加");
}
