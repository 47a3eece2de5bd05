// Markup round trips, resources, events, errors; icons; image failures.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <fstream>
#include <iterator>

#include "platform/async/TestLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Border.h"
#include "platform/ui/Controls.h"
#include "platform/ui/FontIcon.h"
#include "platform/ui/Grid.h"
#include "platform/ui/Image.h"
#include "platform/ui/Render.h"
#include "platform/ui/StackPanel.h"
#include "platform/ui/TextBlock.h"
#include "platform/ui/XamlReader.h"

using namespace plat::ui;

namespace plat::ui {
// Checks the path from markup text to live elements, and from icon code points and image bytes to
// pixels. The markup tests load a string or a file through XamlReader, then inspect the returned
// root, names and events, and in places lay the tree out to see that parsed lengths take effect.
// The icon and image tests render into memory and look at single pixels, some of them using a
// rendered tree as their own PNG source. The application object, its resources and the remote
// image loader are shared across tests, so the application must exist first and a loader is
// removed after use.
inline std::string detail_test_name(std::u16string_view s)
{
    // Each UTF-16 unit is cut down to one char, which keeps ASCII readable; the strings traced
    // with it are ASCII.
    return std::string(s.begin(), s.end());
}
}  // namespace plat::ui

namespace {

// The PNG bytes of a rendered tree.
std::string EncodedPng(UIElement& tree, Size size)
{
    // Goes through a fixed file name in the temporary directory, so each call overwrites the
    // previous picture; the bytes are read back into memory before returning.
    const std::string path = testing::TempDir() + "/encoded.png";
    EXPECT_TRUE(RenderToImage(tree, size).SavePng(path));
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class Markup : public testing::Test {
protected:
    // Brushes, text and layout rely on the GUI application, so it is set up before each markup
    // test.
    void SetUp() override { EnsureGuiApplication(); }
};

// Holds six x:Name attributes and three event attributes, the counts the test below expects.
// AccentBrush is not defined in here and has to come from the application's resources.
constexpr char16_t kWindowMarkup[] =
    uR"(<Grid xmlns="http://schemas.microsoft.com/winfx/2006/xaml/presentation"
      xmlns:x="http://schemas.microsoft.com/winfx/2006/xaml" x:Name="RootGrid">
  <Grid.Resources>
    <SolidColorBrush x:Key="PanelBgBrush" Color="#FF102030"/>
    <x:Double x:Key="Big">18</x:Double>
  </Grid.Resources>
  <Grid.ColumnDefinitions>
    <ColumnDefinition Width="72"/>
    <ColumnDefinition Width="*"/>
  </Grid.ColumnDefinitions>
  <Border x:Name="Nav" Background="{StaticResource PanelBgBrush}" CornerRadius="0,8,8,0" Padding="4,6"/>
  <StackPanel Grid.Column="1" Spacing="6" Margin="8">
    <TextBlock x:Name="Title" Text="翎澜" FontSize="{StaticResource Big}" FontWeight="SemiBold"/>
    <Button x:Name="LoginButton" Content="登录" Click="OnLogin"/>
    <TextBox x:Name="PhoneBox" PlaceholderText="手机号" GotFocus="OnFocus" LostFocus="OnBlur"/>
    <FontIcon x:Name="Glyph" FontFamily="Segoe MDL2 Assets" Glyph="&#xE721;" Foreground="{ThemeResource AccentBrush}"/>
  </StackPanel>
</Grid>)";

TEST_F(Markup, NamesResourcesAttachedPropertiesAndEvents)
{
    // Inserted before the load, because the reference to AccentBrush is looked up outside the
    // markup's own resources.
    Application::Current().Resources().Insert(u"AccentBrush", make<SolidColorBrush>(Color{255, 0, 95, 184}));
    MarkupResult r = XamlReader::LoadComponent(kWindowMarkup);
    auto root = std::dynamic_pointer_cast<Grid>(r.Root);
    ASSERT_TRUE(root);
    // Every x:Name counts, including the root's own.
    EXPECT_EQ(r.Names.size(), 6u);
    EXPECT_EQ(r.Find<Grid>(u"RootGrid"), root);
    EXPECT_EQ(root->ColumnDefinitions().Size(), 2u);
    EXPECT_EQ(root->ColumnDefinitions().GetAt(0)->Width(), GridLength::Pixel(72));

    auto nav = r.Find<Border>(u"Nav");
    ASSERT_TRUE(nav);
    EXPECT_EQ(nav->CornerRadius(), (CornerRadius{0, 8, 8, 0}));
    // The two-value form gives 4 for left and right and 6 for top and bottom.
    EXPECT_EQ(nav->Padding(), (Thickness{4, 6}));
    auto navBrush = std::dynamic_pointer_cast<SolidColorBrush>(nav->Background());
    ASSERT_TRUE(navBrush);
    // The digits are in alpha, red, green, blue order: FF, 10, 20, 30.
    EXPECT_EQ(navBrush->Color(), (Color{255, 0x10, 0x20, 0x30}));
    // The resource is shared, not copied: recolouring it reaches the element.
    EXPECT_EQ(as<SolidColorBrush>(root->Resources().Lookup(u"PanelBgBrush")), navBrush);

    auto title = r.Find<TextBlock>(u"Title");
    EXPECT_EQ(title->FontSize(), 18);
    EXPECT_EQ(title->FontWeight(), FontWeights::SemiBold);
    // Grid.Column was set on the StackPanel, not on the title, so the test goes up one level.
    // Parent() gives a plain pointer, and SharedFromThis turns it into the shared one that
    // GetColumn takes.
    EXPECT_EQ(Grid::GetColumn(std::static_pointer_cast<UIElement>(title->Parent()->SharedFromThis())), 1);
    EXPECT_EQ(r.Find<FontIcon>(u"Glyph")->Glyph(), u"\uE721");

    ASSERT_EQ(r.Events.size(), 3u);
    // Events are listed in document order, and in attribute order within an element: Click of the
    // button, then GotFocus and LostFocus of the text box. The reader records the handler names as
    // text and leaves connecting them to the caller.
    EXPECT_EQ(r.Events[0].Element, r.Names.at(u"LoginButton"));
    EXPECT_EQ(r.Events[0].Event, u"Click");
    EXPECT_EQ(r.Events[0].Handler, u"OnLogin");
    EXPECT_EQ(r.Events[2].Event, u"LostFocus");

    root->LayoutAsRoot({400, 300});
    // Nav has no width of its own, so it stretches to the 72 pixels of its column.
    EXPECT_DOUBLE_EQ(nav->ActualWidth(), 72);
}

TEST_F(Markup, ApplicationResourcesWithThemeDictionaries)
{
    auto app = make<Application>();
    // Passing an existing object as the second argument makes the reader fill that object, so the
    // resources are read from app afterwards.
    XamlReader::LoadComponent(
        uR"(<Application xmlns="http://schemas.microsoft.com/winfx/2006/xaml/presentation"
        xmlns:x="http://schemas.microsoft.com/winfx/2006/xaml">
      <Application.Resources>
        <ResourceDictionary>
          <ResourceDictionary.ThemeDictionaries>
            <ResourceDictionary x:Key="Light"><SolidColorBrush x:Key="TextPrimaryBrush" Color="#FF111111"/></ResourceDictionary>
            <ResourceDictionary x:Key="Dark"><SolidColorBrush x:Key="TextPrimaryBrush" Color="#FFEEEEEE"/></ResourceDictionary>
          </ResourceDictionary.ThemeDictionaries>
          <Thickness x:Key="RowPadding">12,8,12,8</Thickness>
        </ResourceDictionary>
      </Application.Resources>
    </Application>)",
        app);
    // One key sits in both theme dictionaries, and the theme argument decides which brush comes
    // back.
    auto light = as<SolidColorBrush>(app->Resources().Lookup(u"TextPrimaryBrush", ElementTheme::Light));
    auto dark = as<SolidColorBrush>(app->Resources().Lookup(u"TextPrimaryBrush", ElementTheme::Dark));
    ASSERT_TRUE(light && dark);
    EXPECT_EQ(light->Color().R, 0x11);
    EXPECT_EQ(dark->Color().R, 0xEE);
    // RowPadding lies outside the theme dictionaries and is found without naming a theme.
    EXPECT_EQ(unbox_value_or<Thickness>(app->Resources().Lookup(u"RowPadding")), (Thickness{12, 8, 12, 8}));
    // A missing key throws instead of returning an empty value, so callers cannot mistake it for a
    // null resource.
    EXPECT_THROW(app->Resources().Lookup(u"Missing"), std::out_of_range);
}

