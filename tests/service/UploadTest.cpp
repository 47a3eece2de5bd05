// The upload: multipart form with progress, its 401 rule and its failure texts.
#include <atomic>
#include <fstream>
#include <mutex>

#include "ServiceTestSupport.h"
#include "common/BuildConfig.h"
#include "common/TempFileHold.h"
#include "platform/async/ThreadPool.h"
#include "service/Signing.h"
#include "tests/support/RawHttpServer.h"

using namespace veltra;
using namespace veltra::test;
using plat::JsonObject;

namespace {

class UploadTest : public ServiceTest {
protected:
    // Fills the file with 'q' in 4096-byte chunks, the last one cut to what remains: 2 MiB + 5
    // bytes takes 512 full writes and one of 5. The stream closes as the function returns, so the
    // caller finds the whole file on disk. The fixture's TearDown removes it with the folder.
    std::u16string MakeFile(const std::string& name, std::size_t size)
    {
        std::string path = m_folder + "/" + name;
        std::ofstream out(path, std::ios::binary);
        std::string chunk(4096, 'q');
        for (std::size_t written = 0; written < size; written += chunk.size())
            out.write(chunk.data(), static_cast<std::streamsize>(std::min(chunk.size(), size - written)));
        return plat::Utf8ToUtf16(path);
    }

    // Collects the reports of one upload, including those of a repeated send. The callback runs
    // off the test's thread, hence the mutex around the fields.
    struct Progress {
        std::mutex mutex;
        std::vector<double> values;
        bool allOnPool = true;
        Api::UploadProgress Callback()
        {
            // The callback keeps a pointer to this object, so the Progress must outlive the
            // upload; the tests see to that by running the operation to its end in the same scope.
            return [this](double percent) {
                std::lock_guard lock(mutex);
                values.push_back(percent);
                // Once false it stays false, so a single report from another thread is enough to
                // fail the check.
                allOnPool = allOnPool && plat::ThreadPool::IsPoolThread();
            };
        }
        // How many times the reports started again from a lower value.
        int Restarts()
        {
            std::lock_guard lock(mutex);
            int restarts = 0;
            // Only a drop counts, an equal value does not: 50, 100, 0, 40 gives 1.
            for (std::size_t i = 1; i < values.size(); ++i)
                if (values[i] < values[i - 1]) ++restarts;
            return restarts;
        }
    };
};

}  // namespace

TEST_F(UploadTest, UploadsWithProgressAndTheServiceServesTheFile)
{
    UseDevService();
    SignIn();
    Progress progress;
    const std::u16string path = MakeFile("照片.png", 2 * 1024 * 1024 + 5);
    // Clearing the temporary files passes the file by while it is sent.
    std::atomic<int> heldReports{0};
    JsonObject reply =
        Run(api().UploadFile(plat::StorageFile(path), u"image/png", [&, report = progress.Callback()](double percent) {
            // Asked inside the report because that is when the file is being sent; the check after
            // the reply then shows that the hold has ended. The counter is atomic since reports
            // arrive on pool threads.
            if (IsTempFileHeld(path)) ++heldReports;
            report(percent);
        }));
    ASSERT_TRUE(IsSuccess(reply)) << Text(reply);
    EXPECT_GT(heldReports.load(), 0);
    EXPECT_FALSE(IsTempFileHeld(path));
    JsonObject data = reply.GetNamedObject(u"data");
    EXPECT_EQ(data.GetNamedString(u"fileName"), u"照片.png");
    EXPECT_EQ(data.GetNamedNumber(u"size"), 2 * 1024 * 1024 + 5);
    EXPECT_EQ(data.GetNamedString(u"contentType"), u"image/png");

    std::lock_guard lock(progress.mutex);
    ASSERT_FALSE(progress.values.empty());
    EXPECT_TRUE(progress.allOnPool);
    EXPECT_DOUBLE_EQ(progress.values.back(), 100.0);
    // A single send never reports a lower value than before. The test of the repeated send expects
    // exactly one such drop instead.
    EXPECT_TRUE(std::is_sorted(progress.values.begin(), progress.values.end()));
}

TEST_F(UploadTest, A401IsRefreshedAndTheFileSentOnceMore)
{
    auto& svc = UseDevService();
    SignIn();
    svc.ExpireTokens();
    Progress progress;
    JsonObject reply =
        Run(api().UploadFile(plat::StorageFile(MakeFile("a.bin", 300 * 1024)), u"", progress.Callback()));
    EXPECT_TRUE(IsSuccess(reply)) << Text(reply);
    EXPECT_EQ(svc.CountFor("/api/upload"), 2);
    EXPECT_EQ(svc.CountFor("/api/auth/refresh"), 1);
    // Both sends report to the same callback, so the second shows as one fall back to a lower
    // percentage.
    EXPECT_EQ(progress.Restarts(), 1);
}

