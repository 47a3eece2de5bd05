// A conversation's avatar served by the local service shows in the signed-in
// window: the program's own start installs the loader of http(s) pictures.
#include <algorithm>
#include <chrono>

#include "common/AvatarBitmapCache.h"
#include "platform/async/TestLoop.h"
#include "platform/ui/Automation.h"
#include "platform/ui/BitmapImage.h"
#include "platform/ui/Image.h"
#include "tests/support/WindowFixture.h"

using namespace std::chrono_literals;

namespace {

class RemoteAvatarTest : public veltra::test::ServiceWindowFixture {};

TEST_F(RemoteAvatarTest, AConversationAvatarLoadsFromTheService)
{
    auto& w = Build();
    SignIn();
    auto conv = std::find_if(w.m_convs.begin(), w.m_convs.end(), [](const auto& c) {
        return !c.isGroup && c.avatar.find(u"/avatars/") != std::u16string::npos;
    });
    ASSERT_NE(conv, w.m_convs.end()) << "the seed gives private peers avatars";

    const auto* entry = veltra::AvatarBitmapCache::Instance().Find(conv->avatar);
    ASSERT_NE(entry, nullptr);
    std::shared_ptr<plat::ui::BitmapImage> bitmap = entry->bitmap;
    bool failed = false;
    bitmap->ImageFailed([&](const auto&, const auto&) { failed = true; });
    ASSERT_TRUE(plat::test::PumpUntil([&] { return bitmap->IsLoaded() || failed; }, 10s));
    EXPECT_TRUE(bitmap->IsLoaded());
    EXPECT_GT(bitmap->PixelWidth(), 0);

    // That picture is what an image of the window shows.
    const auto images = plat::ui::automation::FindAll<plat::ui::Image>(w);
    EXPECT_TRUE(std::any_of(images.begin(), images.end(), [&](const auto& i) { return i->Source() == bitmap; }));
}

}  // namespace
