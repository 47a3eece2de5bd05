// Image sets: several pictures from the tray travel as one own message that
// holds them all; on the service each picture is its own image message, tied
// to the others by its client message id "set|<set key>|<index>|<count>|<guid>".
// Every picture is prepared, uploaded and posted at once; the sender awaits
// them in order and settles the set. A failed set sends again exactly the
// pictures that have no address yet. As with single pictures, the posts go to
// the chat read before the first wait, the set is found again by its key
// after every wait, and a sign-out ends the work where it stands.
#include "app/MainWindow.h"
#include "common/Dialogs.h"
#include "common/JsonHelpers.h"
#include "common/Urls.h"
#include "composer/ImagePrep.h"
#include "composer/ImageSending.h"
#include "composer/Sending.h"
#include "platform/async/Resume.h"
#include "platform/core/StorageFile.h"
#include "platform/core/Text.h"
#include "service/Api.h"

namespace winrt::VeltraIM::implementation {

namespace {

bool ValidConv(int index, std::size_t size)
{
    return index >= 0 && static_cast<std::size_t>(index) < size;
}

std::u16string Decimal(int n)
{
    return plat::Utf8ToUtf16(std::to_string(n));
}

// Fields 1, 2 and 4 are the same for every picture sent under one set key.
std::u16string SetClientId(const std::u16string& setKey, int index, int count)
{
    return u"set|" + setKey + u"|" + Decimal(index) + u"|" + Decimal(count) + u"|" + composer::NewClientMessageId();
}

// Every task awaited in turn; one that throws counts as a picture not sent.
plat::IAsyncAction AwaitInOrder(std::vector<plat::IAsyncAction> tasks)
{
    for (plat::IAsyncAction& task : tasks) {
        try {
            co_await task;
        } catch (...) {
            // The next one is awaited all the same.
        }
    }
}

}  // namespace

plat::fire_and_forget MainWindow::SendImageSet(std::vector<std::u16string> paths, int convIndex)
{
    auto strong = shared_from_this();
    if (!ValidConv(convIndex, m_convs.size()) || m_convs[convIndex].targetId < 1 || paths.empty()) co_return;
    const ChatRef chat{m_convs[convIndex].targetId, m_convs[convIndex].isGroup};
    const std::uint64_t session = m_session;
    const std::u16string setKey = u"imgset:" + composer::NewClientMessageId();
    const std::u16string time = composer::ClockText();

    // Pass 1: the pending set in its chat.
    UiMsg msg;
    msg.mine = true;
    msg.type = u"imageset";
    for (const std::u16string& path : paths) msg.setItems.push_back(ImageSetItem{u"", path, 0});
    msg.localKey = setKey;
    msg.sending = true;
    msg.meta = composer::MetaLine(time, composer::kSending);
    composer::ShowPendingPicture(*this, convIndex, std::move(msg));

    // Pass 2: every picture under way at once, awaited in order.
    const int n = static_cast<int>(paths.size());
    auto tally = std::make_shared<ImageSetTally>();
    std::vector<plat::IAsyncAction> tasks;
    for (int i = 0; i < n; ++i) tasks.push_back(UploadSetImage(setKey, paths[i], i, n, chat, session, tally));
    co_await AwaitInOrder(std::move(tasks));
    m_uploadViews.erase(setKey);
    if (session != m_session) co_return;

    // Pass 3: the outcome on the set, wherever it is now.
    if (const composer::MessageAt at = composer::FindByLocalKey(m_convs, setKey)) {
        UiMsg& m = m_convs[at.conv].messages[at.index];
        m.sending = false;
        m.localKey.clear();
        m.failed = tally->ok < n;
        m.meta = tally->ok == n   ? composer::MetaLine(time, composer::kDelivered)
                 : tally->ok == 0 ? composer::MetaLine(time, composer::kFailed)
                                  : composer::MetaLine(time, u"部分发送失败");
        if (at.conv == m_activeConv) RebuildMessageRow(at.index);
    }
    RenderConvList();
    if (tally->ok < n && !tally->firstError.empty())
        veltra::ShowInfoDialog(Content(), u"图片发送失败：" + tally->firstError);
}

plat::IAsyncAction MainWindow::UploadSetImage(std::u16string setKey, std::u16string path, int index, int count,
                                              ChatRef chat, std::uint64_t session, std::shared_ptr<ImageSetTally> tally)
{
    auto strong = shared_from_this();
    const plat::DispatcherQueue ui = plat::DispatcherQueue::GetForCurrentThread();
    std::u16string url, error;

    // Pass 1: prepared on the pool, then uploaded from the UI thread, and only
    // while the session that sent the set lasts: a picture prepared while its
    // account signed out and the next signed in never goes up with her token.
    co_await plat::resume_background();
    const std::u16string prepared = composer::PrepareImageForUpload(path);
    std::shared_ptr<plat::StorageFile> file;
    std::u16string contentType;
    try {
        file = co_await plat::StorageFile::GetFileFromPathAsync(prepared.empty() ? path : prepared);
    } catch (...) {
        file = nullptr;
    }
    if (file) {
        try {
            contentType = file->ContentType();
        } catch (...) {
            contentType.clear();
        }
    }
    if (!co_await plat::resume_foreground(ui)) co_return;
    // A sign-out ends the picture here: nothing is uploaded or posted, nothing counted.
    if (session != m_session) co_return;
    if (!file) {
        error = u"无法读取本地图片";
    } else {
        const plat::JsonObject uploaded = co_await composer::Guarded(
            [&] { return veltra::Api::Instance().UploadFile(*file, contentType, nullptr, false); });
        if (session != m_session) co_return;
        url = composer::UploadedUrl(uploaded);
        if (!veltra::IsSuccess(uploaded) || url.empty()) {
            url.clear();
            error = composer::ReplyError(uploaded, u"上传失败");
        }
    }

    // Pass 2: the post, to the chat the set was sent to.
    bool success = false;
    std::int64_t serverId = 0;
    if (!url.empty()) {
        const plat::JsonObject posted = co_await composer::Guarded([&] {
            return veltra::Api::Instance().SendMediaMessage(chat.targetId, chat.isGroup ? u"group" : u"private",
                                                            u"image", u"", url, 0, SetClientId(setKey, index, count));
        });
        if (session != m_session) co_return;
        KeepConversationId(chat, posted);
        success = veltra::IsSuccess(posted);
        serverId = composer::ServerIdOf(posted);
        if (!success) error = composer::ReplyError(posted, u"消息发送失败");
    }

    // Pass 3: the picture's address on the set, the tally, the set's progress.
    if (const composer::MessageAt at = composer::FindByLocalKey(m_convs, setKey); success && at) {
        auto& items = m_convs[at.conv].messages[at.index].setItems;
        if (index >= 0 && static_cast<std::size_t>(index) < items.size()) {
            items[index].url = veltra::ResolveAvatarUrl(url);
            items[index].serverId = serverId;
        }
    }
    if (success) ++tally->ok;
    else if (tally->firstError.empty() && !error.empty()) tally->firstError = error;
    ++tally->done;
    UpdateUploadProgress(setKey, count < 1 ? 100 : tally->done * 100 / count);
}

plat::fire_and_forget MainWindow::ResendImageSet(std::int64_t rowKey)
{
    auto strong = shared_from_this();
    if (!ValidConv(m_activeConv, m_convs.size()) || m_convs[m_activeConv].targetId < 1) co_return;
    const int convIndex = m_activeConv;
    auto& messages = m_convs[convIndex].messages;
    const auto found =
        std::find_if(messages.begin(), messages.end(), [rowKey](const UiMsg& m) { return m.rowKey == rowKey; });
    // A set already under way is not sent twice.
    if (found == messages.end() || found->sending) co_return;
    std::vector<std::pair<int, std::u16string>> missing;
    for (std::size_t i = 0; i < found->setItems.size(); ++i)
        if (found->setItems[i].url.empty()) missing.emplace_back(static_cast<int>(i), found->setItems[i].localPath);
    if (missing.empty()) co_return;
    const ChatRef chat{m_convs[convIndex].targetId, m_convs[convIndex].isGroup};
    const std::uint64_t session = m_session;

    // Pass 1: the set pending again, under a new key.
    const std::u16string time = composer::ClockText();
    const std::u16string setKey = u"imgset:" + composer::NewClientMessageId();
    found->sending = true;
    found->failed = false;
    found->uploadPercent = 0;
    found->localKey = setKey;
    found->meta = composer::MetaLine(time, composer::kSending);
    RebuildMessageRow(static_cast<int>(found - messages.begin()));

    // Pass 2: the missing pictures, each at its own index, counted as a set of their own.
    const int m = static_cast<int>(missing.size());
    auto tally = std::make_shared<ImageSetTally>();
    std::vector<plat::IAsyncAction> tasks;
    for (const auto& [index, path] : missing)
        tasks.push_back(UploadSetImage(setKey, path, index, m, chat, session, tally));
    co_await AwaitInOrder(std::move(tasks));
    m_uploadViews.erase(setKey);
    if (session != m_session) co_return;

    // Pass 3: the whole set decides, not the pictures resent: no partial state.
    if (const composer::MessageAt at = composer::FindByLocalKey(m_convs, setKey)) {
        UiMsg& set = m_convs[at.conv].messages[at.index];
        const bool complete = std::none_of(set.setItems.begin(), set.setItems.end(),
                                           [](const ImageSetItem& item) { return item.url.empty(); });
        set.sending = false;
        set.localKey.clear();
        set.failed = !complete;
        set.meta = composer::MetaLine(time, complete ? composer::kDelivered : composer::kFailed);
        if (at.conv == m_activeConv) RebuildMessageRow(at.index);
    }
    RenderConvList();
    if (tally->ok < m && !tally->firstError.empty())
        veltra::ShowInfoDialog(Content(), u"图片重发失败：" + tally->firstError);
}

}  // namespace winrt::VeltraIM::implementation
