#pragma once
// Fixtures shared by the desktop tests.
#include <filesystem>
#include <optional>
#include <string>

namespace plat::desktop::testing_support {

// The offscreen GUI application every test here runs under (its in-process
// clipboard stands in for the session's); created once, kept until exit.
void EnsureGuiApp();

// A fresh folder under the temporary directory, removed with the object.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// Sets an environment variable (or unsets it for nullopt) and restores the
// old value when it goes.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value);
    ~ScopedEnv();

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

}  // namespace plat::desktop::testing_support
