/*
 * Checks how settings travel between the JSON file and AppSettings, in both directions. Tests
 * plant raw bytes with WriteRaw, load them with ReadSettingsFile, save with WriteSettingsFile and
 * look at the stored bytes through ReadRaw. The fixture points LOCALAPPDATA at a folder of its
 * own, and SettingsPath leads there. A damaged flag, filled by the read and handed to the save,
 * decides whether the old bytes are kept in a second file.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <filesystem>

#include "platform/core/Environment.h"
#include "platform/core/File.h"
#include "platform/core/Text.h"
#include "common/AppSettings.h"

using namespace veltra;

namespace {

class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes running at the same time apart; a folder left under
        // a reused id is cleared first.
        m_root = std::filesystem::temp_directory_path() / ("veltra-settings-" + std::to_string(::getpid()));
        std::filesystem::remove_all(m_root);
        plat::SetEnv(u"LOCALAPPDATA", plat::Utf8ToUtf16(m_root.string()));
    }
    void TearDown() override { std::filesystem::remove_all(m_root); }

    void WriteRaw(std::string_view bytes) { plat::WriteFileAtomic(SettingsPath(), bytes); }
    std::string ReadRaw() { return plat::ReadFileBytes(SettingsPath()); }

    std::filesystem::path m_root;
};

}  // namespace

TEST_F(SettingsFile, MissingFileGivesDefaultsAndCreatesNoFile)
{
    const AppSettings s = ReadSettingsFile();
    EXPECT_EQ(s.theme, u"system");
    EXPECT_EQ(s.accent, u"#0F6CBD");
    EXPECT_EQ(s.fontScale, 1.0);
    EXPECT_TRUE(s.acrylic);
    EXPECT_EQ(s.dndStart, u"22:00");
    EXPECT_EQ(s.language, u"zh-CN");
    EXPECT_FALSE(plat::FileExists(SettingsPath()));
}

TEST_F(SettingsFile, EachKeyIsReadOnItsOwn)
{
    struct Case {
        const char* name;
        std::string file;
        std::u16string theme;
        bool acrylic;
        double fontScale;
        bool readReceipts;
    };
    // A bad value costs its own key alone: in the second case "big" leaves fontScale at 1.0 while
    // "light" and false beside it are taken. Text that is no JSON object gives the defaults, and a
    // byte that is not UTF-8 becomes U+FFFD without losing the key.
    const Case cases[] = {
        {"only theme", R"({"theme":"dark"})", u"dark", true, 1.0, true},
        {"wrong types keep defaults", R"({"acrylic":1,"fontScale":"big","theme":"light","readReceipts":false})",
         u"light", true, 1.0, false},
        {"null keeps default", R"({"theme":null,"acrylic":false})", u"system", false, 1.0, true},
        {"unknown theme is kept", R"({"theme":"blue","fontScale":1.25})", u"blue", true, 1.25, true},
        {"not JSON", "{theme:", u"system", true, 1.0, true},
        {"an array", "[1,2]", u"system", true, 1.0, true},
        {"empty file", "", u"system", true, 1.0, true},
        {"zero byte ends the text", std::string(R"({"theme":"dark"})") + std::string(1, '\0') + "garbage", u"dark",
         true, 1.0, true},
        {"invalid UTF-8 inside a string", "{\"theme\":\"d\xFFk\"}", u"d\uFFFDk", true, 1.0, true},
    };
    for (const auto& c : cases) {
        WriteRaw(c.file);
        const AppSettings s = ReadSettingsFile();
        EXPECT_EQ(s.theme, c.theme) << c.name;
        EXPECT_EQ(s.acrylic, c.acrylic) << c.name;
        EXPECT_EQ(s.fontScale, c.fontScale) << c.name;
        EXPECT_EQ(s.readReceipts, c.readReceipts) << c.name;
    }
}

TEST_F(SettingsFile, SaveWritesAll24KeysInOrderOwnerOnly)
{
    AppSettings s;
    s.dndEnabled = true;
    s.downloadDir = u"/home/用户/下载";
    WriteSettingsFile(s);
    const std::string text = ReadRaw();
    // rfind with position 0 tests for a prefix, which pins the order of the first keys and the
    // form of the number: 1.0 is written as 1.
    EXPECT_EQ(text.rfind(R"({"theme":"system","accent":"#0F6CBD","fontScale":1,"acrylic":true,)", 0), 0u) << text;
    plat::JsonObject obj = plat::JsonObject::Parse(std::string_view(text));
    EXPECT_EQ(obj.Size(), 24u);
    const AppSettings back = ReadSettingsFile();
    EXPECT_TRUE(back.dndEnabled);
    EXPECT_EQ(back.downloadDir, u"/home/用户/下载");

    struct stat st {};
    ::stat(plat::Utf16ToUtf8(SettingsPath()).c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600);
}

TEST_F(SettingsFile, UnknownKeysAreDroppedByTheNextSave)
{
    WriteRaw(R"({"theme":"dark","legacy":5})");
    WriteSettingsFile(ReadSettingsFile());
    EXPECT_EQ(ReadRaw().find("legacy"), std::string::npos);
    EXPECT_EQ(ReadSettingsFile().theme, u"dark");
}

TEST_F(SettingsFile, AFileThatCannotBeReadIsKeptAsideBeforeTheFirstSave)
{
    struct Case {
        const char* name;
        std::string file;
        bool damaged;
    };
    // Zero bytes and an empty file both leave no text, yet the 16 zeros count as damaged and the
    // empty file does not.
    const Case cases[] = {
        {"cut short", R"({"theme":"dark",)", true},
        {"an array", "[1,2]", true},
        {"only zeros", std::string(16, '\0'), true},
        {"whole", R"({"theme":"dark"})", false},
        {"empty file", "", false},
    };
    const std::string bad = plat::Utf16ToUtf8(SettingsPath()) + ".bad";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(bad);
        WriteRaw(c.file);
        // Starts as the opposite of the expected value, so the read has to set the flag in both
        // directions.
        bool damaged = !c.damaged;
        AppSettings s = ReadSettingsFile(&damaged);
        ASSERT_EQ(damaged, c.damaged);
        s.dndEnabled = true;
        // The flag must come from the read just before: when it is true, the old bytes go to the
        // .bad file before they are overwritten. Clearing it tells a later save that nothing is
        // left to set aside.
        WriteSettingsFile(s, &damaged);
        EXPECT_FALSE(damaged);
        EXPECT_TRUE(ReadSettingsFile().dndEnabled);
        ASSERT_EQ(std::filesystem::exists(bad), c.damaged);
        if (c.damaged) {
            EXPECT_EQ(plat::ReadFileBytes(plat::Utf8ToUtf16(bad)), c.file);
        }
    }
}
