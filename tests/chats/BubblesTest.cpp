// Message bubbles by kind: the file-icon table, send states, voice and video
// cards, what falls back to text, the width caps of pictures and sets, the
// pictures shared through the bitmap cache with the local-file fallback, and
// the taps that find their chat again by its target.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "platform/async/TestLoop.h"
#include "platform/core/Text.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/FontIcon.h"
#include "platform/ui/Grid.h"
#include "platform/ui/Image.h"
#include "platform/ui/Progress.h"
#include "platform/ui/ScrollViewer.h"
#include "tests/chats/MessageViewFixture.h"
#include "tests/support/ElementTree.h"
#include "tests/support/LayoutBounds.h"

using namespace plat::ui;
using namespace veltra::test;
using winrt::VeltraIM::implementation::ImageSetItem;

namespace {

// A 40 × 30 red PNG and a 20 × 10 blue one.
const std::string kRedPng(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x28\x00\x00\x00\x1e\x08\x02\x00\x00"
    "\x00\xd1\xbf\xcb\x8a\x00\x00\x00\x2b\x49\x44\x41\x54\x78\xda\xed\xcd\x31\x0d\x00\x00\x08\x03\xb0\x29\x99\x7f\x29"
    "\xc8\x42\x06\x1c\x4d\xfa\x37\xd3\x9e\x88\x58\x2c\x16\x8b\xc5\x62\xb1\x58\x2c\x16\x8b\xff\xc6\x0b\xe4\xd9\xc2\xfd"
    "\xbb\xfd\x12\x80\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
    100);
// The length is passed because the bytes contain zeros, at which a string built from the literal
// alone would stop. It has to match the literal exactly: change the bytes and the count together.
const std::string kBluePng(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x14\x00\x00\x00\x0a\x08\x02\x00\x00"
    "\x00\x3b\x37\xe9\xb1\x00\x00\x00\x15\x49\x44\x41\x54\x78\xda\x63\x90\x93\x3b\x41\x36\x62\x18\xd5\x3c\xaa\x99\x10"
    "\x02\x00\x8c\xd1\xcb\x21\xa0\xf2\x0d\x6b\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
    78);

// Most tests here skip the chat rows: Of makes a message, MakeBubbleInner turns it into an element
// tree, and the test walks that tree. Those about rows, handlers or previews put their messages in
// a Chat and open the window on it.
class BubblesTest : public MessageViewFixture {
protected:
    MainWindow& Ready() { return OpenWith({Chat(10002, false, {}), Chat(10003, false, {})}); }

    std::u16string WriteFile(const std::string& name, const std::string& bytes)
    {
        const auto path = m_root / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.u16string();
    }

