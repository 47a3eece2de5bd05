#pragma once
// Test fixture: the scripted WebSocket peer (devservice/rawpeer.js) in a child
// process on a free loopback port, with its control door. It plays the
// service's side of engine.io exactly as scripted, for the frames and faults
// the real socket.io server never produces.
#include "tests/support/DevService.h"

#include <string>
#include <vector>

namespace veltra::test {

class RawPeer {
public:
    RawPeer();  // starts `node rawpeer.js --port 0 --quiet`; throws when it does not come up

    // One instance per test process, stopped at exit.
    static RawPeer& Shared();

    std::u16string BaseUrl() const { return m_process.BaseUrl(); }  // http://127.0.0.1:<port>

    // A blocking exchange with the control door; returns the JSON body (UTF-8).
    std::string Control(const std::string& method, const std::string& path, const std::string& jsonBody = "") const;

    // Drops every connection, forgets received frames, default behaviour.
    void Reset() const;
    void Script(const std::string& behaviourJson) const;
    void Send(const std::string& frameUtf8) const;  // to every connection
    // Frames received from clients, in order (every connection).
    std::vector<std::string> Received() const;
    // Waits (bounded, real time, without pumping any UI thread) until a client
    // frame starting with `prefix` arrives after the first `skip` ones.
    bool WaitForFrame(const std::string& prefix, std::size_t skip = 0, int timeoutMs = 20000) const;
    int Connections() const;

private:
    DevService m_process;
};

}  // namespace veltra::test
