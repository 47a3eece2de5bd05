// The favorites page in the window signed in to the local service: counts,
// chips, sections, search, cards, opening by kind, the note's star and the
// stars of each account.
#include <algorithm>
#include <filesystem>

#include "common/AppFolder.h"
#include "common/Brushes.h"
#include "common/Format.h"
#include "common/Urls.h"
#include "platform/core/File.h"
#include "platform/desktop/Clipboard.h"
#include "platform/desktop/Launcher.h"
#include "platform/media/MediaPlayer.h"
#include "platform/ui/Automation.h"
#include "platform/ui/BitmapImage.h"
#include "platform/ui/Image.h"
#include "platform/ui/RoutedEvents.h"
#include "platform/ui/TextInputs.h"
#include "tests/favorites/FavFixture.h"

namespace veltra::test {
namespace {

using namespace plat::ui;
using plat::desktop::Launcher;
using plat::desktop::LaunchKind;
using Texts = std::vector<std::u16string>;

// Runs on a window signed in to the local service and puts a sink in place of the desktop
// launcher, so a test reads in m_launched what would have been opened. Tests write m_convs and
// m_favKeys straight into the window, open the page and read its texts back in the order they are
// drawn.
class FavoritesPageTest : public ServiceWindowFixture {
protected:
    void SetUp() override
    {
        ServiceWindowFixture::SetUp();
        // Records the kind and the target and answers true, so a launch counts as done while
        // nothing opens on the desktop.
        Launcher::SetSinkForTesting([this](LaunchKind kind, const std::u16string& target) {
            m_launched.push_back((kind == LaunchKind::Uri ? u"uri " : u"file ") + target);
            return true;
        });
    }
    void TearDown() override
    {
        // The sink captures this fixture, so it has to go before the fixture does; otherwise a
        // later launch would write into a destroyed m_launched.
        Launcher::SetSinkForTesting({});
        ServiceWindowFixture::TearDown();
    }

    MainWindow& SignedIn()
    {
        MainWindow& w = Build();
        SignIn();
        return w;
    }
    std::u16string Seed(const char* name) const
    {
        return m_svc->BaseUrl() + u"/uploads/seed/" + plat::Utf8ToUtf16(name);
    }
    // Three images, two files, one voice clip, four links and two starred notes, in two chats.
    void LoadFixture(MainWindow& w)
    {
        // Text 104 gives two links and, being starred, a note as well; 204 and 205 give one link
        // each and no note; 206 is starred and has no link. That makes the four links and two
        // notes.
        w.m_convs = {Chat(9001, true, u"项目讨论组",
                          {Media(101, u"image", Seed("whiteboard.png")), Media(102, u"image", Seed("prototype.png")),
                           Media(103, u"file", u"https://files.example/w.docx", u"周报.docx", u"24 KB"),
                           TextMsg(104, u"看 https://a.example/x 和 https://b.example/y", true)}),
                     Chat(9002, false, u"王芳",
                          {Media(201, u"image", Seed("westlake-1.png")),
                           Media(202, u"file", u"https://files.example/d.pdf", u"设计稿.pdf"),
                           Media(203, u"voice", u"https://files.example/v.wav"),
                           TextMsg(204, u"资料在 https://c.example/docs，请看"), TextMsg(205, u"(https://d.example/p)"),
                           TextMsg(206, u"明天见")})};
        // Set after the chats because the keys are made from the messages in them; indexes 3 and 5
        // are 104 and 206. The assignment replaces the whole set, so stars loaded at sign-in don't
        // count.
        w.m_favKeys = {w.MakeFavKey(w.m_convs[0], w.m_convs[0].messages[3]),
                       w.MakeFavKey(w.m_convs[1], w.m_convs[1].messages[5])};
    }
    static void OpenPage(MainWindow& w) { w.NavFavoritesButton()->RaiseClick(); }
    // Chips go by place: 0 all, 1 images, 2 files, 3 links, 4 notes, 5 clips. m_favFilter uses the
    // same numbers.
    static std::shared_ptr<UIElement> Chip(MainWindow& w, int i) { return w.FavChipsPanel()->Children().GetAt(i); }
    static Texts ChipTexts(MainWindow& w) { return TextsIn(*w.FavChipsPanel()); }
    static Texts ContentTexts(MainWindow& w) { return TextsIn(*w.FavContentPanel()); }
    static void DoubleTap(const std::shared_ptr<UIElement>& element)
    {
        // Raised on the element itself, without hit testing, so it also works on a card that was
        // just made and never put in the window. An element without input state is passed over
        // silently.
        GestureRoutedEventArgs args(Point{1, 1});
        args.SetOriginalSource(element);
        if (auto* in = element->InputIfAny()) in->DoubleTapped.Raise(element, args);
    }
    static FavItem ItemOf(MainWindow& w, const std::u16string& kind)
    {
        // Takes the first match in the page's order, the newest: for a text in LoadFixture that is
        // 明天见. With no match the test is marked failed but runs on with an empty item.
        for (const FavItem& item : w.BuildFavItems())
            if (item.kind == kind) return item;
        ADD_FAILURE() << "no item of kind " << plat::Utf16ToUtf8(kind);
        return {};
    }
    static std::u16string OverlayImageUri(MainWindow& w)
    {
        // A hidden overlay and one without a bitmap both give an empty string, so the caller's
        // comparison fails instead of a null pointer being followed.
        if (w.OverlayHost()->Visibility() != Visibility::Visible) return {};
        for (Image* image : AllIn<Image>(*w.OverlayHost()))
            if (auto bitmap = std::dynamic_pointer_cast<BitmapImage>(image->Source())) return bitmap->UriSource();
        return {};
    }

