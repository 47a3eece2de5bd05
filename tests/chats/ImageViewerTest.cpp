// The picture viewer and the gallery: what opens, the starting position and
// the counter, stepping round, local paths, and what closes the overlay.
#include <gtest/gtest.h>

#include "platform/core/Clock.h"
#include "platform/ui/Automation.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/Control.h"
#include "platform/ui/Grid.h"
#include "platform/ui/Image.h"
#include "tests/chats/MessageViewFixture.h"

using namespace plat::ui;
using namespace veltra::test;
namespace au = plat::ui::automation;

namespace {

// The number in each name is the entry's place counted from 1, the same figure the counter shows
// for it.
const std::vector<std::u16string> kFive = {u"http://h/1.png", u"http://h/2.png", u"http://h/3.png", u"http://h/4.png",
                                           u"http://h/5.png"};

class ImageViewerTest : public MessageViewFixture {
protected:
    // The viewer in the overlay, inside the control that holds the keyboard focus for it.
    std::shared_ptr<UIElement> Shown()
    {
        auto host = W().OverlayHost();
        // Null stands for a closed overlay, but two children give null as well, so a gallery
        // opened over another has to replace it for the tests to pass.
        if (host->Children().Size() != 1) return nullptr;
        auto keys = std::dynamic_pointer_cast<ContentControl>(host->Children().GetAt(0));
        return keys ? keys->ContentElement() : nullptr;
    }
    // The gallery's children are, in order, the picture's frame, the previous button, the next
    // button and the counter. Counter, Picture and Step depend on these places and fit only the
    // gallery, not the single viewer.
    std::u16string Counter() { return TextsOf(ChildAt<Border>(Shown(), 3)); }
    std::u16string Picture()
    {
        auto image = std::dynamic_pointer_cast<Image>(ChildAt<Border>(Shown(), 0)->Child());
        auto bitmap = std::dynamic_pointer_cast<BitmapImage>(image->Source());
        // An image without a bitmap source reads as an empty string, so a comparison fails instead
        // of crashing.
        return bitmap ? bitmap->UriSource() : u"";
    }
    // Raises the click on the button directly, with no pointer involved, so it works without a
    // laid-out window.
    void Step(bool next) { ChildAt<Button>(Shown(), next ? 2 : 1)->RaiseClick(); }
};

TEST_F(ImageViewerTest, GalleryStartsClampedAndStepsRound)
{
    MainWindow& w = OpenWith({Chat(10002, false, {})});
    // An empty list opens nothing, whatever the start.
    w.ShowImageGallery({}, 0);
    EXPECT_EQ(Shown(), nullptr);

    // -3 is clamped to the first entry, not wrapped. Only stepping wraps, so one step back from
    // 1/5 lands on 5/5.
    w.ShowImageGallery(kFive, -3);
    EXPECT_EQ(Counter(), u"1/5");
    EXPECT_EQ(Picture(), u"http://h/1.png");
    Step(false);
    EXPECT_EQ(Counter(), u"5/5");
    EXPECT_EQ(Picture(), u"http://h/5.png");

    // Opened while the first gallery is still up. 9 is clamped to the last entry, and a step
    // forward goes round to the first.
    w.ShowImageGallery(kFive, 9);
    EXPECT_EQ(Counter(), u"5/5");
    Step(true);
    EXPECT_EQ(Counter(), u"1/5");
    Step(true);
    EXPECT_EQ(Counter(), u"2/5");
    EXPECT_EQ(Picture(), u"http://h/2.png");
}

TEST_F(ImageViewerTest, OneEntryAndLocalPathsOpenTheViewer)
{
    MainWindow& w = OpenWith({Chat(10002, false, {})});
    // One entry opens the plain viewer and two open the gallery. The second entry is there only to
    // make the count two; in both forms the bare path has to come out as a file URL.
    for (const std::vector<std::u16string>& urls : {std::vector<std::u16string>{u"/tmp/veltra/pic.png"},
                                                    std::vector<std::u16string>{u"/tmp/veltra/pic.png", u"x"}}) {
        w.ShowImageGallery(urls, 0);
        auto frame = std::dynamic_pointer_cast<Border>(Shown());
        if (urls.size() == 1) {
            ASSERT_NE(frame, nullptr);  // the single viewer: a black frame of at most 720 x 640
            EXPECT_EQ(frame->MaxWidth(), 720);
            EXPECT_EQ(frame->MaxHeight(), 640);
            auto image = std::dynamic_pointer_cast<Image>(frame->Child());
            ASSERT_NE(image, nullptr);
            EXPECT_EQ(std::dynamic_pointer_cast<BitmapImage>(image->Source())->UriSource(),
                      u"file:///tmp/veltra/pic.png");
        } else {
            EXPECT_EQ(Picture(), u"file:///tmp/veltra/pic.png");
        }
    }
}

TEST_F(ImageViewerTest, OnlyTheBackdropCloses)
{
    plat::VirtualTime::Install();
    MainWindow& w = OpenWith({Chat(10002, false, {})});
    w.LoginOverlay()->Visibility(Visibility::Collapsed);
    w.Activate();
    w.ShowImageGallery(kFive, 0);
    // Lays the gallery out, so that the clicks below land on its elements by position.
    w.UpdateNow();
    // A click on the picture must leave the overlay open. The time that passes afterwards keeps
    // this click and the next apart.
    au::Click(w, *ChildAt<Border>(Shown(), 0));
    au::AdvanceTime(w, std::chrono::milliseconds(600));
    au::Click(w, *ChildAt<Button>(Shown(), 2));
    ASSERT_NE(Shown(), nullptr);
    // The counter shows that the click reached the button and stepped, besides not closing the
    // gallery.
    EXPECT_EQ(Counter(), u"2/5");
    au::AdvanceTime(w, std::chrono::milliseconds(600));
    // A point near the window's corner, clear of the picture and the buttons, so the backdrop
    // takes the click.
    au::Click(w, Point{5, 5});
    EXPECT_EQ(Shown(), nullptr);
    plat::VirtualTime::Uninstall();
}

TEST_F(ImageViewerTest, EscapeClosesTheViewerAndTheGallery)
{
    plat::VirtualTime::Install();
    MainWindow& w = OpenWith({Chat(10002, false, {})});
    w.LoginOverlay()->Visibility(Visibility::Collapsed);
    w.Activate();
    // Keys go to the focused element, so Escape has to work from wherever opening the viewer or
    // clicking inside it has left the focus.
    struct Case {
        const char* name;
        std::vector<std::u16string> urls;
        bool clickNext;  // the focus moves to a button of the gallery first
    };
    const Case cases[] = {
        {"one picture", {u"http://h/1.png"}, false},
        {"a set", kFive, false},
        {"a set, after stepping", kFive, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The composer holds the focus when the viewer opens, as after typing.
        ASSERT_TRUE(w.ComposerBox()->Focus(FocusState::Programmatic));
        w.ShowImageGallery(c.urls, 0);
        w.UpdateNow();
        if (c.clickNext) {
            // A real pointer click instead of Step, because the focus has to move to the button as
            // it would for a user.
            au::Click(w, *ChildAt<Button>(Shown(), 2));
            au::AdvanceTime(w, std::chrono::milliseconds(600));
            ASSERT_EQ(Counter(), u"2/5");
        }
        // Another key leaves it open.
        au::PressKey(w, VirtualKey::Space);
        ASSERT_NE(Shown(), nullptr);
        au::PressKey(w, VirtualKey::Escape);
        EXPECT_EQ(Shown(), nullptr);
        // The host must be collapsed as well as emptied, or it would stay over the window after
        // closing.
        EXPECT_EQ(w.OverlayHost()->Visibility(), Visibility::Collapsed);
    }
    plat::VirtualTime::Uninstall();
}

}  // namespace
