// Taking back an own message within its time, and turning a revoked message
// (by this user or pushed by the channel) into its system line.
#include "app/MainWindow.h"
#include "common/Dialogs.h"
#include "common/JsonHelpers.h"
#include "platform/core/Clock.h"
#include "platform/ui/Panel.h"
#include "service/Api.h"

namespace winrt::VeltraIM::implementation {

namespace {

// The service allows a little more than the 2 minutes every text speaks of.
constexpr std::int64_t kRevokeWindowMs = 130000;

void ConvertToRevoked(UiMsg& m, bool byMe)
{
    m.isSystem = true;
    m.text = byMe || m.mine ? u"你撤回了一条消息" : u"对方撤回了一条消息";
    m.replyToId = 0;
    m.replySenderId = 0;
    m.replySenderName.clear();
    m.replyText.clear();
    m.replyType.clear();
    m.mediaUrl.clear();
    m.type.clear();
    m.fileName.clear();
    m.sizeText.clear();
    m.setItems.clear();
    m.setId.clear();
    m.setIndex = -1;
    m.setTotal = 0;
    m.localKey.clear();
    m.sending = false;
    m.failed = false;
    m.downloading = false;
    m.meta.clear();
}

}  // namespace

plat::fire_and_forget MainWindow::RevokeMessage(UiMsg msg)
{
    auto strong = shared_from_this();
    const std::int64_t ageMs = plat::SystemNowMs() / 1000 * 1000 - msg.createdMs;
    // A message without a time (own media before the history is read again) passes.
    if (!msg.mine || msg.isSystem || (msg.createdMs > 0 && ageMs > kRevokeWindowMs)) {
        veltra::ShowInfoDialog(Content(), u"该消息已超过 2 分钟，无法撤回");
        co_return;
    }
    if (msg.serverId <= 0) {
        veltra::ShowInfoDialog(Content(), u"消息还在发送中，请稍后再撤回");
        co_return;
    }
    const std::uint64_t session = m_session;
    plat::JsonObject reply;
    try {
        reply = co_await veltra::Api::Instance().Revoke(msg.serverId);
    } catch (...) {
        reply = plat::JsonObject();
    }
    if (session != m_session) co_return;
    if (veltra::IsSuccess(reply)) {
        MarkMessageRevoked(msg.serverId, true);
        co_return;
    }
    veltra::ShowInfoDialog(Content(),
                           veltra::ReplyText(reply, {u"message", u"error", u"msg"}, u"撤回失败，可能已超过 2 分钟时限"));
}

void MainWindow::MarkMessageRevoked(std::int64_t serverId, bool byMe)
{
    if (serverId <= 0) return;
    for (std::size_t c = 0; c < m_convs.size(); ++c) {
        std::vector<UiMsg>& messages = m_convs[c].messages;
        for (std::size_t i = 0; i < messages.size(); ++i) {
            if (messages[i].serverId != serverId) continue;
            ConvertToRevoked(messages[i], byMe);
            if (static_cast<int>(c) == m_activeConv) RebuildMessageRow(static_cast<int>(i));
            if (i + 1 == messages.size()) {
                m_convs[c].preview = messages[i].text;
                UpdateConvRow(static_cast<int>(c));
            }
            break;
        }
    }
}

}  // namespace winrt::VeltraIM::implementation