    // In the order of the launches, as "uri " or "file " and the target. It grows through a test,
    // so tests that loop over cases clear it before each.
    std::vector<std::u16string> m_launched;
};

TEST_F(FavoritesPageTest, CountsChipsAndTheSectionsOfAll)
{
    MainWindow& w = SignedIn();
    LoadFixture(w);
    OpenPage(w);
    // The header counts all items, 3 + 2 + 4 + 2 + 1 = 12. The first chip's 6 is images, files and
    // clips, 3 + 2 + 1.
    EXPECT_EQ(w.FavCountText()->Text(), u"12 项内容");
    EXPECT_EQ(ChipTexts(w), (Texts{u"全部 6", u"图片 3", u"文件 2", u"链接 4", u"笔记 2", u"音视频 1"}));
    auto selected = std::dynamic_pointer_cast<Border>(Chip(w, 0));
    EXPECT_EQ(selected->Background(), veltra::BrushRes(u"SelectedBrush"));
    EXPECT_EQ(std::dynamic_pointer_cast<Border>(Chip(w, 1))->Background(), nullptr);

    // Files, images, clips, notes; links only under their own chip.
    auto& content = w.FavContentPanel()->Children();
    // Four sections, each a header followed by its grid, so headers sit at the even indexes and
    // the loop steps by two. A section without items would have neither and shift those after it.
    ASSERT_EQ(content.Size(), 8u);
    Texts headers;
    for (std::size_t i = 0; i < content.Size(); i += 2)
        headers.push_back(std::dynamic_pointer_cast<TextBlock>(content.GetAt(i))->Text());
    EXPECT_EQ(headers, (Texts{u"文件", u"图片", u"音视频", u"星标笔记"}));
    auto files = std::dynamic_pointer_cast<Grid>(content.GetAt(1));
    auto images = std::dynamic_pointer_cast<Grid>(content.GetAt(3));
    ASSERT_TRUE(files && images);
    EXPECT_EQ(files->ColumnDefinitions().Size(), 2u);
    EXPECT_EQ(images->ColumnDefinitions().Size(), 4u);
    EXPECT_EQ(images->Children().Size(), 3u);
    const Texts texts = ContentTexts(w);
    // Text 0 is the section's header, so 1 to 4 are the two file cards, the last chat's first.
    // 设计稿.pdf came without a size, so its second line is the chat's name with no dot after it.
    EXPECT_EQ(Texts(texts.begin() + 1, texts.begin() + 5),
              (Texts{u"设计稿.pdf", u"王芳", u"周报.docx", u"项目讨论组 · 24 KB"}));
    // Whole texts are compared: the note of 104 has the first two addresses inside its sentence,
    // and that is no link card.
    for (const auto& link : {u"https://a.example/x", u"https://b.example/y", u"https://d.example/p"})
        EXPECT_EQ(std::count(texts.begin(), texts.end(), link), 0);
    // Notes come last, each as its text and then sender and chat. In a chat with one person the
    // two names are the same, hence 王芳 · 王芳.
    EXPECT_EQ(Texts(texts.end() - 4, texts.end()),
              (Texts{u"明天见", u"王芳 · 王芳", u"看 https://a.example/x 和 https://b.example/y", u"我 · 项目讨论组"}));
}

// A visit after messages arrived and changed shows what a first visit shows.
TEST_F(FavoritesPageTest, AVisitAfterArrivalsShowsWhatAFirstVisitShows)
{
    MainWindow& w = SignedIn();
    LoadFixture(w);
    OpenPage(w);
    // Leaves the page, so that the messages change while it isn't shown and opening it again is a
    // second visit.
    w.NavChatsButton()->RaiseClick();
    std::vector<UiMsg>& group = w.m_convs[0].messages;
    group.push_back(Media(105, u"image", Seed("westlake-2.png")));
    group.push_back(TextMsg(106, u"新的 https://e.example/z", true));
    // One picture goes and one came, so the images stay at 3. Text 106 adds a link and, once
    // starred, a note, which takes links from 4 to 5 and notes from 2 to 3.
    group.erase(group.begin());  // the oldest picture left the kept history
    w.m_convs[1].messages[2].mediaUrl = u"https://files.example/v2.wav";
    w.m_favKeys.insert(w.MakeFavKey(w.m_convs[0], group.back()));
    for (int chip = 0; chip < 6; ++chip) {
        // Writing the field draws nothing by itself; opening the page then draws under that chip.
        w.m_favFilter = chip;
        OpenPage(w);
        const Texts visited = ContentTexts(w), chips = ChipTexts(w);
        const std::u16string count = w.FavCountText()->Text();
        // The texts were copied above, before this redraw from an empty memo replaces them.
        w.m_favMemo = {};
        w.RenderFavorites();
        EXPECT_EQ(visited, ContentTexts(w)) << chip;
        EXPECT_EQ(chips, ChipTexts(w)) << chip;
        EXPECT_EQ(count, w.FavCountText()->Text()) << chip;
        if (chip == 0) {
            EXPECT_EQ(chips, (Texts{u"全部 6", u"图片 3", u"文件 2", u"链接 5", u"笔记 3", u"音视频 1"}));
        }
    }
}

TEST_F(FavoritesPageTest, EveryChipsViewAndTheEmptyPage)
{
    MainWindow& w = SignedIn();
    LoadFixture(w);
    OpenPage(w);
    struct Case {
        int chip;
        Texts texts;
    };
    // Links follow the newest message first, d before c, but the two of message 104 keep their
    // reading order, a before b. The image cards have no text at all, hence the empty row for chip
    // 1.
    const Case cases[] = {
        {3,
         {u"https://d.example/p", u"王芳 · 王芳", u"https://c.example/docs，请看", u"王芳 · 王芳",
          u"https://a.example/x", u"我 · 项目讨论组", u"https://b.example/y", u"我 · 项目讨论组"}},
        {4, {u"明天见", u"王芳 · 王芳", u"看 https://a.example/x 和 https://b.example/y", u"我 · 项目讨论组"}},
        {5, {u"语音消息", u"王芳 · 语音"}},
        {2, {u"设计稿.pdf", u"王芳", u"周报.docx", u"项目讨论组 · 24 KB"}},
        {1, {}},
    };
    for (const Case& c : cases) {
        WindowFixture::Tap(Chip(w, c.chip));
        EXPECT_EQ(w.m_favFilter, c.chip);
        EXPECT_EQ(ContentTexts(w), c.texts) << c.chip;
        EXPECT_EQ(std::dynamic_pointer_cast<Border>(Chip(w, c.chip))->Background(), veltra::BrushRes(u"SelectedBrush"));
    }

    // Nothing loaded: every chip shows its label alone and the empty state.
    w.m_convs.clear();
    // Both stars are still in m_favKeys, but a star without its loaded message gives no item.
    for (int chip = 0; chip < 6; ++chip) {
        WindowFixture::Tap(Chip(w, chip));
        EXPECT_EQ(ContentTexts(w), (Texts{u"暂无内容"})) << chip;
    }
    EXPECT_EQ(w.FavCountText()->Text(), u"0 项内容");
    // The header writes its zero out, while a chip with nothing to count drops the number.
    EXPECT_EQ(ChipTexts(w), (Texts{u"全部", u"图片", u"文件", u"链接", u"笔记", u"音视频"}));
}

TEST_F(FavoritesPageTest, OnlyLinksShowUnderTheirChipAlone)
{
    MainWindow& w = SignedIn();
    w.m_convs = {Chat(9002, false, u"王芳", {TextMsg(1, u"https://a.example/x")})};
    // Without a star the text is no note, so its link is the one item of the page.
    w.m_favKeys.clear();
    OpenPage(w);
    // The link is neither counted nor shown under the first chip, which therefore has no number
    // and the empty state, though the page isn't empty.
    EXPECT_EQ(ChipTexts(w), (Texts{u"全部", u"图片", u"文件", u"链接 1", u"笔记", u"音视频"}));
    EXPECT_EQ(ContentTexts(w), (Texts{u"暂无内容"}));
    WindowFixture::Tap(Chip(w, 3));
    EXPECT_EQ(ContentTexts(w), (Texts{u"https://a.example/x", u"王芳 · 王芳"}));
}

// A peer's file name "\u202Eexe.txt" would show as "txt.exe": neither a card
// nor the note shows a direction control; the note still copies as it came.
TEST_F(FavoritesPageTest, PeersTextsShowWithoutDirectionControlsOnEveryCard)
{
    MainWindow& w = SignedIn();
    const std::u16string note = u"\u2067看\u202Ehttps://e.example/\u202Dx\u2069";
    w.m_convs = {Chat(9003, true, u"\u202E群\u202C",
                      {Media(301, u"file", u"https://files.example/e.txt", u"\u202Eexe.txt", u"1 KB"),
                       Media(302, u"file", u"https://files.example/f.txt", u"\u2066f.txt\u2069"),
                       Media(303, u"video", u"https://files.example/v.mp4", u"\u202Bclip.mp4"), TextMsg(304, note)})};
    w.m_favKeys = {w.MakeFavKey(w.m_convs[0], w.m_convs[0].messages[3])};
    OpenPage(w);
    const auto hasControl = [](const std::u16string& text) {
        return std::any_of(text.begin(), text.end(), [](char16_t c) { return veltra::IsDirectionControl(c); });
    };
    struct Case {
        int chip;
        Texts texts;
    };
    // The chat's own name carries controls as well and must come out as 群 on each card. There is
    // no image here, so the first chip shows three sections instead of four.
    const Case cases[] = {
        {0,
         {u"文件", u"f.txt", u"群", u"exe.txt", u"群 · 1 KB", u"音视频", u"clip.mp4", u"群 · 视频", u"星标笔记",
          u"看https://e.example/x", u"群 · 群"}},
        {2, {u"f.txt", u"群", u"exe.txt", u"群 · 1 KB"}},
        {3, {u"https://e.example/x", u"群 · 群"}},
        {4, {u"看https://e.example/x", u"群 · 群"}},
        {5, {u"clip.mp4", u"群 · 视频"}},
    };
    for (const Case& c : cases) {
        WindowFixture::Tap(Chip(w, c.chip));
        const Texts texts = ContentTexts(w);
        EXPECT_EQ(texts, c.texts) << c.chip;
        EXPECT_FALSE(std::any_of(texts.begin(), texts.end(), hasControl)) << c.chip;
    }

    DoubleTap(w.MakeFavNoteCard(ItemOf(w, u"text")));
    const Texts shown = TextsIn(*w.OverlayHost());
    EXPECT_FALSE(std::any_of(shown.begin(), shown.end(), hasControl));
    EXPECT_NE(std::find(shown.begin(), shown.end(), u"看https://e.example/x"), shown.end());
    // The first button copies and the second closes. The clipboard gets the item's text, not the
    // cleaned one on the screen.
    auto buttons = AllIn<Button>(*w.OverlayHost());
    ASSERT_EQ(buttons.size(), 2u);
    buttons[0]->RaiseClick();
    EXPECT_EQ(plat::desktop::Clipboard::GetText(), note);
}

TEST_F(FavoritesPageTest, TheSearchFoldsCapitalsAndLeavesTheCounts)
{
    MainWindow& w = SignedIn();
    LoadFixture(w);
    OpenPage(w);
    struct Case {
        std::u16string typed;
        int chip;
        Texts texts;
    };
    // The first two rows differ in capitals alone and must find the same link. The next two keep
    // the typed name and change the chip, which shows that search and chip narrow the page
    // together.
    const Case cases[] = {
        {u"HTTPS://C.EXAMPLE", 3, {u"https://c.example/docs，请看", u"王芳 · 王芳"}},
        {u"https://c.example", 3, {u"https://c.example/docs，请看", u"王芳 · 王芳"}},
        {u"项目讨论组", 4, {u"看 https://a.example/x 和 https://b.example/y", u"我 · 项目讨论组"}},
        {u"项目讨论组", 2, {u"周报.docx", u"项目讨论组 · 24 KB"}},
        {u"不存在的", 0, {u"暂无内容"}},
        {u"不存在的", 3, {u"暂无内容"}},
    };
    for (const Case& c : cases) {
        w.m_favFilter = c.chip;
        w.FavSearchBox()->Text(c.typed);
        // The page is drawn from m_favQuery, so the typed text has to be there before the redraw
        // below. It is kept as typed, capitals included.
        ASSERT_TRUE(plat::test::PumpUntil([&] { return w.m_favQuery == c.typed; }, std::chrono::seconds(5)));
        w.RenderFavorites();  // the same text typed again raises no change
        EXPECT_EQ(ContentTexts(w), c.texts) << plat::Utf16ToUtf8(c.typed) << " chip " << c.chip;
        // Counts come from all items, so they stay at 12 and 6 even where the search finds
        // nothing.
        EXPECT_EQ(w.FavCountText()->Text(), u"12 项内容");
        EXPECT_EQ(ChipTexts(w)[0], u"全部 6");
    }
    // A conversation's name finds all of its items.
    w.FavSearchBox()->Text(u"项目讨论组");
    w.m_favFilter = 0;
    w.RenderFavorites();
    // Child 3 is the grid of the second section, the images. The group's two remain and the one
    // from 王芳 is gone.
    EXPECT_EQ(std::dynamic_pointer_cast<Grid>(w.FavContentPanel()->Children().GetAt(3))->Children().Size(), 2u);
}

TEST_F(FavoritesPageTest, NineImagesTakeThreeRowsOfFourAndTheSelectedChipRedrawsTheSame)
{
    MainWindow& w = SignedIn();
    std::vector<UiMsg> images;
    for (int i = 1; i <= 9; ++i) images.push_back(Media(i, u"image", Seed("whiteboard.png")));
    w.m_convs = {Chat(9002, false, u"王芳", images)};
    OpenPage(w);
    WindowFixture::Tap(Chip(w, 1));
    auto grid = std::dynamic_pointer_cast<Grid>(w.FavContentPanel()->Children().GetAt(0));
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->RowDefinitions().Size(), 3u);
    EXPECT_EQ(grid->ColumnDefinitions().Size(), 4u);
    ASSERT_EQ(grid->Children().Size(), 9u);
    // The ninth image has index 8: 8 / 4 = row 2, and the remainder 0 is its column.
    auto last = grid->Children().GetAt(8);
    EXPECT_EQ(Grid::GetRow(last), 2);
    EXPECT_EQ(Grid::GetColumn(last), 0);

