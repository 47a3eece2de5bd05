// File, voice and video messages: the pending message, the upload and the
// post, each outcome, the retry, and the chat found again by its target.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "platform/core/StorageFile.h"
#include "tests/composer/ComposerFixture.h"

namespace veltra::test {
namespace {

using plat::StorageFile;

class MediaSendingTest : public ComposerFixture {
protected:
    // Starts the sender on the open chat; its message comes last.
    void SendFile(const std::u16string& path, const std::u16string& kind = u"file", int seconds = 0)
    {
        m_count = Messages().size() + 1;
        W().SendLocalFile(std::make_shared<StorageFile>(path), kind, W().m_activeConv, seconds);
    }
    // Waits until the last message sent is settled (delivered or failed).
    void WaitSettled()
    {
        ASSERT_TRUE(PumpUntil([&] {
            if (Messages().size() < m_count) return false;
            const UiMsg& m = Messages().back();
            return !m.sending && (m.failed || m.localKey.empty());
        }));
    }
    std::size_t m_count = 0;
    std::string Base() { return m_svc->BaseUrlUtf8(); }
};

TEST_F(MediaSendingTest, EachUploadAndPostOutcomeEndsInItsState)
{
    MainWindow& w = OpenChat(kZhangwei);
    struct Case {
        const char* name;
        std::vector<std::string> faults;
        bool delivered;
        const char* shownUrl;  // for a delivered file; "*" for any uploaded address
        const char* postedUrl;
    } cases[] = {
        {"success", {}, true, "*", "*"},
        {"upload refused",
         {R"({"path":"/api/upload","status":500,"body":{"success":false,"message":"坏了"}})"},
         false,
         "",
         ""},
        {"success without an address",
         {R"({"path":"/api/upload","status":200,"body":{"success":true,"data":{}}})"},
         false,
         "",
         ""},
        // Only data.path, and relative: the post carries it as given, the message holds it absolute.
        {"data.path only",
         {R"({"path":"/api/upload","status":200,"body":{"success":true,"data":{"path":"/uploads/seed/weekly-report.docx"}}})"},
         true,
         "/uploads/seed/weekly-report.docx",
         "/uploads/seed/weekly-report.docx"},
        {"post refused",
         {R"({"method":"POST","path":"/api/messages","status":400,"body":{"success":false,"message":"拒绝"}})"},
         false,
         "",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& f : c.faults) Fault(f);
        const std::size_t posts = Posts().size();
        const std::size_t before = Messages().size();
        SendFile(MakeFile("报告.pdf", 1536));
        ASSERT_TRUE(PumpUntil([&] { return Messages().size() == before + 1; }));
        EXPECT_EQ(Messages().back().fileName, u"报告.pdf");
        EXPECT_EQ(Messages().back().sizeText, u"1.5 KB");
        EXPECT_EQ(w.m_convs[w.m_activeConv].preview, u"[文件] 报告.pdf");
        WaitSettled();
        const UiMsg& m = Messages().back();
        EXPECT_EQ(Status(m), c.delivered ? u" · 已送达" : u" · 发送失败");
        EXPECT_EQ(m.failed, !c.delivered);
        // A failed file keeps its key: its bubble's tap retries.
        EXPECT_EQ(m.localKey.empty(), c.delivered);
        if (c.delivered) {
            const plat::JsonObject post = Posts().back();
            EXPECT_EQ(post.GetNamedString(u"messageType"), u"file");
            EXPECT_EQ(post.GetNamedString(u"content"), u"报告.pdf");
            EXPECT_FALSE(post.HasKey(u"mediaDuration"));
            const std::string posted = plat::Utf16ToUtf8(post.GetNamedString(u"mediaUrl"));
            const std::string shown = plat::Utf16ToUtf8(m.mediaUrl);
            EXPECT_EQ(shown.rfind(Base(), 0), 0u) << shown;
            if (std::string(c.postedUrl) != "*") {
                EXPECT_EQ(posted, c.postedUrl);
                EXPECT_EQ(shown, Base() + c.shownUrl);
            }
            EXPECT_GT(m.serverId, 0);
        } else {
            const bool posted = std::string(c.name) == "post refused";
            EXPECT_EQ(Posts().size(), posts + (posted ? 1 : 0));
        }
    }
}

TEST_F(MediaSendingTest, ARetrySendsAgainOrFailsWhenTheFileIsGone)
{
    MainWindow& w = OpenChat(kZhangwei);
    const std::u16string path = MakeFile("a.txt", 10);
    Fault(R"({"path":"/api/upload","status":500,"body":{"success":false,"message":"坏了"}})");
    SendFile(path);
    WaitSettled();
    const std::u16string key = Messages().back().localKey;
    ASSERT_TRUE(Messages().back().failed);

    // The file deleted: "发送失败" alone, and a retry is still offered.
    std::filesystem::remove(plat::Utf16ToUtf8(path));
    w.ResendFailedMedia(key, w.m_activeConv);
    ASSERT_TRUE(PumpUntil([&] { return Messages().back().failed; }));
    EXPECT_EQ(Messages().back().meta, u"发送失败");
    EXPECT_EQ(Messages().back().localKey, key);

    // A bubble that knows no file of its own: nothing goes, and it stays
    // failed with its text, never sending. The retry decides before its
    // first wait.
    const std::u16string kept = std::exchange(Messages().back().localPath, std::u16string());
    const int uploads = Uploads();
    w.ResendFailedMedia(key, w.m_activeConv);
    EXPECT_TRUE(Messages().back().failed);
    EXPECT_FALSE(Messages().back().sending);
    EXPECT_EQ(Messages().back().meta, u"发送失败");
    EXPECT_EQ(Uploads(), uploads);
    Messages().back().localPath = kept;

    // Back in place: the retry uploads and posts it.
    MakeFile("a.txt", 10);
    w.ResendFailedMedia(key, w.m_activeConv);
    WaitSettled();
    EXPECT_EQ(Status(Messages().back()), u" · 已送达");
    EXPECT_TRUE(Messages().back().localKey.empty());
}

TEST_F(MediaSendingTest, VoiceAndVideoBecomeTheirKindOnlyOnceTheyArePosted)
{
    OpenChat(kZhangwei);
    struct Case {
        const char* name;
        std::u16string kind;
        int seconds;
        std::string fault;
        std::u16string text, meta;  // the settled line; meta "" for time + " · 已送达"
        bool durationSent;
    } cases[] = {
        {"voice", u"voice", 3, "", u"", u"", true},
        {"voice of 0 s", u"voice", 0, "", u"", u"", false},
        {"video", u"video", 8, "", u"", u"", true},
        {"voice upload failed", u"voice", 3,
         R"({"path":"/api/upload","status":500,"body":{"success":false},"delayMs":200})", u"[语音] 发送失败",
         u"发送失败", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The upload is held back, so the pending line is seen however fast the service is.
        Fault(c.fault.empty() ? R"({"path":"/api/upload","pass":true,"delayMs":200})" : c.fault);
        const std::size_t posts = Posts().size();
        SendFile(MakeFile("clip.m4a", 100), c.kind, c.seconds);
        EXPECT_EQ(Messages().back().text, (c.kind == u"voice" ? u"[语音]" : u"[视频]") + std::u16string(u" 上传中…"));
        EXPECT_EQ(Messages().back().type, u"");
        ASSERT_TRUE(PumpUntil([&] { return Messages().back().localKey.empty(); }));
        const UiMsg& m = Messages().back();
        EXPECT_FALSE(m.failed);  // no retry for these kinds
        if (!c.meta.empty()) {
            EXPECT_EQ(m.text, c.text);
            EXPECT_EQ(m.meta, c.meta);
            EXPECT_EQ(Posts().size(), posts);
            continue;
        }
        EXPECT_EQ(m.type, c.kind);
        EXPECT_EQ(m.durationSec, c.seconds);
        EXPECT_EQ(m.text, u"");
        EXPECT_EQ(Status(m), u" · 已送达");
        const plat::JsonObject post = Posts().back();
        EXPECT_EQ(post.GetNamedString(u"messageType"), c.kind);
        EXPECT_EQ(post.HasKey(u"mediaDuration"), c.durationSent);
    }
}

TEST_F(MediaSendingTest, AFileTruncatedWhileItUploadsFailsAndCanBeRetried)
{
    MainWindow& w = OpenChat(kZhangwei);
    // More than the loopback's socket buffers take in at once, read slowly.
    m_svc->Control("POST", "/_control/upload-rate", R"({"bytesPerSecond":8388608})");
    const std::u16string path = MakeFile("big.bin", 24 * 1024 * 1024);
    SendFile(path);
    // Once the upload is under way the file loses most of its bytes.
    ASSERT_TRUE(PumpUntil([&] { return Messages().back().type == u"file"; }));
    {
        const UiMsg& pending = Messages().back();
        EXPECT_TRUE(pending.sending);
        EXPECT_EQ(pending.sizeText, u"24 MB");
        EXPECT_TRUE(pending.localKey.starts_with(u"pending:{"));
        EXPECT_EQ(Status(pending), u" · 发送中");
    }
    plat::test::PumpUiFor(std::chrono::milliseconds(800));
    ASSERT_EQ(::truncate(plat::Utf16ToUtf8(path).c_str(), 1000), 0);
    WaitSettled();
    EXPECT_TRUE(Messages().back().failed);
    EXPECT_EQ(Status(Messages().back()), u" · 发送失败");
    m_svc->Control("POST", "/_control/upload-rate", R"({"bytesPerSecond":0})");
    w.ResendFailedMedia(Messages().back().localKey, w.m_activeConv);
    WaitSettled();
    EXPECT_EQ(Status(Messages().back()), u" · 已送达");
}

// While a tray file opens, or a retry reopens its file, the list changes:
// the send goes on in its own chat and writes nowhere else.
TEST_F(MediaSendingTest, TrayFilesAndRetriesFollowTheirChatThroughAListChange)
{
    MainWindow& w = OpenChat(kZhangwei);
    const int at = w.m_activeConv;
    w.AddTrayFile(MakeFile("一.txt", 5), u"一.txt", 5);
    w.AddTrayFile(MakeFile("二.txt", 5), u"二.txt", 5);
    w.AddTrayImage(MakeFile("图.png", 5), 5);
    w.SendTrayAttachments(at);
    // The tray sender now waits for its first file to open.
    MoveToEnd(at);
    const int zhang = w.FindConv(kZhangwei, false);
    const std::size_t othersBefore = w.m_convs[at].messages.size();
    ASSERT_TRUE(PumpUntil([&] {
        int files = 0;
        for (const UiMsg& m : w.m_convs[zhang].messages)
            if (m.type == u"file" && m.mine && !m.sending && m.localKey.empty()) ++files;
        return files >= 2;
    }));
    EXPECT_EQ(w.m_convs[at].messages.size(), othersBefore);
    // The image follows the files into the same chat.
    ASSERT_TRUE(PumpUntil([&] {
        const auto& messages = w.m_convs[zhang].messages;
        return std::any_of(messages.begin(), messages.end(),
                           [](const UiMsg& m) { return m.type == u"image" && m.mine && !m.sending; });
    }));
    EXPECT_EQ(w.m_convs[at].messages.size(), othersBefore);

    // A retry whose chat is gone when its upload is answered posts nothing.
    Fault(R"({"path":"/api/upload","status":500,"body":{"success":false}})");
    w.OpenConversation(zhang);
    SendFile(MakeFile("三.txt", 5));
    WaitSettled();
    ASSERT_TRUE(Messages().back().failed);
    Fault(
        R"({"path":"/api/upload","status":200,"delayMs":300,"body":{"success":true,"data":{"url":"/uploads/x.txt"}}})");
    const std::size_t posts = Posts().size();
    w.ResendFailedMedia(Messages().back().localKey, w.m_activeConv);
    ASSERT_TRUE(PumpUntil([&] { return Uploads() > 0 && Bodies("POST", "/api/upload").size() >= 4; }));
    w.m_convs.erase(w.m_convs.begin() + zhang);
    w.m_activeConv = 0;
    plat::test::PumpUiFor(std::chrono::milliseconds(600));
    EXPECT_EQ(Posts().size(), posts);
}

// A file whose post failed: its resend asks the service first. Held there
// under the file's client id (the post was stored though its answer never
// came), the bubble takes the stored copy and nothing is uploaded or posted;
// else it goes again under the same client id.
TEST_F(MediaSendingTest, AResendOfAFileTheServiceHoldsSendsNothing)
{
    MainWindow& w = OpenChat(kZhangwei);
    for (const bool held : {true, false}) {
        SCOPED_TRACE(held ? "held" : "not held");
        Fault(R"({"method":"POST","path":"/api/messages","status":502,"raw":"bad gateway"})");
        SendFile(MakeFile("a.txt", 10));
        WaitSettled();
        ASSERT_TRUE(Messages().back().failed);
        const std::u16string clientId = Messages().back().clientId;
        ASSERT_FALSE(clientId.empty());
        std::int64_t storedId = 0;
        if (held) {
            storedId = StoreAsDemo(R"("messageType":"file","content":"a.txt","mediaUrl":"/uploads/a.txt")", clientId);
            ASSERT_GT(storedId, 0);
        }
        const std::size_t posts = Posts().size(), messages = Messages().size();
        const int uploads = Uploads();
        w.ResendFailedMedia(Messages().back().localKey, w.m_activeConv);
        WaitSettled();
        const UiMsg& m = Messages().back();
        EXPECT_EQ(Messages().size(), messages);
        EXPECT_EQ(Status(m), u" · 已送达");
        EXPECT_FALSE(m.failed);
        EXPECT_EQ(m.fileName, u"a.txt");
        if (held) {
            EXPECT_EQ(Posts().size(), posts);
            EXPECT_EQ(Uploads(), uploads);
            EXPECT_EQ(m.serverId, storedId);
        } else {
            ASSERT_EQ(Posts().size(), posts + 1);
            EXPECT_EQ(Posts().back().GetNamedString(u"clientMessageId"), clientId);
        }
    }
}

// The service holds the file, but its stored copy finds no bubble here under
// the file's client id (the bubble no longer carries it when the page comes):
// the resend goes on and the bubble settles, never left sending.
TEST_F(MediaSendingTest, AResendWhoseStoredCopyFindsNoBubbleStillSettlesIt)
{
    MainWindow& w = OpenChat(kZhangwei);
    Fault(R"({"method":"POST","path":"/api/messages","status":502,"raw":"bad gateway"})");
    SendFile(MakeFile("b.txt", 10));
    WaitSettled();
    ASSERT_TRUE(Messages().back().failed);
    const std::u16string clientId = Messages().back().clientId;
    const std::int64_t storedId =
        StoreAsDemo(R"("messageType":"file","content":"b.txt","mediaUrl":"/uploads/b.txt")", clientId);
    ASSERT_GT(storedId, 0);
    Fault(R"({"method":"GET","path":"/api/messages","hold":true,"pass":true})");
    const std::size_t messages = Messages().size();
    w.ResendFailedMedia(Messages().back().localKey, w.m_activeConv);
    ASSERT_TRUE(PumpUntil([&] {
        const plat::JsonObject held = plat::JsonObject::Parse(m_svc->Control("GET", "/_control/held").body);
        return !veltra::ListObjects(held).empty();
    }));
    Messages().back().clientId.clear();
    m_svc->Control("POST", "/_control/release");
    WaitSettled();
    const UiMsg& m = Messages().back();
    EXPECT_EQ(Messages().size(), messages);
    EXPECT_EQ(Status(m), u" · 已送达");
    EXPECT_GT(m.serverId, 0);
}

}  // namespace
}  // namespace veltra::test
