#pragma once
// Test fixture: the local service (devservice/server.js) in a child process on
// a free loopback port, with a small client for its control door
// (/_control/...). Suites of any layer may use it; it needs node on PATH and
// VELTRA_SOURCE_DIR (set by CTest) to find the service.
//
//   auto& svc = veltra::test::DevService::Shared();   // started once per process
//   svc.Reset();                                      // seed data, faults, tokens back to the start
//   svc.Control("POST", "/_control/fault", R"({"path":"/api/friends","status":502,"raw":"bad"})");
#include <memory>
#include <string>
#include <vector>

namespace veltra::test {

class ChildProcess;

struct ControlReply {
    int status = 0;
    std::string body;  // UTF-8 JSON text
};

class DevService {
public:
    // Starts `node server.js --port 0 --quiet` plus the extra arguments and
    // waits for its "DEVSERVICE_LISTENING port=N" line. Throws std::runtime_error
    // when it does not come up within 15 seconds.
    explicit DevService(std::vector<std::string> extraArgs = {});
    // Another program of devservice/ that takes --port 0 --quiet and prints
    // "<readyWord> port=N" (the raw WebSocket peer: "rawpeer.js", "RAWPEER_LISTENING").
    DevService(const std::string& script, const std::string& readyWord, std::vector<std::string> extraArgs);
    ~DevService();  // SIGTERM, then SIGKILL after a grace period
    DevService(const DevService&) = delete;
    DevService& operator=(const DevService&) = delete;

    // One instance per test process, stopped at exit.
    static DevService& Shared();

    int Port() const noexcept { return m_port; }
    std::u16string BaseUrl() const;  // http://127.0.0.1:<port>
    std::string BaseUrlUtf8() const;

    // A blocking HTTP exchange with the control door (or any path of the
    // service); the body is sent as application/json.
    ControlReply Control(const std::string& method, const std::string& path, const std::string& jsonBody = "") const;

    // POST /_control/reset {"tokens": true}: seed data, config, faults,
    // counters and tokens back to the start. Throws when the service refuses.
    void Reset() const;
    // Makes the next matching request answer with the given status and raw text.
    void FaultOnce(const std::string& path, int status, const std::string& raw) const;
    // Expires every access token (and the refresh tokens when asked).
    void ExpireTokens(bool refreshToo = false) const;
    // POST /_control/config with these settings (a JSON object). Throws when refused.
    void Configure(const std::string& settingsJson) const;
    // Stops the service and starts it again with the same arguments on the
    // same port (what a client sees of a service restarted in place). Throws
    // when it does not come up.
    void Restart();
    // How many requests reached this path since the last reset.
    int CountFor(const std::string& path) const;

private:
    void Launch(int port);

    std::string m_script;
    std::string m_readyWord;
    std::vector<std::string> m_extraArgs;
    std::unique_ptr<ChildProcess> m_child;
    int m_port = 0;
};

}  // namespace veltra::test
