/*
 * Seals secrets with a per-user key, changes the sealed bytes, the data folder, the machine id or
 * the user id, and checks whether the secret still opens. The fixture steers this through
 * LOCALAPPDATA and the key held in memory: after a switch of folder the key has to be forgotten,
 * or the old one would still be in use. Other tests look at the key file itself, its place,
 * permissions and repair, and race threads to create it.
 */
#include "platform/crypto/DataProtection.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <latch>
#include <thread>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/Text.h"
#include "platform/crypto/Random.h"
#include "platform/crypto/UserKeyFile.h"

namespace plat {
namespace {

namespace fs = std::filesystem;

// Points the application folder at a fresh temporary folder and forgets the
// key held in memory, so each test starts as a first run.
class DataProtectionTest : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the six X characters, so it needs a writable buffer,
        // and pattern holds the real path afterwards.
        std::string pattern = (fs::temp_directory_path() / "crypto-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        // Read before UseAppData overwrites the variable. The optional stays empty if it was
        // unset, so that TearDown can unset it again instead of leaving an empty value.
        if (const char* old = std::getenv("LOCALAPPDATA")) m_oldLocalAppData = old;
        UseAppData(m_root / "appdata");
    }

    void TearDown() override
    {
        // The overrides are set through a free function and outlive the fixture object, so a test
        // that stops early would otherwise pass them on to the next one.
        BindUserKeyForTesting(std::nullopt, std::nullopt);
        if (m_oldLocalAppData) ::setenv("LOCALAPPDATA", m_oldLocalAppData->c_str(), 1);
        else ::unsetenv("LOCALAPPDATA");
        fs::remove_all(m_root);
    }

    void UseAppData(const fs::path& folder)
    {
        ::setenv("LOCALAPPDATA", folder.c_str(), 1);
        ForgetUserKeyForTesting();
    }

    // Computed on each call and not stored, because UseAppData can change the folder in the middle
    // of a test.
    fs::path KeyPath() const { return fs::path(Utf16ToUtf8(UserKeyFilePath())); }

