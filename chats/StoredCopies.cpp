// Own messages the service turns out to hold: a send given up on (or still
// waiting) may have been stored all the same. Its stored copy, found by the
// client message id the bubble was posted with, takes the bubble's place, so
// nothing shows twice; and a resend first asks whether the service holds the
// message, so nothing is stored twice.
#include "app/MainWindow.h"
#include "chats/MessageMapping.h"
#include "common/JsonHelpers.h"
#include "service/Api.h"

namespace winrt::VeltraIM::implementation {

using veltra::JsonGetInt64Any;
using veltra::JsonGetStringAny;

bool MainWindow::TakeStoredCopy(int convIndex, UiMsg& stored)
{
    if (convIndex < 0 || convIndex >= static_cast<int>(m_convs.size()) || !stored.mine || stored.serverId == 0)
        return false;
    std::vector<UiMsg>& messages = m_convs[convIndex].messages;
    const int at = UnsettledOwnIndex(messages, stored.clientId);
    if (at < 0) return false;
    UiMsg& bubble = messages[at];
    // The row keeps its key, so a late answer to the give-up send finds a
    // settled message and changes nothing; the local file still shows it.
    stored.rowKey = bubble.rowKey;
    if (stored.localPath.empty()) stored.localPath = std::move(bubble.localPath);
    if (!bubble.localKey.empty()) m_uploadViews.erase(bubble.localKey);
    bubble = std::move(stored);
    if (convIndex == m_activeConv) RebuildMessageRow(at);
    return true;
}

void MainWindow::TakePushedOwnCopy(const plat::JsonObject& data, std::int64_t me)
{
    UiMsg stored = ParseServerMessage(data, me);
    if (stored.clientId.empty()) return;
    // An own message's chat is the one it went to: the group, else the receiver.
    const std::int64_t gid = JsonGetInt64Any(data, {u"groupId", u"group_id"});
    const std::u16string chatType = JsonGetStringAny(data, {u"chatType", u"chat_type"});
    const bool group = gid != 0 || chatType == u"group" || chatType == u"groupchat";
    const std::int64_t target = gid != 0 ? gid : JsonGetInt64Any(data, {u"receiverId", u"receiver_id", u"toId"});
    if (target == 0) return;
    TakeStoredCopy(FindConv(target, group), stored);
}

plat::IAsyncOperation<bool> MainWindow::TakeStoredCopyFromService(ChatRef chat, std::u16string clientId)
{
    auto strong = shared_from_this();
    if (clientId.empty() || chat.targetId < 1) co_return false;
    const std::uint64_t session = m_session;
    const plat::JsonObject reply =
        co_await veltra::Api::Instance().GetMessages(chat.targetId, chat.isGroup ? u"group" : u"private", kNewestPage);
    // Unanswered, the resend goes under the same client id: a service that
    // knows it then answers with what it holds.
    if (session != m_session || !veltra::IsSuccess(reply)) co_return false;
    const std::int64_t me = JsonGetInt64Any(veltra::Api::Instance().CurrentUser(), {u"id"});
    for (const plat::JsonObject& o : veltra::ListObjects(reply, kNewestPage)) {
        if (ClientIdOf(o) != clientId) continue;
        UiMsg stored = ParseServerMessage(o, me);
        if (!stored.mine || stored.serverId == 0) continue;
        // Held, but with no bubble here to take it, the resend goes on: under
        // the same client id the service answers with what it holds.
        co_return TakeStoredCopy(FindConv(chat.targetId, chat.isGroup), stored);
    }
    co_return false;
}

}  // namespace winrt::VeltraIM::implementation
