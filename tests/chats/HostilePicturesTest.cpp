// Every picture path over the hostile pictures of tests/hostile/pictures (made
// by tests/hostile/make_pictures.py): a peer's picture in its bubble, as a
// set's thumbnail, in the viewer, as an avatar, and the preparation of an own
// picture. Each is refused or decoded small, the window keeps painting, and
// the memory the pictures declare is never taken.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "common/AvatarBitmapCache.h"
#include "composer/ImagePrep.h"
#include "platform/async/TestLoop.h"
#include "platform/core/Text.h"
#include "platform/ui/Image.h"
#include "platform/ui/Render.h"
#include "tests/chats/MessageViewFixture.h"
#include "tests/support/ElementTree.h"

using namespace plat::ui;
using namespace veltra::test;
using winrt::VeltraIM::implementation::ImageSetItem;
using winrt::VeltraIM::implementation::composer::PrepareImageForUpload;

namespace {

namespace fs = std::filesystem;

long MaxResidentKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

std::vector<fs::path> HostilePictures()
{
    const char* root = std::getenv("VELTRA_SOURCE_DIR");
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(fs::path(root ? root : ".") / "tests/hostile/pictures"))
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// The ones a picture is made of: the tall strip and the GIFs, whose screens
// are decoded whole or cut to their frames.
bool Decodes(const std::string& file)
{
    return file == "tall-1x2000.png" || file == "gif-corner-2048.gif" || file == "gif-screen-2048.gif" ||
           file.rfind("gif-screen-5400", 0) == 0;
}

class HostilePicturesTest : public MessageViewFixture {};

TEST_F(HostilePicturesTest, EveryPicturePathRefusesThemOrDecodesThemSmall)
{
    MainWindow& w = OpenWith({Chat(10002, false, {})});
    const std::vector<fs::path> files = HostilePictures();
    ASSERT_GE(files.size(), 11u);
    const long before = MaxResidentKb();

    struct Shown {
        std::string what;
        std::shared_ptr<BitmapImage> bitmap;
        int width;  // what it was asked to decode at
    };
    std::vector<Shown> shown;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        const std::u16string path = plat::Utf8ToUtf16(file.string());
        const std::u16string url = u"file://" + path;

        UiMsg peer;
        peer.type = u"image";
        peer.mediaUrl = url;
        auto bubble = std::dynamic_pointer_cast<Border>(w.MakeBubbleInner(peer, 420));
        auto image = ChildAt<Image>(bubble->Child(), 0);
        ASSERT_TRUE(image);
        shown.push_back({"bubble", std::dynamic_pointer_cast<BitmapImage>(image->Source()), 480});
        shown.push_back({"thumbnail", w.GetCachedBitmap(ImageSetItem{.url = url + u"?thumb"}), 280});

        w.ShowImageViewer(url);
        const std::vector<Image*> viewed = AllIn<Image>(*w.OverlayHost());
        ASSERT_EQ(viewed.size(), 1u);
        shown.push_back({"viewer", std::dynamic_pointer_cast<BitmapImage>(viewed[0]->Source()), 1440});
        w.HideOverlay();

        shown.push_back({"avatar", veltra::GetAvatarBitmap(url, 96), 96});

        // Only the pictures that decode are pictures to send; the others go as they are.
        const std::u16string prepared = PrepareImageForUpload(path);
        EXPECT_EQ(prepared != path, Decodes(file.filename().string()));
    }

    EXPECT_TRUE(plat::test::PumpUntil([] { return BitmapImage::PendingDecodes() == 0; }, std::chrono::seconds(20)));
    plat::test::PumpUiFor(std::chrono::milliseconds(20));
    for (const Shown& s : shown) {
        SCOPED_TRACE(s.what + " " + plat::Utf16ToUtf8(s.bitmap->UriSource()));
        const auto named = [&](const char16_t* name) {
            return s.bitmap->UriSource().find(name) != std::u16string::npos;
        };
        const bool tall = named(u"tall-1x2000.png"), screen = named(u"gif-corner-2048.gif");
        const bool framed = named(u"gif-screen-2048.gif"), pixel = named(u"gif-screen-5400");
        EXPECT_EQ(s.bitmap->IsLoaded(), tall || screen || framed || pixel);
        if (tall) {
            EXPECT_EQ(s.bitmap->PixelWidth(), 1);  // never enlarged to the width asked
            EXPECT_EQ(s.bitmap->PixelHeight(), 2000);
        }
        if (screen) {
            EXPECT_EQ(s.bitmap->PixelWidth(), s.width);  // its 2048 x 2048 screen scaled down
        }
        // Screens far larger than their frames, cut to them.
        if (framed) {
            EXPECT_EQ(s.bitmap->PixelWidth(), 4);
        }
        if (pixel) {
            EXPECT_EQ(s.bitmap->PixelWidth(), 1);
        }
    }
    // The window still paints, pictures and all.
    const RenderedImage frame = RenderToImage(*w.MessagePanel(), {420, 600});
    EXPECT_EQ(frame.Width(), 420);
    EXPECT_LT(MaxResidentKb() - before, 100 * 1024) << "kB: a declared size was decoded";
}

}  // namespace
