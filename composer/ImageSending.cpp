// Single pictures: shown at once as the user's own pending image, prepared off
// the UI thread, uploaded with a live percentage on the bubble, posted with
// the uploaded address and settled as delivered or failed; a failed picture
// is sent again from its bubble. The post goes to the chat the picture was
// sent to, read before the first wait; after every wait the message is found
// again by its local key (the list may have been reloaded, reordered or
// emptied meanwhile), and nothing more happens once the sign-in has ended.
#include <algorithm>

#include "app/MainWindow.h"
#include "common/Dialogs.h"
#include "common/Format.h"
#include "common/JsonHelpers.h"
#include "common/Urls.h"
#include "composer/ImagePrep.h"
#include "composer/ImageSending.h"
#include "composer/Sending.h"
#include "platform/async/Resume.h"
#include "platform/async/WeakRef.h"
#include "platform/core/Clock.h"
#include "platform/core/StorageFile.h"
#include "platform/core/Text.h"
#include "platform/ui/Border.h"
#include "platform/ui/Progress.h"
#include "platform/ui/TextBlock.h"
#include "service/Api.h"

namespace winrt::VeltraIM::implementation {

namespace composer {

MessageAt FindByLocalKey(const std::vector<ConvItem>& convs, const std::u16string& localKey)
{
    for (std::size_t c = 0; c < convs.size(); ++c) {
        const auto& messages = convs[c].messages;
        for (std::size_t i = 0; i < messages.size(); ++i)
            if (messages[i].localKey == localKey) return {static_cast<int>(c), static_cast<int>(i)};
    }
    return {};
}

int ShownUploadPercent(double reported)
{
    // The last percent belongs to the post: 100 is shown only once it is done.
    return std::clamp(static_cast<int>(reported + 0.5), 0, 99);
}

void ShowPendingPicture(MainWindow& window, int convIndex, UiMsg msg)
{
    ConvItem& conv = window.m_convs[convIndex];
    conv.messages.push_back(std::move(msg));
    conv.preview = u"[图片]";
    conv.lastTimeMs = NowWholeSecondsMs();
    conv.timeText = veltra::FormatMsgTime(conv.lastTimeMs / 1000);
    const int last = static_cast<int>(conv.messages.size()) - 1;
    window.UpdateConvRow(convIndex);
    window.RefreshConvRows();
    if (convIndex == window.m_activeConv) window.AppendMessageRow(last);
}

std::u16string ReplyError(const plat::JsonObject& reply, const char16_t* fallback)
{
    return veltra::ReplyText(reply, {u"message", u"error"}, fallback);
}

}  // namespace composer

namespace {

bool ValidConv(int index, std::size_t size)
{
    return index >= 0 && static_cast<std::size_t>(index) < size;
}

}  // namespace

plat::fire_and_forget MainWindow::SendLocalImage(std::shared_ptr<plat::StorageFile> file, int convIndex)
{
    if (!file || !ValidConv(convIndex, m_convs.size()) || m_convs[convIndex].targetId < 1) co_return;
    const std::u16string key = u"img:" + composer::NewClientMessageId();

    UiMsg msg;
    msg.mine = true;
    msg.type = u"image";
    msg.localPath = file->Path();
    msg.localKey = key;
    msg.clientId = composer::NewClientMessageId();
    msg.sending = true;
    // No status while it uploads: the bubble shows the upload instead.
    msg.meta = composer::ClockText();
    composer::ShowPendingPicture(*this, convIndex, std::move(msg));
    UploadExistingImage(key, convIndex, std::move(file));
}

plat::fire_and_forget MainWindow::UploadExistingImage(std::u16string localKey, int convIndex,
                                                      std::shared_ptr<plat::StorageFile> file)
{
    auto strong = shared_from_this();
    const plat::DispatcherQueue ui = plat::DispatcherQueue::GetForCurrentThread();
    if (!ValidConv(convIndex, m_convs.size())) co_return;
    const ConvItem& conv = m_convs[convIndex];
    const auto found = std::find_if(conv.messages.begin(), conv.messages.end(),
                                    [&](const UiMsg& m) { return m.localKey == localKey; });
    if (found == conv.messages.end() || found->localPath.empty() || conv.targetId < 1) co_return;
    const std::u16string localPath = found->localPath;
    // A resend goes under the id of the first post: the same message.
    const std::u16string clientId = found->clientId.empty() ? composer::NewClientMessageId() : found->clientId;
    const ChatRef chat{conv.targetId, conv.isGroup};
    const std::uint64_t session = m_session;

    // Every end: the progress elements let go, the message (wherever it is
    // now) changed and its row drawn again when its chat is open.
    const auto finish = [&](bool statusOnly, const auto& change) {
        m_uploadViews.erase(localKey);
        const composer::MessageAt at = composer::FindByLocalKey(m_convs, localKey);
        if (!at) return;
        change(m_convs[at.conv].messages[at.index]);
        if (at.conv == m_activeConv) {
            if (statusOnly) UpdateMessageRowStatus(at.index);
            else RebuildMessageRow(at.index);
        }
        UpdateConvRow(at.conv);
    };
    // A sign-out ends the send where it stands: nothing is posted or marked.
    const auto signedOut = [&] {
        if (session == m_session) return false;
        m_uploadViews.erase(localKey);
        return true;
    };

    // Pass 1: for a retry, the service asked whether it holds the picture
    // already (its bubble then takes the stored copy and nothing goes), and
    // the file opened again from the message.
    if (!file) {
        const bool stored = co_await TakeStoredCopyFromService(chat, clientId);
        if (signedOut() || stored) co_return;
        try {
            file = co_await plat::StorageFile::GetFileFromPathAsync(localPath);
        } catch (...) {
            file = nullptr;
        }
        if (signedOut()) co_return;
        if (!file) {
            finish(false, [](UiMsg& m) {
                m.sending = false;
                m.failed = true;
                m.meta = composer::kFailed;
            });
            co_return;
        }
    }
    const std::u16string uploadPath = file->Path().empty() ? localPath : file->Path();

    // Pass 2: the upright, capped JPEG, made on the pool.
    co_await plat::resume_background();
    const std::u16string prepared = composer::PrepareImageForUpload(uploadPath);
    std::shared_ptr<plat::StorageFile> preparedFile;
    if (!prepared.empty() && prepared != uploadPath) {
        try {
            preparedFile = co_await plat::StorageFile::GetFileFromPathAsync(prepared);
        } catch (...) {
            preparedFile = nullptr;  // the picture goes as it is
        }
    }
    if (!co_await plat::resume_foreground(ui)) co_return;
    if (preparedFile) file = std::move(preparedFile);
    std::u16string contentType;
    try {
        contentType = file->ContentType();
    } catch (...) {
        contentType.clear();
    }
    const std::uint64_t size = co_await composer::SizeOrZero(file);
    if (signedOut()) co_return;

    // Pass 3: the upload, its percentage posted to the bubble as it goes.
    const std::u16string time = composer::ClockText();
    auto progress = [weak = weak_from_this(), ui, localKey](double reported) {
        const int percent = composer::ShownUploadPercent(reported);
        ui.TryEnqueue(plat::weak_handler(
            weak, [localKey, percent](MainWindow& self) { self.OnImageUploadProgress(localKey, percent); }));
    };
    const plat::JsonObject uploaded = co_await composer::Guarded(
        [&] { return veltra::Api::Instance().UploadFile(*file, contentType, std::move(progress), false); });
    if (signedOut()) co_return;
    const std::u16string url = composer::UploadedUrl(uploaded);
    if (!veltra::IsSuccess(uploaded) || url.empty()) {
        finish(false, [&](UiMsg& m) {
            m.sending = false;
            m.failed = true;
            m.meta = composer::MetaLine(time, composer::kFailed);
        });
        veltra::ShowInfoDialog(Content(),
                               u"图片发送失败：" + composer::ReplyError(uploaded, u"上传失败（请检查网络）"));
        co_return;
    }

    // Pass 4: the post, with the address as the upload gave it.
    const std::u16string shown = veltra::ResolveAvatarUrl(url);
    const plat::JsonObject posted = co_await composer::Guarded([&] {
        return veltra::Api::Instance().SendMediaMessage(chat.targetId, chat.isGroup ? u"group" : u"private", u"image",
                                                        u"", url, 0, clientId);
    });
    if (signedOut()) co_return;
    KeepConversationId(chat, posted);
    const bool ok = veltra::IsSuccess(posted);
    if (ok) {
        const auto view = m_uploadViews.find(localKey);
        if (view != m_uploadViews.end() && view->second.overlay)
            view->second.overlay->Visibility(plat::ui::Visibility::Collapsed);
    }
    finish(ok, [&](UiMsg& m) {
        m.sending = false;
        m.failed = !ok;
        m.uploadPercent = 100;
        m.mediaUrl = shown;
        m.sizeText = veltra::FormatSize(size);
        m.meta = composer::MetaLine(time, ok ? composer::kDelivered : composer::kFailed);
        if (ok) {
            if (const std::int64_t id = composer::ServerIdOf(posted)) m.serverId = id;
        }
    });
    if (!ok) veltra::ShowInfoDialog(Content(), u"图片发送失败：" + composer::ReplyError(posted, u"消息发送失败"));
}

void MainWindow::OnImageUploadProgress(const std::u16string& localKey, int percent)
{
    // Only a message still uploading takes it: a report that comes after the
    // end changes nothing. The stored percent never goes back.
    int shown = -1;
    for (ConvItem& conv : m_convs)
        for (UiMsg& m : conv.messages)
            if (m.localKey == localKey && m.sending) {
                m.uploadPercent = std::max(m.uploadPercent, percent);
                shown = m.uploadPercent;
            }
    if (shown >= 0) UpdateUploadProgress(localKey, shown);
}

void MainWindow::UpdateUploadProgress(const std::u16string& localKey, int percent)
{
    auto found = m_uploadViews.find(localKey);
    if (found == m_uploadViews.end()) return;
    if (found->second.ring) found->second.ring->Value(percent);
    if (found->second.text) found->second.text->Text(plat::Utf8ToUtf16(std::to_string(percent)) + u"%");
}

}  // namespace winrt::VeltraIM::implementation
