// The badge and window icons, read back pixel by pixel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>

#include <link.h>

#include "notify/WindowIcon.h"
#include "platform/core/Text.h"
#include "platform/media/Imaging.h"
#include "tests/support/WindowFixture.h"

namespace veltra::test {
namespace {

using namespace winrt::VeltraIM::implementation;

struct Box {
    int left = 99, top = 99, right = -1, bottom = -1;
    int Width() const { return right - left + 1; }
    int Height() const { return bottom - top + 1; }
    double CentreX() const { return (left + right + 1) / 2.0; }
    double CentreY() const { return (top + bottom + 1) / 2.0; }
};

using plat::media::Bitmap;
using plat::media::Rgba;

// The icon's pixels (a 1 x 1 transparent picture when there is none).
Bitmap Decode(const IconHandle& icon)
{
    EXPECT_TRUE(icon);
    const std::filesystem::path file = std::filesystem::path(testing::TempDir()) / "veltra-icon.png";
    std::filesystem::remove(file);
    std::optional<Bitmap> decoded;
    if (icon && plat::media::WriteNewFile(plat::Utf8ToUtf16(file.string()),
                                          std::string_view(reinterpret_cast<const char*>(icon->data()), icon->size())))
        decoded = Bitmap::Decode(plat::Utf8ToUtf16(file.string()));
    EXPECT_TRUE(decoded);
    return decoded ? *decoded : Bitmap::Filled({1, 1}, Rgba{0, 0, 0, 0});
}

bool Is32(const Bitmap& image)
{
    return image.Size().width == 32 && image.Size().height == 32;
}

Box Measure(const Bitmap& image, const std::function<bool(int x, int y, Rgba)>& counts)
{
    Box b;
    for (int y = 0; y < image.Size().height; ++y)
        for (int x = 0; x < image.Size().width; ++x) {
            if (!counts(x, y, image.PixelAt(x, y))) continue;
            b.left = std::min(b.left, x);
            b.right = std::max(b.right, x);
            b.top = std::min(b.top, y);
            b.bottom = std::max(b.bottom, y);
        }
    return b;
}

// Text pixels: near white and opaque (the red is 245,63,63).
bool White(Rgba p)
{
    return p.a > 200 && p.g > 160 && p.b > 160;
}

// Moves the logo away for the test's length, so that the icons are drawn on a transparent canvas.
class IconPainterTest : public WindowFixture {
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        ResetLogoCacheForTesting();
    }
    void TearDown() override
    {
        RestoreLogo();
        ResetLogoCacheForTesting();
        WindowFixture::TearDown();
    }
    void HideLogo() { std::filesystem::rename(Logo(), Hidden()); }
    void RestoreLogo()
    {
        if (std::filesystem::exists(Hidden())) std::filesystem::rename(Hidden(), Logo());
    }
    static std::filesystem::path Logo() { return plat::Utf16ToUtf8(ToastLogoPath()); }
    static std::filesystem::path Hidden() { return Logo().string() + ".hidden"; }
};

TEST_F(IconPainterTest, BadgeIsADiscWithTheCountCentred)
{
    struct Case {
        int count;
        int glyphHeightMin, glyphHeightMax;  // Noto Sans Bold digits: 0.714 of the pixel size
    };
    const Case cases[] = {{7, 12, 14}, {42, 12, 14}, {100, 9, 10}, {12345, 9, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        const Bitmap icon = Decode(MakeBadgeIcon(c.count));
        ASSERT_TRUE(Is32(icon));
        const Box disc = Measure(icon, [](int, int, Rgba p) { return p.a > 128; });
        EXPECT_EQ(disc.left, 0);
        EXPECT_EQ(disc.top, 0);
        EXPECT_EQ(disc.Width(), 31);
        EXPECT_EQ(disc.Height(), 31);
        EXPECT_EQ(icon.PixelAt(31, 31).a, 0);
        const Box glyph = Measure(icon, [](int, int, Rgba p) { return White(p); });
        EXPECT_GE(glyph.Height(), c.glyphHeightMin);
        EXPECT_LE(glyph.Height(), c.glyphHeightMax);
        EXPECT_NEAR(glyph.CentreX(), 16, 1.5);
        EXPECT_NEAR(glyph.CentreY(), 15, 1.5);  // the text box starts at y -1
        EXPECT_LE(glyph.Width(), 30);
    }
}

TEST_F(IconPainterTest, WindowIconPillWidthsAndTextWithoutLogo)
{
    HideLogo();
    EXPECT_EQ(MakeWindowIcon(0), nullptr);
    struct Case {
        int count;
        int pill;
        int glyphHeightMin, glyphHeightMax;
    };
    const Case cases[] = {{7, 16, 7, 9}, {42, 19, 7, 9}, {100, 22, 6, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        const Bitmap icon = Decode(MakeWindowIcon(c.count));
        ASSERT_TRUE(Is32(icon));
        // The middle row: the pill with its 1-pixel white rim on the left, touching the right edge.
        const Box row = Measure(icon, [](int, int y, Rgba p) { return y == 8 && p.a > 128; });
        EXPECT_EQ(row.Width(), c.pill + 1);
        EXPECT_EQ(row.right, 31);
        EXPECT_EQ(icon.PixelAt(32 - c.pill - 1, 8).r, 255);  // rim
        EXPECT_EQ(icon.PixelAt(32 - c.pill - 1, 8).g, 255);
        const Box all = Measure(icon, [](int, int, Rgba p) { return p.a > 128; });
        EXPECT_EQ(all.top, 0);
        EXPECT_EQ(all.Height(), 17);  // 16 high, and the rim below
        // Nothing but the pill: the canvas stays transparent elsewhere.
        EXPECT_EQ(icon.PixelAt(4, 24).a, 0);
        // The text: white inside the pill's core, away from the rim.
        const double x0 = 32 - c.pill + 8, x1 = 32 - 8.0;
        const Box glyph = Measure(icon, [&](int x, int y, Rgba p) {
            const double cx = std::clamp(x + 0.5, x0, x1), dx = x + 0.5 - cx, dy = y + 0.5 - 8;
            return dx * dx + dy * dy < 6.5 * 6.5 && White(p);
        });
        EXPECT_GE(glyph.Height(), c.glyphHeightMin);
        EXPECT_LE(glyph.Height(), c.glyphHeightMax);
        EXPECT_NEAR(glyph.CentreX(), 32 - c.pill / 2.0, 1.5);
        EXPECT_NEAR(glyph.CentreY(), 7, 1.5);
    }
}

TEST_F(IconPainterTest, LogoIsLoadedOnceAndRetriedWhileMissing)
{
    HideLogo();
    EXPECT_EQ(MakeWindowIcon(0), nullptr);
    RestoreLogo();
    const IconHandle plainIcon = MakeWindowIcon(0);
    const Bitmap plain = Decode(plainIcon);
    ASSERT_TRUE(Is32(plain));
    EXPECT_EQ(plain.PixelAt(16, 16).a, 255);
    HideLogo();
    // Kept from the first load.
    const IconHandle again = MakeWindowIcon(0);
    ASSERT_TRUE(again && plainIcon);
    EXPECT_EQ(*again, *plainIcon);
    const Bitmap counted = Decode(MakeWindowIcon(7));
    EXPECT_EQ(counted.PixelAt(4, 24), plain.PixelAt(4, 24));  // the logo under the pill's corner
    const Rgba pill = counted.PixelAt(18, 8);
    EXPECT_EQ((Rgba{pill.r, pill.g, pill.b, 255}), (Rgba{245, 63, 63, 255}));
}

// Whether an image format plugin is loaded into this process.
bool ImageFormatPluginLoaded()
{
    bool loaded = false;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* found) {
            if (info->dlpi_name && std::strstr(info->dlpi_name, "/imageformats/")) *static_cast<bool*>(found) = true;
            return 0;
        },
        &loaded);
    return loaded;
}

// Qt's image writer, and its reader left to guess a format, load every image
// format plugin and the libraries behind them: tens of milliseconds of a start
// whose pictures are all PNGs. Checked in a fresh process, as a start is.
TEST_F(IconPainterTest, BuildingTheWindowWithItsIconLoadsNoImageFormatPlugin)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Build();
            std::_Exit(!MakeWindowIcon(0) ? 2 : ImageFormatPluginLoaded() ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace veltra::test
