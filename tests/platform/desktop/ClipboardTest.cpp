/*
 * Checks the clipboard wrapper against Qt's clipboard. Content goes in through the wrapper's
 * setters or as raw QMimeData through Offer, and comes back through the static getters or through
 * a content view, whose asynchronous reads are run to completion on the spot. The tests share one
 * application and one clipboard, so the fixture empties it before each test. Pictures are decoded
 * again where an encoder runs in between, and compared byte for byte where two outputs must be
 * identical.
 */
#include "platform/desktop/Clipboard.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QUrl>
#include <thread>

#include <filesystem>
#include <fstream>

#include "DesktopTestSupport.h"
#include "platform/async/TestLoop.h"
#include "platform/core/PlatformError.h"
#include "platform/core/Text.h"

namespace plat::desktop {
namespace {

using testing_support::EnsureGuiApp;

class ClipboardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureGuiApp();
        QGuiApplication::clipboard()->clear();
    }

    // What another program would put there.
    static void Offer(QMimeData* content) { QGuiApplication::clipboard()->setMimeData(content); }

    static QImage SampleImage()
    {
        // Width and height differ and only the far corner (2, 1) is translucent, so swapped axes,
        // flipped rows or a lost alpha channel would show in a comparison.
        QImage image(3, 2, QImage::Format_ARGB32);
        image.fill(QColor(10, 20, 30));
        image.setPixelColor(2, 1, QColor(200, 100, 50, 128));
        return image;
    }
};

TEST_F(ClipboardTest, TextRoundTripKeepsEveryCodeUnit)
{
    // The waving hand and its skin tone are two surrogate pairs, four code units, and the accent
    // is a combining mark after a plain e. Splitting a pair or composing the accent would change
    // the string.
    const std::u16string text = u"你好，翎澜 👋🏽 e\u0301\ttab\nline";
    Clipboard::SetText(text);
    EXPECT_EQ(Clipboard::GetText(), text);
    EXPECT_FALSE(Clipboard::HasBitmap());
    EXPECT_FALSE(Clipboard::HasFiles());

    Clipboard::SetText(u"");
    // With x as the fallback, a missing text fails here and cannot pass for a text that was set.
    EXPECT_EQ(Clipboard::GetText().value_or(u"x"), u"");
}

TEST_F(ClipboardTest, EmptyClipboardHoldsNothing)
{
    EXPECT_EQ(Clipboard::GetText(), std::nullopt);
    EXPECT_FALSE(Clipboard::HasBitmap());
    EXPECT_TRUE(Clipboard::GetBitmapPng().empty());
    EXPECT_FALSE(Clipboard::HasFiles());
    EXPECT_TRUE(Clipboard::GetFiles().empty());
}

TEST_F(ClipboardTest, ImageComesBackAsPngWithItsPixels)
{
    // Not deleted here: setMimeData in Offer hands ownership to the clipboard.
    auto* content = new QMimeData;
    content->setImageData(SampleImage());
    content->setText(QStringLiteral("alt text"));
    Offer(content);

    ASSERT_TRUE(Clipboard::HasBitmap());
    const std::vector<std::uint8_t> png = Clipboard::GetBitmapPng();
    ASSERT_GT(png.size(), 8u);
    // The escape \x89 ends at P, which is no hex digit, so the literal holds four bytes.
    EXPECT_EQ(std::string(png.begin(), png.begin() + 4), "\x89PNG");

    QImage decoded;
    ASSERT_TRUE(decoded.loadFromData(png.data(), static_cast<int>(png.size()), "PNG"));
    EXPECT_EQ(decoded.size(), QSize(3, 2));
    EXPECT_EQ(decoded.pixelColor(0, 0), QColor(10, 20, 30));
    EXPECT_EQ(decoded.pixelColor(2, 1), QColor(200, 100, 50, 128));
}

