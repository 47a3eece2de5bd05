/*
 * Gives the tests a Qt application that needs no display, scratch folders and environment changes
 * that undo themselves.
 */
#include "DesktopTestSupport.h"

#include <unistd.h>
#include <QGuiApplication>
#include <atomic>
#include <cstdlib>

namespace plat::desktop::testing_support {

void EnsureGuiApp()
{
    if (QCoreApplication::instance()) return;
    // The 0 keeps a platform already chosen in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // QGuiApplication keeps references to argc and argv, so both must outlive this call.
    static int argc = 1;
    static char name[] = "test_platform_desktop";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
}

TempFolder::TempFolder()
{
    static std::atomic<int> serial{0};
    // The process id separates parallel runs, the counter separates folders within one.
    m_path = std::filesystem::temp_directory_path() /
             ("veltra-desktop-test-" + std::to_string(getpid()) + "-" + std::to_string(++serial));
    std::filesystem::create_directories(m_path);
}

TempFolder::~TempFolder()
{
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

ScopedEnv::ScopedEnv(const char* name, std::optional<std::string> value) : m_name(name)
{
    if (const char* old = std::getenv(name)) m_old = old;
    if (value) setenv(name, value->c_str(), 1);
    else unsetenv(name);
}

ScopedEnv::~ScopedEnv()
{
    if (m_old) setenv(m_name.c_str(), m_old->c_str(), 1);
    else unsetenv(m_name.c_str());
}

}  // namespace plat::desktop::testing_support
