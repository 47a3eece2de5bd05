// The signed-in user's friend requests, received and sent: loading them and
// answering a received one.
#include "app/MainWindow.h"
#include "common/Dialogs.h"
#include "common/GroupReply.h"
#include "common/JsonHelpers.h"
#include "service/Api.h"

namespace winrt::VeltraIM::implementation {

plat::fire_and_forget MainWindow::LoadFriendRequests()
{
    auto strong = shared_from_this();
    // Asked while a load is under way: one more load follows it, however often asked.
    if (!m_requestLoads.TryStart()) co_return;
    const std::uint64_t session = m_session;
    do {
        const std::uint64_t load = ++m_requestLoadsStarted;
        plat::JsonObject reply;
        try {
            reply = co_await veltra::Api::Instance().GetFriendRequests();
        } catch (...) {
            reply = plat::JsonObject();
        }
        // The session that asked has ended; the new one started afresh.
        if (session != m_session) co_return;
        ApplyFriendRequests(load, reply);
    } while (m_requestLoads.Finish());
}

void MainWindow::ApplyFriendRequests(std::uint64_t load, const plat::JsonObject& reply)
{
    const plat::JsonObject data = veltra::JsonGetObject(reply, u"data");
    // A reply whose data or lists are of another kind is a failed load: the shown requests and the badge stay.
    if (!veltra::IsSuccess(reply) || !HasFriendRequestLists(reply)) {
        // Nothing loaded yet is said as a failure, not as no requests.
        if (m_requestsLoaded || m_requestsFailed) return;
        m_requestsFailed = true;
        if (m_contactsMode == 1) RenderNewFriends();
        return;
    }
    // A load started before the one already applied (or before an answer the
    // list already shows) holds older news: it would bring back a request the
    // user has answered as pending.
    if (load < m_requestLoadApplied) return;
    m_requestLoadApplied = load;
    m_requestsLoaded = true;
    m_requestsFailed = false;
    std::vector<FriendRequestItem> requests;
    ParseFriendRequests(requests, data, u"received", true);
    ParseFriendRequests(requests, data, u"sent", false);
    m_friendRequests = std::move(requests);
    UpdateContactsNav();
    if (m_contactsMode == 1) RenderNewFriends();
}

plat::fire_and_forget MainWindow::RespondFriendRequest(std::int64_t requestId, bool accept)
{
    auto strong = shared_from_this();
    const std::uint64_t session = m_session;
    const plat::JsonObject reply = co_await GroupReply(veltra::Api::Instance().HandleFriendRequest(requestId, accept));
    if (session != m_session) co_return;
    if (!veltra::IsSuccess(reply)) {
        // The request stays as it was, and the user hears why.
        veltra::ShowInfoDialog(Content(), veltra::RefusalText(reply));
        co_return;
    }
    for (FriendRequestItem& r : m_friendRequests) {
        if (r.requestId != requestId) continue;
        r.status = accept ? u"accepted" : u"rejected";
        break;
    }
    // Loads under way may have been answered before the service took this
    // answer; the next load started from now on shows it.
    m_requestLoadApplied = m_requestLoadsStarted + 1;
    UpdateContactsNav();
    if (m_contactsMode == 1) RenderNewFriends();
    if (accept) {
        m_contactsLoaded = true;
        LoadContacts();
    }
}

}  // namespace winrt::VeltraIM::implementation
