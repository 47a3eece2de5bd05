// Network return and activation: bring the window back in step with the
// service, at most once in 20 seconds unless a regained connection forces it.
#include <algorithm>
#include <chrono>

#include "app/MainWindow.h"
#include "platform/async/DispatcherQueue.h"
#include "platform/async/WeakRef.h"
#include "platform/core/Clock.h"
#include "platform/net/NetworkInformation.h"
#include "service/Api.h"

namespace winrt::VeltraIM::implementation {

using namespace plat::ui;

namespace {

constexpr std::int64_t kResyncSpacingMs = 20000;
// Pushes from chats the list lacks: at most one resynchronisation a second,
// and a look again this often while one or its list load still runs.
constexpr std::int64_t kResyncSoonSpacingMs = 1000;
constexpr std::int64_t kResyncSoonRetryMs = 250;

}  // namespace

void MainWindow::HookNetworkStatus()
{
    if (m_networkHooked) return;
    m_networkHooked = true;
    std::weak_ptr<MainWindow> weak = weak_from_this();
    plat::DispatcherQueue queue = plat::DispatcherQueue::GetForCurrentThread();
    // Runs on a pool thread: it only posts to the UI thread.
    m_networkStatusToken = plat::NetworkInformation::NetworkStatusChanged([weak, queue] {
        if (!weak.lock()) return;
        queue.TryEnqueue([weak] {
            if (auto self = weak.lock()) self->HandleNetworkChange();
        });
    });
}

void MainWindow::HandleNetworkChange()
{
    // Signed out: nothing to bring back (a load now would go without a token).
    if (!m_online) return;
    const auto profile = plat::NetworkInformation::GetInternetConnectionProfile();
    if (!profile || profile->GetNetworkConnectivityLevel() != plat::NetworkConnectivityLevel::InternetAccess) return;
    if (m_convsLoaded) {
        m_lastResyncMs = 0;
        ThrottledResync();
        RefreshProfiles();
    } else {
        m_reloadDelayMs = 2000;
        LoadConversations();
    }
}

void MainWindow::OnActivated(const WindowActivatedEventArgs& args)
{
    if (args.WindowActivationState() == WindowActivationState::Deactivated) return;
    ThrottledResync();
}

plat::fire_and_forget MainWindow::ThrottledResync()
{
    auto strong = shared_from_this();
    if (!m_online) co_return;
    const std::int64_t now = plat::SteadyNowMs();
    if (now - m_lastResyncMs < kResyncSpacingMs) co_return;
    // Taken before any work: a failed resynchronisation still holds off the next.
    m_lastResyncMs = now;
    const std::uint64_t session = m_session;
    co_await veltra::Api::Instance().TryRefreshToken();
    if (session != m_session) co_return;
    m_socketClient.Kick();
    ResyncConversations();
}

void MainWindow::ResyncSoon()
{
    if (!m_online) return;
    // Deferred, not dropped: what asked for it is seen when the timer runs.
    if (m_resyncSoonTimer && m_resyncSoonTimer.IsEnabled()) return;
    const std::int64_t now = plat::SteadyNowMs();
    const std::int64_t wait = kResyncSoonSpacingMs - (now - m_lastResyncSoonMs);
    // Not the activation's spacing: a new chat's message shows within seconds.
    // The socket that brought the push is up, so no token refresh or kick.
    if (wait <= 0 && !m_resyncRunning && !m_convsLoading) {
        m_lastResyncSoonMs = now;
        ResyncConversations();
        return;
    }
    StartTimer(m_resyncSoonTimer, std::chrono::milliseconds(std::max(wait, kResyncSoonRetryMs)),
               [](MainWindow& self) {
                   self.m_resyncSoonTimer.Stop();
                   self.ResyncSoon();
               });
}

}  // namespace winrt::VeltraIM::implementation
