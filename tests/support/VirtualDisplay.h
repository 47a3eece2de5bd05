#pragma once
// An Xvfb server of a test's own, on a display number the server picks.
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace veltra::test {

// Starts Xvfb with one screen of `screen` ("WxHxDEPTH"); its display (":N"),
// or an empty text when it could not start. The server writes nothing to the
// test's output: one left behind by a test that died would hold it open, and
// whoever reads it would wait for ever.
inline std::string StartVirtualDisplay(const std::string& screen, pid_t& server)
{
    int fds[2];
    if (::pipe(fds) != 0) return {};
    std::vector<std::string> args{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten",
                                  "tcp",  "-noreset"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int spawned = ::posix_spawnp(&server, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string number;
    if (spawned == 0) {
        char c;
        while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    }
    ::close(fds[0]);
    return number.empty() ? std::string() : ":" + number;
}

}  // namespace veltra::test
