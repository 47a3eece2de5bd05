// Files, voice and video messages: shown at once as pending, uploaded, posted
// with the uploaded address, then settled as delivered or failed; a failed
// file offers a retry from its bubble. Every sender finds its chat again by
// its target after each wait (the list may have been reloaded, reordered or
// emptied) and its message by its local key, and does nothing once the chat
// is gone or the sign-in it started in has ended.
#include "app/MainWindow.h"
#include "common/Format.h"
#include "common/JsonHelpers.h"
#include "common/Urls.h"
#include "composer/Sending.h"
#include "platform/core/StorageFile.h"
#include "service/Api.h"

namespace winrt::VeltraIM::implementation {

namespace {

bool ValidConv(int index, std::size_t size)
{
    return index >= 0 && static_cast<std::size_t>(index) < size;
}

std::u16string PreviewOf(const std::u16string& kind, const std::u16string& name)
{
    if (kind == u"voice") return u"[语音]";
    if (kind == u"video") return u"[视频]";
    return u"[文件] " + name;
}

}  // namespace

using composer::Guarded;
using composer::UploadedUrl;

std::u16string composer::UploadedUrl(const plat::JsonObject& reply)
{
    // Only text is an address: a number or any other value makes the upload a failure.
    const plat::JsonObject data = veltra::JsonGetObject(reply, u"data");
    for (std::u16string_view key : {u"url", u"mediaUrl", u"path"})
        if (std::u16string url = veltra::JsonGetString(data, key); !url.empty()) return url;
    return {};
}

plat::IAsyncOperation<std::uint64_t> composer::SizeOrZero(std::shared_ptr<plat::StorageFile> file)
{
    std::uint64_t size = 0;
    try {
        size = (co_await file->GetBasicPropertiesAsync()).Size;
    } catch (...) {
        size = 0;
    }
    co_return size;
}

UiMsg* MainWindow::FindPendingMessage(const std::u16string& localKey)
{
    for (ConvItem& conv : m_convs)
        for (UiMsg& m : conv.messages)
            if (m.localKey == localKey) return &m;
    return nullptr;
}

plat::fire_and_forget MainWindow::SendLocalFile(std::shared_ptr<plat::StorageFile> file, std::u16string kind,
                                                int convIndex, int seconds)
{
    auto strong = shared_from_this();
    if (!file || !ValidConv(convIndex, m_convs.size()) || m_convs[convIndex].targetId < 1) co_return;
    const ChatRef chat{m_convs[convIndex].targetId, m_convs[convIndex].isGroup};
    const std::uint64_t session = m_session;
    const std::u16string key = u"pending:" + composer::NewClientMessageId();
    const std::u16string name = file->Name();
    const std::u16string preview = PreviewOf(kind, name);
    const std::u16string time = composer::ClockText();

    // The pending message, then the chat's row and the view.
    const auto show = [&](int index, UiMsg msg) {
        ConvItem& conv = m_convs[index];
        conv.messages.push_back(std::move(msg));
        conv.preview = preview;
        conv.lastTimeMs = composer::NowWholeSecondsMs();
        conv.timeText = veltra::FormatMsgTime(conv.lastTimeMs / 1000);
        RenderConvList();
        RenderMessages();
    };
    // The chat as it stands now, or -1 when it or the sign-in has gone.
    const auto chatNow = [&] { return session == m_session ? FindConv(chat.targetId, chat.isGroup) : -1; };

    if (kind == u"file") {
        const std::uint64_t size = co_await composer::SizeOrZero(file);
        const int index = chatNow();
        if (index < 0) co_return;
        UiMsg msg;
        msg.mine = true;
        msg.type = u"file";
        msg.fileName = name;
        msg.sizeText = veltra::FormatSize(size);
        msg.localPath = file->Path();
        msg.localKey = key;
        msg.clientId = composer::NewClientMessageId();
        msg.sending = true;
        msg.meta = composer::MetaLine(time, composer::kSending);
        show(index, std::move(msg));
        UploadAndPostMedia(index, key, std::move(file));
        co_return;
    }

    UiMsg msg;
    msg.mine = true;
    msg.text = preview + u" 上传中…";
    msg.localKey = key;
    msg.clientId = composer::NewClientMessageId();
    const std::u16string clientId = msg.clientId;
    msg.meta = composer::MetaLine(time, composer::kSending);
    show(convIndex, std::move(msg));

    const std::u16string contentType = file->ContentType();
    const std::uint64_t size = co_await composer::SizeOrZero(file);
    if (chatNow() < 0) co_return;
    const plat::JsonObject uploaded =
        co_await Guarded([&] { return veltra::Api::Instance().UploadFile(*file, contentType, nullptr, false); });
    int index = chatNow();
    if (index < 0) co_return;

    const std::u16string url = UploadedUrl(uploaded);
    if (!veltra::IsSuccess(uploaded) || url.empty()) {
        if (UiMsg* m = FindPendingMessage(key)) {
            m->text = preview + u" 发送失败";
            m->meta = composer::kFailed;
            m->localKey.clear();
        }
        if (m_activeConv == index) RenderMessages();
        co_return;
    }

    const std::u16string shown = veltra::ResolveAvatarUrl(url);
    const plat::JsonObject posted = co_await Guarded([&] {
        return veltra::Api::Instance().SendMediaMessage(chat.targetId, chat.isGroup ? u"group" : u"private", kind, u"",
                                                        url, seconds, clientId);
    });
    index = chatNow();
    if (index < 0) co_return;
    KeepConversationId(chat, posted);
    const bool ok = veltra::IsSuccess(posted);
    if (UiMsg* m = FindPendingMessage(key)) {
        m->type = kind;
        m->mediaUrl = shown;
        m->sizeText = veltra::FormatSize(size);
        m->durationSec = seconds;
        m->text.clear();
        m->localKey.clear();
        m->meta = composer::MetaLine(time, ok ? composer::kDelivered : composer::kFailed);
        if (ok) {
            if (const std::int64_t id = composer::ServerIdOf(posted)) m->serverId = id;
        }
    }
    if (m_activeConv == index) RenderMessages();
    RenderConvList();
}

plat::fire_and_forget MainWindow::UploadAndPostMedia(int convIndex, std::u16string localKey,
                                                     std::shared_ptr<plat::StorageFile> file)
{
    auto strong = shared_from_this();
    if (!file || !ValidConv(convIndex, m_convs.size())) co_return;
    const ChatRef chat{m_convs[convIndex].targetId, m_convs[convIndex].isGroup};
    const std::uint64_t session = m_session;
    const std::u16string name = file->Name();
    const std::u16string time = composer::ClockText();
    const std::u16string contentType = file->ContentType();
    const auto chatNow = [&] { return session == m_session ? FindConv(chat.targetId, chat.isGroup) : -1; };
    // The message keeps its key: its bubble's tap retries from the upload.
    const auto fail = [&](int index) {
        if (UiMsg* m = FindPendingMessage(localKey)) {
            m->sending = false;
            m->failed = true;
            m->meta = composer::MetaLine(time, composer::kFailed);
        }
        if (m_activeConv == index) RenderMessages();
    };

    const plat::JsonObject uploaded =
        co_await Guarded([&] { return veltra::Api::Instance().UploadFile(*file, contentType, nullptr, false); });
    int index = chatNow();
    if (index < 0) co_return;
    const std::u16string url = UploadedUrl(uploaded);
    if (!veltra::IsSuccess(uploaded) || url.empty()) co_return fail(index);

    const std::u16string shown = veltra::ResolveAvatarUrl(url);
    // A resend goes under the id of the first post: the same message.
    const UiMsg* pending = FindPendingMessage(localKey);
    const std::u16string clientId =
        pending && !pending->clientId.empty() ? pending->clientId : composer::NewClientMessageId();
    const plat::JsonObject posted = co_await Guarded([&] {
        return veltra::Api::Instance().SendMediaMessage(chat.targetId, chat.isGroup ? u"group" : u"private", u"file",
                                                        name, url, 0, clientId);
    });
    index = chatNow();
    if (index < 0) co_return;
    KeepConversationId(chat, posted);
    if (!veltra::IsSuccess(posted)) co_return fail(index);

    if (UiMsg* m = FindPendingMessage(localKey)) {
        m->sending = false;
        m->failed = false;
        m->mediaUrl = shown;
        m->fileName = name;
        m->meta = composer::MetaLine(time, composer::kDelivered);
        m->localKey.clear();
        if (const std::int64_t id = composer::ServerIdOf(posted)) m->serverId = id;
    }
    if (m_activeConv == index) RenderMessages();
    RenderConvList();
}

plat::fire_and_forget MainWindow::ResendFailedMedia(std::u16string localKey, int convIndex)
{
    auto strong = shared_from_this();
    if (!ValidConv(convIndex, m_convs.size()) || localKey.empty()) co_return;
    const ChatRef chat{m_convs[convIndex].targetId, m_convs[convIndex].isGroup};
    const std::uint64_t session = m_session;
    const auto findIn = [&](int index) -> UiMsg* {
        for (UiMsg& m : m_convs[index].messages)
            if (m.localKey == localKey) return &m;
        return nullptr;
    };

    UiMsg* failed = findIn(convIndex);
    // Without its file there is nothing to send again: the bubble stays
    // failed, with its failure text, rather than sending for ever.
    if (!failed || failed->localPath.empty()) co_return;
    const std::u16string path = failed->localPath;
    const std::u16string clientId = failed->clientId;
    failed->sending = true;
    failed->failed = false;
    failed->meta = composer::kSending;
    if (m_activeConv == convIndex) RenderMessages();
    // Given up on, it may have been stored all the same: then its bubble
    // takes the stored copy and nothing goes.
    if (co_await TakeStoredCopyFromService(chat, clientId)) co_return;

    std::shared_ptr<plat::StorageFile> file;
    try {
        file = co_await plat::StorageFile::GetFileFromPathAsync(path);
    } catch (...) {
        file = nullptr;
    }
    if (session != m_session) co_return;
    const int index = FindConv(chat.targetId, chat.isGroup);
    if (index < 0) co_return;
    if (!file) {
        if (UiMsg* m = findIn(index)) {
            m->sending = false;
            m->failed = true;
            m->meta = composer::kFailed;
        }
        if (m_activeConv == index) RenderMessages();
        co_return;
    }
    UploadAndPostMedia(index, localKey, std::move(file));
}

plat::fire_and_forget MainWindow::SendTrayAttachments(int convIndex)
{
    auto strong = shared_from_this();
    if (!ValidConv(convIndex, m_convs.size()) || m_convs[convIndex].targetId < 1) {
        ClearAttachTray();
        co_return;
    }
    // The tray is empty before the first wait: what is added meanwhile is the next send's.
    const std::vector<PendingAttachment> tray = m_attachments;
    const bool merge = m_mergeImages;
    ClearAttachTray();
    const ChatRef chat{m_convs[convIndex].targetId, m_convs[convIndex].isGroup};
    const std::uint64_t session = m_session;

    std::vector<std::u16string> files, images;
    for (const PendingAttachment& item : tray) (item.isImage ? images : files).push_back(item.path);

    // Each item is opened before its sender starts; one that cannot be
    // (moved, deleted) is skipped without a word. The chat is found again
    // after every wait: the list may have changed meanwhile.
    int index = convIndex;
    const auto openEach = [&](const std::u16string& path) -> plat::IAsyncOperation<std::shared_ptr<plat::StorageFile>> {
        std::shared_ptr<plat::StorageFile> file;
        try {
            file = co_await plat::StorageFile::GetFileFromPathAsync(path);
        } catch (...) {
            file = nullptr;
        }
        index = session == m_session ? FindConv(chat.targetId, chat.isGroup) : -1;
        co_return file;
    };
    for (const std::u16string& path : files) {
        auto file = co_await openEach(path);
        if (index < 0) co_return;
        if (file) SendLocalFile(std::move(file), u"file", index, 0);
    }
    if (images.size() >= 2 && merge) {
        SendImageSet(std::move(images), index);
        co_return;
    }
    for (const std::u16string& path : images) {
        auto file = co_await openEach(path);
        if (index < 0) co_return;
        if (file) SendLocalImage(std::move(file), index);
    }
}

}  // namespace winrt::VeltraIM::implementation
