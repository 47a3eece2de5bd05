// Single pictures: the pending image, its progress through a slowed upload,
// each outcome with its dialog, the retry, and the chat it was sent to kept
// through list changes and a sign-out.
#include <filesystem>
#include <map>

#include "common/Urls.h"
#include "composer/ImageSending.h"
#include "platform/core/File.h"
#include "platform/core/StorageFile.h"
#include "platform/ui/Automation.h"
#include "platform/ui/Border.h"
#include "platform/ui/Control.h"
#include "platform/ui/Grid.h"
#include "platform/ui/Image.h"
#include "platform/ui/Progress.h"
#include "platform/ui/TextBlock.h"
#include "tests/composer/ImageFixture.h"

namespace veltra::test {
namespace {

using plat::StorageFile;
using namespace plat::ui;
using winrt::VeltraIM::implementation::composer::ShownUploadPercent;

class ImageSendingTest : public ImageFixture {
protected:
    // Sends the picture to the open chat; its local key.
    std::u16string SendPicture(const std::u16string& path)
    {
        W().SendLocalImage(std::make_shared<StorageFile>(path), W().m_activeConv);
        return Messages().back().localKey;
    }
    std::string Base() { return m_svc->BaseUrlUtf8(); }
};

TEST_F(ImageSendingTest, TheBubbleFollowsTheUploadAndNeverGoesBack)
{
    for (auto [reported, shown] : {std::pair{0.0, 0}, {37.4, 37}, {37.5, 38}, {99.7, 99}, {100.0, 99}})
        EXPECT_EQ(ShownUploadPercent(reported), shown) << reported;

    MainWindow& w = OpenChat(kZhangwei);
    // More than the loopback's socket buffers take in at once, read at 2 MB/s
    // (eight seconds, so that a window starved on a loaded machine still sees
    // it midway): a file no decoder reads, so it goes up as it is. The post
    // is held back: the last percent waits for it.
    const std::u16string path = RawFile("big.jpg", std::string(16 * 1024 * 1024, 'x'));
    m_svc->Control("POST", "/_control/upload-rate", R"({"bytesPerSecond":2097152})");
    Fault(R"({"method":"POST","path":"/api/messages","pass":true,"delayMs":500})");
    const std::u16string key = SendPicture(path);
    ASSERT_TRUE(key.starts_with(u"img:{"));
    EXPECT_EQ(Messages().back().type, u"image");
    EXPECT_EQ(Messages().back().localPath, path);
    EXPECT_EQ(Messages().back().meta.find(u"·"), std::u16string::npos) << "no status while it uploads";
    EXPECT_EQ(w.m_convs[w.m_activeConv].preview, u"[图片]");

    std::vector<int> stored;
    bool rebuilt = false;
    ASSERT_TRUE(PumpUntil([&] {
        const UiMsg* m = ByKey(key);
        if (!m || !m->sending) return true;
        if (stored.empty() || stored.back() != m->uploadPercent) stored.push_back(m->uploadPercent);
        const auto view = w.m_uploadViews.find(key);
        if (view != w.m_uploadViews.end() && m->uploadPercent > 0) {
            EXPECT_EQ(view->second.text->Text(), plat::Utf8ToUtf16(std::to_string(m->uploadPercent)) + u"%");
        }
        // Midway the chat is drawn again: the new bubble starts where the upload is.
        if (!rebuilt && m->uploadPercent >= 20 && m->uploadPercent <= 80) {
            rebuilt = true;
            const auto old = w.m_uploadViews.at(key).ring;
            w.RenderMessages();
            const auto& now = w.m_uploadViews.at(key);
            EXPECT_NE(now.ring, old);
            EXPECT_EQ(now.ring->Value(), ByKey(key)->uploadPercent);
        }
        return false;
    }));
    EXPECT_TRUE(rebuilt) << "percents seen: " << stored.size();
    EXPECT_TRUE(std::is_sorted(stored.begin(), stored.end()));
    ASSERT_GE(stored.size(), 4u);
    EXPECT_EQ(stored.back(), 99) << "the upload's end, before the post";

    const UiMsg& done = *ByKey(key);
    EXPECT_EQ(done.uploadPercent, 100);
    EXPECT_EQ(Status(done), u" · 已送达");
    EXPECT_EQ(w.m_uploadViews.count(key), 0u);
    // A report that comes after the end changes nothing.
    w.OnImageUploadProgress(key, 50);
    EXPECT_EQ(ByKey(key)->uploadPercent, 100);
    EXPECT_EQ(w.m_uploadViews.count(key), 0u);
}

TEST_F(ImageSendingTest, EachOutcomeEndsInItsStateAndDialog)
{
    MainWindow& w = OpenChat(kZhangwei);
    const std::string uploadRefused = R"({"path":"/api/upload","status":500,"body":)";
    // Decided once the body is read, so that the request log shows what was posted.
    const std::string postRefused = R"({"method":"POST","path":"/api/messages","clientIdPattern":"^\\{","status":)";
    struct Case {
        const char* name;
        std::string fault;
        bool delivered, posted;
        std::u16string dialog;
        std::int64_t serverId;  // -1: any above 0
    } cases[] = {
        {"delivered", "", true, true, u"", -1},
        {"upload refused", uploadRefused + R"({"success":false,"message":"坏了"}})", false, false,
         u"图片发送失败：坏了", 0},
        {"upload refused, no message", uploadRefused + R"({"success":false}})", false, false,
         u"图片发送失败：上传失败（请检查网络）", 0},
        {"upload without an address", R"({"path":"/api/upload","body":{"success":true,"message":"成功了","data":{}}})",
         false, false, u"图片发送失败：成功了", 0},
        {"an address that is a number",
         R"({"path":"/api/upload","body":{"success":true,"message":"成功了","data":{"url":9}}})", false, false,
         u"图片发送失败：成功了", 0},
        {"an empty address", R"({"path":"/api/upload","body":{"success":true,"message":"成功了","data":{"url":""}}})",
         false, false, u"图片发送失败：成功了", 0},
        {"data.path only", R"({"path":"/api/upload","body":{"success":true,"data":{"path":"/uploads/seed/p.jpg"}}})",
         true, true, u"", -1},
        {"post refused", postRefused + R"(400,"body":{"success":false,"message":"拒绝"}})", false, true,
         u"图片发送失败：拒绝", 0},
        {"post refused, no message", postRefused + R"(400,"body":{"success":false}})", false, true,
         u"图片发送失败：消息发送失败", 0},
        {"post answer with a top-level id", postRefused + R"(200,"body":{"success":true,"id":777}})", true, true, u"",
         777},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.fault.empty()) Fault(c.fault);
        m_dialogs.clear();
        const std::size_t posts = Posts().size();
        SendPicture(Picture("p.png"));
        const UiMsg& m = WaitLastSettled();
        EXPECT_EQ(Status(m), c.delivered ? u" · 已送达" : u" · 发送失败");
        EXPECT_EQ(m.failed, !c.delivered);
        EXPECT_EQ(m_dialogs, c.dialog.empty() ? std::vector<std::u16string>{} : std::vector{c.dialog});
        ASSERT_EQ(Posts().size(), posts + (c.posted ? 1 : 0));
        if (!c.posted) continue;
        EXPECT_EQ(m.uploadPercent, 100);
        const plat::JsonObject post = Posts().back();
        EXPECT_EQ(post.GetNamedString(u"messageType", u"?"), u"image");
        EXPECT_EQ(post.GetNamedString(u"content", u"?"), u"");
        EXPECT_EQ(post.GetNamedString(u"clientMessageId", u"?").size(), 38u);
        const std::string posted = plat::Utf16ToUtf8(post.GetNamedString(u"mediaUrl", u"?"));
        EXPECT_EQ(plat::Utf16ToUtf8(m.mediaUrl), posted.starts_with("/") ? Base() + posted : posted);
        if (std::string(c.name) == "data.path only") {
            EXPECT_EQ(posted, "/uploads/seed/p.jpg");
        }
        if (c.serverId > 0) {
            EXPECT_EQ(m.serverId, c.serverId);
        }
        if (c.serverId < 0) {
            EXPECT_GT(m.serverId, 0);
        }
        EXPECT_FALSE(m.sizeText.empty());
    }
    // The file that went up is the prepared JPEG.
    const plat::JsonObject upload = Bodies("POST", "/api/upload").back();
    EXPECT_TRUE(upload.GetNamedString(u"fileName", u"?").ends_with(u".jpg"));
    EXPECT_EQ(upload.GetNamedString(u"contentType", u"?"), u"image/jpeg");

    // A chat that is not on the service gets nothing.
    const std::size_t before = Messages().size();
    w.m_convs[w.m_activeConv].targetId = 0;
    SendPicture(Picture("p.png"));
    EXPECT_EQ(Messages().size(), before);
}

TEST_F(ImageSendingTest, ARetryReopensTheFileOrFailsQuietlyWhenItIsGone)
{
    MainWindow& w = OpenChat(kZhangwei);
    const std::u16string path = Picture("gone.png");
    Fault(R"({"path":"/api/upload","status":500,"body":{"success":false,"message":"坏了"}})");
    const std::u16string key = SendPicture(path);
    WaitLastSettled();
    ASSERT_EQ(m_dialogs.size(), 1u);

    std::filesystem::remove(plat::Utf16ToUtf8(path));
    w.RetryImageUpload(key, w.m_activeConv);
    const UiMsg& gone = WaitLastSettled();
    EXPECT_EQ(gone.meta, u"发送失败");
    EXPECT_TRUE(gone.failed);
    EXPECT_EQ(m_dialogs.size(), 1u) << "no dialog";
    EXPECT_EQ(w.m_uploadViews.count(key), 0u);

    Picture("gone.png");
    w.RetryImageUpload(key, w.m_activeConv);
    EXPECT_EQ(Status(WaitLastSettled()), u" · 已送达");
}

// A picture whose post failed though the service stored it: its retry asks
// the service, the bubble takes the stored copy, and nothing is uploaded or
// posted again.
TEST_F(ImageSendingTest, ARetryOfAPictureTheServiceHoldsSendsNothing)
{
    MainWindow& w = OpenChat(kZhangwei);
    Fault(R"({"method":"POST","path":"/api/messages","status":502,"raw":"bad gateway"})");
    const std::u16string key = SendPicture(Picture("held.png"));
    ASSERT_TRUE(WaitLastSettled().failed);
    const std::int64_t storedId =
        StoreAsDemo(R"("messageType":"image","mediaUrl":"/uploads/seed/westlake-1.png")", ByKey(key)->clientId);
    ASSERT_GT(storedId, 0);

    const std::size_t posts = Posts().size(), messages = Messages().size();
    const int uploads = Uploads();
    w.RetryImageUpload(key, w.m_activeConv);
    const UiMsg& m = WaitLastSettled();
    EXPECT_EQ(m.serverId, storedId);
    EXPECT_FALSE(m.failed);
    EXPECT_EQ(Status(m), u" · 已送达");
    EXPECT_EQ(Messages().size(), messages);
    EXPECT_EQ(Posts().size(), posts);
    EXPECT_EQ(Uploads(), uploads);
}

// Delivered, the picture's row is not built again: a click on it then opens
// the sent picture, not only after the chat is entered again.
TEST_F(ImageSendingTest, ADeliveredPictureOpensOnAClick)
{
    MainWindow& w = OpenChat(kZhangwei);
    const std::u16string path = Picture("p.png");
    Fault(R"({"path":"/api/upload","pass":true,"delayMs":300})");
    SendPicture(path);
    const auto click = [&] {
        plat::VirtualTime::Advance(std::chrono::milliseconds(600));  // a tap of its own, not half of a double tap
        w.UpdateNow();
        const auto pictures = plat::ui::automation::FindAllIf(w, [&](UIElement& e) {
            auto* image = dynamic_cast<Image*>(&e);
            auto bitmap = image ? std::dynamic_pointer_cast<BitmapImage>(image->Source()) : nullptr;
            return bitmap && bitmap->UriSource() == path;
        });
        ASSERT_EQ(pictures.size(), 1u);
        plat::ui::automation::Click(w, *pictures[0]);
    };
    // The picture the viewer shows, or nothing when it is not open.
    const auto viewerSource = [&]() -> std::u16string {
        auto host = w.OverlayHost();
        if (host->Visibility() != Visibility::Visible || host->Children().Size() != 1) return u"";
        auto keys = std::dynamic_pointer_cast<ContentControl>(host->Children().GetAt(0));
        auto frame = keys ? std::dynamic_pointer_cast<Border>(keys->ContentElement()) : nullptr;
        auto image = frame ? std::dynamic_pointer_cast<Image>(frame->Child()) : nullptr;
        auto bitmap = image ? std::dynamic_pointer_cast<BitmapImage>(image->Source()) : nullptr;
        return bitmap ? bitmap->UriSource() : u"";
    };
    click();  // still going up: nothing to show yet
    EXPECT_EQ(viewerSource(), u"");

    const UiMsg& m = WaitLastSettled();
    ASSERT_EQ(Status(m), u" · 已送达");
    click();
    EXPECT_EQ(viewerSource(), veltra::MakeUri(m.mediaUrl).AbsoluteUri());
}

// The list is rebuilt while a picture is prepared or uploaded: the picture
// lands in its own chat, its post goes to the chat it was sent to, and a
// sign-out stops everything.
TEST_F(ImageSendingTest, PicturesKeepTheirChatThroughListChangesAndStopAtSignOut)
{
    MainWindow& w = OpenChat(kZhangwei);
    const auto countsByChat = [&] {
        std::map<std::int64_t, std::size_t> counts;
        for (const ConvItem& c : w.m_convs) counts[c.targetId] = c.messages.size();
        return counts;
    };
    const auto othersUnchanged = [&](const std::map<std::int64_t, std::size_t>& before) {
        for (const ConvItem& c : w.m_convs) {
            if (c.targetId != kZhangwei) {
                EXPECT_EQ(c.messages.size(), before.at(c.targetId)) << c.targetId;
            }
        }
    };
    const std::u16string path = Picture("p.png");
    const auto hold = [&] { Fault(R"({"path":"/api/upload","pass":true,"delayMs":400})"); };

    // Reordered while the picture is prepared: the single picture and the set.
    for (bool set : {false, true}) {
        SCOPED_TRACE(set ? "set" : "single");
        hold();
        const auto before = countsByChat();
        if (set) w.SendImageSet({path, path}, w.m_activeConv);
        else SendPicture(path);
        const std::u16string key = Messages().back().localKey;
        MoveToEnd(w.FindConv(kZhangwei, false));
        ASSERT_TRUE(PumpUntil([&] { return !ByKey(key) || !ByKey(key)->sending; }));
        const int zhang = w.FindConv(kZhangwei, false);
        const UiMsg& m = w.m_convs[zhang].messages.back();
        EXPECT_EQ(Status(m), u" · 已送达");
        EXPECT_EQ(w.m_convs[zhang].messages.size(), before.at(kZhangwei) + 1);
        othersUnchanged(before);
        EXPECT_EQ(veltra::JsonGetInt64Any(Posts().back(), {u"targetId"}), kZhangwei);
    }

    // Taken out of the list while it uploads: the post still goes to its chat, nothing lands elsewhere.
    hold();
    const std::size_t posts = Posts().size();
    const auto before = countsByChat();
    const std::size_t uploadsBefore = Bodies("POST", "/api/upload").size();
    SendPicture(path);
    ASSERT_TRUE(PumpUntil([&] { return Bodies("POST", "/api/upload").size() > uploadsBefore; }));
    w.m_convs.erase(w.m_convs.begin() + w.FindConv(kZhangwei, false));
    w.m_activeConv = 0;
    ASSERT_TRUE(PumpUntil([&] { return Posts().size() == posts + 1; }));
    EXPECT_EQ(veltra::JsonGetInt64Any(Posts().back(), {u"targetId"}), kZhangwei);
    plat::test::PumpUiFor(std::chrono::milliseconds(100));
    othersUnchanged(before);
    EXPECT_TRUE(w.m_uploadViews.empty());

    // Signed out while a picture and a set upload: nothing is posted.
    w.OpenConversation(w.FindConv(kWangfang, false));
    Fault(R"({"path":"/api/upload","pass":true,"delayMs":400,"times":3})");
    const std::size_t uploads = Bodies("POST", "/api/upload").size();
    SendPicture(path);
    w.SendImageSet({path, path}, w.m_activeConv);
    ASSERT_TRUE(PumpUntil([&] { return Bodies("POST", "/api/upload").size() >= uploads + 3; }));
    const std::size_t postsBefore = Posts().size();
    w.ResetToSignIn();
    plat::test::PumpUiFor(std::chrono::milliseconds(1200));
    EXPECT_EQ(Posts().size(), postsBefore);
    EXPECT_TRUE(m_dialogs.empty());
}

}  // namespace
}  // namespace veltra::test
