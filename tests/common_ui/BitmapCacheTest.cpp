// The message-picture cache: one decode per key, its bound on decoded bytes
// with the least recently used leaving first, and a released picture that a
// row draws again coming back decoded and counted.
#include <gtest/gtest.h>

#include <chrono>

#include "common/BitmapCache.h"
#include "platform/async/TestLoop.h"
#include "platform/ui/BitmapImage.h"
#include "platform/ui/Image.h"
#include "platform/ui/Render.h"
#include "tests/common_ui/UiFixture.h"

using namespace std::chrono_literals;
using namespace plat::ui;
using veltra::BitmapCache;

namespace {

constexpr std::uint64_t kPictureBytes = 64 * 64 * 4;

class BitmapCacheTest : public testing::Test {
protected:
    void SetUp() override { veltra::test::LoadAppResources(); }

    // A decoded 64 × 64 picture from its own file.
    std::shared_ptr<BitmapImage> Picture(int n)
    {
        const std::string path = m_dir.Path() + "/p" + std::to_string(n) + ".png";
        veltra::test::WritePng(path, Color{255, 10, static_cast<std::uint8_t>(n), 30});
        auto bitmap = std::make_shared<BitmapImage>(veltra::test::FileUrl(path));
        EXPECT_TRUE(plat::test::PumpUntil([&] { return bitmap->IsLoaded(); }, 5s));  // decoded on the pool
        return bitmap;
    }

    veltra::test::TempDir m_dir;
};

TEST_F(BitmapCacheTest, OneBitmapPerKeyAndReplacement)
{
    BitmapCache cache;
    auto first = Picture(1);
    cache.Put(u"u:a", first);
    EXPECT_EQ(cache.Find(u"u:a"), first);
    EXPECT_EQ(cache.Find(u"u:b"), nullptr);
    EXPECT_EQ(cache.Bytes(), kPictureBytes);

    auto second = Picture(2);
    cache.Put(u"u:a", second);
    EXPECT_EQ(cache.Find(u"u:a"), second);
    EXPECT_EQ(cache.Size(), 1u);
    EXPECT_EQ(cache.Bytes(), kPictureBytes);
}

TEST_F(BitmapCacheTest, BeyondTheBoundTheLeastRecentlyUsedGoAndReleaseTheirPixels)
{
    BitmapCache cache(3 * kPictureBytes);
    auto a = Picture(1), b = Picture(2), c = Picture(3);
    cache.Put(u"a", a);
    cache.Put(u"b", b);
    cache.Put(u"c", c);
    ASSERT_EQ(cache.Find(u"a"), a);  // a is now the most recent: b goes first

    auto d = Picture(4);
    cache.Put(u"d", d);
    EXPECT_EQ(cache.Find(u"b"), nullptr);
    EXPECT_EQ(cache.Size(), 3u);
    EXPECT_EQ(cache.Bytes(), 3 * kPictureBytes);
    EXPECT_FALSE(b->IsLoaded());
    EXPECT_EQ(b->PixelWidth(), 64) << "a released picture keeps its size for layout";
    EXPECT_TRUE(a->IsLoaded());
    EXPECT_TRUE(c->IsLoaded());
}

TEST_F(BitmapCacheTest, ADrawnReleasedPictureIsDecodedAgainAndCountedAsTheNewest)
{
    BitmapCache cache(2 * kPictureBytes);
    auto a = Picture(1), b = Picture(2), c = Picture(3);
    cache.Put(u"a", a);
    cache.Put(u"b", b);
    cache.Put(u"c", c);
    ASSERT_FALSE(a->IsLoaded());

    // A row still showing a is drawn.
    auto image = std::make_shared<Image>();
    image->Source(a);
    RenderToImage(*image, Size{64, 64});
    ASSERT_TRUE(plat::test::PumpUntil([&] { return a->IsLoaded(); }, 2s));
    ASSERT_TRUE(plat::test::PumpUntil([&] { return cache.Size() == 2 && !b->IsLoaded(); }, 2s));
    EXPECT_EQ(cache.Find(u"a"), a);
    EXPECT_EQ(cache.Find(u"b"), nullptr);
    EXPECT_EQ(cache.Bytes(), 2 * kPictureBytes);
}

TEST_F(BitmapCacheTest, APictureLargerThanTheBoundIsStillKept)
{
    BitmapCache cache(kPictureBytes / 2);
    auto a = Picture(1);
    cache.Put(u"a", a);
    EXPECT_EQ(cache.Find(u"a"), a);
    EXPECT_TRUE(a->IsLoaded());
}

}  // namespace