TEST_F(Markup, PropertyElementsGradientsRunsAndStarLengths)
{
    MarkupResult r = XamlReader::LoadComponent(
        uR"(<Grid xmlns="http://schemas.microsoft.com/winfx/2006/xaml/presentation"
        xmlns:x="http://schemas.microsoft.com/winfx/2006/xaml">
      <Grid.Resources>
        <ResourceDictionary>
          <ResourceDictionary.MergedDictionaries>
            <ResourceDictionary><SolidColorBrush x:Key="Accent" Color="#FF0F6CBD"/></ResourceDictionary>
          </ResourceDictionary.MergedDictionaries>
        </ResourceDictionary>
      </Grid.Resources>
      <Grid.RowDefinitions><RowDefinition Height="Auto"/><RowDefinition Height="2*"/><RowDefinition Height="*"/></Grid.RowDefinitions>
      <Grid.ColumnDefinitions><ColumnDefinition Width="40"/><ColumnDefinition/></Grid.ColumnDefinitions>
      <Border x:Name="Avatar" Grid.RowSpan="3" Width="40" Height="40" CornerRadius="20">
        <Border.Background>
          <LinearGradientBrush StartPoint="0,0" EndPoint="1,1">
            <GradientStop Color="#FFFF0000" Offset="0"/><GradientStop Color="Blue" Offset="1"/>
          </LinearGradientBrush>
        </Border.Background>
      </Border>
      <TextBlock x:Name="Line" Grid.Column="1" FontSize="13.5">
        <Run Text="[2条] " Foreground="{StaticResource Accent}"/><Run Text="你好" FontWeight="Bold"/><LineBreak/><Run Text="second"/>
      </TextBlock>
      <Border x:Name="Two" Grid.Row="1" Grid.Column="1"/>
      <Border x:Name="One" Grid.Row="2" Grid.Column="1"/>
    </Grid>)");
    auto root = std::dynamic_pointer_cast<Grid>(r.Root);
    ASSERT_TRUE(root);

    auto gradient = std::dynamic_pointer_cast<LinearGradientBrush>(r.Find<Border>(u"Avatar")->Background());
    ASSERT_TRUE(gradient);
    ASSERT_EQ(gradient->GradientStops().Size(), 2u);
    // A named colour is accepted beside the hex form: "Blue" is opaque 0, 0, 255.
    EXPECT_EQ(gradient->GradientStops().GetAt(1)->Color(), (Color{255, 0, 0, 255}));
    EXPECT_EQ(gradient->GradientStops().GetAt(1)->Offset(), 1);
    EXPECT_EQ(Grid::GetRowSpan(r.Find<Border>(u"Avatar")), 3);

    auto line = r.Find<TextBlock>(u"Line");
    EXPECT_EQ(line->FontSize(), 13.5);
    // The line break counts as an inline, which makes four with the three runs.
    ASSERT_EQ(line->Inlines().Size(), 4u);
    // The text is joined from the inlines, with the break as a newline. The space inside the first
    // run's attribute stays, while the line ends and indentation between the tags add nothing.
    EXPECT_EQ(line->Text(), u"[2条] 你好\nsecond");
    auto first = std::dynamic_pointer_cast<plat::ui::Run>(line->Inlines().GetAt(0));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Foreground(),
              as<SolidColorBrush>(root->Resources().Lookup(u"Accent")));  // from the merged dictionary
    EXPECT_EQ(std::dynamic_pointer_cast<plat::ui::Run>(line->Inlines().GetAt(1))->FontWeight(), FontWeights::Bold);

    EXPECT_EQ(root->RowDefinitions().GetAt(1)->Height(), GridLength::Star(2));
    // Layout must run before the row heights are compared, as parsing sets just the definitions.
    root->LayoutAsRoot({200, 330});
    const double two = r.Find<Border>(u"Two")->ActualHeight(), one = r.Find<Border>(u"One")->ActualHeight();
    EXPECT_GT(one, 0);
    EXPECT_DOUBLE_EQ(two, 2 * one);
    // The auto row takes the text's height and the star rows share the rest 2:1. If the text were
    // 30 high, 300 would remain, giving 200 and 100.
    EXPECT_DOUBLE_EQ(line->ActualHeight() + two + one, 330);
}

