// The attachment tray and what fills it: tiles and the merge toggle, the
// image and file pickers (through the fake), clipboard paste, and the
// composer aids (mentions and emoji).
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>

#include "common/AppFolder.h"
#include "platform/core/File.h"
#include "platform/core/PlatformError.h"
#include "platform/desktop/Clipboard.h"
#include "platform/desktop/Pickers.h"
#include "platform/ui/Automation.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/FontIcon.h"
#include "platform/ui/ItemsControls.h"
#include "platform/ui/ScrollViewer.h"
#include "platform/ui/TextInputs.h"
#include "tests/composer/ComposerFixture.h"
#include "tests/support/ScopedFileSizeLimit.h"

namespace veltra::test {
namespace {

using namespace plat::ui;
using plat::desktop::Clipboard;
using plat::desktop::DataPackageView;
using plat::desktop::PickerRequest;

// The helpers read the rendered tray by position and type, so they depend on its layout: with the
// toggle showing, panel child 0 is the toggle and child 1 the separator. In a tile, child 0 is the
// card and child 1 the remove button. A change to that layout has to be followed here.
class TrayTest : public ComposerFixture {
protected:
    // The picker fakes capture locals of the test body by reference, so the fake is dropped as
    // soon as the body has returned. Both settings live outside the fixture and would otherwise
    // reach the next test.
    void TearDown() override
    {
        plat::desktop::SetPickerFakeForTesting({});
        Clipboard::SetContentForTesting(nullptr);
        ComposerFixture::TearDown();
    }
    // In tray order, with a path listed as often as it was added.
    std::vector<std::u16string> Paths()
    {
        std::vector<std::u16string> paths;
        for (const auto& a : W().m_attachments) paths.push_back(a.path);
        return paths;
    }
    // The tray's elements: "toggle", "separator", or the tile's file name / "image".
    std::vector<std::u16string> Shown()
    {
        std::vector<std::u16string> out;
        auto& children = W().AttachTrayPanel()->Children();
        for (std::uint32_t i = 0; i < children.Size(); ++i) {
            auto e = children.GetAt(i);
            // The concrete type tells the children apart. A Border directly in the panel is the
            // separator, while a tile keeps its Border inside a Grid. A child of another type
            // would be left out of the result.
            if (std::dynamic_pointer_cast<Button>(e)) out.push_back(u"toggle");
            else if (std::dynamic_pointer_cast<Border>(e)) out.push_back(u"separator");
            else if (auto tile = std::dynamic_pointer_cast<Grid>(e)) {
                // A file's card holds a StackPanel whose second child is the name. An image's card
                // holds something else, so the cast gives null and the tile is reported as
                // "image".
                auto card = std::dynamic_pointer_cast<Border>(tile->Children().GetAt(0));
                auto stack = std::dynamic_pointer_cast<StackPanel>(card->Child());
                out.push_back(stack ? std::dynamic_pointer_cast<TextBlock>(stack->Children().GetAt(1))->Text()
                                    : u"image");
            }
        }
        return out;
    }
    // Looked up anew on each call, so no caller keeps a button from an earlier render. Null when
    // the first child is a tile, so callers must have two images in the tray.
    std::shared_ptr<Button> Toggle()
    {
        return std::dynamic_pointer_cast<Button>(W().AttachTrayPanel()->Children().GetAt(0));
    }
    std::u16string ToggleLabel()
    {
        auto stack = std::dynamic_pointer_cast<StackPanel>(as<UIElement>(Toggle()->Content()));
        return std::dynamic_pointer_cast<TextBlock>(stack->Children().GetAt(1))->Text();
    }
    // The remove button of the tile at that place of the panel.
    std::shared_ptr<Button> RemoveButton(std::uint32_t at)
    {
        // The index counts panel children, not attachments: while the toggle shows, the first tile
        // is at 2.
        auto tile = std::dynamic_pointer_cast<Grid>(W().AttachTrayPanel()->Children().GetAt(at));
        return std::dynamic_pointer_cast<Button>(tile->Children().GetAt(1));
    }
};

// Adding only fills the list here; the panel is compared after RenderAttachTray. The clicks on the
// toggle and on a remove button need no such call, so their handlers must bring the panel up to
// date themselves.
TEST_F(TrayTest, TheMergeToggleShowsFromTwoImagesAndKeepsItsChoiceWhileHidden)
{
    MainWindow& w = Build();
    // Three entries but a single image: the toggle depends on the number of images, not of
    // attachments.
    w.AddTrayImage(u"/pics/a.png", 1);
    w.AddTrayFile(u"/docs/r.pdf", u"r.pdf", 2);
    w.AddTrayFile(u"/docs/s.pdf", u"s.pdf", 2);
    w.RenderAttachTray();
    EXPECT_EQ(w.AttachTray()->Visibility(), Visibility::Visible);
    EXPECT_EQ(Shown(), (std::vector<std::u16string>{u"image", u"r.pdf", u"s.pdf"}));

    w.AddTrayImage(u"b.png", 1);  // no folder: the whole path is its name
    EXPECT_EQ(w.m_attachments.back().displayName, u"b.png");
    w.RenderAttachTray();
    EXPECT_EQ(Shown(), (std::vector<std::u16string>{u"toggle", u"separator", u"image", u"r.pdf", u"s.pdf", u"image"}));
    EXPECT_EQ(ToggleLabel(), u"合并发送");
    Toggle()->RaiseClick();
    EXPECT_FALSE(w.m_mergeImages);
    EXPECT_EQ(ToggleLabel(), u"逐张发送");

    // One image gone: no toggle, the choice kept for when it shows again.
    RemoveButton(5)->RaiseClick();
    // Child 5 was b.png: toggle 0, separator 1, a.png 2, r.pdf 3, s.pdf 4, b.png 5. One image is
    // left, which is below the two the toggle needs.
    EXPECT_EQ(Shown(), (std::vector<std::u16string>{u"image", u"r.pdf", u"s.pdf"}));
    EXPECT_FALSE(w.m_mergeImages);
    w.AddTrayImage(u"/pics/c.png", 1);
    w.RenderAttachTray();
    EXPECT_EQ(ToggleLabel(), u"逐张发送");

    // Opening a chat, even the open one, empties the tray and resets the choice.
    w.OpenConversation(w.m_activeConv);
    EXPECT_TRUE(w.m_attachments.empty());
    // The false chosen above must not carry over into the chat just opened.
    EXPECT_TRUE(w.m_mergeImages);
    EXPECT_EQ(w.AttachTray()->Visibility(), Visibility::Collapsed);
    EXPECT_EQ(w.AttachTrayPanel()->Children().Size(), 0u);
}

// Removal goes by path, not by tile, so one click can take several entries. The entries that stay
// keep their relative order.
TEST_F(TrayTest, ARemoveButtonTakesEveryCopyOfItsPathAndKeepsTheOrder)
{
    MainWindow& w = Build();
    w.AddTrayFile(u"/d/1.txt", u"1.txt", 1);
    w.AddTrayFile(u"/d/2.txt", u"2.txt", 1);
    w.AddTrayFile(u"/d/1.txt", u"1.txt", 1);
    w.AddTrayFile(u"/d/3.txt", u"一个很长很长很长的文件名字.txt", 1);
    w.AddTrayFile(u"", u"空", 1);  // no path: not added
    w.RenderAttachTray();
    // Five adds give four tiles: the repeated 1.txt gets a tile of its own, and just the entry
    // without a path is refused.
    ASSERT_EQ(Shown().size(), 4u);
    // A long name ends in an ellipsis within the tile.
    auto tile = std::dynamic_pointer_cast<Grid>(w.AttachTrayPanel()->Children().GetAt(3));
    auto name = std::dynamic_pointer_cast<TextBlock>(
        std::dynamic_pointer_cast<StackPanel>(std::dynamic_pointer_cast<Border>(tile->Children().GetAt(0))->Child())
            ->Children()
            .GetAt(1));
    EXPECT_EQ(name->TextTrimming(), TextTrimming::CharacterEllipsis);
    // The ellipsis needs a bounded width, since a text block free to grow would show the whole
    // name.
    EXPECT_EQ(name->MaxWidth(), 58);

    // With no images there is no toggle, so panel index and attachment index agree. Child 2 is the
    // second 1.txt, and clicking it also takes the first one at 0.
    RemoveButton(2)->RaiseClick();
    EXPECT_EQ(Paths(), (std::vector<std::u16string>{u"/d/2.txt", u"/d/3.txt"}));
    // The first click moves 3.txt to place 0, so the same index removes the next tile. Removing
    // the last one must also collapse the tray.
    RemoveButton(0)->RaiseClick();
    RemoveButton(0)->RaiseClick();
    EXPECT_TRUE(w.m_attachments.empty());
    EXPECT_EQ(w.AttachTray()->Visibility(), Visibility::Collapsed);
}

TEST_F(TrayTest, TilesThatDoNotFitScrollSideways)
{
    MainWindow& w = Build();
    w.LoginOverlay()->Visibility(Visibility::Collapsed);
    for (int i = 0; i < 30; ++i) w.AddTrayFile(u"/d/" + plat::Int64ToText(i) + u".txt", u"f.txt", 1);
    w.RenderAttachTray();
    auto scroller = dynamic_cast<ScrollViewer*>(w.AttachTrayPanel()->Parent());
    ASSERT_TRUE(scroller);
    // The scrollable sizes come out of a layout pass, so one is forced before they are read.
    scroller->UpdateLayout();
    EXPECT_GT(scroller->ScrollableWidth(), 0);
    // Zero height to scroll means the 30 tiles stay in one row instead of wrapping.
    EXPECT_EQ(scroller->ScrollableHeight(), 0);
}

// The tray is not cleared between the cases, so each one is checked against everything picked so
// far. This shows that a cancel or a failure also leaves the earlier entries alone.
TEST_F(TrayTest, ThePickersFillTheTrayInTheirOrderAndCancelOrFailureAddsNothing)
{
    MainWindow& w = OpenChat(kZhangwei);
    // Two edge cases are hidden in these files: the upper-case extension must still count as an
    // image, and the empty b.jpg must be added with size 0.
    const std::u16string a = MakeFile("a.PNG", 3), b = MakeFile("b.jpg", 0), c = MakeFile("c.webp", 5);
    const std::u16string doc = MakeFile("报告.docx", 7);
    struct Case {
        const char* name;
        bool images;
        int answer;  // 0 files, 1 cancel, 2 failure
        std::vector<std::u16string> paths;
    } cases[] = {
        {"three images", true, 0, {a, b, c}},
        {"cancel", true, 1, {}},
        {"failure", false, 2, {}},
        {"a file", false, 0, {doc}},
        {"the same file again", false, 0, {doc}},
    };
    std::vector<std::u16string> expected;
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        // The fake runs on the picker's thread: what it saw is read once `asked` is set.
        PickerRequest seen;
        std::atomic<bool> asked = false;
        plat::desktop::SetPickerFakeForTesting([&](const PickerRequest& r) -> std::optional<std::u16string> {
            // The request is stored before the flag is set. The other way round, the test could
            // read `seen` while this thread is still writing it.
            seen = r;
            asked = true;
            if (cs.answer == 2) throw plat::PlatformError(u"坏了");
            if (cs.answer == 1) return std::nullopt;
            // The picker answers with one path per line, each ended by a newline. No value at all
            // means cancel, and an exception means failure.
            std::u16string lines;
            for (const auto& p : cs.paths) lines += p + u"\n";
            return lines;
        });
        (cs.images ? w.ImageButton() : w.FileButton())->RaiseClick();
        ASSERT_TRUE(PumpUntil([&] { return asked.load(); }));
        // `asked` is set before the fake returns, so the answer still has to travel back to the
        // tray. For cancel and failure this is also the time in which a wrong entry would show up.
        plat::test::PumpUiFor(std::chrono::milliseconds(100));
        EXPECT_EQ(seen.kind, PickerRequest::Kind::OpenFiles);
        EXPECT_EQ(seen.ownerWindow, w.m_hwnd);
        if (cs.images) {
            EXPECT_EQ(seen.typeFilter,
                      (std::vector<std::u16string>{u".png", u".jpg", u".jpeg", u".gif", u".bmp", u".webp"}));
            EXPECT_EQ(seen.viewMode, plat::desktop::PickerViewMode::Thumbnail);
        } else {
            EXPECT_EQ(seen.typeFilter, std::vector<std::u16string>{u"*"});
        }
        // Cancel and failure have no paths and leave `expected` as it was. Picking the same file
        // twice lists it twice, so the loop ends with five entries: a, b, c, doc, doc.
        expected.insert(expected.end(), cs.paths.begin(), cs.paths.end());
        EXPECT_EQ(Paths(), expected);
    }
    EXPECT_TRUE(w.m_attachments[0].isImage);
    EXPECT_EQ(w.m_attachments[1].size, 0u);
    EXPECT_EQ(w.m_attachments[2].size, 5u);
    EXPECT_FALSE(w.m_attachments[3].isImage);
    EXPECT_EQ(w.m_attachments[3].displayName, u"报告.docx");
    EXPECT_EQ(w.m_attachments[3].size, 7u);
    EXPECT_EQ(Shown().front(), u"toggle");

