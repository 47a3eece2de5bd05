/*
 * Answers from environment variables and local sockets whether a window could open, without
 * loading a windowing library. DisplayProblem lets a headless QT_QPA_PLATFORM through first, then
 * probes X11 by really connecting and Wayland by looking at its socket file; one success is enough
 * for an empty result. Only when both fail does it word the problem, telling unset variables from
 * ones that lead nowhere.
 */
#include "app/DisplayCheck.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace winrt::VeltraIM::implementation {

namespace {

std::string Env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

bool ConnectsUnix(const std::string& path, bool abstract)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::size_t offset = abstract ? 1 : 0;
    // The abstract offset is counted in, and >= leaves at least one zero byte after the name, so a
    // file path stays terminated.
    if (path.size() + offset >= sizeof(addr.sun_path)) {
        ::close(fd);
        return false;
    }
    std::memcpy(addr.sun_path + offset, path.data(), path.size());
    // An abstract name is ended by this length, not by a zero, so passing sizeof(addr) would name
    // a different socket.
    const socklen_t len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size());
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0;
    ::close(fd);
    return ok;
}

// ":N" and "unix:N" are local servers with a socket we can try; a host name
// means a network display, which only the connection itself can test.
bool X11Reachable(const std::string& display)
{
    if (display.empty()) return false;
    std::string rest = display;
    // Cutting 4 of the 5 characters keeps the colon: "unix:0.1" becomes ":0.1", and dropping the
    // screen below leaves X0.
    if (rest.rfind("unix:", 0) == 0) rest = rest.substr(4);
    if (rest.empty() || rest[0] != ':') return true;
    std::string number = rest.substr(1);
    number = number.substr(0, number.find('.'));
    if (number.empty()) return false;
    const std::string path = "/tmp/.X11-unix/X" + number;
    return ConnectsUnix(path, false) || ConnectsUnix(path, true);
}

bool WaylandReachable(const std::string& display)
{
    if (display.empty()) return false;
    const std::string path = display[0] == '/' ? display : Env("XDG_RUNTIME_DIR") + "/" + display;
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

}  // namespace

std::string DisplayProblem()
{
    const std::string platform = Env("QT_QPA_PLATFORM");
    // Platforms that draw without a desktop session (tests, screenshots, remote viewers).
    for (const char* headless : {"offscreen", "minimal", "vnc", "eglfs", "linuxfb"})
        if (platform.rfind(headless, 0) == 0) return {};
    const std::string x11 = Env("DISPLAY");
    const std::string wayland = Env("WAYLAND_DISPLAY");
    if (X11Reachable(x11) || WaylandReachable(wayland)) return {};
    if (x11.empty() && wayland.empty())
        return "no display: neither DISPLAY nor WAYLAND_DISPLAY is set (run under a desktop session, or use "
               "scripts/run.sh, which starts a virtual display with xvfb-run when there is none)";
    return "cannot connect to the display" + (x11.empty() ? std::string() : " DISPLAY=" + x11) +
           (wayland.empty() ? std::string() : " WAYLAND_DISPLAY=" + wayland);
}

}  // namespace winrt::VeltraIM::implementation