// Each entry pairs broken markup with the line, counted from 1, that the exception must report and
// a piece of text its message must contain.
TEST_F(Markup, ErrorsNameTheLine)
{
    struct Bad {
        const char16_t* markup;
        int line;
        const char* mentions;
    };
    const Bad cases[] = {
        {u"<Grid>\n  <Frobnicator/>\n</Grid>", 2, "unknown element 'Frobnicator'"},
        {u"<Grid>\n\n  <Border Colour=\"Red\"/>\n</Grid>", 3, "no property 'Colour'"},
        {u"<Border\n Width=\"wide\"/>", 2, "bad value 'wide' for Width"},  // the line where the tag ends
        {u"<Border Background=\"{StaticResource Nope}\"/>", 1, "resource not found: 'Nope'"},
        {u"<Grid>\n<Border></Grid>", 2, ""},
        {u"<Path Data=\"M 0 0 L x\"/>", 1, "Data"},
    };
    // An empty mentions string is found in any message, so the mismatched closing tag is checked
    // by its line alone.
    for (const Bad& c : cases) {
        SCOPED_TRACE(plat::ui::detail_test_name(c.markup));
        try {
            XamlReader::Load(c.markup);
            // Reached when the load accepts the broken markup; without it such a case would pass
            // unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const XamlParseError& e) {
            EXPECT_EQ(e.Line(), c.line) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos) << e.what();
        }
    }
}

