/*
 * Collects the text of each information dialog and then hides it, writes picture files under the
 * test's folder, and finds messages by local key or at the open chat's end. The dialog observer
 * captures the fixture, so it is installed in SetUp and taken out in TearDown.
 */
#include "tests/composer/ImageFixture.h"

#include <filesystem>

#include "common/Dialogs.h"
#include "platform/core/File.h"
#include "platform/ui/ContentDialog.h"

namespace veltra::test {

void ImageFixture::SetUp()
{
    ComposerFixture::SetUp();
    veltra::SetInfoDialogObserverForTesting([this](const std::shared_ptr<plat::ui::ContentDialog>& dialog) {
        m_dialogs.push_back(plat::ui::unbox_value_or<std::u16string>(dialog->Content()));
        // Closed once it shows, so that the next notice shows too.
        plat::DispatcherQueue::GetForCurrentThread().TryEnqueue([dialog] { dialog->Hide(); });
    });
}

void ImageFixture::TearDown()
{
    ComposerFixture::TearDown();
    veltra::SetInfoDialogObserverForTesting(nullptr);
}

std::u16string ImageFixture::Picture(const std::string& name, PixelSize size)
{
    return RawFile(name, Bitmap::Filled(size, kGrey).EncodePng());
}

std::u16string ImageFixture::RawFile(const std::string& name, const std::string& bytes)
{
    const std::filesystem::path folder = m_root / "pictures";
    std::filesystem::create_directories(folder);
    const std::u16string path = plat::Utf8ToUtf16((folder / name).string());
    plat::WriteFileAtomic(path, bytes);
    return path;
}

UiMsg* ImageFixture::ByKey(const std::u16string& key)
{
    // Searches each chat afresh, so a message is still found after the chats have been reordered.
    for (ConvItem& conv : W().m_convs)
        for (UiMsg& m : conv.messages)
            if (m.localKey == key) return &m;
    return nullptr;
}

UiMsg& ImageFixture::WaitLastSettled()
{
    // An empty chat keeps the wait going, since back() needs a message.
    EXPECT_TRUE(PumpUntil([&] { return !Messages().empty() && !Messages().back().sending; }));
    // The dialog of a failure is posted after the message is settled.
    plat::test::PumpUiFor(std::chrono::milliseconds(20));
    return Messages().back();
}

std::vector<std::u16string> ImageFixture::PostedIds()
{
    std::vector<std::u16string> ids;
    // A post without an id gives an empty string, so the result stays as long as the list of
    // posts.
    for (const plat::JsonObject& body : Posts()) ids.push_back(body.GetNamedString(u"clientMessageId", u""));
    return ids;
}

}  // namespace veltra::test
