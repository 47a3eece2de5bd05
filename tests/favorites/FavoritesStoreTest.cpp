// The store of starred keys: which file, what is read from it, what is written.

#include <unordered_set>

#include "tests/favorites/FavFixture.h"
#include "tests/support/ScopedFileSizeLimit.h"

namespace veltra::test {
namespace {

using Keys = std::unordered_set<std::u16string>;

// Each test gets its window from Window(), puts a user record and file bytes in place, calls
// LoadFavorites and then checks m_favKeys or the bytes on disk. The chat's id 7 and the message's
// rowKey 3 show up in the key the toggles add, p:7::c3.
class FavoritesStoreTest : public WindowFixture {
protected:
    // The window built in demo mode (signing in later enters nothing), with one chat to toggle in.
    MainWindow& Window()
    {
        // Built on the first call only. Later calls reuse the window and put the chat list back,
        // but leave m_favKeys as it was.
        MainWindow& w = m_window ? W() : Build();
        w.m_convs = {Chat(7, false, u"王芳", {TextMsg(0, u"你好")})};
        w.m_convs[0].messages[0].rowKey = 3;
        return w;
    }
    std::filesystem::path StoreFile(const std::string& owner) const
    {
        return AppFolderPath() / ("favorites." + owner + ".json");
    }
};

TEST_F(FavoritesStoreTest, TheOwnerIdNamesTheFile)
{
    struct Case {
        const char* user;  // nullptr: no user record at all
        std::int64_t owner;
        const char* file;
    };
    // An id given as a number or as text names the same file. A record without an id and no record
    // at all both fall to owner 0, and a negative id keeps its sign.
    const Case cases[] = {
        {R"({"id":42})", 42, "favorites.42.json"},         {R"({"id":"42"})", 42, "favorites.42.json"},
        {R"({"nickname":"无号"})", 0, "favorites.0.json"}, {nullptr, 0, "favorites.0.json"},
        {R"({"id":-3})", -3, "favorites.-3.json"},
    };
    Window();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Drops the previous case's user, so the nullptr case runs with no record.
        veltra::Api::Instance().ClearSignIn();
        if (c.user) StoreUser(c.user);
        MainWindow& w = Window();
        w.LoadFavorites();
        EXPECT_EQ(w.m_favOwnerId, c.owner);
        // The toggle makes the store write its file, which the stat below needs.
        w.ToggleFavorite(0, w.m_convs[0].messages[0]);
        struct stat st {};
        ASSERT_EQ(::stat((AppFolderPath() / c.file).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << "a new file is the owner's only";
        // The first two cases share favorites.42.json. Without this the second would check the
        // file the first one left.
        std::filesystem::remove(AppFolderPath() / c.file);
    }
}

TEST_F(FavoritesStoreTest, WhatTheFileGives)
{
    struct Case {
        const char* name;
        std::string bytes;
        Keys keys;
    };
    // Reading stops at the first entry that is no string: of "g:1::s2", 5, "p:7::c3" only the
    // first key survives. A bad byte inside a key turns into U+FFFD and the key stays, while one
    // outside the strings costs the whole list.
    const Case cases[] = {
        {"empty array", "[]", {}},
        {"no bytes", "", {}},
        {"an object", R"({"a":"g:1::s2"})", {}},
        {"string, number, string", R"(["g:1::s2",5,"p:7::c3"])", {u"g:1::s2"}},
        {"the same key twice", R"(["g:1::s2","g:1::s2"])", {u"g:1::s2"}},
        {"a byte-order mark", "\xEF\xBB\xBF[\"g:1::s2\"]", {u"g:1::s2"}},
        {"only a byte-order mark", "\xEF\xBB\xBF", {}},
        {"invalid UTF-8 inside a key", "[\"p:7::s\xFF\"]", {u"p:7::s\uFFFD"}},
        {"invalid UTF-8 outside", "\xFF[\"g:1::s2\"]", {}},
        {"spaced and broken", "[ \"g:1::s2\" ,", {}},
    };
    MainWindow& w = Window();
    StoreUser(R"({"id":42})");
    for (const Case& c : cases) {
        WriteAppFile("favorites.42.json", c.bytes);
        // A key no case expects, so a load that merely leaves the old set alone fails, also where
        // the result should be empty.
        w.m_favKeys = {u"stale"};
        w.LoadFavorites();
        EXPECT_EQ(w.m_favKeys, c.keys) << c.name;
    }
    std::filesystem::remove(StoreFile("42"));
    w.m_favKeys = {u"stale"};
    w.LoadFavorites();
    EXPECT_TRUE(w.m_favKeys.empty()) << "no file";
}

TEST_F(FavoritesStoreTest, AFileThatCannotBeReadWholeIsKeptAsideBeforeTheFirstSave)
{
    struct Case {
        const char* name;
        std::string bytes;
        bool keptAside;
    };
    // Files with content that can't be taken whole are kept aside; an empty one has nothing to
    // lose.
    const Case cases[] = {
        {"cut short", R"(["g:1::s2","g:1::s3)", true},
        {"an object", R"({"a":"g:1::s2"})", true},
        {"a slip before more keys", R"(["g:1::s2",5,"g:1::s3"])", true},
        {"whole", R"(["g:1::s2"])", false},
        {"no bytes", "", false},
    };
    MainWindow& w = Window();
    StoreUser(R"({"id":42})");
    const std::filesystem::path bad = AppFolderPath() / "favorites.42.json.bad";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(bad);
        WriteAppFile("favorites.42.json", c.bytes);
        w.LoadFavorites();
        // No case holds p:7::c3, so this toggle adds it and causes the first save after the load.
        w.ToggleFavorite(0, w.m_convs[0].messages[0]);
        ASSERT_EQ(std::filesystem::exists(bad), c.keptAside);
        if (!c.keptAside) continue;
        EXPECT_EQ(ReadBytes(bad), c.bytes);
        EXPECT_NE(ReadBytes(StoreFile("42")).find("p:7::c3"), std::string::npos);
        // Kept aside once: the next save writes over the new file only.
        w.ToggleFavorite(0, w.m_convs[0].messages[0]);
        EXPECT_EQ(ReadBytes(bad), c.bytes);
    }
}

TEST_F(FavoritesStoreTest, TheBytesWrittenAreOneCompactArrayOwnerOnly)
{
    MainWindow& w = Window();
    StoreUser(R"({"id":42})");
    // A byte-order mark, a duplicate and a trailing newline go in; none of them may come out.
    WriteAppFile("favorites.42.json", "\xEF\xBB\xBF[\"g:1::s2\",\"g:1::s2\"]\n");
    w.LoadFavorites();
    w.ToggleFavorite(0, w.m_convs[0].messages[0]);
    const std::string bytes = ReadBytes(StoreFile("42"));
    // The set has no fixed order, so either order of the two keys is right.
    EXPECT_TRUE(bytes == R"(["g:1::s2","p:7::c3"])" || bytes == R"(["p:7::c3","g:1::s2"])") << bytes;
    struct stat st {};
    ASSERT_EQ(::stat(StoreFile("42").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Toggled back: the key goes, the file is written again.
    w.ToggleFavorite(0, w.m_convs[0].messages[0]);
    EXPECT_EQ(ReadBytes(StoreFile("42")), R"(["g:1::s2"])");
    EXPECT_EQ(w.m_favKeys, (Keys{u"g:1::s2"}));
}

TEST_F(FavoritesStoreTest, AToggleOutsideTheListWritesNothing)
{
    MainWindow& w = Window();
    StoreUser(R"({"id":42})");
    w.LoadFavorites();
    // With one chat only index 0 is valid: -1 lies before it and 1 just past the end.
    for (int index : {-1, 1}) {
        w.ToggleFavorite(index, w.m_convs[0].messages[0]);
        EXPECT_TRUE(w.m_favKeys.empty()) << index;
        EXPECT_FALSE(std::filesystem::exists(StoreFile("42"))) << index;
    }
}

TEST_F(FavoritesStoreTest, ASaveThatCannotCompleteLeavesTheOldFileWhole)
{
    MainWindow& w = Window();
    StoreUser(R"({"id":42})");
    // These are 31 bytes, and the list with the fourth key is longer still, so neither fits under
    // the limit of 8.
    const std::string old = R"(["g:1::s2","g:1::s3","g:1::s4"])";
    WriteAppFile("favorites.42.json", old);
    w.LoadFavorites();

    {
        // A full disk: no file may grow past a few bytes while the save runs.
        ScopedFileSizeLimit full(8);
        ASSERT_TRUE(full.Set());
        w.ToggleFavorite(0, w.m_convs[0].messages[0]);
    }

    EXPECT_EQ(ReadBytes(StoreFile("42")), old);
    // The toggle stays in memory although the save failed: four keys here, three in the file.
    EXPECT_EQ(w.m_favKeys, (Keys{u"g:1::s2", u"g:1::s3", u"g:1::s4", u"p:7::c3"}));
    // Nothing of the failed write is left beside it.
    int entries = 0;
    // Counts every name starting with "favorites.", so a leftover partial or .bad file would make
    // it two.
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(AppFolderPath()))
        if (e.path().filename().string().starts_with("favorites.")) ++entries;
    EXPECT_EQ(entries, 1);
}

}  // namespace
}  // namespace veltra::test
