// The file upload: multipart form data with one file part, progress, and the
// same headers and 401 rule as the request pipeline.
#include <memory>

#include "common/Config.h"
#include "common/TempFileHold.h"
#include "platform/core/PlatformError.h"
#include "platform/core/Text.h"
#include "platform/net/HttpClient.h"
#include "service/Api.h"
#include "service/ServiceHeaders.h"

namespace veltra {

Api::JsonOp Api::UploadFile(plat::StorageFile file, std::u16string contentType, UploadProgress progress, bool isRetry)
{
    return Upload(std::move(file), std::move(contentType), std::move(progress), isRetry, std::nullopt);
}

Api::JsonOp Api::Upload(plat::StorageFile file, std::u16string contentType, UploadProgress progress, bool isRetry,
                        std::optional<std::uint64_t> signIn)
{
    // Building the request (not guarded: an error here ends the operation).
    std::u16string url = ApiBaseUrl() + u"/api/upload";
    Session session = Snapshot();
    // A repetition goes under the sign-in that sent the first, or not at all.
    if (signIn && session.epoch != *signIn) co_return plat::JsonObject(nullptr);
    RequestSignature signature = SignRequest(u"");  // the form is not signed
    plat::HttpRequestMessage request(u"POST", plat::Uri(url));
    detail::AppendServiceHeaders(request, session.deviceId, session.accessToken, signature, true);
    auto form = std::make_shared<plat::HttpMultipartFormDataContent>();

    int status = 0;
    std::u16string text;
    plat::JsonObject failure{nullptr};
    try {
        // A prepared picture or a recording in the private temporary folder stays while it is sent.
        const TempFileHold hold(file.Path());
        auto stream = plat::HttpStreamContent::FromFile(file.Path());
        if (!contentType.empty()) {
            try {
                stream->SetMediaType(contentType);
            } catch (const plat::PlatformError&) {
                // Not a media type: the part goes without one.
            }
        }
        form->Add(stream, u"file", file.Name());
        request.Content(form);

        plat::HttpClient::ProgressHandler onProgress;
        if (progress) {
            onProgress = [progress](const plat::HttpProgress& report) {
                if (!report.TotalBytesToSend || *report.TotalBytesToSend == 0) return;
                progress(static_cast<double>(report.BytesSent) / static_cast<double>(*report.TotalBytesToSend) * 100.0);
            };
        }
        plat::HttpClient client;
        auto sending = client.SendRequestAsync(std::move(request), std::move(onProgress));
        plat::HttpResponseMessage response = co_await sending;
        status = response.StatusCode();
        text = response.ReadAsString();
    } catch (const plat::PlatformError& e) {
        failure = MakeError(u"上传失败：" + e.Message());
    } catch (...) {
        failure = MakeError(u"上传失败");
    }
    if (failure) co_return failure;

    // Without a stored refresh token a 401 is simply yielded (unlike Request).
    // A refusal clears the sign-in inside the refresh.
    if (status == 401 && !isRetry && !Snapshot().refreshToken.empty()) {
        auto renewing = RenewAfter401(session);
        RefreshResult renewed = co_await renewing;
        if (renewed.outcome == RefreshOutcome::Refreshed) {
            auto again = Upload(std::move(file), std::move(contentType), std::move(progress), true, session.epoch);
            plat::JsonObject repeated = co_await again;
            // Null: that sign-in ended meanwhile, and the upload ends with its 401.
            if (repeated) co_return repeated;
        } else if (renewed.outcome == RefreshOutcome::Failed) {
            co_return MakeError(renewed.message);
        }
    }

    plat::JsonObject reply{nullptr};
    if (!text.empty() && plat::JsonObject::TryParse(text, reply)) co_return reply;
    co_return MakeError(u"上传失败(" + plat::Int64ToText(status) + u")");
}

}  // namespace veltra