// A file begun early is built from what it held then (the start parses the
// window's markup while the windowing library starts); its errors reach the
// load; a path never begun, or one loaded already, is read at the load.
TEST_F(Markup, FileBegunEarlyIsBuiltFromTheEarlyReading)
{
    const std::string path = testing::TempDir() + "/early.xaml";
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before the reader opens the file.
    auto write = [&](const char* text) { std::ofstream(path, std::ios::binary | std::ios::trunc) << text; };

    write(R"(<TextBlock xmlns="http://schemas.microsoft.com/winfx/2006/xaml/presentation" Text="早"/>)");
    XamlReader::BeginLoadFromFile(path);
    // Rewriting the file between the two calls tells the readings apart: the first load must show
    // the old text, and the second the new one.
    write(R"(<TextBlock xmlns="http://schemas.microsoft.com/winfx/2006/xaml/presentation" Text="晚"/>)");
    auto first = std::dynamic_pointer_cast<TextBlock>(XamlReader::LoadComponentFromFile(path).Root);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Text(), u"早");
    // Taken once: the next load reads the file as it is now.
    auto second = std::dynamic_pointer_cast<TextBlock>(XamlReader::LoadComponentFromFile(path).Root);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->Text(), u"晚");

    write("<Grid>\n<Border></Grid>");
    XamlReader::BeginLoadFromFile(path);
    write(R"(<Grid xmlns="http://schemas.microsoft.com/winfx/2006/xaml/presentation"/>)");
    try {
        XamlReader::LoadComponentFromFile(path);
        ADD_FAILURE() << "the early reading's error was lost";
    } catch (const XamlParseError& e) {
        EXPECT_EQ(e.Line(), 2) << e.what();
    }

    // A file that cannot be read early is reported by the load.
    const std::string missing = testing::TempDir() + "/missing.xaml";
    // Beginning does not throw for a missing file; the failure is kept until the load, where
    // callers already handle XamlParseError.
    XamlReader::BeginLoadFromFile(missing);
    EXPECT_THROW(XamlReader::LoadComponentFromFile(missing), XamlParseError);
}

TEST(Icons, EveryGlyphTheClientUsesIsMappedAndDrawable)
{
    EnsureGuiApplication();
    // The "Segoe MDL2 Assets" code points the client's screens use.
    const char32_t used[] = {0xE706, 0xE708, 0xE70F, 0xE710, 0xE711, 0xE714, 0xE717, 0xE71B, 0xE721, 0xE72A, 0xE72C,
                             0xE72E, 0xE734, 0xE735, 0xE739, 0xE73E, 0xE74D, 0xE74E, 0xE762, 0xE767, 0xE76B, 0xE76C,
                             0xE774, 0xE778, 0xE77B, 0xE783, 0xE790, 0xE7A7, 0xE7B3, 0xE7B8, 0xE7C3, 0xE7E7, 0xE7E8,
                             0xE7ED, 0xE7EF, 0xE82F, 0xE840, 0xE896, 0xE8A5, 0xE8A9, 0xE8B7, 0xE8B9, 0xE8BB, 0xE8BD,
                             0xE8C8, 0xE8D6, 0xE8FA, 0xE8FB, 0xE97A, 0xEA39, 0xEB9F, 0xED1A};
    // Failures are collected in two lists rather than asserted one by one, so a single run names
    // every code point that has no mapping or no glyph.
    std::vector<unsigned> unmapped, undrawable;
    for (char32_t c : used) {
        auto m = FontIcon::MapGlyph(c);
        // The order matters: the mapped value may be read just when a mapping exists.
        if (!m) unmapped.push_back(c);
        else if (!FontIcon::IconFontHasGlyph(*m)) undrawable.push_back(c);
    }
    EXPECT_TRUE(unmapped.empty()) << "unmapped: " << testing::PrintToString(unmapped);
    EXPECT_TRUE(undrawable.empty()) << "no glyph in the icon font: " << testing::PrintToString(undrawable);
}

TEST(Icons, GlyphSitsInTheMiddleOfALargerBox)
{
    EnsureGuiApplication();
    for (const char16_t* glyph : {u"\uE721", u"\uE000"}) {  // mapped, and the placeholder
        SCOPED_TRACE(static_cast<int>(glyph[0]));
        auto icon = make<FontIcon>();
        icon->Glyph(glyph);
        icon->FontSize(20);
        icon->Foreground(make<SolidColorBrush>(Colors::Black));
        icon->Width(80);
        icon->Height(60);
        const RenderedImage img = RenderToImage(*icon, {80, 60});
        // The bounds start inverted, beyond the opposite edges, so the first inked pixel sets all
        // four. If nothing is drawn, right stays at -1 and the assertion after the scan stops the
        // test before the averages are used.
        int left = 80, right = -1, top = 60, bottom = -1;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 80; ++x)
                if (img.Pixel(x, y).A > 64) {
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                }
        ASSERT_GE(right, 0) << "nothing drawn";
        // Averages the first and last inked columns: ink from 30 to 49 gives 39.5. The tolerance
        // of 3 allows for glyphs that are not symmetric.
        EXPECT_NEAR((left + right) / 2.0, 40, 3);
        EXPECT_NEAR((top + bottom) / 2.0, 30, 3);
    }
}