// The steps share one Api and one service and build on each other: each starts from the sign-in
// and tokens the last one left, so their order matters.
TEST_F(UploadTest, The401Rule)
{
    auto& svc = UseDevService();
    // No refresh token stored: the 401 is yielded and the state stays.
    WriteAuthFile(R"({"accessToken":"unknown","deviceId":"dev-1","user":{"id":1}})");
    // The Api reads the stored sign-in anew here, so the file has to be written first.
    Api::ResetForTesting();
    JsonObject reply = Run(api().UploadFile(plat::StorageFile(MakeFile("a.txt", 10)), u"text/plain", nullptr));
    EXPECT_EQ(reply.GetNamedString(u"message"), u"登录已过期，请重新登录");
    EXPECT_TRUE(api().HasSignIn());

    // A refresh that says nothing readable keeps it; the upload reports a network error.
    SignIn();
    // Created after the first step and alive to the end, so its count covers every refresh below:
    // 0 through the unclear failures, then 1 when the refresh is refused.
    SignInLostCounter lost;
    svc.ExpireTokens();
    // Status 200 alone does not make a refresh succeed; the body must be readable too.
    svc.FaultOnce("/api/auth/refresh", 200, "<html>portal</html>");
    reply = Run(api().UploadFile(plat::StorageFile(MakeFile("a.txt", 10)), u"text/plain", nullptr));
    EXPECT_EQ(reply.GetNamedString(u"message"), u"网络错误");
    EXPECT_TRUE(api().HasSignIn());

    // A refresh met by a server error, or lost with its connection, keeps it too.
    svc.ExpireTokens();
    svc.FaultOnce("/api/auth/refresh", 503, "<html>Service Unavailable</html>");
    reply = Run(api().UploadFile(plat::StorageFile(MakeFile("a.txt", 10)), u"text/plain", nullptr));
    EXPECT_EQ(reply.GetNamedString(u"message"), u"网络错误");
    EXPECT_TRUE(api().HasSignIn());
    // The tokens are not expired again: the refresh before this failed, so the access token is
    // still the dead one and the upload meets its 401 anyway.
    ASSERT_EQ(
        svc.Control("POST", "/_control/fault", R"({"method":"POST","path":"/api/auth/refresh","drop":true})").status,
        200);
    reply = Run(api().UploadFile(plat::StorageFile(MakeFile("a.txt", 10)), u"text/plain", nullptr));
    // A lost connection adds its reason after the colon, unlike the bare text for an unreadable or
    // 503 refresh.
    EXPECT_TRUE(reply.GetNamedString(u"message").starts_with(u"网络错误："))
        << plat::Utf16ToUtf8(reply.GetNamedString(u"message"));
    EXPECT_TRUE(api().HasSignIn());
    EXPECT_EQ(lost.Count(), 0);

    // A refused refresh clears it.
    svc.ExpireTokens(true);
    // The refresh token is expired as well this time, so the service turns the refresh down, and
    // only that ends the sign-in.
    reply = Run(api().UploadFile(plat::StorageFile(MakeFile("a.txt", 10)), u"text/plain", nullptr));
    EXPECT_EQ(reply.GetNamedString(u"message"), u"登录已过期，请重新登录");
    EXPECT_FALSE(api().HasSignIn());
    EXPECT_EQ(lost.Count(), 1);
}

TEST_F(UploadTest, WireFormAndReplies)
{
    // A JSON reply is handed on as it came, even with status 413. A body that is not JSON, or is
    // empty, becomes a failure naming the status, so an empty 200 is a failure too.
    struct Case {
        int status;
        std::string body;
        std::string expected;
    } cases[] = {
        {200, R"({"success":true,"data":{"url":"/u/1.png"}})", R"({"success":true,"data":{"url":"/u/1.png"}})"},
        {413, R"({"success":false,"message":"文件过大"})", R"({"success":false,"message":"文件过大"})"},
        {502, "<html>Bad Gateway</html>", R"j({"success":false,"message":"上传失败(502)"})j"},
        {200, "", R"j({"success":false,"message":"上传失败(200)"})j"},
    };
    std::u16string file = MakeFile("doc.txt", 3);
    for (const auto& c : cases) {
        // Each case has its own server, so request 0 below is that case's upload.
        RawHttpServer server([&](const RawRequest&) { return RawAction::Reply(c.status, c.body); });
        SetApiBaseUrlForTesting(server.BaseUrl());
        EXPECT_EQ(Text(Run(api().UploadFile(plat::StorageFile(file), u"not a media type", nullptr))), c.expected)
            << c.body;
        RawRequest wire = server.Requests().at(0);
        EXPECT_EQ(wire.method, "POST");
        EXPECT_EQ(wire.target, "/api/upload");
        EXPECT_NE(wire.Header("content-type").find("multipart/form-data"), std::string::npos);
        // The blank line comes straight after the disposition: a content type that cannot be
        // parsed is left out of the part, and the upload still goes. The three 'q' are the whole
        // file.
        EXPECT_NE(wire.body.find("Content-Disposition: form-data; name=\"file\"; filename=\"doc.txt\"\r\n\r\nqqq"),
                  std::string::npos);
        auto h = [&](const char* name) { return plat::Utf8ToUtf16(wire.Header(name)); };
        // An upload is signed over an empty canonical text, so the signature covers neither the
        // file nor its name.
        EXPECT_EQ(h("x-signature"),
                  HmacSha256Hex(kSigningKey, SignedMessage(kAppKey, h("x-timestamp"), h("x-nonce"), u"")));
        EXPECT_EQ(h("x-device-id"), api().DeviceId());
    }
}

TEST_F(UploadTest, AFileThatCannotBeOpenedGivesTheUploadFailure)
{
    SetApiBaseUrlForTesting(u"http://127.0.0.1:9");
    JsonObject reply =
        Run(api().UploadFile(plat::StorageFile(plat::Utf8ToUtf16(m_folder + "/missing.png")), u"image/png", nullptr));
    // The system's reason for the failed open follows the prefix, so the text must match exactly.
    EXPECT_EQ(Text(reply), R"({"success":false,"message":"上传失败：No such file or directory"})");
    // The network failing midway takes the same road.
    reply = Run(api().UploadFile(plat::StorageFile(MakeFile("x.png", 10)), u"image/png", nullptr));
    // Only the prefix is compared, as the rest depends on how the connection fails.
    EXPECT_TRUE(reply.GetNamedString(u"message").starts_with(u"上传失败：")) << Text(reply);
}
