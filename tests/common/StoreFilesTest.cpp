/*
 * Runs KeepDamagedStoreAside on real files and checks under which name a damaged settings store
 * ends up. The fixture gives each test a fresh folder, so numbering and file counts start from
 * nothing, and repeated calls of PutDamagedAside play a series of damaged stores.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <filesystem>
#include <string>

#include "common/StoreFiles.h"
#include "platform/core/File.h"
#include "platform/core/Text.h"

namespace fs = std::filesystem;

namespace {

class StoreFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = fs::temp_directory_path() / "veltra-storefiles-XXXXXX";
        // mkdtemp replaces the trailing XXXXXX in place, which is why the pattern has to be a
        // writable string.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Writes `bytes` as the store, found damaged, and keeps it aside as a save would.
    bool PutDamagedAside(const std::string& bytes)
    {
        plat::WriteFileAtomic(Store(), bytes);
        // The flag is passed in set and comes back cleared once the store is aside; the return
        // value must be its opposite.
        bool damaged = true;
        const bool mayWrite = veltra::KeepDamagedStoreAside(Store(), damaged);
        EXPECT_EQ(mayWrite, !damaged);
        return mayWrite;
    }
    std::u16string Store() const { return plat::Utf8ToUtf16(m_dir + "/settings.json"); }
    std::string Read(const std::string& name) const
    {
        return plat::ReadFileBytes(plat::Utf8ToUtf16(m_dir + "/" + name));
    }
    std::size_t Files() const
    {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()));
    }

    std::string m_dir;
};

}  // namespace

TEST_F(StoreFilesTest, EachDamagedStoreIsKeptUnderItsOwnNumberUpToTheBound)
{
    const int kept = veltra::kDamagedStoreCopies;
    // Two rounds past the bound: with a bound of 5, stores 5, 6 and 7 would take ".bad.5" in turn
    // and 7 would remain.
    for (int i = 1; i <= kept + 2; ++i) ASSERT_TRUE(PutDamagedAside("damaged " + std::to_string(i))) << i;
    EXPECT_FALSE(fs::exists(m_dir + "/settings.json"));
    EXPECT_EQ(Read("settings.json.bad"), "damaged 1");
    for (int n = 2; n < kept; ++n) EXPECT_EQ(Read("settings.json.bad." + std::to_string(n)), "damaged " + std::to_string(n));
    // Past the bound the newest takes the last place; the earliest ones stay.
    EXPECT_EQ(Read("settings.json.bad." + std::to_string(kept)), "damaged " + std::to_string(kept + 2));
    EXPECT_EQ(Files(), static_cast<std::size_t>(kept));
}

TEST_F(StoreFilesTest, ANameTakenByAFolderIsPassedBy)
{
    fs::create_directory(m_dir + "/settings.json.bad");
    ASSERT_TRUE(PutDamagedAside("damaged"));
    EXPECT_EQ(Read("settings.json.bad.2"), "damaged");
}
