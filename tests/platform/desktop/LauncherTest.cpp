#include "platform/desktop/Launcher.h"

#include <gtest/gtest.h>

#include <fstream>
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
        Launcher::SetSinkForTesting([this](LaunchKind kind, const std::u16string& target) {
            m_launches.push_back({kind, target});
            return m_answer;
        });
    }
    void TearDown() override { Launcher::SetSinkForTesting({}); }

    std::vector<Launch> m_launches;
    bool m_answer = true;
};

TEST_F(LauncherTest, UriReachesTheDesktopAsWritten)
{
    EXPECT_TRUE(Launcher::LaunchUri(Uri(u"https://example.com/a%20b?q=1&r=%E4%BD%A0#top")));
    m_answer = false;
    EXPECT_FALSE(Launcher::LaunchUri(Uri(u"mailto:someone@example.com")));
    EXPECT_EQ(m_launches, (std::vector<Launch>{{LaunchKind::Uri, u"https://example.com/a%20b?q=1&r=%E4%BD%A0#top"},
                                               {LaunchKind::Uri, u"mailto:someone@example.com"}}));
}

TEST_F(LauncherTest, ExistingFileReachesTheDesktop)
{
    testing_support::TempFolder folder;
    const auto file = folder.Path() / u8"视频 1;$(rm).mp4";
    std::ofstream(file) << "x";
    const std::u16string path = Utf8ToUtf16(file.string());

    EXPECT_TRUE(Launcher::LaunchFile(path));
    EXPECT_EQ(m_launches, (std::vector<Launch>{{LaunchKind::File, path}}));
}

TEST_F(LauncherTest, UnusableFilePathsLaunchNothing)
{
    const std::u16string paths[] = {u"", u"relative/file.txt", u"-x.txt", u"/no/such/file/here.txt",
                                    std::u16string(u"/tmp\0/x", 7)};
    for (const std::u16string& path : paths) {
        EXPECT_FALSE(Launcher::LaunchFile(path)) << Utf16ToUtf8(path);
    }
    EXPECT_TRUE(m_launches.empty());
}

}  // namespace
}  // namespace plat::desktop