    // A chat without a target on the service opens no picker.
    bool asked = false;
    // The fake of the last round refers to variables that ended with the loop, so it is replaced
    // before a button is pressed again.
    plat::desktop::SetPickerFakeForTesting([&](const PickerRequest&) -> std::optional<std::u16string> {
        asked = true;
        return std::nullopt;
    });
    w.m_convs[w.m_activeConv].targetId = 0;
    w.ImageButton()->RaiseClick();
    w.FileButton()->RaiseClick();
    plat::test::PumpUiFor(std::chrono::milliseconds(100));
    EXPECT_FALSE(asked);
}

// Files win over a picture and a picture wins over text. Text alone is left unhandled, which lets
// the box insert it itself.
TEST_F(TrayTest, APasteTakesFilesAndPicturesIntoTheTrayAndLeavesTextToTheBox)
{
    MainWindow& w = Build();
    const std::u16string png = MakeFile("照片.png", 4), txt = MakeFile("说明.txt", 6), any = MakeFile("x.bin", 2);
    const std::u16string folder = plat::Utf8ToUtf16((m_root / "files").string());
    const std::vector<std::uint8_t> pixels = [] {
        // A 1 × 1 PNG.
        const unsigned char bytes[] = {
            0x89, 'P',  'N',  'G',  0x0d, 0x0a, 0x1a, 0x0a, 0,    0,    0,    0x0d, 'I',  'H',  'D',  'R', 0, 0,
            0,    1,    0,    0,    0,    1,    8,    6,    0,    0,    0,    0x1f, 0x15, 0xc4, 0x89, 0,   0, 0,
            0x0d, 'I',  'D',  'A',  'T',  0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0,    5,    0,   1, 0xff,
            0x89, 0x99, 0x3d, 0x1d, 0,    0,    0,    0,    'I',  'E',  'N',  'D',  0xae, 0x42, 0x60, 0x82};
        return std::vector<std::uint8_t>(std::begin(bytes), std::end(bytes));
    }();
    using Items = std::vector<std::shared_ptr<plat::StorageItem>>;
    // The type is set by hand to test it apart from the extension: the same .png path counts as an
    // image under "image/png" but as a plain file under "Image/png", so the comparison is
    // case-sensitive.
    const auto file = [](const std::u16string& path, const std::u16string& type) {
        return std::make_shared<plat::StorageFile>(path, type);
    };
    // The length of `images` is also the expected number of entries. "folder and file" has two
    // items but expects one, because a folder is passed over.
    struct Case {
        const char* name;
        std::shared_ptr<DataPackageView> view;
        bool handled;
        std::vector<bool> images;  // the entries added, image or file
    } cases[] = {
        {"image/ type",
         std::make_shared<DataPackageView>(std::nullopt, Items{file(png, u"image/png")}, std::vector<std::uint8_t>{}),
         true,
         {true}},
        {"Image/ type",
         std::make_shared<DataPackageView>(std::nullopt, Items{file(png, u"Image/png")}, std::vector<std::uint8_t>{}),
         true,
         {false}},
        {"empty type",
         std::make_shared<DataPackageView>(std::nullopt, Items{file(any, u"")}, std::vector<std::uint8_t>{}),
         true,
         {false}},
        {"folder and file",
         std::make_shared<DataPackageView>(
             std::nullopt, Items{std::make_shared<plat::StorageFolder>(folder), file(txt, u"text/plain")},
             std::vector<std::uint8_t>{}),
         true,
         {false}},
        {"bitmap", std::make_shared<DataPackageView>(u"图", Items{}, pixels), true, {true}},
        {"both formats",
         std::make_shared<DataPackageView>(std::nullopt, Items{file(txt, u"text/plain")}, pixels),
         true,
         {false}},
        {"plain text", std::make_shared<DataPackageView>(u"你好", Items{}, std::vector<std::uint8_t>{}), false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w.ClearAttachTray();
        Clipboard::SetContentForTesting(c.view);
        TextControlPasteEventArgs args;
        w.OnComposerPaste(nullptr, args);
        // Checked right after the call, before any pumping: the handler must decide at once
        // whether the box may paste, even though the entries arrive later.
        EXPECT_EQ(args.Handled(), c.handled);
        ASSERT_TRUE(PumpUntil([&] { return w.m_attachments.size() == c.images.size(); }));
        // For plain text the wait above ends immediately, as zero entries are expected, so a stray
        // entry could show only here. The same goes for a picture added after the file in "both
        // formats".
        plat::test::PumpUiFor(std::chrono::milliseconds(50));
        ASSERT_EQ(w.m_attachments.size(), c.images.size());
        for (std::size_t i = 0; i < c.images.size(); ++i) EXPECT_EQ(w.m_attachments[i].isImage, c.images[i]);
        EXPECT_EQ(w.AttachTray()->Visibility(), c.images.empty() ? Visibility::Collapsed : Visibility::Visible);
    }

    // The pasted picture: a PNG file of its own in the private paste folder.
    w.ClearAttachTray();
    // Takes the test content away, so that the bitmap set next is what the paste finds.
    Clipboard::SetContentForTesting(nullptr);
    Clipboard::SetBitmap(pixels);
    TextControlPasteEventArgs args;
    w.OnComposerPaste(nullptr, args);
    ASSERT_TRUE(PumpUntil([&] { return w.m_attachments.size() == 1; }));
    const std::u16string saved = w.m_attachments[0].path;
    const std::u16string pasteFolder = plat::JoinPath(veltra::PrivateTempFolder(), u"paste") + u"/";
    EXPECT_TRUE(saved.starts_with(pasteFolder)) << plat::Utf16ToUtf8(saved);
    // The prefix already ends in a slash; after it come 36 characters of name and 4 for ".png".
    EXPECT_EQ(saved.size(), pasteFolder.size() + 36 + 4);
    EXPECT_TRUE(saved.ends_with(u".png"));
    const std::string bytes = plat::ReadFileBytes(saved);
    EXPECT_EQ(bytes.substr(1, 3), "PNG");
    EXPECT_EQ(w.m_attachments[0].size, bytes.size());
    struct stat st {};
    ASSERT_EQ(::stat(plat::Utf16ToUtf8(saved).c_str(), &st), 0);
    // The mask drops the file type bits. 0600 leaves reading and writing to the owner and nothing
    // to others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Files copied in a file manager, through the real clipboard: images by their type.
    w.ClearAttachTray();
    Clipboard::SetFiles({png, folder, txt});
    // `args` was already used for the previous paste, so its Handled says nothing about this one
    // and is not checked. Three items give two entries, as the folder is dropped again.
    w.OnComposerPaste(nullptr, args);
    ASSERT_TRUE(PumpUntil([&] { return w.m_attachments.size() == 2; }));
    EXPECT_TRUE(w.m_attachments[0].isImage);
    EXPECT_FALSE(w.m_attachments[1].isImage);
    EXPECT_EQ(w.m_attachments[1].displayName, u"说明.txt");
}

// The partial file may exist for a moment only, so looking into the folder could miss it. The test
// therefore records through inotify that a file was written and closed, and then checks that this
// very file disappears.
TEST_F(TrayTest, APictureThatCannotBeSavedAddsNothingAndLeavesNoPartialFile)
{
    MainWindow& w = Build();
    const std::u16string folder = plat::JoinPath(veltra::PrivateTempFolder(), u"paste");
    // A watch can be put only on an existing folder, and no paste may have created it yet.
    plat::CreateDirectories(folder);
    // Non-blocking, because the read happens inside the pump: a blocking read would stop the UI
    // work that is being waited for.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // Set before the paste, so that no event of the short-lived file is lost.
    ASSERT_GE(::inotify_add_watch(watch, plat::Utf16ToUtf8(folder).c_str(), IN_MODIFY | IN_CLOSE_WRITE), 0);
    // The bytes are saved as they are: a PNG signature and 64 KiB behind it.
    std::vector<std::uint8_t> png(64 * 1024, 0x5a);
    const unsigned char signature[] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
    std::copy(std::begin(signature), std::end(signature), png.begin());
    Clipboard::SetContentForTesting(
        std::make_shared<DataPackageView>(std::nullopt, std::vector<std::shared_ptr<plat::StorageItem>>{}, png));

    // A full disk: no file may grow past 1 KiB until the save has given up.
    ScopedFileSizeLimit full(1024);
    // The picture has 65,536 bytes against a limit of 1,024, so the save can store the first KiB
    // at most and must then fail.
    ASSERT_TRUE(full.Set());
    TextControlPasteEventArgs args;
    w.OnComposerPaste(nullptr, args);
    // Its file written to (as far as the limit lets it), then closed.
    std::string written;
    bool closed = false;
    // The result is not asserted here, so that the limit is lifted and the descriptor closed after
    // a timeout too. The name and the flag live outside the lambda because the events may be
    // spread over several polls.
    PumpUntil([&] {
        // The buffer is read as inotify_event structures and needs their alignment.
        alignas(inotify_event) char events[4096];
        const ssize_t n = ::read(watch, events, sizeof events);
        // With no event waiting, read gives -1 and the loop does not run.
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(events + at);
            // The first file modified is taken as the picture's. A close counts only for that name
            // and after that write, so other files in the folder cannot end the wait.
            if (e->len > 0 && written.empty() && (e->mask & IN_MODIFY)) written = e->name;
            closed = closed || (!written.empty() && written == e->name && (e->mask & IN_CLOSE_WRITE));
            // Events differ in length: a fixed header, then `len` bytes of padded name.
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        }
        return closed;
    });
    full.Release();
    ::close(watch);
    ASSERT_TRUE(closed) << "the picture's file was never written";

    // Handled stays true although the save failed: the paste was claimed when the picture was
    // found, before anything was written.
    EXPECT_TRUE(args.Handled());
    const std::filesystem::path partial = std::filesystem::path(plat::Utf16ToUtf8(folder)) / written;
    EXPECT_TRUE(written.ends_with(".png"));
    // The file is deleted some time after it is closed, so its absence has to be waited for.
    EXPECT_TRUE(PumpUntil([&] { return !std::filesystem::exists(partial); })) << "the partial file stays: " << partial;
    plat::test::PumpUiFor(std::chrono::milliseconds(50));
    EXPECT_TRUE(w.m_attachments.empty());
    EXPECT_EQ(w.AttachTray()->Visibility(), Visibility::Collapsed);
}

class MentionTest : public TrayTest {};

TEST_F(MentionTest, TheMemberCardListsNamesByTheirAliasesAndInsertsTheTappedOne)
{
    MainWindow& w = OpenChat(kProjectGroup, true);
    // Five entries for three rows. The empty nickname is skipped and the remark "R" wins over the
    // nested "N"; then come a nested username and a plain name. The entry with only an avatar and
    // the bare number 7 give no row.
    Fault(R"({"method":"GET","path":"/api/groups/20001/members","status":200,"body":{"success":true,"data":[)"
          R"({"nickname":"","remark":"R","user":{"nickname":"N"}},)"
          R"({"user":{"username":"u1","avatar":"/avatars/u1.png"}},)"
          R"({"name":"名"},)"
          R"({"avatar":"/a.png"},)"
          R"(7]}})");
    w.ComposerBox()->Text(u"hi ");
    w.ComposerBox()->Select(3, 0);
    w.MentionButton()->RaiseClick();
    // Picks out the card's texts by font size, then keeps those lying under the overlay host. If
    // the card's font sizes change, this filter must change too, or the names go missing from the
    // list.
    auto names = [&] {
        std::vector<std::u16string> out;
        for (auto& t : automation::FindAll<TextBlock>(w)) {
            // The title, the rows' names and the empty line (not the avatars' initials).
            if (t->FontSize() != 15 && t->FontSize() != 13.5 && t->FontSize() != 12.5) continue;
            for (UIElement* e = t->Parent(); e; e = e->Parent())
                if (e == w.OverlayHost().get()) {
                    out.push_back(t->Text());
                    break;
                }
        }
        return out;
    };
    // The title alone already counts as one, so more than one means that rows have arrived.
    ASSERT_TRUE(PumpUntil([&] { return names().size() > 1; }));
    plat::test::PumpUiFor(std::chrono::milliseconds(50));
    EXPECT_EQ(names(), (std::vector<std::u16string>{u"提及群成员", u"R", u"u1", u"名"}));

    // A tap on u1's row.
    for (auto& b : automation::FindAll<Border>(w)) {
        // A row is a Border around a StackPanel of two, with the name second. The size is checked
        // first because the window has many other Borders.
        auto line = std::dynamic_pointer_cast<StackPanel>(b->Child());
        if (!line || line->Children().Size() != 2) continue;
        auto label = std::dynamic_pointer_cast<TextBlock>(line->Children().GetAt(1));
        if (label && label->Text() == u"u1") {
            Tap(b);
            break;
        }
    }
    // The mention is inserted with a space after it: "hi " is 3 long and "@u1 " adds 4, which puts
    // the caret at 7.
    EXPECT_EQ(w.ComposerBox()->Text(), u"hi @u1 ");
    EXPECT_EQ(w.OverlayHost()->Visibility(), Visibility::Collapsed);
    // What is typed next goes after the mention.
    EXPECT_EQ(w.ComposerBox()->SelectionStart(), 7);
    EXPECT_EQ(w.ComposerBox()->SelectionLength(), 0);

    // A refused request shows "暂无成员".
    Fault(R"({"method":"GET","path":"/api/groups/20001/members","status":500,"body":{"success":false}})");
    // A second press asks the service again instead of showing the members of the first answer.
    w.MentionButton()->RaiseClick();
    ASSERT_TRUE(PumpUntil([&] {
        const auto n = names();
        return std::find(n.begin(), n.end(), u"暂无成员") != n.end();
    }));
}

// With no members to choose from, the button opens no card and adds just the sign, without the
// space a chosen name gets.
TEST_F(MentionTest, APrivateChatTakesABareAtSignAndEmojiGoAtTheEnd)
{
    MainWindow& w = OpenChat(kZhangwei);
    w.ComposerBox()->Text(u"hi");
    w.ComposerBox()->Select(0, 0);  // the caret at the start changes nothing
    w.MentionButton()->RaiseClick();
    EXPECT_EQ(w.ComposerBox()->Text(), u"hi@");
    EXPECT_EQ(w.OverlayHost()->Visibility(), Visibility::Collapsed);
    EXPECT_EQ(w.ComposerBox()->SelectionStart(), 3);  // what is typed next follows

    ItemClickEventArgs args;
    args.ClickedItem = box_value(std::u16string(u"😀"));
    // Back to the start once more, to show that the emoji also ignores the caret and goes to the
    // end.
    w.ComposerBox()->Select(0, 0);
    w.OnEmojiItemClick(args);
    EXPECT_EQ(w.ComposerBox()->Text(), u"hi@😀");
    // The emoji takes two UTF-16 units, so the caret moves from 3 to 5, not 4.
    EXPECT_EQ(w.ComposerBox()->SelectionStart(), 5);
    // An item that is not a string must be ignored and leave the text as it is.
    args.ClickedItem = box_value(42);
    w.OnEmojiItemClick(args);
    EXPECT_EQ(w.ComposerBox()->Text(), u"hi@😀");
}

}  // namespace
}  // namespace veltra::test
