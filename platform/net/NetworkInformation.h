#pragma once
// Network status of the machine: whether it reaches the internet, and an event
// raised when that changes. Backed by Qt's network-information backend of the
// session (NetworkManager, GLib); where none can be loaded, the machine is
// reported as having internet access and the event never fires.
#include "platform/async/EventToken.h"

#include <functional>
#include <memory>

namespace plat {

enum class NetworkConnectivityLevel { None = 0, LocalAccess = 1, ConstrainedInternetAccess = 2, InternetAccess = 3 };

// The connection the machine uses for the internet, as seen when it was asked for.
class ConnectionProfile {
public:
    explicit ConnectionProfile(NetworkConnectivityLevel level) noexcept : m_level(level) {}
    NetworkConnectivityLevel GetNetworkConnectivityLevel() const noexcept { return m_level; }

private:
    NetworkConnectivityLevel m_level;
};

class NetworkInformation {
public:
    // The handler runs on a thread-pool thread after each change of the
    // machine's connectivity; handlers of one change run one after another.
    // The first call should come from the UI thread (the thread of the Qt
    // application object), where the backend is loaded and its changes arrive.
    static EventToken NetworkStatusChanged(std::function<void()> handler);
    static void NetworkStatusChanged(EventToken token);

    // Null when the machine has no connection at all (level None).
    static std::shared_ptr<ConnectionProfile> GetInternetConnectionProfile();

    // Tests: replace the backend with a level the test sets. SetFakeForTesting
    // changes the level quietly; FakeChange changes it and raises
    // NetworkStatusChanged as a real change would. EndFakeForTesting returns
    // to the real backend (handlers stay registered).
    static void SetFakeForTesting(NetworkConnectivityLevel level);
    static void FakeChange(NetworkConnectivityLevel level);
    static void EndFakeForTesting();
};

}  // namespace plat