// The view's picture, read as bytes or written into a file, is one PNG that
// decodes to the offered pixels: with and without alpha, premultiplied, over
// one stored block, filling its blocks exactly, and over several.
TEST_F(ClipboardTest, TheViewsPictureIsOnePngOfTheOfferedPixels)
{
    plat::test::EnsureUiThread();
    // mkdtemp writes the chosen name over the X's, so the template has to be a writable array.
    char tmpl[] = "/tmp/veltra-clip-XXXXXX";
    const std::string dir = ::mkdtemp(tmpl);
    const auto pattern = [](int w, int h, QImage::Format format) {
        QImage image(w, h, QImage::Format_ARGB32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image.setPixel(x, y,
                               qRgba((x * 7) & 0xff, (y * 13) & 0xff, (x + y) & 0xff,
                                     format == QImage::Format_RGB32 ? 255 : (x * 3 + y) & 0xff));
        return image.convertToFormat(format);
    };
    // A stored deflate block holds at most 65535 bytes. 15 rows of 4369 bytes fill one exactly,
    // while 200 rows of 1 + 3 * 300 bytes make 180200, which needs three: two full blocks and one
    // of 49130 bytes.
    struct Case {
        const char* name;
        QImage image;
    } cases[] = {
        {"alpha", SampleImage()},
        {"premultiplied", pattern(40, 30, QImage::Format_ARGB32_Premultiplied)},
        {"one block filled exactly", pattern(1456, 15, QImage::Format_RGB32)},  // 15 rows of 1 + 3 * 1456 bytes
        {"several blocks", pattern(300, 200, QImage::Format_RGB32)},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* content = new QMimeData;
        content->setImageData(c.image);
        Offer(content);
        const auto view = Clipboard::GetContent();
        ASSERT_TRUE(view && view->Contains(StandardDataFormat::Bitmap));
        const std::vector<std::uint8_t> png = plat::test::RunUntilComplete(view->GetBitmapAsync());
        QImage back;
        ASSERT_TRUE(back.loadFromData(png.data(), static_cast<int>(png.size()), "PNG"));
        // The expected pixels come from the offered image and not from the pattern, because
        // premultiplying loses detail: pixel (1, 0) has red 7 and alpha 3, and 7 * 3 / 255 rounds
        // to red 0.
        const QImage expected = c.image.convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(back.size(), expected.size());
        EXPECT_EQ(back.convertToFormat(QImage::Format_ARGB32), expected);

        const std::string path = dir + "/" + std::to_string(++n) + ".png";
        std::ofstream(path).close();
        const auto stream = plat::test::RunUntilComplete(
            std::make_shared<plat::StorageFile>(plat::Utf8ToUtf16(path))->OpenAsync(plat::FileAccessMode::ReadWrite));
        plat::test::RunUntilComplete(view->WriteBitmapAsync(stream));
        stream->Close();
        std::ifstream in(path, std::ios::binary);
        EXPECT_EQ(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), png);
    }
    std::filesystem::remove_all(dir);
}

TEST_F(ClipboardTest, OfferedPngBytesPassUnchanged)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(SampleImage().save(&buffer, "PNG", 0));  // strongest compression: a re-encode gives other bytes

    auto* content = new QMimeData;
    content->setData(QStringLiteral("image/png"), png);
    Offer(content);

    ASSERT_TRUE(Clipboard::HasBitmap());
    EXPECT_EQ(Clipboard::GetBitmapPng(), std::vector<std::uint8_t>(png.begin(), png.end()));
}

TEST_F(ClipboardTest, BrokenImageDataGivesNoBytes)
{
    auto* content = new QMimeData;
    // Only the format name claims PNG. Bytes that do not decode must give an empty result, not
    // pass through as a real PNG does.
    content->setData(QStringLiteral("image/png"), QByteArray("not a png at all"));
    Offer(content);
    EXPECT_TRUE(Clipboard::GetBitmapPng().empty());
}

TEST_F(ClipboardTest, FileListKeepsLocalPathsInOrder)
{
    auto* content = new QMimeData;
    // The remote URL is dropped without leaving a gap, and the folder keeps its trailing slash. In
    // the last name %20 and # are plain characters: decoding twice would make a space of the
    // first, and reading # as a fragment would cut the path.
    content->setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/报告 2024.docx")),
                      QUrl(QStringLiteral("https://example.com/remote.png")),
                      QUrl::fromLocalFile(QStringLiteral("/home/u/Pictures/")),
                      QUrl::fromLocalFile(QStringLiteral("/tmp/a%20b#c.png"))});
    Offer(content);

    ASSERT_TRUE(Clipboard::HasFiles());
    EXPECT_EQ(Clipboard::GetFiles(),
              (std::vector<std::u16string>{u"/tmp/报告 2024.docx", u"/home/u/Pictures/", u"/tmp/a%20b#c.png"}));
}

TEST_F(ClipboardTest, OnlyRemoteUrlsAreNoFiles)
{
    auto* content = new QMimeData;
    content->setUrls({QUrl(QStringLiteral("https://example.com/a.png"))});
    Offer(content);
    EXPECT_FALSE(Clipboard::HasFiles());
    EXPECT_TRUE(Clipboard::GetFiles().empty());
}