TEST(Images, BadSourcesLeaveTheImageEmptyAndRaiseImageFailed)
{
    EnsureGuiApplication();
    // With no loader installed, the well-formed https address fails like the malformed ones, and
    // no network is touched.
    BitmapImage::SetRemoteLoader(nullptr);
    for (const char16_t* uri :
         {u"", u"not a url", u"http://", u"file:///nonexistent/a.png", u"https://cdn.example/a.png", u"ht!tp://x"}) {
        SCOPED_TRACE(plat::ui::detail_test_name(uri));
        auto bitmap = make<BitmapImage>();
        int failed = 0;
        // Attached before the source is set, so that the failure has a listener whenever it is
        // raised.
        bitmap->ImageFailed([&](auto&&, auto&&) { ++failed; });
        bitmap->UriSource(uri);
        EXPECT_EQ(failed, 0);  // never from inside the setter
        // The failure is queued on the event loop; one pass must deliver it, exactly once.
        QCoreApplication::processEvents();
        EXPECT_EQ(failed, 1);
        EXPECT_FALSE(bitmap->IsLoaded());
        auto image = make<Image>();
        image->Source(bitmap);
        image->LayoutAsRoot({50, 50});
        // A failed picture has no natural size, so the image asks for no width even in a box of
        // 50.
        EXPECT_EQ(image->DesiredSize().Width, 0);
    }
}

