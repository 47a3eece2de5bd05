#pragma once
// The window against the local service with a fake notification server on a
// private session bus, a fresh data folder for the desktop entry, fake sound
// players, and the notification service as a fresh process has it.
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "notify/Notif.h"
#include "tests/platform/desktop/FakeNotificationServer.h"
#include "tests/support/WindowFixture.h"

namespace veltra::test {

using winrt::VeltraIM::implementation::ConvItem;
using winrt::VeltraIM::implementation::MainWindow;

class NotifyFixture : public ServiceWindowFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the server (or a bus without one) before the window signs in.
    FakeNotificationServer& StartServer(bool present = true,
                                        std::vector<std::u16string> capabilities = {u"body", u"actions"},
                                        const std::string& listenAddress = {});
    // Builds the window and signs in as demo; with a server that answers,
    // waits until the registration has been answered.
    MainWindow& SignedIn();

    // notif.log lines written since the test began, without their time stamps.
    std::vector<std::string> LogLines() const;
    // The whole lines (time stamp included, line end removed) written since the test began.
    std::vector<std::string> RawLogLines() const;
    bool Logged(const std::string& pattern) const;
    bool WaitLogged(const std::string& pattern);

    std::string DataHome() const { return (m_root / "data").string(); }
    // $XDG_RUNTIME_DIR while the test runs: a fresh folder with no bus in it.
    std::string RuntimeDir() const { return (m_root / "run").string(); }

    std::unique_ptr<FakeNotificationServer> m_server;
    std::uintmax_t m_logStart = 0;
    std::optional<std::u16string> m_oldRuntimeDir;
};

bool Pump(const std::function<bool()>& done);

}  // namespace veltra::test