TEST_F(ClipboardTest, ContentChangedFiresUntilRemoved)
{
    int changes = 0;
    // A callable subscribes and returns a token; the token unsubscribes. The lambda refers to a
    // local, so it must be removed before the test returns. Changes by the wrapper and from
    // outside both count, and no event loop runs in between.
    const EventToken token = Clipboard::ContentChanged([&] { ++changes; });
    Clipboard::SetText(u"one");
    Offer(new QMimeData);
    EXPECT_EQ(changes, 2);

    Clipboard::ContentChanged(token);
    Clipboard::SetText(u"two");
    EXPECT_EQ(changes, 2);
}

TEST_F(ClipboardTest, OffTheUiThreadIsRefused)
{
    bool refused = false;
    // The exception is caught inside the thread, because one that leaves a std::thread function
    // ends the process. join() orders the write to refused before the read below, so a plain bool
    // is enough.
    std::thread([&] {
        try {
            Clipboard::SetText(u"from a worker");
        } catch (const PlatformError&) {
            refused = true;
        }
    }).join();
    EXPECT_TRUE(refused);
    // The refusal must come before the write: the clipboard is still as SetUp left it.
    EXPECT_EQ(Clipboard::GetText(), std::nullopt);
}

}  // namespace
// The content view: a snapshot whose files and folders are told apart and
// whose picture always comes as PNG; the setters are what a copy elsewhere does.
TEST_F(ClipboardTest, TheContentViewGivesStorageItemsAndThePictureAsPng)
{
    plat::test::EnsureUiThread();
    char tmpl[] = "/tmp/veltra-clip-XXXXXX";
    const std::string dir = ::mkdtemp(tmpl);
    std::ofstream(dir + "/a.png") << "x";
    std::filesystem::create_directory(dir + "/folder");
    const auto path = [&](const char* name) { return plat::Utf8ToUtf16(dir + "/" + name); };

    // gone.txt is never created, so three paths give two items, in the order set.
    Clipboard::SetFiles({path("a.png"), path("folder"), path("gone.txt")});
    auto view = Clipboard::GetContent();
    ASSERT_TRUE(view);
    Clipboard::SetText(u"later");  // the view keeps what was there
    EXPECT_TRUE(view->Contains(StandardDataFormat::StorageItems));
    EXPECT_FALSE(view->Contains(StandardDataFormat::Bitmap));
    const auto items = plat::test::RunUntilComplete(view->GetStorageItemsAsync());
    ASSERT_EQ(items.size(), 2u);
    auto file = std::dynamic_pointer_cast<plat::StorageFile>(items[0]);
    ASSERT_TRUE(file);
    // The file holds just the letter x, so the type can only follow from its name.
    EXPECT_EQ(file->ContentType(), u"image/png");
    EXPECT_TRUE(std::dynamic_pointer_cast<plat::StorageFolder>(items[1]));

    // A JPEG picture on the clipboard still comes out as PNG bytes.
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(SampleImage().save(&buffer, "JPEG"));
    Clipboard::SetBitmap(std::vector<std::uint8_t>(jpeg.begin(), jpeg.end()));
    view = Clipboard::GetContent();
    EXPECT_TRUE(view->Contains(StandardDataFormat::Bitmap));
    EXPECT_FALSE(view->Contains(StandardDataFormat::StorageItems));
    const auto png = plat::test::RunUntilComplete(view->GetBitmapAsync());
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(png[1], 'P');
    EXPECT_EQ(png[2], 'N');
    QImage back;
    ASSERT_TRUE(back.loadFromData(png.data(), static_cast<int>(png.size())));
    // JPEG is lossy and has no alpha, so the pixels are not compared.
    EXPECT_EQ(back.size(), QSize(3, 2));
    // The picture is read when asked for: never one that replaced the view's.
    view = Clipboard::GetContent();
    // Even the same bytes set again count as a replacement. Contains still answers from the
    // snapshot, but reading the picture throws.
    Clipboard::SetBitmap(std::vector<std::uint8_t>(jpeg.begin(), jpeg.end()));
    EXPECT_TRUE(view->Contains(StandardDataFormat::Bitmap));
    EXPECT_THROW(plat::test::RunUntilComplete(view->GetBitmapAsync()), PlatformError);
    EXPECT_THROW(Clipboard::SetBitmap({1, 2, 3}), PlatformError);
    std::filesystem::remove_all(dir);
}

}  // namespace plat::desktop