    // Messages made here share row key 900 unless the test changes it. A test that looks a message
    // up by its key sets 0 first and reads back the key the window holds.
    static UiMsg Of(const std::u16string& type, bool mine = false)
    {
        UiMsg m;
        m.type = type;
        m.mine = mine;
        m.rowKey = 900;
        return m;
    }
};

// The file card's tile colour, glyph and its two lines.
struct FileCard {
    Color tile;
    char16_t glyph = 0;
    std::u16string name, status;
    // Stays the default Color{} when the status line is not painted with a solid brush.
    Color statusColour;
    Color statusFill;  // the pill behind the status line, when there is one
    bool ring = false;
};

// Follows the card's layout by position: a Border holding a StackPanel, in it the tile's Grid at 0
// and the column of texts at 1. When the window builds the card in another order, these indexes
// have to move with it.
FileCard ReadFileCard(const std::shared_ptr<UIElement>& bubble)
{
    FileCard out;
    auto border = std::dynamic_pointer_cast<Border>(bubble);
    auto card = std::dynamic_pointer_cast<StackPanel>(border->Child());
    auto tileGrid = ChildAt<Grid>(card, 0);
    auto tile = ChildAt<Border>(tileGrid, 0);
    out.tile = std::dynamic_pointer_cast<SolidColorBrush>(tile->Background())->Color();
    // Only the first UTF-16 unit is kept, which is enough because every glyph expected below fits
    // in one.
    out.glyph = std::dynamic_pointer_cast<FontIcon>(tile->Child())->Glyph()[0];
    // The tile is the grid's first child; a second one lies over it only while the file is being
    // sent.
    out.ring = tileGrid->Children().Size() == 2;
    auto texts = ChildAt<StackPanel>(card, 1);
    out.name = ChildAt<TextBlock>(texts, 0)->Text();
    // The status line is either a bare TextBlock or, after a failure, a TextBlock inside a Border.
    // The first lookup gives null in the second case, and the pill's child then takes its place.
    auto status = ChildAt<TextBlock>(texts, 1);
    if (auto pill = ChildAt<Border>(texts, 1)) {
        status = std::dynamic_pointer_cast<TextBlock>(pill->Child());
        out.statusFill = std::dynamic_pointer_cast<SolidColorBrush>(pill->Background())->Color();
    }
    out.status = status->Text();
    if (auto solid = std::dynamic_pointer_cast<SolidColorBrush>(status->Foreground()))
        out.statusColour = solid->Color();
    return out;
}

TEST_F(BubblesTest, FileCardsByExtensionAndState)
{
    MainWindow& w = Ready();
    // Red serves twice: as the tile of a PDF and as the colour of any failure, on the tile and
    // behind the status line.
    const Color red{255, 208, 50, 45}, grey{255, 96, 106, 123};
    struct Case {
        std::u16string fileName, text, sizeText;
        bool sending, failed;
        Color tile;
        char16_t glyph;
        std::u16string name, status;
        bool ring;
    };
    // The extension is what follows the last dot, in either case: "archive.tar.gz" counts as gz,
    // "Report.PDF" as pdf. No dot, or nothing after it, gives the plain grey tile. An empty file
    // name falls back to the text, then to "文件". A failure outranks the extension: photo.jpg gets
    // the red tile and the failure glyph, and its "3 KB" gives way to the retry line.
    const Case cases[] = {
        {u"Report.PDF", u"", u"1.2 MB", false, false, red, 0xE8A5, u"Report.PDF", u"1.2 MB · 点击打开", false},
        {u"archive.tar.gz", u"", u"", false, false, {255, 201, 138, 27}, 0xE7B8, u"archive.tar.gz", u"点击打开", false},
        {u"README", u"", u"", false, false, grey, 0xE7C3, u"README", u"点击打开", false},
        {u"a.", u"", u"", false, false, grey, 0xE7C3, u"a.", u"点击打开", false},
        {u"", u"notes.TXT", u"", false, false, grey, 0xE8A5, u"notes.TXT", u"点击打开", false},
        {u"", u"", u"", false, false, grey, 0xE7C3, u"文件", u"点击打开", false},
        {u"song.mp3", u"", u"3 KB", true, false, {255, 10, 124, 132}, 0xE8D6, u"song.mp3", u"3 KB · 正在发送…", true},
        {u"photo.jpg", u"", u"3 KB", false, true, red, 0xE783, u"photo.jpg", u"发送失败 · 点击重发", false},
    };
    for (const Case& c : cases) {
        // The cases are own messages, since sending and failing are states of what this side sends
        // and the pill is expected on the sent bubble.
        UiMsg m = Of(u"file", true);
        m.fileName = c.fileName;
        m.text = c.text;
        m.sizeText = c.sizeText;
        m.sending = c.sending;
        m.failed = c.failed;
        const FileCard card = ReadFileCard(w.MakeBubbleInner(m, 420));
        const std::string name = plat::Utf16ToUtf8(c.name);
        EXPECT_EQ(card.tile, c.tile) << name;
        EXPECT_EQ(card.glyph, c.glyph) << name;
        EXPECT_EQ(card.name, c.name);
        EXPECT_EQ(card.status, c.status) << name;
        EXPECT_EQ(card.ring, c.ring) << name;
        // The failure reads on the sent green: white on the failure red.
        if (c.failed) {
            EXPECT_EQ(card.statusColour, (Color{255, 255, 255, 255})) << name;
            EXPECT_EQ(card.statusFill, red) << name;
        } else {
            // Without a failure there is no pill, so the reader left the fill at its default.
            EXPECT_EQ(card.statusFill, Color{}) << name;
        }
    }
}

TEST_F(BubblesTest, VoiceVideoAndWhatFallsBackToText)
{
    MainWindow& w = Ready();
    struct Case {
        std::u16string type, url;
        int seconds;
        std::u16string texts;
    };
    // Seconds become minutes and two-digit seconds: 75 is 1:15, 5 is 0:05, and 0 counts as unknown
    // and leaves the time out. The last four rows have nothing to play or draw and show the
    // message's text instead: no URL, no picture, a type without a card of its own even though it
    // has a URL, and a set without items.
    const Case cases[] = {
        {u"voice", u"http://h/v.mp3", 0, u"语音消息|点击播放"},
        {u"voice", u"http://h/v.mp3", 75, u"语音消息|1:15 · 点击播放"},
        {u"video", u"http://h/v.mp4", 5, u"视频|0:05 · 点击播放"},
        {u"voice", u"", 75, u"[语音]"},
        {u"image", u"", 0, u"[语音]"},
        {u"sticker", u"http://h/s.png", 0, u"[语音]"},
        {u"imageset", u"", 0, u"[语音]"},
    };
    for (const Case& c : cases) {
        UiMsg m = Of(c.type);
        m.text = u"[语音]";
        m.mediaUrl = c.url;
        m.durationSec = c.seconds;
        // TextsOf joins the texts of the tree in order with "|", so one string checks both the
        // wording and that nothing else is shown.
        EXPECT_EQ(TextsOf(w.MakeBubbleInner(m, 420)), c.texts) << plat::Utf16ToUtf8(c.type) << " " << c.seconds;
    }
}

TEST_F(BubblesTest, PictureAndStripCapsFollowTheBubbleWidth)
{
    MainWindow& w = Ready();
    const std::u16string red = WriteFile("red.png", kRedPng);
    // The expected caps are the smaller of the bubble width and a fixed limit, 240 for a picture
    // and 320 for a strip. At 420 the limits win, giving 240 and 320; at 200 the width wins for
    // both.
    for (auto [width, single, strip] : {std::tuple{420.0, 240.0, 320.0}, std::tuple{200.0, 200.0, 200.0}}) {
        UiMsg image = Of(u"image");
        image.localPath = red;
        auto bubble = std::dynamic_pointer_cast<Border>(w.MakeBubbleInner(image, width));
        EXPECT_EQ(bubble->MaxWidth(), single) << width;
        auto picture = ChildAt<Image>(bubble->Child(), 0);
        EXPECT_EQ(picture->MaxWidth(), single);
        // The height cap stays at 300 whatever the width.
        EXPECT_EQ(picture->MaxHeight(), 300);

        UiMsg set = Of(u"imageset");
        // Expanded, because a collapsed set that is not being sent is drawn as the card stack and
        // not as a strip.
        set.setExpanded = true;
        set.setItems = {ImageSetItem{.localPath = red}, ImageSetItem{.localPath = red}};
        EXPECT_EQ(std::dynamic_pointer_cast<Border>(w.MakeBubbleInner(set, width))->MaxWidth(), strip) << width;
    }
}

TEST_F(BubblesTest, ImageSetsAsStripStackAndUpload)
{
    MainWindow& w = Ready();
    const std::u16string red = WriteFile("red.png", kRedPng);
    UiMsg set = Of(u"imageset", true);
    // The middle item has only a URL, and nothing here waits for it: a thumbnail has its place in
    // the strip whether or not its picture arrives.
    set.setItems = {ImageSetItem{.localPath = red}, ImageSetItem{.url = u"http://127.0.0.1:9/b.png"},
                    ImageSetItem{.localPath = red}};

    // Collapsed: the card stack with its count pill.
    EXPECT_EQ(TextsOf(w.MakeBubbleInner(set, 420)), u"展开 3");

    // Expanded: a strip of three thumbnails and the footer.
    set.setExpanded = true;
    auto strip = std::dynamic_pointer_cast<Border>(w.MakeBubbleInner(set, 420));
    auto column = std::dynamic_pointer_cast<StackPanel>(strip->Child());
    // The grid with the scrolling strip comes first, the footer second.
    ASSERT_EQ(column->Children().Size(), 2u);
    auto scroller = ChildAt<ScrollViewer>(ChildAt<Grid>(column, 0), 0);
    auto thumbs = std::dynamic_pointer_cast<StackPanel>(scroller->Content());
    EXPECT_EQ(thumbs->Children().Size(), 3u);
    EXPECT_EQ(TextsOf(ChildAt<StackPanel>(column, 1)), u"3 张|收起");
    auto first = std::dynamic_pointer_cast<Image>(ChildAt<Border>(thumbs, 0)->Child());
    auto third = std::dynamic_pointer_cast<Image>(ChildAt<Border>(thumbs, 2)->Child());
    // Items one and three name the same file, so they must hold the very same bitmap object, not
    // two equal ones.
    EXPECT_EQ(first->Source(), third->Source()) << "one decode per picture";
    // Thumbnails are decoded smaller than a single picture, which asks for 480 at this bubble
    // width.
    EXPECT_EQ(std::dynamic_pointer_cast<BitmapImage>(first->Source())->DecodePixelWidth(), 280);

    // Sending: the strip even when collapsed, an overlay registered for its
    // upload, no footer and no thumbnail taps.
    set.setExpanded = false;
    set.sending = true;
    set.localKey = u"imgset:{1}";
    set.uploadPercent = 40;
    strip = std::dynamic_pointer_cast<Border>(w.MakeBubbleInner(set, 420));
    column = std::dynamic_pointer_cast<StackPanel>(strip->Child());
    // Only the grid is left; the footer with its collapse link is gone.
    EXPECT_EQ(column->Children().Size(), 1u);
    auto grid = ChildAt<Grid>(column, 0);
    ASSERT_EQ(grid->Children().Size(), 2u);
    // Checked before the lookup below, because operator[] would add an empty entry for a missing
    // key and hide the failure.
    ASSERT_EQ(w.m_uploadViews.count(u"imgset:{1}"), 1u);
    const auto& view = w.m_uploadViews[u"imgset:{1}"];
    EXPECT_EQ(view.overlay, ChildAt<Border>(grid, 1));
    // A set opens with the general wording even though its ring already stands at 40; the number
    // appears with the first progress update. A single picture shows its percentage from the
    // start.
    EXPECT_EQ(view.text->Text(), u"上传中…");
    EXPECT_EQ(view.ring->Value(), 40);
    // Progress reaches the overlay through the registered view, found by the local key, so the
    // bubble is not built again.
    w.UpdateUploadProgress(u"imgset:{1}", 75);
    EXPECT_EQ(view.text->Text(), u"75%");
    EXPECT_EQ(view.ring->Value(), 75);
    // The strip lies under the overlay in the same grid, so its first thumbnail can still be
    // tapped directly here.
    thumbs = std::dynamic_pointer_cast<StackPanel>(ChildAt<ScrollViewer>(grid, 0)->Content());
    Tap(ChildAt<Border>(thumbs, 0));
    // No gallery opened: the overlay layer stays empty.
    EXPECT_EQ(w.OverlayHost()->Visibility(), Visibility::Collapsed);
}

TEST_F(BubblesTest, SingleImageSendStates)
{
    MainWindow& w = Ready();
    const std::u16string red = WriteFile("red.png", kRedPng);
    UiMsg m = Of(u"image", true);
    m.localPath = red;
    m.localKey = u"img:{2}";
    m.sending = true;
    m.uploadPercent = 12;
    auto grid = std::dynamic_pointer_cast<Grid>(std::dynamic_pointer_cast<Border>(w.MakeBubbleInner(m, 420))->Child());
    // The picture itself has no text, so the overlay's percentage is all that is found.
    EXPECT_EQ(TextsOf(grid), u"12%");
    EXPECT_EQ(w.m_uploadViews.at(u"img:{2}").ring->Value(), 12);

    // The same message built again after a failure: uploadPercent is still 12, but the failure
    // line replaces it.
    m.sending = false;
    m.failed = true;
    grid = std::dynamic_pointer_cast<Grid>(std::dynamic_pointer_cast<Border>(w.MakeBubbleInner(m, 420))->Child());
    EXPECT_EQ(TextsOf(grid), u"发送失败 · 点击重发");
}

// A failed own picture keeps room for its retry and line when its bitmap
// never loaded, also when the row is built again from the cache.
TEST_F(BubblesTest, AFailedPictureWithoutPixelsShowsItsFailureWhole)
{
    MainWindow& w = Ready();
    UiMsg m = Of(u"image", true);
    // Nothing writes this file, so the load has to fail.
    m.localPath = (m_root / "gone.png").u16string();
    m.localKey = u"img:{3}";
    m.failed = true;
    // The first pass starts the load and lets it fail; the second builds the bubble when the cache
    // already knows the picture, so no new failure event can be relied on to set the layout.
    for (const char* build : {"first", "from the cache"}) {
        auto bubble = std::dynamic_pointer_cast<Border>(w.MakeBubbleInner(m, 420));
        plat::test::PumpUiFor(std::chrono::milliseconds(50));  // the load fails meanwhile
        // The bubble belongs to no window, so it is laid out by hand; the misfit check needs the
        // resulting bounds.
        bubble->LayoutAsRoot({420, 400});
        // A picture that never loaded has no width to give the bubble, and this minimum makes the
        // room for the two texts.
        EXPECT_EQ(bubble->MinWidth(), 160) << build;
        EXPECT_EQ(Joined(LayoutMisfits(*bubble)), "") << build;
        EXPECT_EQ(TextsOf(bubble), u"图片无法显示|发送失败 · 点击重发") << build;
    }
}

// The sent bubble is light green in both themes: its texts keep dark inks.
TEST_F(BubblesTest, TextsOnTheSentBubbleStayDarkInTheDarkTheme)
{
    MainWindow& w = Ready();
    // The theme is set before any bubble is made, so both passes below build theirs under the dark
    // one.
    w.ApplyTheme(true);
    auto colour = [](const std::shared_ptr<Brush>& b) {
        return std::dynamic_pointer_cast<SolidColorBrush>(b)->Color();
    };
    UiMsg text = Of(u"", true);
    text.text = u"收到";
    UiMsg file = Of(u"file", true);
    file.fileName = u"a.pdf";
    file.sizeText = u"1 KB";
    // The received bubble is the control: its light inks show that the dark theme is really in
    // force, so the dark inks on the sent one are not simply the light theme's.
    for (bool mine : {true, false}) {
        text.mine = file.mine = mine;
        // The bubbles are held in named variables because AllIn hands out plain pointers into
        // their trees.
        const auto textBubble = w.MakeBubbleInner(text, 420);
        const auto fileBubble = w.MakeBubbleInner(file, 420);
        auto texts = AllIn<TextBlock>(*textBubble);
        auto card = AllIn<TextBlock>(*fileBubble);
        ASSERT_EQ(texts.size(), 1u);
        ASSERT_EQ(card.size(), 2u);
        const Color primary = mine ? Color{255, 26, 26, 26} : Color{255, 242, 242, 242};
        EXPECT_EQ(colour(texts[0]->Foreground()), primary) << mine;
        EXPECT_EQ(colour(card[0]->Foreground()), primary) << mine;
        // The second text of the card is the status line, which uses the weaker ink.
        const Color secondary = mine ? Color{255, 92, 92, 92} : Color{255, 119, 119, 119};
        EXPECT_EQ(colour(card[1]->Foreground()), secondary) << mine;
    }
}

// A peer's file name, message and the chat's preview show without the
// direction controls that would make "\u202Eexe.txt" read "txt.exe" and a
// link pose as another.
TEST_F(BubblesTest, NamesAndLinksShowWithoutDirectionControls)
{
    // The override sits inside the host name, so a check of the start or end of the link alone
    // would miss it.
    const std::u16string link = u"https://exa\u202Emple.com/moc.elgoog";
    UiMsg file = Of(u"file");
    file.fileName = u"\u202Eexe.txt";
    UiMsg text = Of(u"");
    text.text = link;
    ConvItem chat = Chat(10002, false, {file, text});
    chat.preview = link;
    chat.title = u"\u202E伟张";
    MainWindow& w = OpenWith({chat});
    w.RenderConvList();
    // The detail panel is drawn too, so that all places in the window content that show the title
    // are covered by the search.
    w.RenderDetailPanel();
    std::vector<std::u16string> shown;
    for (auto* t : AllIn<TextBlock>(*w.Content())) shown.push_back(t->Text());
    // The ranges are the embeddings and overrides, U+202A to U+202E, and the isolates, U+2066 to
    // U+2069.
    for (const std::u16string& t : shown)
        for (char16_t c : t)
            EXPECT_FALSE((c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)) << plat::Utf16ToUtf8(t);
    const auto has = [&](const std::u16string& what) {
        return std::find(shown.begin(), shown.end(), what) != shown.end();
    };
    // The loop above would also pass if the names were not shown at all; these lookups prove that
    // the cleaned texts are there, each as a whole text block.
    EXPECT_TRUE(has(u"exe.txt"));
    EXPECT_TRUE(has(u"https://example.com/moc.elgoog"));
    // Cleaning happens on the way to the screen only.
    EXPECT_EQ(w.m_convs[0].messages[1].text, link) << "the message itself stays as it came";
}

// Direction marks reorder a name's dots: "\u200Fpdf\u200F.exe" would read
// "exe.pdf". The file's bubble, a link in a text and the row's preview show
// without them; Hebrew prose keeps its marks.
TEST_F(BubblesTest, FileNamesAndLinksShowWithoutDirectionMarks)
{
    // An address without a scheme: it has to be recognised as a link for its marks to be dropped.
    const std::u16string address = u"\u200Fmoc.knab\u200F.evil.example/login";
    // Two kinds of mark in ordinary prose, which must come through unchanged; dropping marks from
    // every text would fail the last lookup.
    const std::u16string prose = u"\u200F\u05E9\u05DC\u05D5\u05DD \u200Eok";
    UiMsg file = Of(u"file");
    file.fileName = u"\u200Fpdf\u200F.exe";
    UiMsg link = Of(u"");
    link.text = address;
    UiMsg hebrew = Of(u"");
    hebrew.text = prose;
    ConvItem chat = Chat(10002, false, {file, link, hebrew});
    chat.preview = u"\u200Freport\u200F.pdf";
    MainWindow& w = OpenWith({chat});
    w.RenderConvList();
    std::vector<std::u16string> shown;
    for (auto* t : AllIn<TextBlock>(*w.Content())) shown.push_back(t->Text());
    const auto has = [&](const std::u16string& what) {
        return std::find(shown.begin(), shown.end(), what) != shown.end();
    };
    EXPECT_TRUE(has(u"pdf.exe"));
    EXPECT_TRUE(has(u"moc.knab.evil.example/login"));
    EXPECT_TRUE(has(u"report.pdf"));
    EXPECT_TRUE(has(prose));
    EXPECT_EQ(w.m_convs[0].messages[1].text, address) << "the message itself stays as it came";
}

// The window's cache of shown pictures keeps 24 MiB: with the decodes under
// way (48 MiB) and the viewer's one picture (16 MiB), pictures stay under 100 MB.
TEST_F(BubblesTest, TheWindowsPictureCacheKeepsTwentyFourMebibytes)
{
    // In decimal units the sum is 24 + 48 + 16 = 88 MiB, about 92.3 MB, so raising this size by 8
    // MiB would already pass 100 MB.
    EXPECT_EQ(Ready().m_bitmapCache.MaxBytes(), 24ull * 1024 * 1024);
}

TEST_F(BubblesTest, RowsShowingOnePictureShareOneBitmap)
{
    MainWindow& w = Ready();
    const std::u16string red = WriteFile("red.png", kRedPng);
    UiMsg a = Of(u"image"), b = Of(u"image");
    a.mediaUrl = b.mediaUrl = u"file://" + red;
    auto first = ChildAt<Image>(std::dynamic_pointer_cast<Border>(w.MakeBubbleInner(a, 420))->Child(), 0);
    auto second = ChildAt<Image>(std::dynamic_pointer_cast<Border>(w.MakeBubbleInner(b, 420))->Child(), 0);
    // Two pictures without a source would compare equal below, so the first must have one.
    ASSERT_TRUE(first->Source());
    EXPECT_EQ(first->Source(), second->Source());
    // Twice the 240 cap of a single picture in a bubble this wide.
    EXPECT_EQ(std::dynamic_pointer_cast<BitmapImage>(first->Source())->DecodePixelWidth(), 480);
}

TEST_F(BubblesTest, AMissingLocalPictureFallsBackToItsUrlAtTheBubblesWidth)
{
    MainWindow& w = Ready();
    const std::u16string blue = WriteFile("blue.png", kBluePng);
    UiMsg m = Of(u"image", true);
    m.localPath = (m_root / "gone.png").u16string();
    m.mediaUrl = u"file://" + blue;
    auto image = ChildAt<Image>(std::dynamic_pointer_cast<Border>(w.MakeBubbleInner(m, 200))->Child(), 0);
    // The source is read afresh at each try, because the fallback may put another bitmap in place
    // of the one the image started with.
    ASSERT_TRUE(plat::test::PumpUntil(
        [&] {
            auto bitmap = std::dynamic_pointer_cast<BitmapImage>(image->Source());
            return bitmap && bitmap->IsLoaded();
        },
        std::chrono::seconds(2)));
    auto shown = std::dynamic_pointer_cast<BitmapImage>(image->Source());
    EXPECT_EQ(shown->UriSource(), m.mediaUrl);
    // The bubble is 200 wide, below the 240 limit, so the cap is 200 and the request 400.
    EXPECT_EQ(shown->DecodePixelWidth(), 400) << "asked at twice the cap";
    EXPECT_EQ(shown->PixelWidth(), 20) << "and never enlarged to it";
    // The key is "f:" and the local path. A later row with the same missing file finds the loaded
    // copy there.
    EXPECT_EQ(w.m_bitmapCache.Find(u"f:" + m.localPath), shown) << "the local entry now holds the sent copy";
}

TEST_F(BubblesTest, ToggleAndRetryFindTheirMessage)
{
    const std::u16string red = WriteFile("red.png", kRedPng);
    UiMsg set = Of(u"imageset");
    set.rowKey = 0;
    set.setItems = {ImageSetItem{.localPath = red}, ImageSetItem{.localPath = red}};
    UiMsg failed = Of(u"image", true);
    failed.rowKey = 0;
    failed.localPath = red;
    failed.localKey = u"img:{3}";
    failed.failed = true;
    failed.meta = u"10:00 · 发送失败";
    MainWindow& w = OpenWith({Chat(10002, false, {set, failed}), Chat(10003, false, {})});
    // Read from the window, since the messages were handed over with key 0.
    const std::int64_t key = w.m_convs[0].messages[0].rowKey;

    w.ToggleImageSetExpanded(key);
    EXPECT_TRUE(w.m_convs[0].messages[0].setExpanded);
    EXPECT_EQ(TextsOf(Row(0)).find(u"收起") != std::u16string::npos, true) << "the row is rebuilt as the strip";
    w.ToggleImageSetExpanded(key + 1000);  // unknown: nothing
    EXPECT_TRUE(w.m_convs[0].messages[0].setExpanded);

    // The retry button finds the chat by its target after the list was reordered.
    // Row 1: line, bubble, grid, shade, column, button.
    auto bubble = std::dynamic_pointer_cast<Border>(ChildAt<StackPanel>(Row(1), 0)->Children().GetAt(0));
    auto shade = ChildAt<Border>(bubble->Child(), 1);
    auto retry = ChildAt<Button>(shade->Child(), 0);
    ASSERT_TRUE(retry);
    // The chat moves from index 0 to 1 and the active index follows it, so a button that
    // remembered the old index would now reach the wrong chat.
    std::swap(w.m_convs[0], w.m_convs[1]);
    w.m_activeConv = 1;
    retry->RaiseClick();
    const UiMsg& after = w.m_convs[1].messages[1];
    EXPECT_FALSE(after.failed);
    EXPECT_TRUE(after.sending);
    EXPECT_EQ(after.meta, u"");
    ++w.m_session;  // no service here: the upload the retry started ends at its first wait

    // Gone from the list: the tap does nothing.
    UiMsg gone = w.m_convs[1].messages[1];
    gone.failed = true;
    gone.sending = false;
    w.m_convs.erase(w.m_convs.begin() + 1);
    // One chat is left, so 0 is the only valid index.
    w.m_activeConv = 0;
    w.m_convs[0].messages.push_back(gone);  // elsewhere now, under the same key
    // The button still aims at the removed chat. The same local key in another chat must not be
    // enough to start a retry there.
    retry->RaiseClick();
    EXPECT_TRUE(w.m_convs[0].messages.back().failed);
    w.RetryImageUpload(u"img:{3}", 7);  // an index out of range
    EXPECT_TRUE(w.m_convs[0].messages.back().failed);
}

// A long text shows a part at a time, each "显示更多" adding the next, cut
// after a line break where one is near; a short one is a plain text block.
TEST_F(BubblesTest, ALongTextShowsInPartsUntilItsEnd)
{
    std::u16string text;
    // Every 30th piece ends a line, so a line is 29 × 8 + 7 = 239 units long. Below the limit of
    // 3000 the last break ends at 12 × 239 = 2868, near enough for the cut to fall there.
    for (int i = 0; text.size() < 10000; ++i) text += i % 30 == 29 ? u"第一行文字。\n" : u"很长的消息正文。";
    // The loop can overshoot by up to 7 units; this trims the text to an exact length.
    text.resize(10000);
    UiMsg longOne = Of(u"text");
    longOne.rowKey = 0;
    longOne.text = text;
    UiMsg shortOne = Of(u"text");
    shortOne.rowKey = 0;
    // Exactly 3000 units, the longest text that is checked to stay in one plain block.
    shortOne.text = text.substr(0, 3000);
    MainWindow& w = OpenWith({Chat(10002, false, {longOne, shortOne})});
    const auto bubbleOf = [&](std::size_t row) {
        // A received bubble is the second child of its line; an own one, as in the retry test, is
        // the first.
        return std::dynamic_pointer_cast<Border>(ChildAt<StackPanel>(Row(row), 0)->Children().GetAt(1));
    };
    EXPECT_EQ(std::dynamic_pointer_cast<TextBlock>(bubbleOf(1)->Child())->Text(), shortOne.text);

    auto column = std::dynamic_pointer_cast<StackPanel>(bubbleOf(0)->Child());
    ASSERT_TRUE(column);
    auto more = std::dynamic_pointer_cast<Button>(column->Children().GetAt(column->Children().Size() - 1));
    ASSERT_TRUE(more);
    EXPECT_EQ(TextsOf(more), u"显示更多");
    // The bound on clicks ends the test with a failure instead of an endless loop if the button
    // never hides.
    for (int clicks = 0; more->Visibility() == Visibility::Visible && clicks < 10; ++clicks) more->RaiseClick();
    EXPECT_EQ(more->Visibility(), Visibility::Collapsed);
    // The parts in order are the whole text, less the line breaks they were cut after.
    std::size_t at = 0;
    // 10000 units at no more than 3000 a part need at least four parts, and the button is the
    // fifth child.
    ASSERT_GE(column->Children().Size(), 5u);
    for (std::size_t i = 0; i + 1 < column->Children().Size(); ++i) {
        const std::u16string part = std::dynamic_pointer_cast<TextBlock>(column->Children().GetAt(i))->Text();
        EXPECT_LE(part.size(), 3000u);
        EXPECT_EQ(text.compare(at, part.size(), part), 0) << "part " << i;
        at += part.size();
        // The break at a cut belongs to neither part, so it is stepped over before the next
        // comparison.
        if (at < text.size() && text[at] == u'\n') ++at;
    }
    // Reaching the end proves that no tail was left out once the button hid.
    EXPECT_EQ(at, text.size());
    EXPECT_EQ(w.m_convs[0].messages[0].text, text);
}

TEST_F(BubblesTest, BubbleHandlersDoNotKeepTheWindowAlive)
{
    MainWindow& w = Ready();
    const std::u16string red = WriteFile("red.png", kRedPng);
    // One message for each kind of tap: opening a file, viewing a picture and playing a voice
    // message.
    UiMsg file = Of(u"file");
    file.fileName = u"a.pdf";
    UiMsg image = Of(u"image");
    image.mediaUrl = u"file://" + red;
    UiMsg voice = Of(u"voice");
    voice.mediaUrl = u"http://h/v.mp3";
    // Keeps the bubbles, and with them their tap handlers, alive beyond the window.
    std::vector<std::shared_ptr<UIElement>> kept;
    for (const UiMsg& m : {file, image, voice}) kept.push_back(w.MakeBubbleInner(m, 420));
    std::weak_ptr<MainWindow> weak = m_window;
    // From here on the reference w is dead and must not be used. A handler that held a strong
    // pointer to the window would keep the weak one from expiring.
    m_window.reset();
    EXPECT_TRUE(weak.expired());
    for (const auto& bubble : kept) Tap(bubble);  // a tap after the window is gone does nothing
}

}  // namespace
