// Image sets: the ids on the wire, all, some and none of the pictures sent,
// the resend, the set put together again from the history, the tray's
// routing of files and images, and pictures whose account signed out.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>

#include "platform/async/ThreadPool.h"
#include "platform/core/Text.h"
#include "service/Api.h"
#include "tests/composer/ImageFixture.h"

namespace veltra::test {
namespace {

// The five fields of an image-set client message id.
std::vector<std::u16string> Fields(const std::u16string& id)
{
    // Splits at each bar, and the text after the last bar is the final field, so four bars give
    // five fields. An id without a bar comes back whole as one field, which the size checks in the
    // tests then refuse.
    std::vector<std::u16string> fields;
    std::size_t from = 0;
    for (std::size_t bar; (bar = id.find(u'|', from)) != std::u16string::npos; from = bar + 1)
        fields.push_back(id.substr(from, bar - from));
    fields.push_back(id.substr(from));
    return fields;
}

class ImageSetTest : public ImageFixture {
protected:
    // Three pictures; the second is far larger than the others once prepared.
    std::vector<std::u16string> ThreePictures()
    {
        // The noisy picture has to encode to at least the 20000 bytes named in kLargeUploadRefused
        // while the 8 by 8 ones stay below it. That is how the fault picks out index 1 alone.
        return {Picture("a.png", {8, 8}), RawFile("b.jpg", NoisyPicture({400, 400}).EncodeJpeg(95)),
                Picture("c.png", {8, 8})};
    }
    // Sends the set to the open chat and waits until it is settled; the set.
    UiMsg& SendSet(const std::vector<std::u16string>& paths)
    {
        W().SendImageSet(paths, W().m_activeConv);
        // Read before any pumping, so the message must already be in the list when SendImageSet
        // returns. The key is gone once the set has settled. Its 45 characters are the 7 of
        // "imgset:" and a 38-character braced GUID.
        const std::u16string key = Messages().back().localKey;
        EXPECT_TRUE(key.starts_with(u"imgset:{"));
        EXPECT_EQ(key.size(), 45u);
        return WaitLastSettled();
    }
    // Goes by the row key because a settled set has no local key any more. The wait looks at the
    // last message, so the set being resent has to be the last one in the open chat.
    UiMsg& Resend(std::int64_t rowKey)
    {
        W().ResendImageSet(rowKey);
        return WaitLastSettled();
    }
    static int WithUrl(const UiMsg& set)
    {
        int n = 0;
        // A picture gets its url only once its post has gone through as well: one that was
        // uploaded but refused at the post still counts as missing here.
        for (const auto& item : set.setItems) n += item.url.empty() ? 0 : 1;
        return n;
    }
    // Carries no "times" and is expected to be used up by one request: the resend test uploads the
    // same large picture again and counts on success.
    static constexpr char kLargeUploadRefused[] =
        R"({"path":"/api/upload","minFileBytes":20000,"status":500,"body":{"success":false,"message":"太大了"}})";
};

TEST_F(ImageSetTest, AllSomeOrNoneOfThePicturesAreSent)
{
    OpenChat(kZhangwei);
    struct Case {
        const char* name;
        std::string fault;
        std::u16string status;
        int sent;
        std::u16string dialog;
    } cases[] = {
        {"all", "", u" · 已送达", 3, u""},
        {"the second refused", kLargeUploadRefused, u" · 部分发送失败", 2, u"图片发送失败：太大了"},
        {"none", R"({"path":"/api/upload","times":3,"status":500,"body":{"success":false,"message":"满了"}})",
         u" · 发送失败", 0, u"图片发送失败：满了"},
    };
    // The cases run one after another in the same chat, so posts add up and each case measures
    // from its own starting count.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.fault.empty()) Fault(c.fault);
        m_dialogs.clear();
        const std::size_t posts = Posts().size();
        const auto paths = ThreePictures();
        const UiMsg& set = SendSet(paths);
        EXPECT_EQ(set.type, u"imageset");
        EXPECT_EQ(Status(set), c.status);
        // A partly sent set counts as failed too; only the status text tells it from a set of
        // which nothing went.
        EXPECT_EQ(set.failed, c.sent < 3);
        EXPECT_TRUE(set.localKey.empty());
        EXPECT_EQ(WithUrl(set), c.sent);
        ASSERT_EQ(set.setItems.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(set.setItems[i].localPath, paths[i]);
            EXPECT_EQ(set.setItems[i].serverId > 0, !set.setItems[i].url.empty());
        }
        if (c.sent == 2) {
            EXPECT_TRUE(set.setItems[1].url.empty());
        }
        // Compares the whole list, so the three refusals of the last case must end in a single
        // dialog, not one for each picture.
        EXPECT_EQ(m_dialogs, c.dialog.empty() ? std::vector<std::u16string>{} : std::vector{c.dialog});
        EXPECT_TRUE(W().m_uploadViews.empty());

        // On the wire: set, the set key and the count shared; the index and the GUID each its own.
        const auto ids = PostedIds();
        // Ids and posts are read side by side by index below, so their numbers have to agree
        // before the loop starts.
        ASSERT_EQ(ids.size(), posts + c.sent);
        std::set<std::u16string> indices, guids, shared;
        for (std::size_t i = posts; i < ids.size(); ++i) {
            const auto f = Fields(ids[i]);
            ASSERT_EQ(f.size(), 5u) << plat::Utf16ToUtf8(ids[i]);
            // Joins the fields that must not differ within a set. Equal strings collapse in the
            // std::set, so one entry left means that all the posts agreed, while indices and guids
            // must keep one entry for each post.
            shared.insert(f[0] + u"|" + f[1] + u"|" + f[3]);
            indices.insert(f[2]);
            guids.insert(f[4]);
            EXPECT_EQ(f[4].size(), 38u);
            EXPECT_EQ(Posts()[i].GetNamedString(u"messageType"), u"image");
        }
        // With nothing posted the sets are empty, and shared.begin() below must not be
        // dereferenced.
        if (c.sent == 0) continue;
        EXPECT_EQ(shared.size(), 1u);
        EXPECT_TRUE(shared.begin()->starts_with(u"set|imgset:{"));
        // The count is that of the pictures chosen, not of those that got through: it stays 3 when
        // the second is refused.
        EXPECT_TRUE(shared.begin()->ends_with(u"|3"));
        EXPECT_EQ(indices.size(), static_cast<std::size_t>(c.sent));
        EXPECT_EQ(guids.size(), static_cast<std::size_t>(c.sent));
        // A refused picture leaves a gap in the indices; the later ones do not move up.
        if (c.sent == 2) {
            EXPECT_EQ(indices, (std::set<std::u16string>{u"0", u"2"}));
        }
    }
}

TEST_F(ImageSetTest, AResendSendsWhatIsMissingAtItsIndexAsASetOfItsOwn)
{
    OpenChat(kZhangwei);
    Fault(kLargeUploadRefused);
    // The key has to be taken between the send and the wait, since settling clears it. It is kept
    // to show that the resend uses another one.
    const std::u16string firstKey = [&] {
        W().SendImageSet(ThreePictures(), W().m_activeConv);
        return Messages().back().localKey;
    }();
    UiMsg* set = &WaitLastSettled();
    ASSERT_EQ(Status(*set), u" · 部分发送失败");
    const std::int64_t rowKey = set->rowKey;
    ASSERT_GT(rowKey, 0);
    m_dialogs.clear();

    const std::size_t posts = Posts().size();
    set = &Resend(rowKey);
    EXPECT_EQ(Status(*set), u" · 已送达");
    EXPECT_FALSE(set->failed);
    EXPECT_EQ(WithUrl(*set), 3);
    ASSERT_EQ(PostedIds().size(), posts + 1);
    const auto f = Fields(PostedIds().back());
    ASSERT_EQ(f.size(), 5u);
    EXPECT_EQ(f[2], u"1") << "the index as first sent";
    EXPECT_EQ(f[3], u"1") << "the count of pictures resent";
    EXPECT_NE(f[1], firstKey);
    EXPECT_TRUE(m_dialogs.empty());

    // Every picture has its address: a resend does nothing.
    Resend(rowKey);
    EXPECT_EQ(Posts().size(), posts + 1);

    // The first and third refused, then the third again on the resend: the
    // whole set decides, so the end is a failure, never a partial one.
    Fault(
        R"({"method":"POST","path":"/api/messages","clientIdPattern":"\\|[02]\\|3\\|","times":2,"status":400,"body":{"success":false,"message":"拒绝"}})");
    // The pattern just set matches the index and count fields of the id: the posts with "|0|3|"
    // and "|2|3|" are refused and "|1|3|" passes. The uploads themselves succeed.
    set = &SendSet(ThreePictures());
    ASSERT_EQ(Status(*set), u" · 部分发送失败");
    m_dialogs.clear();
    // Two pictures are missing now, so the resend carries a count of 2 with the old indices:
    // "|0|2|" passes and "|2|2|" is refused.
    Fault(
        R"({"method":"POST","path":"/api/messages","clientIdPattern":"\\|2\\|2\\|","status":400,"body":{"success":false,"message":"拒绝"}})");
    const std::size_t before = Posts().size();
    set = &Resend(set->rowKey);
    EXPECT_EQ(Status(*set), u" · 发送失败");
    EXPECT_TRUE(set->failed);
    EXPECT_EQ(WithUrl(*set), 2);
    EXPECT_TRUE(set->setItems[2].url.empty());
    // A refused post is counted like an accepted one, so both resent pictures show up here
    // although only one got its url.
    EXPECT_EQ(Posts().size(), before + 2);
    EXPECT_EQ(m_dialogs, std::vector<std::u16string>{u"图片重发失败：拒绝"});
}

TEST_F(ImageSetTest, PicturesGoneBeforeSendingFailTheSetWithTheirError)
{
    OpenChat(kZhangwei);
    auto paths = ThreePictures();
    // The files exist while the paths are made and vanish before the send, so the set still
    // appears in the chat and fails only when its pictures are read.
    for (const auto& p : paths) std::filesystem::remove(plat::Utf16ToUtf8(p));
    const UiMsg& set = SendSet(paths);
    EXPECT_EQ(Status(set), u" · 发送失败");
    EXPECT_EQ(m_dialogs, std::vector<std::u16string>{u"图片发送失败：无法读取本地图片"});
}

TEST_F(ImageSetTest, TheHistoryPutsTheSetTogetherAgain)
{
    MainWindow& w = OpenChat(kZhangwei);
    SendSet(ThreePictures());
    const int at = w.m_activeConv;
    // Cleared so that the wait below can end only through a load that sets it again.
    w.m_convs[at].historyLoaded = false;
    w.LoadHistory(at);
    ASSERT_TRUE(PumpUntil([&] { return w.m_convs[at].historyLoaded && !w.m_convs[at].historyLoading; }));
    const UiMsg& last = w.m_convs[at].messages.back();
    EXPECT_EQ(last.type, u"imageset");
    EXPECT_TRUE(last.mine);
    // The service received three separate image posts; the load has to join them into one message
    // with three items.
    ASSERT_EQ(last.setItems.size(), 3u);
    for (const auto& item : last.setItems) EXPECT_FALSE(item.url.empty());
}

TEST_F(ImageSetTest, TheTrayHandsFilesAndImagesToTheirSenders)
{
    MainWindow& w = OpenChat(kZhangwei);
    struct Case {
        const char* name;
        int files;
        int images;
        bool merge;
        bool deleteFirstFile;
        std::vector<std::u16string> types;  // the new messages' types, sorted
    } cases[] = {
        {"merge on", 2, 3, true, false, {u"file", u"file", u"imageset"}},
        {"merge off", 2, 3, false, false, {u"file", u"file", u"image", u"image", u"image"}},
        {"one image, merge on", 0, 1, true, false, {u"image"}},
        {"one image, merge off", 0, 1, false, false, {u"image"}},
        {"a deleted file", 2, 0, true, true, {u"file"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = Messages().size();
        std::vector<std::u16string> images;
        for (int i = 0; i < c.files; ++i) {
            const std::u16string path = MakeFile("f" + std::to_string(i) + ".txt", 10);
            w.AddTrayFile(path, u"f.txt", 10);
            // Removed only after the tray has taken it, so the tray holds an entry without a file.
            // No message is expected for it, and the other file still goes.
            if (i == 0 && c.deleteFirstFile) std::filesystem::remove(plat::Utf16ToUtf8(path));
        }
        for (int i = 0; i < c.images; ++i) {
            images.push_back(Picture("i" + std::to_string(i) + ".png"));
            w.AddTrayImage(images.back(), 100);
        }
        // Set anew for each case because sending turns merging back on.
        w.m_mergeImages = c.merge;
        w.SendTrayAttachments(w.m_activeConv);
        EXPECT_TRUE(w.m_attachments.empty());
        EXPECT_TRUE(w.m_mergeImages) << "back to merging";
        // Waits for the expected number of messages first, then for each new one to be delivered
        // or failed.
        ASSERT_TRUE(PumpUntil([&] {
            if (Messages().size() < before + c.types.size()) return false;
            for (std::size_t i = before; i < Messages().size(); ++i) {
                const UiMsg& m = Messages()[i];
                if (m.sending || (!m.failed && m.meta.find(u"已送达") == std::u16string::npos)) return false;
            }
            return true;
        }));
        // The wait above ends as soon as enough messages are there; this extra time lets a surplus
        // one appear and spoil the comparison.
        plat::test::PumpUiFor(std::chrono::milliseconds(50));
        std::vector<std::u16string> types, imageOrder;
        for (std::size_t i = before; i < Messages().size(); ++i) {
            types.push_back(Messages()[i].type);
            if (Messages()[i].type == u"image") imageOrder.push_back(Messages()[i].localPath);
            if (Messages()[i].type == u"imageset")
                for (const auto& item : Messages()[i].setItems) imageOrder.push_back(item.localPath);
        }
        // Only the kinds and their numbers are compared, not how files and images interleave. The
        // order of the images is checked on its own through imageOrder.
        std::sort(types.begin(), types.end());
        EXPECT_EQ(types, c.types);
        EXPECT_EQ(imageOrder, images) << "in tray order";
        EXPECT_TRUE(m_dialogs.empty());
    }
}

// Every worker of the pool waits until Release (or the end of the scope), so
// that what the window hands to the pool runs only then.
class PoolHold {
public:
    PoolHold()
    {
        const unsigned workers = plat::ThreadPool::WorkerCount();
        // Each task blocks the worker it runs on, so as many tasks as workers occupy the whole
        // pool. The constructor returns only when all of them are counted in, and would wait
        // forever inside another PoolHold.
        for (unsigned i = 0; i < workers; ++i)
            plat::ThreadPool::Run([this] {
                std::unique_lock lock(m_mutex);
                ++m_holding;
                m_changed.notify_all();
                m_changed.wait(lock, [this] { return m_released; });
                --m_holding;
                // Notified with the mutex still held, so the destructor cannot see zero and
                // destroy the condition variable while this call is using it.
                m_changed.notify_all();
            });
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_holding == workers; });
    }
    ~PoolHold()
    {
        Release();
        std::unique_lock lock(m_mutex);
        // The tasks use this object's members through the captured pointer, so it must outlive the
        // last of them.
        m_changed.wait(lock, [this] { return m_holding == 0; });
    }
    void Release()
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
        // One condition variable serves the constructor, the tasks and the destructor, so everyone
        // is woken and checks their own condition. A second call changes nothing, which lets the
        // destructor call it after an explicit release.
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    unsigned m_holding = 0;
    bool m_released = false;
};

// demo sends a set; before its pictures are prepared he signs out and
// wangfang signs in on this machine. No picture of his goes up under her sign-in.
TEST_F(ImageSetTest, PicturesPreparedWhileTheirAccountLeftAreNotUploadedForTheNext)
{
    MainWindow& w = OpenChat(kZhangwei);
    // Her sign-in reply, taken beforehand so that she signs in within one turn.
    m_svc->Configure(R"({"checkSignature":false})");
    // Sent straight to the service with the signature check off for just this one request; the
    // check is on again before the set is sent.
    const ControlReply login = m_svc->Control("POST", "/api/users/login", R"({"username":"wangfang","password":"demo123"})");
    m_svc->Configure(R"({"checkSignature":true})");
    ASSERT_EQ(login.status, 200) << login.body;
    // The uploads the service's log holds after the one numbered `after`.
    const auto uploadsSince = [&](double after) {
        std::vector<plat::JsonObject> since;
        const auto log = plat::JsonObject::Parse(m_svc->Control("GET", "/_control/requests?limit=200").body);
        for (const plat::JsonObject& r : veltra::ListObjects(log))
            if (r.GetNamedNumber(u"seq", 0) > after && r.GetNamedString(u"path") == u"/api/upload") since.push_back(r);
        return since;
    };
    const auto log = veltra::ListObjects(plat::JsonObject::Parse(m_svc->Control("GET", "/_control/requests?limit=1").body));
    // Uploads are judged by sequence number, so anything logged up to this point is left out. An
    // empty log gives 0.
    const double mark = log.empty() ? 0 : log.back().GetNamedNumber(u"seq", 0);

    std::u16string setKey;
    {
        // Lives until the end of this block, so the workers start on the pictures only after the
        // account has changed.
        PoolHold pool;
        w.SendImageSet(ThreePictures(), w.m_activeConv);
        setKey = Messages().back().localKey;
        // Shows that the send is really under way at the sign-out; without it the test could pass
        // because nothing was ever started.
        ASSERT_TRUE(w.m_uploadViews.contains(setKey));
        w.ResetToSignIn();
        veltra::Api::Instance().ApplyLoginResponse(plat::JsonObject::Parse(login.body));
        w.EnterApp();
    }
    // The set's pictures have all ended (its progress lets go at the end).
    ASSERT_TRUE(PumpUntil([&] { return !w.m_uploadViews.contains(setKey); }));
    // Looked up only after the set's progress is gone, since an earlier look could miss a late
    // upload. Each one found is printed in full.
    for (const plat::JsonObject& r : uploadsSince(mark)) ADD_FAILURE() << plat::Utf16ToUtf8(r.Stringify());
    EXPECT_TRUE(m_dialogs.empty());
}

}  // namespace
}  // namespace veltra::test
