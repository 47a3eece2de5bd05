/*
 * Checks what Launcher passes to the desktop for URIs and files, and which file paths it refuses.
 * The fixture installs a sink that records every request in m_launches and replies with m_answer,
 * so a test calls Launcher and then compares the whole record, order included. The final test has
 * no sink: it puts a script named xdg-open first on PATH, launches a file and reads back the
 * arguments the script was given.
 */
#include "platform/desktop/Launcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "DesktopTestSupport.h"
#include "platform/core/Text.h"
#include "platform/core/Uri.h"

namespace plat::desktop {
namespace {

struct Launch {
    LaunchKind kind;
    std::u16string target;
    friend bool operator==(const Launch&, const Launch&) = default;
};

// Records what would have been launched; nothing real is started.
class LauncherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing_support::EnsureGuiApp();
        // The sink captures this and stays installed after SetUp returns, so it must be replaced
        // before the fixture is destroyed.
        Launcher::SetSinkForTesting([this](LaunchKind kind, const std::u16string& target) {
            m_launches.push_back({kind, target});
            return m_answer;
        });
    }
    // An empty function removes the sink. If it stayed, a later launch would call into a destroyed
    // fixture and the test below would not reach its opener.
    void TearDown() override { Launcher::SetSinkForTesting({}); }

    std::vector<Launch> m_launches;
    bool m_answer = true;
};

TEST_F(LauncherTest, UriReachesTheDesktopAsWritten)
{
    EXPECT_TRUE(Launcher::LaunchUri(Uri(u"https://example.com/a%20b?q=1&r=%E4%BD%A0#top")));
    // From here the sink answers false. The request is still recorded, so both URIs appear in the
    // list, but LaunchUri has to pass the refusal on.
    m_answer = false;
    EXPECT_FALSE(Launcher::LaunchUri(Uri(u"mailto:someone@example.com")));
    EXPECT_EQ(m_launches, (std::vector<Launch>{{LaunchKind::Uri, u"https://example.com/a%20b?q=1&r=%E4%BD%A0#top"},
                                               {LaunchKind::Uri, u"mailto:someone@example.com"}}));
}

TEST_F(LauncherTest, ExistingFileReachesTheDesktop)
{
    testing_support::TempFolder folder;
    // A space, non-ASCII letters and shell characters in one name: the sink must see the plain
    // path, not a percent-encoded one.
    const auto file = folder.Path() / u8"视频 1;$(rm).mp4";
    std::ofstream(file) << "x";
    const std::u16string path = Utf8ToUtf16(file.string());

    EXPECT_TRUE(Launcher::LaunchFile(path));
    EXPECT_EQ(m_launches, (std::vector<Launch>{{LaunchKind::File, path}}));
}

TEST_F(LauncherTest, UnusableFilePathsLaunchNothing)
{
    // The last path is built with its length, 7, so that it keeps the NUL in the middle; read as a
    // C string it would shrink to /tmp.
    const std::u16string paths[] = {u"", u"relative/file.txt", u"-x.txt", u"/no/such/file/here.txt",
                                    std::u16string(u"/tmp\0/x", 7)};
    for (const std::u16string& path : paths) {
        EXPECT_FALSE(Launcher::LaunchFile(path)) << Utf16ToUtf8(path);
    }
    EXPECT_TRUE(m_launches.empty());
}

// Without a sink the request goes to the session's opener, found on PATH: here
// a script that writes down its arguments. The target must arrive as one
// argument, untouched by any shell.
TEST(LauncherDesktopTest, OpenerGetsTheTargetAsOneArgument)
{
    testing_support::EnsureGuiApp();
    testing_support::TempFolder folder;
    const auto record = folder.Path() / "argv.txt";
    const auto opener = folder.Path() / "xdg-open";
    // The script prints the argument count and then each argument, every item followed by a bar.
    // It writes to a .tmp name and renames it, so the record never exists half written.
    std::ofstream(opener) << "#!/bin/sh\n"
                             "printf '%s|' \"$#\" \"$@\" > '"
                          << record.string()
                          << ".tmp'\n"
                             "/bin/mv '"
                          << record.string() << ".tmp' '" << record.string() << "'\n";
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    // The folder goes in front so that the script is found before an installed xdg-open.
    testing_support::ScopedEnv path("PATH", folder.Path().string() + ":" + std::getenv("PATH"));

    const auto file = folder.Path() / u8"a b;$(touch pwned)`id`.txt";
    std::ofstream(file) << "x";
    ASSERT_TRUE(Launcher::LaunchFile(Utf8ToUtf16(file.string())));

    // The opener runs detached: wait for its record (a real process, bounded).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Existence is enough to wait for, because the rename makes the record appear complete.
    while (!std::filesystem::exists(record) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::stringstream argv;
    argv << std::ifstream(record).rdbuf();
    // The leading 1 is the argument count. The space becomes %20 and each backquote %60, while the
    // semicolon, dollar sign and parentheses stay as they are.
    EXPECT_EQ(argv.str(), "1|file://" + folder.Path().string() + "/a%20b;$(touch%20pwned)%60id%60.txt|");
}

}  // namespace
}  // namespace plat::desktop
