/*
 * Spawns a program, optionally with its standard output on a pipe, and ends it by signal. Stop and
 * TakeStdout each hand over their member once and leave -1 behind, so the destructor can follow
 * either without acting twice. WaitUntilListening stands apart from the class and probes a port by
 * connecting to it.
 */
#include "tests/support/ChildProcess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace veltra::test {

ChildProcess::ChildProcess(std::vector<std::string> args, bool captureStdout)
{
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    int out[2] = {-1, -1};
    // Close-on-exec keeps both pipe ends out of the child; the copy that dup2 puts on its standard
    // output lacks the flag and survives.
    if (captureStdout && ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (captureStdout) posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While the parent held a write end, reads would never reach end of file after the child
    // exits.
    if (captureStdout) ::close(out[1]);
    if (rc != 0) {
        if (captureStdout) ::close(out[0]);
        throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(rc));
    }
    m_pid = pid;
    m_stdout = out[0];
}

ChildProcess::~ChildProcess()
{
    Stop();
    if (m_stdout >= 0) ::close(m_stdout);
}

void ChildProcess::Stop() noexcept
{
    if (m_pid <= 0) return;
    const pid_t pid = m_pid;
    // Cleared before signalling, so a second call cannot hit a pid the system has reused.
    m_pid = -1;
    ::kill(pid, SIGTERM);
    // 100 polls 20 ms apart give the child about 2 seconds before SIGKILL.
    for (int i = 0; i < 100; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

int ChildProcess::TakeStdout() noexcept
{
    const int fd = m_stdout;
    m_stdout = -1;
    return fd;
}

bool WaitUntilListening(int port, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(port));
        const bool up = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        if (fd >= 0) ::close(fd);
        if (up) return true;
        // Checked after the attempt, so even a zero timeout tries once.
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace veltra::test
