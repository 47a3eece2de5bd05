// The background jobs that follow a list load: the history prefetch, one
// request every 120 ms, and the member collage of groups without a picture.
#include <chrono>

#include "app/MainWindow.h"
#include "common/JsonHelpers.h"
#include "common/Urls.h"
#include "platform/async/DispatcherQueue.h"
#include "platform/async/Resume.h"
#include "service/Api.h"

namespace winrt::VeltraIM::implementation {

namespace {

// The collage draws at most nine tiles.
constexpr std::size_t kMaxCollageUrls = 9;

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
    const plat::DispatcherQueue ui = plat::DispatcherQueue::GetForCurrentThread();
    for (std::size_t i = 0; i < m_convs.size(); ++i) {
        if (!m_online) co_return;
        const ConvItem& conv = m_convs[i];
        if (conv.historyLoaded || conv.historyLoading || conv.targetId <= 0) continue;
        LoadHistory(static_cast<int>(i));
        // The requests start 120 ms apart, whatever each one takes. Like a
        // timer tick, the wait holds the window weakly: a window closed
        // meanwhile ends the job.
        const std::weak_ptr<MainWindow> weak = strong;
        strong.reset();
        co_await plat::resume_after(std::chrono::milliseconds(120));
        if (!co_await plat::resume_foreground(ui)) co_return;
        strong = weak.lock();
        if (!strong || session != m_session) co_return;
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
    if (session != m_session || !veltra::IsSuccess(reply)) co_return;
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
