/*
 * Answers what connectivity the machine has and tells registered handlers when it changes. Qt's
 * signals arrive on the application's thread, where the level is copied into one mutex-guarded
 * state; queries from other threads read that copy and do not touch Qt. A level set by a test
 * takes precedence over the copy and silences the backend's events. Both public entry points that
 * need the backend try to load it before they take the mutex, because loading takes the same
 * mutex.
 */
#include "platform/net/NetworkInformation.h"

#include <QCoreApplication>
#include <QNetworkInformation>
#include <QThread>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/async/ThreadPool.h"
#include "platform/async/UnhandledException.h"

namespace plat {
namespace {

using Handler = std::function<void()>;

struct State {
    std::mutex mutex;
    std::vector<std::pair<EventToken, Handler>> handlers;
    std::int64_t lastToken = 0;
    // While set, it wins over backendLevel in queries; backendLevel is still updated underneath.
    std::optional<NetworkConnectivityLevel> fake;
    bool backendTried = false;
    // The backend's level, taken on the application's thread where it reports,
    // so that any thread can read it.
    NetworkConnectivityLevel backendLevel = NetworkConnectivityLevel::InternetAccess;
};

State& TheState()
{
    static State state;
    return state;
}

// Runs every handler of one change, in order, on one pool thread.
void RaiseChanged()
{
    State& state = TheState();
    std::vector<std::pair<EventToken, Handler>> handlers;
    {
        std::lock_guard lock(state.mutex);
        // Copied so that handlers run without the mutex and may themselves register, unregister or
        // query. A handler removed after this copy still runs for this change.
        handlers = state.handlers;
    }
    if (handlers.empty()) return;
    ThreadPool::Run([handlers = std::move(handlers)] {
        for (const auto& entry : handlers) InvokeReporting(entry.second);
    });
}

NetworkConnectivityLevel BackendLevel()
{
    QNetworkInformation* info = QNetworkInformation::instance();
    if (!info) return NetworkConnectivityLevel::InternetAccess;
    switch (info->reachability()) {
    case QNetworkInformation::Reachability::Disconnected: return NetworkConnectivityLevel::None;
    case QNetworkInformation::Reachability::Local:
    case QNetworkInformation::Reachability::Site: return NetworkConnectivityLevel::LocalAccess;
    case QNetworkInformation::Reachability::Online:
        // Online behind a captive portal, such as a login page, counts as constrained; the portal
        // flag is not consulted for the other states.
        return info->isBehindCaptivePortal() ? NetworkConnectivityLevel::ConstrainedInternetAccess
                                             : NetworkConnectivityLevel::InternetAccess;
    case QNetworkInformation::Reachability::Unknown: break;
    }
    // The backend cannot tell yet: assume the network works, as without one.
    return NetworkConnectivityLevel::InternetAccess;
}

// Takes the backend's level; false while a test drives the status.
bool TakeBackendLevel()
{
    const NetworkConnectivityLevel level = BackendLevel();
    State& state = TheState();
    std::lock_guard lock(state.mutex);
    // Stored even during a fake, so ending the fake exposes the current level rather than the one
    // from before it.
    state.backendLevel = level;
    return !state.fake;
}

void OnBackendChange()
{
    if (TakeBackendLevel()) RaiseChanged();
}

// Loads the session's backend once, on the application's thread so that its
// changes are delivered by that thread's event loop.
void LoadBackend()
{
    QCoreApplication* app = QCoreApplication::instance();
    // Returns without setting backendTried, so a call from the wrong thread, or before the
    // application object exists, leaves loading to a later call.
    if (!app || QThread::currentThread() != app->thread()) return;
    {
        State& state = TheState();
        std::lock_guard lock(state.mutex);
        if (state.backendTried) return;
        // Set before the attempt: a failed load is not retried, and the signals are connected at
        // most once.
        state.backendTried = true;
    }
    if (!QNetworkInformation::loadDefaultBackend() &&
        !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        return;
    QNetworkInformation* info = QNetworkInformation::instance();
    QObject::connect(info, &QNetworkInformation::reachabilityChanged, info, [] { OnBackendChange(); });
    QObject::connect(info, &QNetworkInformation::isBehindCaptivePortalChanged, info, [] { OnBackendChange(); });
    // The signals report only later changes, so the starting level is read here; without it
    // queries would see InternetAccess until the first change. No handlers are told.
    TakeBackendLevel();
}

}  // namespace

EventToken NetworkInformation::NetworkStatusChanged(std::function<void()> handler)
{
    LoadBackend();
    State& state = TheState();
    std::lock_guard lock(state.mutex);
    // Incremented first, so the first token is 1 and numbers are not reused after removal.
    EventToken token{++state.lastToken};
    state.handlers.emplace_back(token, std::move(handler));
    return token;
}

void NetworkInformation::NetworkStatusChanged(EventToken token)
{
    State& state = TheState();
    std::lock_guard lock(state.mutex);
    std::erase_if(state.handlers, [&](const auto& entry) { return entry.first == token; });
}

std::shared_ptr<ConnectionProfile> NetworkInformation::GetInternetConnectionProfile()
{
    LoadBackend();
    NetworkConnectivityLevel level;
    {
        State& state = TheState();
        std::lock_guard lock(state.mutex);
        level = state.fake ? *state.fake : state.backendLevel;
    }
    if (level == NetworkConnectivityLevel::None) return nullptr;
    return std::make_shared<ConnectionProfile>(level);
}

void NetworkInformation::SetFakeForTesting(NetworkConnectivityLevel level)
{
    State& state = TheState();
    std::lock_guard lock(state.mutex);
    state.fake = level;
}

void NetworkInformation::FakeChange(NetworkConnectivityLevel level)
{
    SetFakeForTesting(level);
    // The setter has released the mutex by now; RaiseChanged locks it again.
    RaiseChanged();
}

void NetworkInformation::EndFakeForTesting()
{
    State& state = TheState();
    std::lock_guard lock(state.mutex);
    state.fake.reset();
}

}  // namespace plat
