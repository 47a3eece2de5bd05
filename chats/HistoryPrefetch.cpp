// The background jobs that follow a list load: the history prefetch of the
// chats near the list's view, one request every 120 ms and a few at a time;
// the back-off that asks again for the histories that failed; and the member
// collage of groups without a picture, asked as their rows are built, a few
// at a time.
#include <algorithm>
#include <chrono>

#include "app/MainWindow.h"
#include "common/JsonHelpers.h"
#include "common/Urls.h"
#include "platform/async/DispatcherQueue.h"
#include "platform/async/Resume.h"
#include "service/Api.h"

namespace winrt::VeltraIM::implementation {

namespace {

// The back-off of failed history loads: 2 s, doubling up to 30 s.
constexpr std::int32_t kHistoryRetryFirstMs = 2000;
constexpr std::int32_t kHistoryRetryLongestMs = 30000;
// The collage draws at most nine tiles.
constexpr std::size_t kMaxCollageUrls = 9;
// Requests of each job that may wait for their answers at once.
constexpr int kHistoryLoadsAtOnce = 3;
constexpr int kCollageLoadsAtOnce = 4;

std::vector<std::u16string> CollageUrls(const plat::JsonObject& reply)
{
    std::vector<std::u16string> urls;
    for (const plat::JsonObject& member : veltra::ListObjects(reply)) {
        if (urls.size() == kMaxCollageUrls) break;
        const std::u16string avatar =
            veltra::JsonGetStringAny(member, {u"avatar", u"avatarUrl", u"avatar_url", u"headImg"});
        if (avatar.find(u"default_avatar") != std::u16string::npos) continue;
        std::u16string url = veltra::ResolveMediaUrl(avatar);
        if (!url.empty()) urls.push_back(std::move(url));
    }
    return urls;
}

}  // namespace

plat::fire_and_forget MainWindow::PrefetchHistories()
{
    auto strong = shared_from_this();
    const std::uint64_t session = m_session;
    const std::uint64_t seq = ++m_prefetchSeq;
    const plat::DispatcherQueue ui = plat::DispatcherQueue::GetForCurrentThread();
    // The chats whose rows the list has built, top first: those the user sees
    // and opens next. Each is found again by its target when its turn comes.
    std::vector<ChatRef> chats;
    for (const ConvSlot& slot : m_convSlots)
        if (slot.conv >= 0 && static_cast<std::size_t>(slot.conv) < m_convRows.size() && m_convRows[slot.conv])
            chats.push_back({m_convs[slot.conv].targetId, m_convs[slot.conv].isGroup});
    const auto loading = [this] {
        return std::count_if(m_convs.begin(), m_convs.end(), [](const ConvItem& c) { return c.historyLoading; });
    };
    for (std::size_t k = 0; k < chats.size();) {
        if (!m_online) co_return;
        const ChatRef& chat = chats[k];
        const int at = FindConv(chat.targetId, chat.isGroup);
        if (at < 0 || m_convs[at].historyLoaded || m_convs[at].historyLoading || chat.targetId <= 0) {
            ++k;
            continue;
        }
        // The requests start 120 ms apart, whatever each one takes, and no
        // more than a few wait for their answers at once.
        if (loading() < kHistoryLoadsAtOnce) {
            LoadHistory(at);
            ++k;
        }
        // Like a timer tick, the wait holds the window weakly: a window closed
        // meanwhile, a new session or a newer list's prefetch ends the job.
        const std::weak_ptr<MainWindow> weak = strong;
        strong.reset();
        co_await plat::resume_after(std::chrono::milliseconds(120));
        if (!co_await plat::resume_foreground(ui)) co_return;
        strong = weak.lock();
        if (!strong || session != m_session || seq != m_prefetchSeq) co_return;
    }
}

void MainWindow::ScheduleHistoryRetry()
{
    if (m_historyRetrySession != m_session) {
        // A back-off of a session that ended says nothing of this one's.
        m_historyRetrySession = m_session;
        m_historyRetryDelayMs = kHistoryRetryFirstMs;
        if (m_historyRetryTimer) m_historyRetryTimer.Stop();
    }
    if (m_historyRetryTimer && m_historyRetryTimer.IsEnabled()) return;
    if (m_historyRetryDelayMs < kHistoryRetryFirstMs) m_historyRetryDelayMs = kHistoryRetryFirstMs;
    StartTimer(m_historyRetryTimer, std::chrono::milliseconds(m_historyRetryDelayMs), [](MainWindow& self) {
        self.m_historyRetryTimer.Stop();
        self.RetryFailedHistories();
    });
    m_historyRetryDelayMs = std::min(m_historyRetryDelayMs * 2, kHistoryRetryLongestMs);
}

void MainWindow::RetryFailedHistories()
{
    // Offline, the network's return asks again; signed out, nothing does.
    if (!m_online || m_historyRetrySession != m_session) return;
    // Only chats already asked for fail: the open one and those the prefetch
    // reached, a screenful.
    for (std::size_t i = 0; i < m_convs.size(); ++i)
        if (m_convs[i].historyFailed && !m_convs[i].historyLoaded) LoadHistory(static_cast<int>(i));
}

void MainWindow::NoteHistoryLoaded()
{
    const bool failing = std::any_of(m_convs.begin(), m_convs.end(),
                                     [](const ConvItem& c) { return c.historyFailed && !c.historyLoaded; });
    if (failing) return;
    m_historyRetryDelayMs = kHistoryRetryFirstMs;
    if (m_historyRetryTimer) m_historyRetryTimer.Stop();
}

void MainWindow::AskGroupConvAvatars(std::int64_t groupId)
{
    if (m_collageSession != m_session) {
        // Loads of a session that ended drop their answers and free no place.
        m_collageSession = m_session;
        m_collageQueue.clear();
        m_collageAsked.clear();
        m_collageInFlight = 0;
    }
    if (!m_collageAsked.insert(groupId).second) return;
    m_collageQueue.push_back(groupId);
    RunGroupConvAvatarQueue();
}

void MainWindow::RunGroupConvAvatarQueue()
{
    while (m_collageInFlight < kCollageLoadsAtOnce && !m_collageQueue.empty()) {
        const std::int64_t groupId = m_collageQueue.front();
        m_collageQueue.pop_front();
        // A row scrolled away meanwhile asks again when it is built again.
        const int at = FindConv(groupId, true);
        if (at < 0 || at >= static_cast<int>(m_convRows.size()) || (!m_convRows[at] && at != m_activeConv)) {
            m_collageAsked.erase(groupId);
            continue;
        }
        ++m_collageInFlight;
        LoadGroupConvAvatars(at, groupId);
    }
}

// The index the load was started for may hold another chat by the time the
// members come: the group is found again by its id.
plat::fire_and_forget MainWindow::LoadGroupConvAvatars(int, std::int64_t groupId)
{
    auto strong = shared_from_this();
    const std::uint64_t session = m_session;
    plat::JsonObject reply;
    try {
        reply = co_await veltra::Api::Instance().GetGroupMembers(groupId);
    } catch (...) {
        reply = plat::JsonObject();
    }
    if (session != m_session) co_return;
    if (m_collageSession == session) {
        --m_collageInFlight;
        RunGroupConvAvatarQueue();
    }
    if (!veltra::IsSuccess(reply)) co_return;
    const int at = FindConv(groupId, true);
    if (at < 0) co_return;
    std::vector<std::u16string> urls = CollageUrls(reply);
    ConvItem& conv = m_convs[at];
    if (urls.empty() || !conv.memberAvatars.empty()) co_return;
    conv.memberAvatars = std::move(urls);
    UpdateConvRowAvatar(at);
    // The header of the open group turns into the collage; a reply or
    // attachments being written stay.
    if (m_activeConv == at) ReopenConversation(at);
}

}  // namespace winrt::VeltraIM::implementation
