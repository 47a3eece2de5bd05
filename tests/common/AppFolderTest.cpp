#include <gtest/gtest.h>

#include <filesystem>

#include "common/AppFolder.h"
#include "platform/core/Environment.h"
#include "platform/core/File.h"
#include "platform/core/Text.h"

using namespace veltra;

TEST(AppFolderTest, LengthRuleAndCreation)
{
    const std::string root = std::filesystem::temp_directory_path() / "veltra-appfolder-test";
    std::filesystem::remove_all(root);
    const auto savedLocal = plat::GetEnv(u"LOCALAPPDATA");
    const auto savedTmp = plat::GetEnv(u"TMPDIR");
    plat::SetEnv(u"TMPDIR", plat::Utf8ToUtf16(root + "/tmp"));
    std::filesystem::create_directories(root + "/tmp");

    // 259 characters are used as they are; 260 fall back to the temporary directory.
    std::string base = root + "/";
    base += std::string(259 - base.size(), 'a');
    plat::SetEnv(u"LOCALAPPDATA", plat::Utf8ToUtf16(base));
    EXPECT_EQ(AppFilePath(u"auth.json"), plat::Utf8ToUtf16(base + "/VeltraIM/auth.json"));
    EXPECT_TRUE(plat::DirectoryExists(plat::Utf8ToUtf16(base + "/VeltraIM")));

    plat::SetEnv(u"LOCALAPPDATA", plat::Utf8ToUtf16(base + "b"));
    EXPECT_EQ(AppFilePath(u"settings.json"), plat::Utf8ToUtf16(root + "/tmp/VeltraIM/settings.json"));

    savedLocal ? plat::SetEnv(u"LOCALAPPDATA", *savedLocal) : plat::UnsetEnv(u"LOCALAPPDATA");
    savedTmp ? plat::SetEnv(u"TMPDIR", *savedTmp) : plat::UnsetEnv(u"TMPDIR");
    std::filesystem::remove_all(root);
}