    fs::path m_root;
    std::optional<std::string> m_oldLocalAppData;
};

TEST_F(DataProtectionTest, RoundTripsSecretsOfAnySize)
{
    for (const Bytes& secret : {Bytes{}, Bytes{'t', 'o', 'k', 'e', 'n'}, RandomBytes(10 * 1024)}) {
        SCOPED_TRACE(secret.size());
        const Bytes sealed = ProtectForUser(secret);
        // This also covers the empty secret: its sealed form must not be empty.
        EXPECT_NE(sealed, secret);
        EXPECT_EQ(UnprotectForUser(sealed), secret);
        // A fresh IV each time: equal secrets do not give equal values.
        EXPECT_NE(ProtectForUser(secret), sealed);
    }
    // The key comes back from the file after a restart.
    const Bytes secret{'r', 't'};
    const Bytes sealed = ProtectForUser(secret);
    ForgetUserKeyForTesting();
    EXPECT_EQ(UnprotectForUser(sealed), secret);
}

TEST_F(DataProtectionTest, AlteredOrTruncatedValuesFail)
{
    const Bytes sealed = ProtectForUser(AsBytes("an access token"));
    for (std::size_t i = 0; i < sealed.size(); ++i) {
        // The two masks flip the lowest and the highest bit of each byte, so a part of the sealed
        // value that the integrity check did not cover would show up as a successful open.
        for (const std::uint8_t flip : {0x01, 0x80}) {
            Bytes altered = sealed;
            altered[i] ^= flip;
            EXPECT_EQ(UnprotectForUser(altered), std::nullopt) << "byte " << i << " flip " << int(flip);
        }
    }
    // Tries each proper prefix, from 0 bytes to size() - 1, so input too short to hold the fixed
    // parts must give nullopt as well.
    for (std::size_t length = 0; length < sealed.size(); ++length) {
        EXPECT_EQ(UnprotectForUser(ByteView(sealed).first(length)), std::nullopt) << "length " << length;
    }
    Bytes extended = sealed;
    extended.push_back(0);
    EXPECT_EQ(UnprotectForUser(extended), std::nullopt);
}

TEST_F(DataProtectionTest, ValueFromAnotherKeyFails)
{
    const Bytes sealed = ProtectForUser(AsBytes("token"));

    UseAppData(m_root / "other-user");
    EXPECT_EQ(UnprotectForUser(sealed), std::nullopt);  // no key at all here yet
    EXPECT_FALSE(fs::exists(KeyPath())) << "unprotecting must not create a key";
    // Sealing creates a key in this folder, so the next failure comes from a wrong key and no
    // longer from a missing one.
    ProtectForUser(AsBytes("something else"));
    EXPECT_EQ(UnprotectForUser(sealed), std::nullopt);  // a key, but not the one

    UseAppData(m_root / "appdata");
    // The same bytes open again under the first key, which shows that the failures above were due
    // to the key and not to a spoiled value.
    EXPECT_TRUE(UnprotectForUser(sealed).has_value());
}

// A token sealed into the application folder, then the whole data folder
// (key and all) copied elsewhere: only the same user on the same machine opens it.
TEST_F(DataProtectionTest, CopiedDataOpensOnlyForTheSameUserOnTheSameMachine)
{
    const fs::path appFolder = m_root / "appdata" / "VeltraIM";
    fs::create_directories(appFolder);
    const Bytes token{'a', 't', '-', '1'};
    {
        const Bytes sealed = ProtectForUser(token);
        std::FILE* f = std::fopen((appFolder / "auth.bin").c_str(), "wb");
        std::fwrite(sealed.data(), 1, sealed.size(), f);
        std::fclose(f);
    }
    EXPECT_FALSE(fs::exists(appFolder / ".userkey")) << "the key must not live in the application folder";

    struct Case {
        const char* name;
        bool wholeDataFolder;  // else the application folder alone
        // An empty optional leaves the real machine id or user id in force; a value replaces it
        // while the copied key is read.
        std::optional<std::string> machineId;
        std::optional<std::uint32_t> userId;
        bool opens;
    } cases[] = {
        {"same user, same machine", true, std::nullopt, std::nullopt, true},
        {"application folder alone", false, std::nullopt, std::nullopt, false},
        {"second machine", true, "0123456789abcdef0123456789abcdef", std::nullopt, false},
        {"another user", true, std::nullopt, ::geteuid() + 1, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path copy = m_root / ("copy" + std::to_string(n++));
        fs::create_directories(copy);
        // The first form copies the contents of appdata, so the key lands where the new
        // LOCALAPPDATA expects it. The second copies only the application folder, and the key
        // stays behind.
        fs::copy(c.wholeDataFolder ? m_root / "appdata" : appFolder, c.wholeDataFolder ? copy : copy / "VeltraIM",
                 fs::copy_options::recursive);
        UseAppData(copy);
        BindUserKeyForTesting(c.machineId, c.userId);
        // Takes the sealed bytes from the copy on disk, in binary mode, so the case depends only
        // on what was copied.
        const std::string stored = [&] {
            std::ifstream in(copy / "VeltraIM" / "auth.bin", std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), {});
        }();
        EXPECT_EQ(UnprotectForUser(AsBytes(stored)), c.opens ? std::optional(token) : std::nullopt);
        BindUserKeyForTesting(std::nullopt, std::nullopt);
    }
}

TEST_F(DataProtectionTest, KeyOfEarlierVersionsLeavesTheApplicationFolder)
{
    const fs::path oldKey = m_root / "appdata" / "VeltraIM" / ".userkey";
    fs::create_directories(oldKey.parent_path());
    {
        std::FILE* f = std::fopen(oldKey.c_str(), "wb");
        // 32 bytes is the length of a valid key file, so this is a plausible key and not a damaged
        // one.
        std::fputs(std::string(32, 'k').c_str(), f);
        std::fclose(f);
    }

    // Sealing is what triggers the clean-up. The checks cover where the key file is afterwards,
    // not whether the old key bytes were carried over.
    ProtectForUser(AsBytes("x"));
    EXPECT_FALSE(fs::exists(oldKey));
    EXPECT_TRUE(fs::exists(KeyPath()));
}

TEST_F(DataProtectionTest, KeyFileIsOwnerOnlyInOwnerOnlyFolders)
{
    // Neither folder exists yet, so the code under test has to create both, and the modes checked
    // below are its own doing.
    UseAppData(m_root / "missing" / "parents");
    ProtectForUser(AsBytes("x"));

    const fs::path key = KeyPath();
    EXPECT_EQ(key.filename(), ".userkey");
    EXPECT_EQ(key.parent_path().filename(), "VeltraIM");
    struct stat st {};
    ASSERT_EQ(::stat(key.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // The mask drops the file type bits, leaving the permissions: read and write for the owner,
    // nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);
    for (const fs::path& folder : {key.parent_path(), key.parent_path().parent_path()}) {
        ASSERT_EQ(::stat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
    }
    // Nothing but the key is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(key.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(DataProtectionTest, DamagedKeyFileIsReplaced)
{
    fs::create_directories(KeyPath().parent_path());
    {
        std::FILE* f = std::fopen(KeyPath().c_str(), "wb");
        // Four bytes cannot be a 32-byte key. Sealing has to replace the file, and the round trip
        // below works only if sealing and opening agree on the new key.
        std::fputs("junk", f);
        std::fclose(f);
    }

    EXPECT_EQ(UnprotectForUser(ProtectForUser(AsBytes("x"))), Bytes{'x'});
    EXPECT_EQ(fs::file_size(KeyPath()), 32u);
}

// Threads race to create the key file, starting from no file and from a
// damaged one; each reads the file on its own, as separate processes would.
TEST_F(DataProtectionTest, ConcurrentFirstUseEndsWithOneKey)
{
    constexpr int kThreads = 8;
    const fs::path folder = m_root / "race";
    for (const bool damaged : {false, true}) {
        // A race shows itself only on some runs, so each starting state is tried 20 times in an
        // emptied folder.
        for (int round = 0; round < 20; ++round) {
            SCOPED_TRACE(testing::Message() << (damaged ? "damaged" : "missing") << " round " << round);
            fs::remove_all(folder);
            fs::create_directories(folder);
            const std::string path = (folder / ".userkey").string();
            if (damaged) {
                std::FILE* f = std::fopen(path.c_str(), "wb");
                std::fputc('!', f);
                std::fclose(f);
            }

            // Holds the threads back until all eight have arrived, so that they reach the file at
            // nearly the same moment.
            std::latch start(kThreads);
            // Sized before the threads start: each one writes only its own slot, so no lock is
            // needed and nothing is reallocated under them.
            std::vector<detail::UserKey> keys(kThreads);
            std::vector<std::thread> threads;
            for (int t = 0; t < kThreads; ++t) {
                threads.emplace_back([&, t] {
                    start.arrive_and_wait();
                    keys[t] = detail::LoadOrCreateUserKeyFile(path);
                });
            }
            for (std::thread& thread : threads) thread.join();

            const std::optional<detail::UserKey> onDisk = detail::ReadUserKeyFile(path);
            ASSERT_TRUE(onDisk.has_value());
            // A thread that returned its own losing key would seal values that no later run could
            // open.
            for (const detail::UserKey& key : keys) EXPECT_EQ(key, *onDisk);
            EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
        }
    }
}

TEST_F(DataProtectionTest, ConcurrentProtectOnFirstUseSharesOneKey)
{
    constexpr int kThreads = 8;
    std::latch start(kThreads);
    std::vector<Bytes> sealed(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            sealed[t] = ProtectForUser(Bytes{static_cast<std::uint8_t>(t)});
        });
    }
    for (std::thread& thread : threads) thread.join();

    // Drops the shared key from memory, so the eight values must open with the key in the file.
    // One sealed under a key that lost the race would fail here.
    ForgetUserKeyForTesting();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(UnprotectForUser(sealed[t]), Bytes{static_cast<std::uint8_t>(t)});
}

}  // namespace
}  // namespace plat