TEST(Images, RemoteLoaderBytesAreDecodedAtTheRequestedWidth)
{
    EnsureGuiApplication();
    auto box = make<Border>();
    box->Background(make<SolidColorBrush>(Colors::Red));
    const std::string png = EncodedPng(*box, {40, 20});
    // The loader owns a copy of the bytes and answers at once, standing in for a download.
    BitmapImage::SetRemoteLoader([png](const std::u16string&, BitmapImage::RemoteDone done) {
        done(true, std::make_shared<const std::string>(png));
    });
    auto bitmap = make<BitmapImage>();
    // Set before the source, because setting the source starts the loading that uses this width.
    bitmap->DecodePixelWidth(20);
    int opened = 0;
    bitmap->ImageOpened([&](auto&&, auto&&) { ++opened; });
    bitmap->UriSource(u"https://cdn.example/avatar.png");
    EXPECT_TRUE(plat::test::PumpUntil([&] { return opened > 0; }, std::chrono::seconds(5)));  // decoded on the pool
    // The loader is shared by all bitmaps, so it is removed before other tests can pick it up.
    BitmapImage::SetRemoteLoader(nullptr);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(bitmap->PixelWidth(), 20);
    // Height follows the picture's proportions: 40 by 20 decoded at width 20 gives 10.
    EXPECT_EQ(bitmap->PixelHeight(), 10);
}

TEST(Images, StretchPlacesThePictureInTheBox)
{
    EnsureGuiApplication();
    // A 40 x 20 picture: red left half, blue right half.
    auto halves = make<Grid>();
    for (int i = 0; i < 2; ++i) {
        // A column without a width takes an equal star share, so each half is 20 of the 40 pixels.
        halves->ColumnDefinitions().Append(make<ColumnDefinition>());
        auto half = make<Border>();
        half->Background(make<SolidColorBrush>(i ? Color{255, 0, 0, 255} : Colors::Red));
        Grid::SetColumn(half, i);
        halves->Children().Append(half);
    }
    auto bitmap = make<BitmapImage>();
    bitmap->SetSource(EncodedPng(*halves, {40, 20}));
    // SetSource decodes at once, unlike a remote address, so the size can be read without pumping
    // events.
    ASSERT_EQ(bitmap->PixelWidth(), 40);

    constexpr Color red = Colors::Red, blue{255, 0, 0, 255}, none{};
    struct Case {
        Stretch stretch;
        Size box;
        int x, y;
        Color expected;
    };
    // UniformToFill keeps the 20-high picture at scale 1 and cuts 10 columns from each side, so
    // box x 3 shows picture column 13 and x 16 shows 26. Uniform leaves bands of 10 above and
    // below. Fill halves the width, so x 15 shows column 30. None leaves 20 empty columns at each
    // side, so x 25 shows column 5.
    const Case cases[] = {
        {Stretch::UniformToFill, {20, 20}, 3, 10, red},  // the middle of the picture, both halves
        {Stretch::UniformToFill, {20, 20}, 16, 10, blue},
        {Stretch::Uniform, {40, 40}, 20, 5, none},  // letterboxed and centred
        {Stretch::Uniform, {40, 40}, 5, 15, red},
        {Stretch::Fill, {20, 40}, 15, 35, blue},
        {Stretch::None, {80, 20}, 10, 10, none},  // natural size, centred
        {Stretch::None, {80, 20}, 25, 10, red},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.stretch) << " at " << c.x << "," << c.y);
        auto image = make<Image>();
        image->Source(bitmap);
        image->Stretch(c.stretch);
        const Color got = RenderToImage(*image, c.box).Pixel(c.x, c.y);
        EXPECT_EQ(got.A, c.expected.A);
        // Where nothing should be drawn, alpha is the whole check, since a transparent pixel's
        // colour channels carry no meaning.
        if (c.expected.A) {
            EXPECT_EQ(got, c.expected);
        }
    }
}

}  // namespace
