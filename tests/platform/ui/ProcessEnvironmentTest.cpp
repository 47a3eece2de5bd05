// Application::SettleEnvironment: the session bus address said disabled only
// where the bus library could not find a bus anyway.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <unistd.h>

#include "platform/ui/Application.h"

namespace {

namespace fs = std::filesystem;

// A variable of the process for one test, put back afterwards.
class ScopedVariable {
public:
    // An empty optional means that the variable is to be absent, which is not the same as set to
    // an empty string.
    ScopedVariable(const char* name, std::optional<std::string> value) : m_name(name)
    {
        // The old value is copied before Set runs, since the pointer from getenv may not survive a
        // change to the environment. If there was none, m_old stays empty and the destructor
        // unsets the variable again.
        if (const char* old = std::getenv(name)) m_old = old;
        Set(value);
    }
    ~ScopedVariable() { Set(m_old); }

private:
    void Set(const std::optional<std::string>& value)
    {
        if (value) ::setenv(m_name, value->c_str(), 1);
        else ::unsetenv(m_name);
    }
    // Not a copy: the name has to outlive the object, as the string literals used here do.
    const char* m_name;
    std::optional<std::string> m_old;
};

TEST(ProcessEnvironment, TheSessionBusIsSaidDisabledOnlyWhereNoneCanBeFound)
{
    // Changing PATH cannot hide a launcher at this fixed place, so the first case could not be set
    // up.
    if (::access("/usr/bin/dbus-launch", X_OK) == 0) GTEST_SKIP() << "this machine has the bus launcher installed";
    const fs::path root = fs::path(testing::TempDir()) / "veltra-process-environment";
    // Clears what an interrupted earlier run may have left.
    fs::remove_all(root);
    const fs::path noBin = root / "no-bin", noRuntime = root / "no-runtime";
    const fs::path launcherBin = root / "launcher-bin", busRuntime = root / "bus-runtime";
    for (const fs::path& dir : {noBin, noRuntime, launcherBin, busRuntime}) fs::create_directories(dir);
    std::ofstream(launcherBin / "dbus-launch") << "#!/bin/sh\n";
    // A launcher has to be executable to count as one on PATH.
    fs::permissions(launcherBin / "dbus-launch", fs::perms::owner_all);
    // An empty plain file is enough here: the case turns on a "bus" entry in the runtime
    // directory, and nothing connects to it.
    std::ofstream(busRuntime / "bus");

    struct Case {
        const char* name;
        std::optional<std::string> address;
        fs::path runtime;
        std::string path;
        std::optional<std::string> after;
    };
    const Case cases[] = {
        {"nothing to find a bus with", std::nullopt, noRuntime, noBin.string(), "disabled:"},
        {"an address given", "unix:path=/nowhere", noRuntime, noBin.string(), "unix:path=/nowhere"},
        {"a per-user bus socket", std::nullopt, busRuntime, noBin.string(), std::nullopt},
        {"the launcher on PATH", std::nullopt, noRuntime, noBin.string() + ":" + launcherBin.string(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The three variables are put back at the end of each round, before the next case sets its
        // own.
        ScopedVariable address("DBUS_SESSION_BUS_ADDRESS", c.address);
        ScopedVariable runtime("XDG_RUNTIME_DIR", c.runtime.string());
        ScopedVariable path("PATH", c.path);
        plat::ui::Application::SettleEnvironment();
        const char* now = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        // A null from getenv becomes an empty optional, so "left unset" can be compared like any
        // other outcome.
        EXPECT_EQ(now ? std::optional<std::string>(now) : std::nullopt, c.after);
    }
    fs::remove_all(root);
}

}  // namespace
