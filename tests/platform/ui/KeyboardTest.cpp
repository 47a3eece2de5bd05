// Focus, Tab order, PreviewKeyDown before the control, KeyDown bubbling, and
// text editing: caret and deletion over surrogate pairs, selection, MaxLength,
// the clipboard and the Paste event, the input method, TextChanged, passwords.
#include "LiveFixture.h"

#include "platform/ui/Border.h"
#include "platform/ui/Controls.h"
#include "platform/ui/FocusManager.h"
#include "platform/ui/StackPanel.h"
#include "platform/ui/TextBlock.h"
#include "platform/ui/detail/TextEditor.h"
#include "platform/ui/detail/TextSelection.h"

namespace live {
namespace {

using Keyboard = LiveWindowTest;

TEST_F(Keyboard, TabOrderFollowsTabIndexAndSkipsWhatCannotTakeFocus)
{
    auto root = make<StackPanel>();
    auto a = Named(make<TextBox>(), u"a");
    auto b = Named(make<Button>(), u"b");
    auto c = Named(make<Button>(), u"c");
    auto off = Named(make<Button>(), u"disabled");
    auto hidden = Named(make<Button>(), u"collapsed");
    auto first = Named(make<Button>(), u"first");
    off->IsEnabled(false);
    hidden->Visibility(Visibility::Collapsed);
    first->TabIndex(-1);
    for (auto& e : std::vector<std::shared_ptr<Control>>{a, off, b, hidden, c, first}) root->Children().Append(e);
    Show(root);

    std::vector<std::u16string> order;
    std::vector<std::string> events;
    a->GotFocus([&](auto&&, auto&&) { events.push_back("a got"); });
    a->LostFocus([&](auto&&, auto&&) { events.push_back("a lost"); });
    for (int i = 0; i < 5; ++i) {
        au::PressKey(*window, VirtualKey::Tab);
        order.push_back(std::static_pointer_cast<FrameworkElement>(FocusManager::GetFocusedElement())->Name());
    }
    EXPECT_EQ(order, (std::vector<std::u16string>{u"first", u"a", u"b", u"c", u"first"}));
    EXPECT_EQ(events, (std::vector<std::string>{"a got", "a lost"}));
    au::PressKey(*window, VirtualKey::Tab, VirtualKeyModifiers::Shift);
    EXPECT_EQ(FocusManager::GetFocusedElement(), c);
    EXPECT_EQ(c->FocusState(), FocusState::Keyboard);
    EXPECT_FALSE(off->Focus(FocusState::Programmatic));
}

TEST_F(Keyboard, PreviewKeyDownReachesTheWindowBeforeTheTextBoxBreaksTheLine)
{
    auto root = make<StackPanel>();
    auto box = make<TextBox>();
    box->AcceptsReturn(true);
    root->Children().Append(box);
    Show(root);
    box->Focus(FocusState::Programmatic);
    int sent = 0;
    box->PreviewKeyDown([&](auto&&, const KeyRoutedEventArgs& e) {
        // Enter without Shift sends; Shift+Enter is left to the box.
        if (e.Key() == VirtualKey::Enter &&
            !(InputKeyboardSource::GetKeyStateForCurrentThread(VirtualKey::Shift) & CoreVirtualKeyStates::Down)) {
            e.Handled(true);
            ++sent;
        }
    });
    au::TypeText(*window, u"你好");
    au::PressKey(*window, VirtualKey::Enter);
    EXPECT_EQ(sent, 1);
    EXPECT_EQ(box->Text(), u"你好");
    au::PressKey(*window, VirtualKey::Enter, VirtualKeyModifiers::Shift);
    au::TypeText(*window, u"x");
    EXPECT_EQ(box->Text(), u"你好\nx");
    EXPECT_EQ(sent, 1);
}

TEST_F(Keyboard, AFocusedElementThatLeavesTheTreeLosesTheFocusOnce)
{
    // root: [page: [box], other]; a tap on a plain Border row takes no focus,
    // so a page built again under a focused box removes the box with the focus in it.
    auto root = make<StackPanel>();
    auto page = make<StackPanel>();
    auto box = make<TextBox>();
    auto other = make<Button>();
    page->Children().Append(box);
    root->Children().Append(page);
    root->Children().Append(other);
    Show(root);

    int lost = 0;
    std::shared_ptr<UIElement> focusedDuring;
    std::u16string textDuring;
    box->LostFocus([&](const auto&, const auto&) {
        ++lost;
        focusedDuring = FocusManager::GetFocusedElement();
        textDuring = box->Text();
        // A handler may change the tree that is being changed.
        root->Children().Append(make<Button>());
    });
    int bubbled = 0;
    page->LostFocus([&](const auto&, const auto&) { ++bubbled; });

    box->Focus(FocusState::Pointer);
    au::TypeText(*window, u"23:3x");
    root->Children().RemoveAt(1);  // a sibling leaves: the focus stays
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(FocusManager::GetFocusedElement(), box);

    root->Children().Clear();  // the box's ancestor leaves with the box
    EXPECT_EQ(lost, 1);
    EXPECT_EQ(bubbled, 1);  // it bubbles through what left with it
    EXPECT_EQ(textDuring, u"23:3x");
    EXPECT_EQ(focusedDuring, nullptr);
    EXPECT_EQ(FocusManager::GetFocusedElement(), nullptr);
    EXPECT_EQ(box->FocusState(), FocusState::Unfocused);
    EXPECT_EQ(root->Children().Size(), 1u);  // what the handler added stays

    // A single-child slot that takes another child lets the focused one go the same way.
    auto holder = make<Border>();
    auto inner = make<Button>();
    holder->Child(inner);
    root->Children().Append(holder);
    window->UpdateNow();
    int innerLost = 0;
    inner->LostFocus([&](const auto&, const auto&) { ++innerLost; });
    ASSERT_TRUE(inner->Focus(FocusState::Programmatic));
    holder->Child(make<Button>());
    EXPECT_EQ(innerLost, 1);
    EXPECT_EQ(FocusManager::GetFocusedElement(), nullptr);
}

TEST_F(Keyboard, KeyDownBubblesAndControlsActFirst)
{
    auto root = make<StackPanel>();
    auto box = make<TextBox>();  // single line: Enter is not the box's
    auto button = make<Button>();
    root->Children().Append(box);
    root->Children().Append(button);
    Show(root);
    std::vector<VirtualKey> atRoot;
    root->KeyDown([&](auto&&, const KeyRoutedEventArgs& e) { atRoot.push_back(e.Key()); });
    int clicks = 0;
    button->Click([&](auto&&, auto&&) { ++clicks; });

    box->Focus(FocusState::Programmatic);
    au::TypeText(*window, u"ab");
    au::PressKey(*window, VirtualKey::Left);  // the box moves its caret: handled there
    au::PressKey(*window, VirtualKey::Escape);  // nobody below handles it
    au::PressKey(*window, VirtualKey::Enter);
    button->Focus(FocusState::Keyboard);
    au::PressKey(*window, VirtualKey::Enter);  // the button clicks
    EXPECT_EQ(clicks, 1);
    // Letters bubble (the text goes in after routing); the caret key stays in the
    // box; the button's Enter stays with the button.
    EXPECT_EQ(atRoot, (std::vector<VirtualKey>{VirtualKey::A, VirtualKey::B, VirtualKey::Escape, VirtualKey::Enter}));
}

// ---------------------------------------------------------------- text editing

class Editing : public LiveWindowTest {
protected:
    void SetUp() override
    {
        LiveWindowTest::SetUp();
        auto root = make<StackPanel>();
        box = make<TextBox>();
        root->Children().Append(box);
        Show(root);
        box->Focus(FocusState::Programmatic);
    }
    void Key(VirtualKey k, VirtualKeyModifiers m = VirtualKeyModifiers::None) { au::PressKey(*window, k, m); }
    // The caret, drawn, lies within the box's room for text (inside its padding).
    void ExpectCaretInView(const std::string& after)
    {
        window->UpdateNow();
        const Rect room = Deflate(Rect{0, 0, box->RenderSize().Width, box->RenderSize().Height},
                                  Sum(box->ChromeBorderThickness(), box->ChromePadding()));
        const Rect caret = edit::CaretRect(*box);
        EXPECT_GE(caret.Y, room.Y - 0.5) << after;
        EXPECT_LE(caret.Bottom(), room.Bottom() + 0.5) << after;
        EXPECT_GE(caret.X, room.X - 0.5) << after;
        EXPECT_LE(caret.Right(), room.Right() + 0.5) << after;
    }
    std::shared_ptr<TextBox> box;
};

TEST_F(Editing, CaretAndDeletionNeverSplitASurrogatePair)
{
    au::TypeText(*window, u"中文😀a");
    EXPECT_EQ(box->Text(), u"中文😀a");
    EXPECT_EQ(box->SelectionStart(), 5);
    Key(VirtualKey::Left);
    Key(VirtualKey::Left);  // over the emoji: two units at once
    EXPECT_EQ(box->SelectionStart(), 2);
    Key(VirtualKey::Right, VirtualKeyModifiers::Shift);
    EXPECT_EQ(box->SelectionLength(), 2);
    EXPECT_EQ(box->SelectedText(), u"😀");
    Key(VirtualKey::Right);
    Key(VirtualKey::Back);  // deletes the whole emoji
    EXPECT_EQ(box->Text(), u"中文a");
    Key(VirtualKey::Home);
    Key(VirtualKey::Delete);
    EXPECT_EQ(box->Text(), u"文a");

    // Selections set from code snap to pair boundaries too.
    box->Text(u"x😀y");
    box->Select(2, 1);
    EXPECT_EQ(box->SelectionStart(), 1);
    Key(VirtualKey::Delete);
    EXPECT_EQ(box->Text(), u"xy");
}

// A selection set from code is where typing goes, even when the box drew the
// one set before it and the new one equals where the box began.
TEST_F(Editing, TypingGoesWhereCodeLastPutTheCaret)
{
    box->Text(u"07赵");
    box->Select(3, 0);
    window->UpdateNow();
    box->Select(0, 0);
    au::TypeText(*window, u"x");
    EXPECT_EQ(box->Text(), u"x07赵");
    EXPECT_EQ(box->SelectionStart(), 1);
}

TEST_F(Editing, MaxLengthCutsTypingAndPasteWithoutSplittingAPair)
{
    box->MaxLength(3);
    box->Text(u"ab😀");  // set from code: cut the same way
    EXPECT_EQ(box->Text(), u"ab");
    box->Text(u"");
    au::TypeText(*window, u"ab😀");
    EXPECT_EQ(box->Text(), u"ab");  // the emoji would need four units
    au::TypeText(*window, u"cd");
    EXPECT_EQ(box->Text(), u"abc");
    Key(VirtualKey::A, VirtualKeyModifiers::Control);
    au::SetClipboardText(u"😀😀");
    Key(VirtualKey::V, VirtualKeyModifiers::Control);
    EXPECT_EQ(box->Text(), u"😀");
}

// A box of emoji of many kinds, each distinct (single, in a skin tone,
// joined to a man, flags): the caret steps, selects and moves by lines on
// the lines the box drew, where each emoji stands as one cluster, never laid
// out by Qt again (which decodes each emoji's picture as it measures it),
// and lands where Qt itself puts each cluster's edge.
TEST_F(Editing, CaretStepsOverManyDistinctEmojiOnTheLinesTheBoxDrew)
{
    std::u16string text;
    const auto add = [&](std::initializer_list<char32_t> cluster) {
        for (char32_t c : cluster)
            if (c > 0xFFFF) {
                text += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
                text += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
            } else {
                text += static_cast<char16_t>(c);
            }
    };
    for (char32_t i = 0; i < 40; ++i) {
        add({0x1F600 + i});
        add({0x1F466 + i % 4, 0x1F3FB + i % 5});
        add({0x1F468, 0x200D, 0x1F680 + i});
        add({0x1F1E6 + i % 26, 0x1F1E6 + (i * 7 + 3) % 26});
    }
    box->AcceptsReturn(true);
    box->TextWrapping(TextWrapping::Wrap);
    box->Width(300);
    box->Height(120);
    box->HorizontalAlignment(HorizontalAlignment::Left);
    au::SetClipboardText(text);
    Key(VirtualKey::V, VirtualKeyModifiers::Control);
    window->UpdateNow();
    ASSERT_EQ(box->Text(), text);

    const int made = edit::ParagraphsMadeForTesting();
    Key(VirtualKey::Home, VirtualKeyModifiers::Control);
    window->UpdateNow();
    // Each step crosses one cluster whole, where Qt's own layout of the first line has its edge.
    const ResolvedText font{nullptr, 14, FontWeights::Normal, FontFamily{u"Segoe UI"}, false};
    const edit::Paragraph reference = edit::Paragraph::Make(text, font, false, 1e6, {});
    const double x0 = edit::CaretRect(*box).X;
    const std::vector<int> edges = {2, 6, 11, 15, 17, 21};
    for (int edge : edges) {
        Key(VirtualKey::Right);
        window->UpdateNow();
        ASSERT_EQ(box->SelectionStart(), edge);
        EXPECT_NEAR(edit::CaretRect(*box).X - x0, reference.CaretAt(edge).X, 0.5) << edge;
    }
    const int referenceMade = edit::ParagraphsMadeForTesting();
    Key(VirtualKey::Left, VirtualKeyModifiers::Shift);
    Key(VirtualKey::Left, VirtualKeyModifiers::Shift);
    window->UpdateNow();
    EXPECT_EQ(box->SelectedText(), text.substr(15, 6));
    EXPECT_EQ(edit::SelectionRects(*box).size(), 1u);
    Key(VirtualKey::Left);
    Key(VirtualKey::Left);
    EXPECT_EQ(box->SelectionStart(), 11);  // back over the flag whole
    Key(VirtualKey::Down);
    Key(VirtualKey::Down);
    Key(VirtualKey::Up);
    window->UpdateNow();
    EXPECT_GT(box->SelectionStart(), 21);
    Key(VirtualKey::End, VirtualKeyModifiers::Control);
    window->UpdateNow();
    EXPECT_EQ(box->SelectionStart(), static_cast<int>(text.size()));
    // A press inside the flag lands on its nearer edge, never between its indicators.
    const Point c = au::CenterOf(*window, *box);
    const Point topLeft{c.X - box->ActualWidth() / 2, c.Y - box->ActualHeight() / 2};
    Key(VirtualKey::Home, VirtualKeyModifiers::Control);
    window->UpdateNow();
    const Rect start = edit::CaretRect(*box);
    const double y = topLeft.Y + start.Y + start.Height / 2;
    for (const auto& [x, edge] : {std::pair{reference.CaretAt(11).X + 3, 11}, {reference.CaretAt(15).X - 3, 15}}) {
        Pause();
        au::Click(*window, Point{topLeft.X + start.X + x, y});
        EXPECT_EQ(box->SelectionStart(), edge);
    }
    EXPECT_EQ(referenceMade - made, 1);
    EXPECT_EQ(edit::ParagraphsMadeForTesting(), referenceMade);
}

// The caret's and selection's paragraph of a long text: laid out only as far
// as the box shows, a cluster of a hundred thousand accents included.
TEST(TextParagraph, ALongTextIsLaidOutOnlyAsFarAsTheBoxShows)
{
    EnsureGuiApplication();
    std::u16string sentences;
    for (int i = 0; sentences.size() < 1'000'000; ++i) sentences += i % 9 == 8 ? u"第二行。\n" : u"很长的一段话 and words ";
    std::u16string line;
    while (line.size() < 1'000'000) line += u"很长的一段话 and words ";
    const std::u16string accents = u"a" + std::u16string(100'000, u'\u0301') + u"b";
    const ResolvedText font{nullptr, 14, FontWeights::Normal, FontFamily{u"Segoe UI"}, false};
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* name;
        const std::u16string& text;
        bool wrap;
        double maxHeight;
    } cases[] = {
        {"wrapped, a short box", sentences, true, 100},
        {"unwrapped lines, a short box", sentences, false, 100},
        {"one unwrapped line", line, false, inf},
        {"accents, wrapped in a short box", accents, true, 100},
        {"accents, one unwrapped line", accents, false, inf},
    };
    for (const auto& c : cases) {
        const edit::Paragraph p = edit::Paragraph::Make(c.text, font, c.wrap, 300, {}, c.maxHeight);
        EXPECT_LT(p.layout->text().size(), 20000) << c.name;
        EXPECT_GE(p.layout->lineCount(), 1) << c.name;
    }
}

// A paste of a million characters into a box of a few lines: kept whole,
// laid out and selected only as a part of it around the caret, which shows
// after every move; typing goes on at the end.
TEST_F(Editing, ALongPasteIsKeptWholeAndLaidOutAsAPartAroundTheCaret)
{
    box->AcceptsReturn(true);
    box->TextWrapping(TextWrapping::Wrap);
    box->MaxHeight(100);
    std::u16string whole;
    for (int i = 0; whole.size() < 1'000'000; ++i) whole += i % 9 == 8 ? u"第二行。\n" : u"很长的一段话 and words ";
    au::SetClipboardText(whole);
    Key(VirtualKey::V, VirtualKeyModifiers::Control);
    window->UpdateNow();
    EXPECT_TRUE(box->Text() == whole);
    auto* display = dynamic_cast<TextBlock*>(box->VisualChild(0));
    ASSERT_NE(display, nullptr);
    EXPECT_LT(display->LaidLengthForTesting(), 20000);
    ExpectCaretInView("the paste");
    EXPECT_TRUE(whole.ends_with(display->Text()));
    Key(VirtualKey::A, VirtualKeyModifiers::Control);
    const auto rects = edit::SelectionRects(*box);
    EXPECT_GE(rects.size(), 2u);
    EXPECT_LE(rects.size(), 1000u);
    Key(VirtualKey::Home, VirtualKeyModifiers::Control);
    ExpectCaretInView("Ctrl+Home");
    EXPECT_TRUE(whole.starts_with(display->Text()));
    EXPECT_LT(display->LaidLengthForTesting(), 20000);
    Key(VirtualKey::End, VirtualKeyModifiers::Control);
    au::TypeText(*window, u"尾");
    ExpectCaretInView("typing at the end");
    EXPECT_EQ(box->Text().size(), whole.size() + 1);
    EXPECT_EQ(box->Text().back(), u'尾');
    Key(VirtualKey::Back);
    Key(VirtualKey::Left, VirtualKeyModifiers::Control);
    EXPECT_LT(box->SelectionStart(), static_cast<int>(whole.size()));
    Key(VirtualKey::A, VirtualKeyModifiers::Control);
    Key(VirtualKey::C, VirtualKeyModifiers::Control);
    EXPECT_TRUE(au::ClipboardText() == whole);
}

// The box scrolls its text to show the caret, the moving end of a selection,
// after each move, paste and typing: lines of Chinese and words, distinct
// emoji, and one line running past a narrow box.
TEST_F(Editing, TheCaretStaysInViewInALongText)
{
    std::u16string sentences, emoji, line;
    for (int i = 0; sentences.size() < 3000; ++i) sentences += i % 9 == 8 ? u"第二行。\n" : u"很长的一段话 and words ";
    for (char16_t i = 0; i < 600; ++i) emoji += std::u16string{0xD83D, static_cast<char16_t>(0xDE00 + i % 80)} +
                                              (i >= 80 ? std::u16string{0xD83C, static_cast<char16_t>(0xDFFB + i / 80 % 5)} : u"");
    while (line.size() < 300) line += u"一行很长的字 words ";
    const struct {
        const char* name;
        const std::u16string& text;
        bool multiline;
    } cases[] = {{"lines", sentences, true}, {"distinct emoji", emoji, true}, {"one line", line, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        box->Text(u"");
        box->AcceptsReturn(c.multiline);
        box->TextWrapping(c.multiline ? TextWrapping::Wrap : TextWrapping::NoWrap);
        box->MaxHeight(c.multiline ? 100 : std::numeric_limits<double>::infinity());
        box->Width(200);
        window->UpdateNow();
        au::SetClipboardText(c.text);
        Key(VirtualKey::V, VirtualKeyModifiers::Control);
        ExpectCaretInView("the paste");
        EXPECT_GT(c.multiline ? box->ScrollOffset().Y : box->ScrollOffset().X, 0);
        Key(VirtualKey::Home, VirtualKeyModifiers::Control);
        ExpectCaretInView("Ctrl+Home");
        EXPECT_EQ(box->ScrollOffset(), (Point{0, 0}));
        Key(VirtualKey::End, VirtualKeyModifiers::Control);
        ExpectCaretInView("Ctrl+End");
        for (int i = 0; i < 30; ++i) Key(VirtualKey::Left);
        ExpectCaretInView("Left near the end");
        const VirtualKey back = c.multiline ? VirtualKey::Up : VirtualKey::Home;
        for (int i = 0; i < 6; ++i) {
            Key(back, VirtualKeyModifiers::Shift);
            ExpectCaretInView("a selection's moving end");
        }
        Key(c.multiline ? VirtualKey::Down : VirtualKey::End);
        au::TypeText(*window, u"尾");
        ExpectCaretInView("typing");
        au::Click(*window, *box);
        Key(VirtualKey::End, VirtualKeyModifiers::Control);
        ExpectCaretInView("Ctrl+End after a click");
    }
}

TEST_F(Editing, ClipboardAndThePasteEvent)
{
    au::TypeText(*window, u"复制我");
    Key(VirtualKey::A, VirtualKeyModifiers::Control);
    Key(VirtualKey::C, VirtualKeyModifiers::Control);
    EXPECT_EQ(au::ClipboardText(), u"复制我");
    Key(VirtualKey::X, VirtualKeyModifiers::Control);
    EXPECT_EQ(box->Text(), u"");

    au::SetClipboardText(u"第一行\r\n第二行");
    Key(VirtualKey::V, VirtualKeyModifiers::Control);
    EXPECT_EQ(box->Text(), u"第一行");  // a single-line box keeps the first line

    bool take = true;
    int pastes = 0;
    box->Paste([&](auto&&, const TextControlPasteEventArgs& e) {
        ++pastes;
        e.Handled(take);
    });
    Key(VirtualKey::V, VirtualKeyModifiers::Control);
    EXPECT_EQ(box->Text(), u"第一行");
    take = false;
    box->AcceptsReturn(true);
    Key(VirtualKey::V, VirtualKeyModifiers::Control);
    EXPECT_EQ(box->Text(), u"第一行第一行\n第二行");
    EXPECT_EQ(pastes, 2);
}

// Text crosses into Qt unit for unit: a leading U+FEFF or U+FFFE is text, not a
// byte-order mark to drop or to swap the rest by.
TEST_F(Editing, CopyKeepsTextThatStartsLikeAByteOrderMark)
{
    for (const std::u16string text : {u"\uFEFF你好", u"\uFFFEab"}) {
        box->Text(text);
        Key(VirtualKey::A, VirtualKeyModifiers::Control);
        Key(VirtualKey::C, VirtualKeyModifiers::Control);
        EXPECT_EQ(au::ClipboardText(), text);
    }
}

TEST_F(Editing, InputMethodCompositionAndTextChanged)
{
    box->Text(u"set before");  // no handler yet: nothing to raise
    int changes = 0;
    box->TextChanged([&](auto&&, auto&&) { ++changes; });
    box->Text(u"");
    EXPECT_EQ(changes, 1);

    au::Compose(*window, u"ni");
    auto display = std::static_pointer_cast<TextBlock>(au::FindAll<TextBlock>(*window).front());
    EXPECT_EQ(display->Text(), u"ni");  // the composition shows in the box
    EXPECT_EQ(box->Text(), u"");
    au::Compose(*window, u"nihao");
    au::Commit(*window, u"你好");
    EXPECT_EQ(box->Text(), u"你好");
    EXPECT_EQ(display->Text(), u"你好");
    EXPECT_EQ(changes, 2);
    au::TypeText(*window, u"!");
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(box->SelectionStart(), 3);
}

TEST_F(Editing, MouseSelectsWithDragAndWordsWithDoubleClick)
{
    box->Width(300);
    box->HorizontalAlignment(HorizontalAlignment::Left);
    au::TypeText(*window, u"hello world");
    window->UpdateNow();
    const Point c = au::CenterOf(*window, *box);
    const double left = c.X - 150 + 10;  // the text starts after the box's padding
    au::Drag(*window, {left, c.Y}, {c.X + 140, c.Y});
    EXPECT_EQ(box->SelectionStart(), 0);
    EXPECT_EQ(box->SelectionLength(), 11);
    Pause();
    au::Click(*window, Point{left + 2, c.Y});
    au::Click(*window, Point{left + 2, c.Y});
    EXPECT_EQ(box->SelectionStart(), 0);
    EXPECT_GE(box->SelectionLength(), 5);
    EXPECT_LE(box->SelectionLength(), 6);
}

TEST_F(Editing, PasswordBoxTypesMasksAndReveals)
{
    auto root = make<StackPanel>();
    auto pass = make<PasswordBox>();
    root->Children().Append(pass);
    Show(root);
    pass->Focus(FocusState::Programmatic);
    int changes = 0;
    pass->PasswordChanged([&](auto&&, auto&&) { ++changes; });
    au::TypeText(*window, u"a😀");
    EXPECT_EQ(pass->Password(), u"a😀");
    EXPECT_EQ(changes, 2);
    auto display = au::FindAll<TextBlock>(*window).front();
    EXPECT_EQ(display->Text(), u"●●");
    au::PressKey(*window, VirtualKey::Back);
    EXPECT_EQ(pass->Password(), u"a");
    au::PressKey(*window, VirtualKey::C, VirtualKeyModifiers::Control);  // never copied
    pass->PasswordRevealMode(PasswordRevealMode::Visible);
    EXPECT_EQ(display->Text(), u"a");
}

TEST_F(Editing, SelectableTextBlockCopiesWhatTheMouseSelected)
{
    auto root = make<StackPanel>();
    auto bubble = make<Border>();
    bubble->Background(make<SolidColorBrush>(Colors::White));
    bubble->HorizontalAlignment(HorizontalAlignment::Left);
    auto text = make<TextBlock>();
    text->Text(u"复制这段文字 hello");
    text->IsTextSelectionEnabled(true);
    bubble->Child(text);
    root->Children().Append(bubble);
    auto field = make<TextBox>();
    root->Children().Append(field);
    Show(root);
    field->Focus(FocusState::Programmatic);
    int doubleTaps = 0;
    bubble->DoubleTapped([&](auto&&, auto&&) { ++doubleTaps; });

    const Point c = au::CenterOf(*window, *text);
    const double half = text->ActualWidth() / 2;
    au::Drag(*window, {c.X - half + 1, c.Y}, {c.X + half - 1, c.Y});
    EXPECT_EQ(FocusManager::GetFocusedElement(), nullptr);  // the box let go of the keyboard's copy
    au::PressKey(*window, VirtualKey::C, VirtualKeyModifiers::Control);
    EXPECT_EQ(au::ClipboardText(), u"复制这段文字 hello");

    // A double click still reaches the bubble's handler (the client replies with it).
    Pause();
    au::DoubleClick(*window, *text);
    EXPECT_EQ(doubleTaps, 1);

    // A press elsewhere ends the selection: nothing more is copied.
    au::SetClipboardText(u"before");
    au::Click(*window, Point{390, 290});
    au::PressKey(*window, VirtualKey::C, VirtualKeyModifiers::Control);
    EXPECT_EQ(au::ClipboardText(), u"before");
}

// A selectable text of emoji is hit on its lines as they are drawn (here 40
// tall, taller than Qt's own) and on its clusters as they are drawn: a drag
// from the start of the second line, in its lower half, up to the start of
// the first selects the first line, whose highlight covers its box, and a
// drag between two emoji selects those between, whole.
TEST_F(Editing, SelectableEmojiAreHitAsDrawn)
{
    const struct {
        const char* name;
        std::u16string cluster;  // the last unit is varied, to make each distinct
    } cases[] = {{"emoji", u"\U0001F600"}, {"a man joined to each", u"\U0001F468\u200D\U0001F600"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t units = c.cluster.size();
        std::u16string emoji;
        for (char16_t i = 0; i < 24; ++i) {
            emoji += c.cluster;
            emoji.back() = static_cast<char16_t>(emoji.back() + i);
        }
        auto root = make<StackPanel>();
        auto text = make<TextBlock>();
        text->Text(emoji);
        text->TextWrapping(TextWrapping::Wrap);
        text->LineHeight(40);
        text->Width(150);
        text->HorizontalAlignment(HorizontalAlignment::Left);
        text->IsTextSelectionEnabled(true);
        root->Children().Append(text);
        Show(root);
        const auto lines = static_cast<std::size_t>(text->LineCountForTesting());
        ASSERT_GE(lines, 3u);

        const Point centre = au::CenterOf(*window, *text);
        const Point topLeft{centre.X - text->ActualWidth() / 2, centre.Y - text->ActualHeight() / 2};
        au::Drag(*window, {topLeft.X + 1, topLeft.Y + 70}, {topLeft.X + 1, topLeft.Y + 20});
        au::PressKey(*window, VirtualKey::C, VirtualKeyModifiers::Control);
        const std::u16string line = au::ClipboardText();
        // One line's emoji: that many lines hold them all, one fewer do not.
        EXPECT_EQ(line, emoji.substr(0, line.size()));
        EXPECT_GE(line.size() * lines, emoji.size());
        EXPECT_LT(line.size() * (lines - 1), emoji.size());
        const std::vector<Rect> rects = textsel::Rects(*text);
        ASSERT_EQ(rects.size(), 1u);
        EXPECT_EQ(rects[0].Y, 0);
        EXPECT_EQ(rects[0].Height, 40);

        const double each = rects[0].Width / static_cast<double>(line.size() / units);
        au::Drag(*window, {topLeft.X + 1.3 * each, topLeft.Y + 20}, {topLeft.X + 2.7 * each, topLeft.Y + 20});
        au::PressKey(*window, VirtualKey::C, VirtualKeyModifiers::Control);
        EXPECT_EQ(au::ClipboardText(), emoji.substr(units, 2 * units));
    }
}

}  // namespace
}  // namespace live