    // Tapped again: the same page, and no picture decoded again.
    const std::size_t cached = w.m_bitmapCache.Size();
    // The pointer is kept to be compared after the second tap: the same object means the bitmap
    // was used again, which equal addresses alone wouldn't show.
    auto before = std::dynamic_pointer_cast<Image>(std::dynamic_pointer_cast<Border>(last)->Child())->Source();
    WindowFixture::Tap(Chip(w, 1));
    EXPECT_EQ(w.m_favFilter, 1);
    // The grid is looked up again because the tap draws the page anew.
    auto again = std::dynamic_pointer_cast<Grid>(w.FavContentPanel()->Children().GetAt(0));
    ASSERT_EQ(again->Children().Size(), 9u);
    EXPECT_EQ(std::dynamic_pointer_cast<Image>(std::dynamic_pointer_cast<Border>(again->Children().GetAt(8))->Child())
                  ->Source(),
              before);
    EXPECT_EQ(w.m_bitmapCache.Size(), cached);
    auto bitmap = std::dynamic_pointer_cast<BitmapImage>(before);
    ASSERT_TRUE(bitmap);
    // Decoded at a width of 260 pixels instead of the picture's own, which bounds the memory a
    // page of pictures takes.
    EXPECT_EQ(bitmap->DecodePixelWidth(), 260);
}

TEST_F(FavoritesPageTest, OpeningEachKind)
{
    MainWindow& w = SignedIn();
    const std::u16string saved = plat::JoinPath(veltra::PrivateTempFolder(), u"fav-open-test.pdf");
    plat::WriteFileAtomic(saved, "%PDF-1.4\n");
    w.m_convs = {Chat(
        9002, false, u"王芳",
        {Media(1, u"image", u"/tmp/local-picture.png"), Media(2, u"file", saved), Media(3, u"file", u"/etc/hostname"),
         Media(4, u"video", u"https://files.example/v.mp4"), Media(5, u"voice", u"https://files.example/v.wav")})};
    // Newest first, so the indexes run against the list above: 0 voice, 1 video, 2 /etc/hostname,
    // 3 the saved PDF, 4 the image.
    std::vector<FavItem> items = w.BuildFavItems();

    // The image goes to the viewer with its local path as it is.
    DoubleTap(w.MakeFavImageCard(items[4]));
    EXPECT_EQ(OverlayImageUri(w), veltra::MakeUri(u"/tmp/local-picture.png").AbsoluteUri());
    w.HideOverlay();

    // Files and clips only through the opening policy; the voice clip to the player.
    DoubleTap(w.MakeFavFileCard(items[3]));
    DoubleTap(w.MakeFavFileCard(items[2]));
    DoubleTap(w.MakeFavMediaCard(items[1]));
    // Three double taps, two launches: the PDF in the private temp folder opens as a file and the
    // video as an address, while /etc/hostname is refused.
    EXPECT_EQ(m_launched, (Texts{u"file " + saved, u"uri https://files.example/v.mp4"}));
    // Set before the tap that starts the player, and taken back below so that it doesn't stay on
    // for other tests.
    plat::media::SetMediaPlayerFakeForTesting(true);
    DoubleTap(w.MakeFavMediaCard(items[0]));
    ASSERT_TRUE(w.m_mediaPlayer);
    EXPECT_EQ(w.m_mediaPlayer->Source(), u"https://files.example/v.wav");
    EXPECT_EQ(w.m_mediaPlayer->PlaybackState(), plat::media::MediaPlaybackState::Playing);
    plat::media::SetMediaPlayerFakeForTesting(std::nullopt);
    plat::RemoveFile(saved);
}

// A file the user sent is still at the path it was picked from until it is
// uploaded: it opens from there, its type still judged; a peer's never does.
TEST_F(FavoritesPageTest, TheUsersOwnLocalFileOpensFromWhereItWasPicked)
{
    MainWindow& w = SignedIn();
    const std::u16string documents = plat::Utf8ToUtf16((m_root / "文档").string());
    std::filesystem::create_directories(plat::Utf16ToUtf8(documents));
    const std::u16string report = documents + u"/周报.pdf", script = documents + u"/run.sh";
    plat::WriteFileAtomic(report, "%PDF-1.4\n");
    plat::WriteFileAtomic(script, "echo hi\n");
    const auto own = [](std::int64_t id, const std::u16string& path) {
        UiMsg m = Media(id, u"file", path);
        m.mine = true;
        return m;
    };
    struct Case {
        const char* name;
        UiMsg msg;
        Texts launched;
    };
    // The first and last rows name the same existing file, so the sender alone decides between
    // them. The script exists too: it is refused for its type, not because it is absent.
    const Case cases[] = {
        {"own, not yet uploaded", own(1, report), {u"file " + report}},
        {"own, of a type never opened", own(2, script), {}},
        {"a peer's path elsewhere", Media(3, u"file", report), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_launched.clear();
        w.m_convs = {Chat(9002, false, u"王芳", {c.msg})};
        DoubleTap(w.MakeFavFileCard(ItemOf(w, u"file")));
        EXPECT_EQ(m_launched, c.launched);
    }
}

TEST_F(FavoritesPageTest, ALinkOpensOnlyAsAWebAddress)
{
    MainWindow& w = SignedIn();
    struct Case {
        std::u16string link;
        Texts launched;
    };
    const Case cases[] = {
        {u"https://a.example/x?q=1", {u"uri https://a.example/x?q=1"}},
        {u"http://b.example", {u"uri http://b.example"}},
        {u"http://", {}},
        {u"ftp://a.example/x", {}},
        {u"file:///etc/hostname", {}},
        {u"javascript:alert(1)", {}},
    };
    for (const Case& c : cases) {
        m_launched.clear();
        FavItem item;
        // Filled in by hand, since extraction finds http and https alone and the other schemes
        // would never get as far as a card.
        item.kind = u"link";
        item.link = c.link;
        DoubleTap(w.MakeFavLinkCard(item));
        EXPECT_EQ(m_launched, c.launched) << plat::Utf16ToUtf8(c.link);
    }
}

TEST_F(FavoritesPageTest, TheNoteInTheOverlayCopiesAndCloses)
{
    MainWindow& w = SignedIn();
    LoadFixture(w);
    // The newer of the two starred texts, message 206.
    const FavItem note = ItemOf(w, u"text");
    DoubleTap(w.MakeFavNoteCard(note));
    ASSERT_EQ(w.OverlayHost()->Visibility(), Visibility::Visible);
    const Texts shown = TextsIn(*w.OverlayHost());
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(Texts(shown.begin(), shown.begin() + 2), (Texts{u"笔记", u"明天见"}));
    auto buttons = AllIn<Button>(*w.OverlayHost());
    ASSERT_EQ(buttons.size(), 2u);
    // Copied twice with another text put on the clipboard in between, so the second pass proves a
    // new write. Copying leaves the overlay open.
    for (int i = 0; i < 2; ++i) {
        plat::desktop::Clipboard::SetText(u"别的");
        buttons[0]->RaiseClick();
        EXPECT_EQ(plat::desktop::Clipboard::GetText(), u"明天见") << i;
        EXPECT_EQ(w.OverlayHost()->Visibility(), Visibility::Visible);
    }
    buttons[1]->RaiseClick();
    EXPECT_EQ(w.OverlayHost()->Visibility(), Visibility::Collapsed);
}

// A note of a million characters opens at once within the window: the note
// is laid out as far as it shows, "关闭" stays where a click reaches it, and
// "复制" takes the whole text.
TEST_F(FavoritesPageTest, AMillionCharacterNoteShowsWithinTheWindow)
{
    MainWindow& w = SignedIn();
    w.UpdateNow();
    FavItem item;
    item.kind = u"text";
    // Eleven characters a hundred thousand times over, 1.1 million in all.
    for (int i = 0; i < 100'000; ++i) item.text += u"长文本测试，第一二三。";
    DoubleTap(w.MakeFavNoteCard(item));
    // Layout has to run before the laid length can be read and before the buttons have a place to
    // be clicked at.
    w.UpdateNow();
    auto notes = AllIn<TextBlock>(*w.OverlayHost());
    auto note = std::find_if(notes.begin(), notes.end(), [&](TextBlock* t) { return t->Text() == item.text; });
    ASSERT_NE(note, notes.end());
    // The block holds the whole text, which is how it was found, but lays out less than two per
    // cent of it.
    EXPECT_LT((*note)->LaidLengthForTesting(), 20000);
    auto buttons = AllIn<Button>(*w.OverlayHost());
    ASSERT_EQ(buttons.size(), 2u);
    buttons[0]->RaiseClick();
    EXPECT_EQ(plat::desktop::Clipboard::GetText(), item.text);
    // A click at a point in the window, unlike RaiseClick: it would miss a button that the long
    // note had pushed out of sight.
    automation::Click(w, automation::CenterOf(w, *buttons[1]));
    EXPECT_EQ(w.OverlayHost()->Visibility(), Visibility::Collapsed);
}

TEST_F(FavoritesPageTest, TheNotesStarRemovesItsCardWhereverItsMessageIsNow)
{
    struct Case {
        const char* name;
        std::int64_t serverId;
        bool reorder;
    };
    const Case cases[] = {
        {"assigned server id", 206, false},
        {"negative server id", -3, false},
        {"the list reordered after drawing", 206, true},
    };
    MainWindow& w = SignedIn();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w.m_convs = {Chat(9001, true, u"项目讨论组", {TextMsg(104, u"别的消息")}),
                     Chat(9002, false, u"王芳", {TextMsg(205, u"之前"), TextMsg(c.serverId, u"明天见")})};
        // With server id -3 the key falls back to this row key, p:9002::c77; with 206 it is
        // p:9002::s206.
        w.m_convs[1].messages[1].rowKey = 77;
        const std::u16string key = w.MakeFavKey(w.m_convs[1], w.m_convs[1].messages[1]);
        const std::u16string other = w.MakeFavKey(w.m_convs[0], w.m_convs[0].messages[0]);
        w.m_favKeys = {key};
        OpenPage(w);
        WindowFixture::Tap(Chip(w, 4));
        ASSERT_EQ(ContentTexts(w), (Texts{u"明天见", u"王芳 · 王芳"}));
        // The card was drawn while its chat had index 1, and that index now belongs to the group.
        // The star must find its message by key, not by the old place.
        if (c.reorder) std::swap(w.m_convs[0], w.m_convs[1]);
        // The other chat's message must not be the one toggled.
        auto star = AllIn<Button>(*w.FavContentPanel());
        ASSERT_EQ(star.size(), 1u);
        star[0]->RaiseClick();
        EXPECT_EQ(w.m_favFilter, 4);
        EXPECT_EQ(ContentTexts(w), (Texts{u"暂无内容"}));
        // The star is gone from the set, from the redrawn page and from the account's file, which
        // holds an empty list right after the click. The key of the other chat shows that no star
        // was added there by mistake.
        EXPECT_FALSE(w.m_favKeys.contains(key));
        EXPECT_FALSE(w.m_favKeys.contains(other));
        EXPECT_EQ(ReadBytes(AppFolderPath() / "favorites.10001.json"), "[]");
    }
}

TEST_F(FavoritesPageTest, EachAccountHasOnlyItsOwnStars)
{
    MainWindow& w = SignedIn();
    ASSERT_EQ(w.m_favOwnerId, 10001);
    // Written before the second account signs in, so that its sign-in finds a star to load.
    WriteAppFile("favorites.10002.json", R"(["p:10001::s1"])");
    // The message isn't in the chat's list: the star needs just the chat's index and the message's
    // ids.
    w.ToggleFavorite(0, TextMsg(99, u"林晓的星标"));
    const std::filesystem::path first = AppFolderPath() / "favorites.10001.json";
    const std::string firstBytes = ReadBytes(first);
    ASSERT_NE(firstBytes.find("::s99"), std::string::npos);

    UnnamedButton(u"退出登录")->RaiseClick();
    // Signing out empties the set in memory. That must not be saved as the first account's list,
    // which is why its file is compared byte by byte at the end.
    EXPECT_TRUE(w.m_favKeys.empty());
    EXPECT_EQ(w.m_favOwnerId, 0);

    w.AccountBox()->Text(u"zhangwei");
    w.PasswordField()->Password(u"demo123");
    w.LoginButton()->RaiseClick();
    ASSERT_TRUE(plat::test::PumpUntil([&] { return SignedInAndLoaded(w); }, std::chrono::seconds(10)));
    EXPECT_EQ(w.m_favOwnerId, 10002);
    // Compared as a whole set, so a star left over from the first account would fail here.
    EXPECT_EQ(w.m_favKeys, (std::unordered_set<std::u16string>{u"p:10001::s1"}));
    EXPECT_EQ(ReadBytes(first), firstBytes);
}

}  // namespace
}  // namespace veltra::test
