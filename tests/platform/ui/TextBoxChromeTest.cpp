// The text box's chrome per visual state from the "TextControl..." resources
// (its own, then the application's, then the built-in look), the template
// sizes they set, and where single- and multi-line boxes put their text.
#include <QColor>
#include <QImage>

#include <map>
#include <optional>

#include "LiveFixture.h"
#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ResourceDictionary.h"
#include "platform/ui/StackPanel.h"
#include "platform/ui/TextBlock.h"

namespace live {
namespace {

using State = TextInputBase::ChromeState;
using Chrome = LiveWindowTest;

// The eight colours are pairwise different and opaque, so a pixel of one of them points to a
// single table entry. Checks for the built-in look also count on it painting none of them at the
// sampled points.
constexpr Color kRed{255, 200, 0, 0}, kGreen{255, 0, 160, 0}, kBlue{255, 0, 0, 200}, kYellow{255, 220, 200, 0};
constexpr Color kCyan{255, 0, 180, 180}, kPurple{255, 120, 0, 160}, kOrange{255, 240, 120, 0}, kGrey{255, 90, 90, 90};

// The state's numeric value picks the key without a bounds check, so the array must follow the
// enum's order: Normal, PointerOver, Focused, Disabled as 0 to 3. BorderKey and Case::expect are
// indexed the same way.
const char16_t* BackgroundKey(State s)
{
    static const char16_t* keys[] = {u"TextControlBackground", u"TextControlBackgroundPointerOver",
                                     u"TextControlBackgroundFocused", u"TextControlBackgroundDisabled"};
    return keys[static_cast<int>(s)];
}
const char16_t* BorderKey(State s)
{
    static const char16_t* keys[] = {u"TextControlBorderBrush", u"TextControlBorderBrushPointerOver",
                                     u"TextControlBorderBrushFocused", u"TextControlBorderBrushDisabled"};
    return keys[static_cast<int>(s)];
}

// The test walks one box through the states in this order, each entered from the one before.
// Disabled has to stay last, since nothing enables the box again.
constexpr State kStates[] = {State::Normal, State::PointerOver, State::Focused, State::Disabled};

// Per state, the fill and border colours painted; nullopt: the built-in look.
struct Expect {
    std::optional<Color> fill, border;
};

struct Case {
    const char* name;
    // Brushes to insert into the box's own dictionary and into the application's, by resource key.
    std::map<std::u16string, Color> own, app;
    // Set through the Background property rather than a resource; nullopt leaves the property
    // untouched.
    std::optional<Color> localBackground;
    Expect expect[4];  // Normal, PointerOver, Focused, Disabled
};

// Leaves the alpha out, giving an opaque QColor. At builds its colours from a QRgb, which also
// come out opaque, so the two compare equal on red, green and blue alone.
QColor Q(Color c)
{
    return QColor(c.R, c.G, c.B);
}
// Takes a window position straight as an image pixel, so the screenshot must have one pixel per
// unit. Fractions are cut off, not rounded.
QColor At(const QImage& shot, Point p)
{
    return QColor(shot.pixel(static_cast<int>(p.X), static_cast<int>(p.Y)));
}

// Each case shows a fresh box, drives it through all four states and reads one fill pixel and one
// border pixel in each. A state without an entry in the table must show none of the table's
// colours, which also catches a brush left over from the state before.
TEST_F(Chrome, EachStatePaintsTheBrushOfTheNearestOverride)
{
    const Case cases[] = {
        {"own resources, every key",
         {{BackgroundKey(State::Normal), kRed},
          {BackgroundKey(State::PointerOver), kGreen},
          {BackgroundKey(State::Focused), kBlue},
          {BackgroundKey(State::Disabled), kYellow},
          {BorderKey(State::Normal), kCyan},
          {BorderKey(State::PointerOver), kPurple},
          {BorderKey(State::Focused), kOrange},
          {BorderKey(State::Disabled), kGrey}},
         {},
         std::nullopt,
         {{kRed, kCyan}, {kGreen, kPurple}, {kBlue, kOrange}, {kYellow, kGrey}}},
        {"application's, else built-in",
         {},
         {{BackgroundKey(State::PointerOver), kGreen}, {BorderKey(State::Normal), kCyan}},
         std::nullopt,
         {{std::nullopt, kCyan}, {kGreen, std::nullopt}, {}, {}}},
        {"own beats the application's",
         {{BackgroundKey(State::Focused), kBlue}},
         {{BackgroundKey(State::Focused), kRed}, {BackgroundKey(State::Disabled), kYellow}},
         std::nullopt,
         {{}, {}, {kBlue, std::nullopt}, {kYellow, std::nullopt}}},
        {"a local Background wins at rest only",
         {{BackgroundKey(State::Normal), kGreen}, {BackgroundKey(State::PointerOver), kBlue}},
         {},
         kRed,
         {{kRed, std::nullopt}, {kBlue, std::nullopt}, {}, {}}},
    };
    // This dictionary outlives the case, unlike the box's own, so what a case inserts here has to
    // be taken out again at its end.
    auto& appResources = Application::Current().Resources();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto root = make<StackPanel>();
        root->Background(make<SolidColorBrush>(Colors::White));
        auto box = make<TextBox>();
        box->Width(200);
        box->Height(40);
        // The margin puts the box at x 20 to 220 and y 20 to 60. Its 3 thick border covers y 20 to
        // 23 at the top, so the sample at (120, 21) lies in the border and the one at (200, 40) in
        // the fill.
        box->Margin(Thickness{20});
        box->HorizontalAlignment(HorizontalAlignment::Left);
        box->CornerRadius(CornerRadius{0});
        // A thick border (from the template's key) so that its pixels are easy to read.
        box->Resources().Insert(u"TextControlBorderThemeThickness", Thickness{3});
        // Both dictionaries are filled before Show because the Normal state is checked first, with
        // no state change in between that would look the brushes up again.
        for (const auto& [key, colour] : c.own) box->Resources().Insert(key, make<SolidColorBrush>(colour));
        for (const auto& [key, colour] : c.app) appResources.Insert(key, make<SolidColorBrush>(colour));
        if (c.localBackground) box->Background(make<SolidColorBrush>(*c.localBackground));
        root->Children().Append(box);
        Show(root);

        for (State s : kStates) {
            SCOPED_TRACE(static_cast<int>(s));
            if (s == State::PointerOver) au::Hover(*window, *box);
            if (s == State::Focused) {
                box->Focus(FocusState::Programmatic);
                // The pointer still rests on the box from the PointerOver step. This spot is
                // inside the 400 by 300 window but clear of the box, so focus alone decides the
                // state.
                au::MoveTo(*window, {390, 290});
            }
            if (s == State::Disabled) box->IsEnabled(false);
            window->UpdateNow();
            // Stops here if the input did not lead to the intended state, as the pixels would then
            // be held against the wrong table entry.
            ASSERT_EQ(box->CurrentChromeState(), s);
            const std::string path = testing::TempDir() + "veltra-chrome.png";
            ASSERT_TRUE(au::Screenshot(*window, path));
            const QImage shot(QString::fromStdString(path));
            const Expect& e = c.expect[static_cast<int>(s)];
            // The fill right of the caret, the border in the middle of the top edge.
            const QColor fill = At(shot, {20 + 180, 20 + 20}), border = At(shot, {20 + 100, 20 + 1});
            // Where no override applies the box paints the built-in look, none of the table's colours.
            for (Color colour : {kRed, kGreen, kBlue, kYellow, kCyan, kPurple, kOrange, kGrey}) {
                // A nullopt turns into Color{}, which matches none of the eight, so every colour
                // takes the EXPECT_NE branch. With kGreen expected, green must match and the other
                // seven must differ.
                if (colour == e.fill.value_or(Color{})) EXPECT_EQ(fill, Q(colour));
                else EXPECT_NE(fill, Q(colour));
                if (colour == e.border.value_or(Color{})) EXPECT_EQ(border, Q(colour));
                else EXPECT_NE(border, Q(colour));
            }
        }
        // Without this the third case's yellow Disabled fill would reach the fourth case, which
        // expects the built-in look there.
        for (const auto& [key, colour] : c.app) appResources.Remove(key);
    }
}

// The key is replaced while the box is shown and at rest. Red after the hover would mean that the
// brush was kept from the time of Show.
TEST_F(Chrome, AResourceChangedLaterShowsAtTheNextStateChange)
{
    auto box = make<PasswordBox>();  // shares the text box's chrome
    box->Resources().Insert(u"TextControlBackgroundPointerOver", make<SolidColorBrush>(kRed));
    Show(box);
    box->Resources().Insert(u"TextControlBackgroundPointerOver", make<SolidColorBrush>(kGreen));
    au::Hover(*window, *box);
    window->UpdateNow();
    const std::string path = testing::TempDir() + "veltra-chrome-later.png";
    ASSERT_TRUE(au::Screenshot(*window, path));
    // The box is the window's root and has no size of its own, so the test counts on it filling
    // the window; this point is near its right edge at half height.
    EXPECT_EQ(At(QImage(QString::fromStdString(path)), {390, 150}), Q(kGreen));
}

// Without overrides a box at rest or focused takes the theme's fill: text in
// the theme's colour stays readable on it (white on a light box was unreadable
// in dark).
TEST_F(Chrome, TheBuiltInFillFollowsTheTheme)
{
    const struct Case {
        ElementTheme theme;
        bool focused;
    } cases[] = {{ElementTheme::Light, true},
                 {ElementTheme::Dark, true},
                 {ElementTheme::Light, false},
                 {ElementTheme::Dark, false}};
    for (const auto [theme, focused] : cases) {
        SCOPED_TRACE(std::string(theme == ElementTheme::Dark ? "dark" : "light") + (focused ? " focused" : " at rest"));
        auto root = make<StackPanel>();
        root->RequestedTheme(theme);
        // The backdrop follows the theme because a fill that is partly transparent would blend
        // with it.
        root->Background(make<SolidColorBrush>(theme == ElementTheme::Dark ? Color{255, 32, 32, 32} : Colors::White));
        auto box = make<TextBox>();
        box->Width(200);
        box->Height(40);
        box->Margin(Thickness{20});
        box->HorizontalAlignment(HorizontalAlignment::Left);
        root->Children().Append(box);
        Show(root);
        if (focused) box->Focus(FocusState::Programmatic);
        window->UpdateNow();
        const std::string path = testing::TempDir() + "veltra-chrome-theme.png";
        ASSERT_TRUE(au::Screenshot(*window, path));
        // Lightness runs from 0 to 255. The dark backdrop has 32 and white has 255, so the limits
        // of 64 and 240 tell the themes apart without fixing an exact shade.
        const int fill = At(QImage(QString::fromStdString(path)), {20 + 180, 20 + 20}).lightness();
        if (theme == ElementTheme::Dark) EXPECT_LT(fill, 64);
        else EXPECT_GT(fill, 240);
    }
}

// The template's sizes: border thickness, padding and the inner minimum height
// come from the keys unless the box sets its own value.
TEST(TextBoxTemplate, SizesComeFromTheKeysUnlessSetOnTheBox)
{
    // Lays the box out 300 wide at the height it asks for, then returns the text's origin inside
    // the box, which is left and top border plus padding. The DesiredSize checks below read the
    // result of this same layout, so it has to run before them.
    auto offset = [](TextBox& box) {
        box.Measure({300, FrameworkElement::Infinity});
        box.Arrange({0, 0, 300, box.DesiredSize().Height});
        return box.VisualChild(0)->TransformToAncestor({0, 0}, &box);
    };
    auto plain = make<TextBox>();
    // The text line's own height is measured, since it depends on the font; the boxes below are
    // compared with it.
    const double line = [&] {
        plain->MinHeight(0);
        offset(*plain);
        return plain->VisualChild(0)->DesiredSize().Height;
    }();
    EXPECT_GE(plain->DesiredSize().Height, 32);  // the built-in template minimum

    auto box = make<TextBox>();
    // Both minimums have to go: the plain box above also has MinHeight 0 and still comes out at 32
    // or more because of the template's key.
    box->MinHeight(0);
    box->Resources().Insert(u"TextControlThemeMinHeight", 0.0);
    box->Resources().Insert(u"TextControlThemePadding", Thickness{12, 0, 12, 0});
    box->Resources().Insert(u"TextControlBorderThemeThickness", Thickness{0});
    EXPECT_EQ(offset(*box), (Point{12, 0}));
    EXPECT_DOUBLE_EQ(box->DesiredSize().Height, line);

    // The keys stay in place, so this shows precedence. Border 2 and padding 4 put the text at (6,
    // 6) and add 2 * (2 + 4) = 12 to the line's height.
    box->Padding(Thickness{4});  // a value of the box's own beats the key
    box->BorderThickness(Thickness{2});
    EXPECT_EQ(offset(*box), (Point{6, 6}));
    EXPECT_DOUBLE_EQ(box->DesiredSize().Height, line + 12);
}

// A long placeholder in a wrapping box is one line ending in "…"; what is
// typed wraps as before.
TEST(TextBoxTemplate, APlaceholderShowsOneLineWithAnEllipsis)
{
    auto box = make<TextBox>();
    box->AcceptsReturn(true);
    box->TextWrapping(TextWrapping::Wrap);
    std::u16string name;
    // 40 times 6 characters, far more than a 300 wide box holds on one line.
    for (int i = 0; i < 40; ++i) name += u"很长的群名称";
    box->PlaceholderText(u"发送消息给 " + name + u"（可粘贴或拖入图片/文件）");
    box->LayoutAsRoot({300, 400});
    // The same TextBlock shows the placeholder and the typed text, so the pointer is used again
    // after each change. Line count and trimming are layout results, hence a new LayoutAsRoot
    // before each reading.
    auto* display = dynamic_cast<TextBlock*>(box->VisualChild(0));
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(display->LineCountForTesting(), 1);
    EXPECT_TRUE(display->IsTextTrimmed());
    const double oneLine = box->DesiredSize().Height;
    box->Text(name);
    box->LayoutAsRoot({300, 400});
    EXPECT_GT(display->LineCountForTesting(), 1);
    EXPECT_GT(box->DesiredSize().Height, oneLine);
    // Emptying the box brings the placeholder back, and the wrapping used for the typed text must
    // not stay on.
    box->Text(u"");
    box->LayoutAsRoot({300, 400});
    EXPECT_EQ(display->LineCountForTesting(), 1);
}

TEST(TextBoxTemplate, MultiLineBoxesStartAtTheTopAndSingleLinesSitInTheMiddle)
{
    // Returns the text's top edge. Padding of 8 leaves 56 of the 72 for content, so text at the
    // top starts at 8 and centred text at 8 + (56 - line) / 2, which is above 20 for any line
    // lower than 32.
    auto top = [](const std::shared_ptr<TextBox>& box) {
        box->PlaceholderText(u"验证信息");
        box->Height(72);
        box->Padding(Thickness{12, 8, 12, 8});
        box->Resources().Insert(u"TextControlBorderThemeThickness", Thickness{0});
        box->LayoutAsRoot({300, 200});
        return box->VisualChild(0)->TransformToAncestor({0, 0}, box.get()).Y;
    };
    // Accepting returns and wrapping are tried apart, as either one alone makes the box
    // multi-line.
    auto returns = make<TextBox>();
    returns->AcceptsReturn(true);
    EXPECT_DOUBLE_EQ(top(returns), 8);
    auto wraps = make<TextBox>();
    wraps->TextWrapping(TextWrapping::Wrap);
    EXPECT_DOUBLE_EQ(top(wraps), 8);
    auto single = make<TextBox>();
    EXPECT_GT(top(single), 20);
    auto centred = make<TextBox>();  // asked for explicitly, a multi-line box centres too
    centred->AcceptsReturn(true);
    centred->VerticalContentAlignment(VerticalAlignment::Center);
    EXPECT_GT(top(centred), 20);
}

TEST(TextBoxTemplate, TextAlignmentPlacesASingleLineAndLeavesSeveralLinesAtTheLeft)
{
    // The text's left edge inside a 200-wide box without padding or border.
    auto left = [](TextAlignment alignment, bool multiLine, std::u16string text) {
        auto box = make<TextBox>();
        box->Text(std::move(text));
        box->Width(200);
        box->Padding(Thickness{0});
        box->BorderThickness(Thickness{0});
        box->AcceptsReturn(multiLine);
        box->TextAlignment(alignment);
        box->LayoutAsRoot({300, 100});
        // Measured from the box's own edge, so where the 200 wide box sits in the 300 wide layout
        // does not matter.
        const double x = box->VisualChild(0)->TransformToAncestor({0, 0}, box.get()).X;
        return std::pair{x, box->VisualChild(0)->RenderSize().Width};
    };
    EXPECT_EQ(left(TextAlignment::Left, false, u"22:00").first, 0);
    const auto [cx, cw] = left(TextAlignment::Center, false, u"22:00");
    EXPECT_NEAR(cx, (200 - cw) / 2, 0.5);
    // Rules out a text element stretched over the box: at a width of 200 it would start at 0 and
    // still satisfy the formula above.
    EXPECT_GT(cx, 50);
    const auto [rx, rw] = left(TextAlignment::Right, false, u"");  // the empty line sits at the right edge
    EXPECT_NEAR(rx + rw, 200, 0.5);
    // The same text and alignment as in the centred case; only AcceptsReturn differs, and it moves
    // the text back to the left edge.
    EXPECT_EQ(left(TextAlignment::Center, true, u"22:00").first, 0);
}

}  // namespace
}  // namespace live
