#pragma once
// A helper program run by a test (the local service, an openssl server):
// started with an argument list, no shell, and always stopped and reaped.
#include <string>
#include <vector>

namespace veltra::test {

class ChildProcess {
public:
    // Starts args[0], looked up on PATH, with the test's environment. With
    // captureStdout its standard output goes to a pipe (TakeStdout). Throws
    // std::runtime_error when it cannot be started.
    explicit ChildProcess(std::vector<std::string> args, bool captureStdout = false);
    ~ChildProcess();  // Stop()
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // SIGTERM, then SIGKILL when it has not ended after a grace period; reaps it.
    void Stop() noexcept;
    // The read end of the captured standard output; the caller closes it.
    int TakeStdout() noexcept;

private:
    int m_pid = -1;
    int m_stdout = -1;
};

// Waits until a TCP connection to the loopback port succeeds; false when it
// has not within the limit.
bool WaitUntilListening(int port, int timeoutMs = 5000);

}  // namespace veltra::test
