// The composer's send action: the tray goes to its sender, the typed text is
// shown at once as the user's own message (the echo) and, in a chat of the
// service while signed in, posted with a fresh client message id. The answer
// settles that echo alone, found by the row key it was made with, in its chat
// found by its target: the list may have been reloaded meanwhile.
#include "app/MainWindow.h"
#include "common/Format.h"
#include "common/JsonHelpers.h"
#include "common/KeptText.h"
#include "composer/Sending.h"
#include "platform/core/Clock.h"
#include "platform/core/Guid.h"
#include "platform/ui/RoutedEvents.h"
#include "service/Api.h"

namespace winrt::VeltraIM::implementation {

using namespace plat::ui;

namespace composer {

std::u16string ClockText()
{
    // Today's form of the message time is the bare "%02d:%02d".
    return veltra::FormatMsgTime(plat::SystemNowMs() / 1000);
}

std::int64_t NowWholeSecondsMs()
{
    return plat::SystemNowMs() / 1000 * 1000;
}

std::u16string NewClientMessageId()
{
    return plat::Guid::NewGuid().ToBracedString();
}

std::int64_t ServerIdOf(const plat::JsonObject& reply)
{
    const std::int64_t id = veltra::JsonGetInt64Any(veltra::JsonGetObject(reply, u"data"), {u"id", u"messageId"});
    return id != 0 ? id : veltra::JsonGetInt64Any(reply, {u"id", u"messageId"});
}

std::u16string MetaLine(const std::u16string& time, const char16_t* status)
{
    return time + u" · " + status;
}

}  // namespace composer

namespace {

bool ValidConv(int index, std::size_t size)
{
    return index >= 0 && static_cast<std::size_t>(index) < size;
}

}  // namespace

void MainWindow::DoSendMessage()
{
    if (!ValidConv(m_activeConv, m_convs.size())) return;
    const int index = m_activeConv;
    std::u16string text = veltra::Trim(ComposerBox()->Text());
    // The tray goes first, whatever the text: one press may send both.
    if (!m_attachments.empty()) SendTrayAttachments(index);
    if (text.empty()) {
        ComposerBox()->Text(u"");
        return;
    }

    ConvItem& conv = m_convs[index];
    const bool online = m_online && conv.targetId >= 1;
    // A chat of the service while signed out: nothing is sent, so nothing
    // may read as delivered. The demo chats have no service to reach.
    const char16_t* status = online               ? composer::kSending
                             : conv.targetId >= 1 ? composer::kFailed
                                                  : composer::kDelivered;
    const ReplyState reply = m_reply;

    UiMsg echo;
    echo.mine = true;
    echo.meta = composer::MetaLine(composer::ClockText(), status);
    echo.createdMs = composer::NowWholeSecondsMs();
    // Its identity for the answer: fixed now, kept by every later redraw.
    echo.rowKey = m_nextRowKey++;
    echo.clientId = composer::NewClientMessageId();
    if (reply.active) {
        echo.replyToId = reply.messageId;
        echo.replySenderId = reply.senderId;
        echo.replySenderName = reply.senderLabel;
        echo.replyText = reply.preview;
        echo.replyType = reply.type;
    }
    const std::int64_t echoKey = echo.rowKey;
    // The text's one copy out of the composer goes to the echo; the preview
    // keeps its start and the request's body copies it from there (a pasted
    // text may be millions of characters, each copy milliseconds on the UI thread).
    echo.text = std::move(text);
    // What the box held is let go before the body's copy is made, which then
    // reuses that memory rather than faulting in pages of its own.
    ComposerBox()->Text(u"");
    conv.messages.push_back(std::move(echo));
    const int echoIndex = static_cast<int>(conv.messages.size()) - 1;
    conv.preview = veltra::KeptPreview(conv.messages[echoIndex].text);
    conv.lastTimeMs = composer::NowWholeSecondsMs();
    conv.timeText = veltra::FormatMsgTime(plat::SystemNowMs() / 1000);

    ClearReply();
    UpdateConvRow(index);
    RefreshConvRows();
    AppendMessageRow(echoIndex);
    const UiMsg& sent = m_convs[index].messages[echoIndex];
    if (online) SendPendingText(index, sent.text, reply, echoKey, sent.clientId);
}

void MainWindow::OnComposerKeyDown(const Sender&, const KeyRoutedEventArgs& args)
{
    // While an input method composes, its keys are its own (they arrive as
    // ProcessKey), so an Enter that commits a composition never sends.
    if (args.Key() != VirtualKey::Enter || Has(args.KeyModifiers(), VirtualKeyModifiers::Shift)) return;
    args.Handled(true);
    DoSendMessage();
}

// `text` is read only before the first suspension, where the request's body
// takes its copy: nothing may be awaited before the send starts.
plat::fire_and_forget MainWindow::SendPendingText(int convIndex, std::u16string_view text, ReplyState reply,
                                                  std::int64_t echoKey, std::u16string clientId)
{
    auto strong = shared_from_this();
    if (!ValidConv(convIndex, m_convs.size()) || m_convs[convIndex].targetId < 1) co_return;
    const ChatRef chat{m_convs[convIndex].targetId, m_convs[convIndex].isGroup};
    const std::uint64_t session = m_session;

    const std::int64_t replyId = reply.active && reply.messageId >= 1 ? reply.messageId : 0;
    const std::u16string senderName = reply.senderLabel == u"我" ? m_myName : reply.senderLabel;
    plat::JsonObject answer{nullptr};
    try {
        answer = co_await veltra::Api::Instance().SendTextMessage(chat.targetId, chat.isGroup ? u"group" : u"private",
                                                                  text, clientId, replyId, reply.senderId, senderName,
                                                                  reply.preview, reply.type);
    } catch (...) {
        answer = plat::JsonObject{nullptr};
    }
    if (session != m_session) co_return;
    KeepConversationId(chat, answer);
    const int index = FindConv(chat.targetId, chat.isGroup);
    if (index < 0) co_return;

    const bool ok = veltra::IsSuccess(answer);
    auto& messages = m_convs[index].messages;
    for (std::size_t i = 0; i < messages.size(); ++i) {
        UiMsg& m = messages[i];
        if (m.rowKey != echoKey) continue;
        const auto at = m.meta.find(composer::kSending);
        if (!m.mine || at == std::u16string::npos) co_return;
        m.meta = m.meta.substr(0, at) + (ok ? composer::kDelivered : composer::kFailed);
        if (ok) {
            if (const std::int64_t id = composer::ServerIdOf(answer)) m.serverId = id;
        }
        if (m_activeConv == index) UpdateMessageRowStatus(static_cast<int>(i));
        co_return;
    }
}

}  // namespace winrt::VeltraIM::implementation
