// chat-prefs.json: the round trip of backgrounds and blocked flags, a lenient
// read of hand-edited or damaged files, changes made before the first list
// load, and stored blocks reaching the loaded conversations.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "common/Brushes.h"
#include "common/JsonHelpers.h"
#include "platform/async/TestLoop.h"
#include "platform/core/Text.h"
#include "platform/json/JsonObject.h"
#include "platform/ui/ScrollViewer.h"
#include "service/Api.h"
#include "tests/support/ElementTree.h"
#include "tests/support/ScopedFileSizeLimit.h"
#include "tests/support/WindowFixture.h"

using namespace std::chrono_literals;

namespace {

using Bg = std::map<std::u16string, std::u16string>;
using Blocked = std::map<std::u16string, bool>;

std::string ReadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string U8(const std::u16string& s)
{
    return plat::Utf16ToUtf8(s);
}

class ChatPrefsTest : public veltra::test::WindowFixture {
protected:
    std::filesystem::path PrefsFile() const { return AppFolderPath() / "chat-prefs.json"; }

    // The two maps as the file holds them now (both members must be objects).
    std::pair<Bg, Blocked> FileMaps() const
    {
        const plat::JsonObject root = plat::JsonObject::Parse(ReadBytes(PrefsFile()));
        std::pair<Bg, Blocked> maps;
        for (const auto& [key, value] : root.GetNamedObject(u"bg")) maps.first[key] = value.GetString();
        for (const auto& [key, value] : root.GetNamedObject(u"blocked")) maps.second[key] = value.GetBoolean();
        return maps;
    }
    static std::pair<Bg, Blocked> WindowMaps(const winrt::VeltraIM::implementation::MainWindow& w)
    {
        return {Bg(w.m_chatBg.begin(), w.m_chatBg.end()), Blocked(w.m_chatBlocked.begin(), w.m_chatBlocked.end())};
    }
};

TEST_F(ChatPrefsTest, RoundTripKeepsGroupAndPrivateApartAndNeverStoresNone)
{
    auto& w = Build();
    w.SetChatBg(5, false, u"night");
    w.SetChatBg(5, true, u"warm");
    w.SetChatBg(6, false, u"mint");
    w.SetChatBg(6, false, u"none");
    w.SetChatBg(7, true, u"none");  // nothing stored: the file is written all the same
    w.SetChatBlocked(7, true);
    w.SetChatBlocked(8, true);
    w.SetChatBlocked(8, false);

    const std::pair<Bg, Blocked> expected{Bg{{u"p:5", u"night"}, {u"g:5", u"warm"}}, Blocked{{u"p:7", true}}};
    EXPECT_EQ(FileMaps(), expected);
    const std::string bytes = ReadBytes(PrefsFile());
    EXPECT_EQ(bytes.front(), '{') << "no byte-order mark is written";
    struct stat st {};
    ASSERT_EQ(::stat(PrefsFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A new window reads back what the first wrote.
    m_window.reset();
    auto& again = Build();
    again.LoadChatPrefs();
    EXPECT_EQ(WindowMaps(again), expected);
    EXPECT_EQ(again.GetChatBg(5, false), u"night");
    EXPECT_EQ(again.GetChatBg(5, true), u"warm");
    EXPECT_EQ(again.GetChatBg(6, false), u"");
}

TEST_F(ChatPrefsTest, EmptyMapsAreWrittenAsEmptyObjects)
{
    Build().SetChatBg(1, false, u"none");
    EXPECT_EQ(ReadBytes(PrefsFile()), R"({"bg":{},"blocked":{}})");
}

// Each file is read member by member; then one change is saved, and a file
// that could not be read is found beside the new one, byte for byte.
TEST_F(ChatPrefsTest, LenientReadTable)
{
    struct Case {
        const char* name;
        std::string file;
        Bg bg;
        Blocked blocked;
        bool keptAside = false;
    };
    const Case cases[] = {
        {"byte-order mark",
         "\xEF\xBB\xBF{\"bg\":{\"p:1\":\"warm\"},\"blocked\":{\"p:2\":true}}",
         {{u"p:1", u"warm"}},
         {{u"p:2", true}}},
        {"bg not an object", R"({"bg":["p:1"],"blocked":{"p:2":true}})", {}, {{u"p:2", true}}},
        {"blocked not an object", R"({"bg":{"p:1":"warm"},"blocked":"p:2"})", {{u"p:1", u"warm"}}, {}},
        {"wrong-typed entries first",
         R"({"bg":{"p:1":5,"p:3":"mint"},"blocked":{"p:2":"true","p:4":true}})",
         {{u"p:3", u"mint"}},
         {{u"p:4", true}}},
        {"blocked before bg, unknown members",
         R"({"v":2,"blocked":{"p:4":true},"bg":{"g:4":null,"g:5":"moss"}})",
         {{u"g:5", u"moss"}},
         {{u"p:4", true}}},
        {"unknown preset kept", R"({"bg":{"g:9":"aurora"}})", {{u"g:9", u"aurora"}}, {}},
        {"member names taken as they are", R"({"bg":{"any name":"warm"},"blocked":{}})", {{u"any name", u"warm"}}, {}},
        {"invalid UTF-8",
         "{\"bg\":{\"p:1\":\"wa\xFFrm\",\"p:\xC0\x32\":\"mint\"}}",
         {{u"p:1", u"wa\uFFFDrm"}, {u"p:\uFFFD2", u"mint"}},
         {}},
        {"empty file", "", {}, {}},
        {"cut short", R"({"bg":{"p:1":"warm"},"blo)", {}, {}, true},
        {"not an object", R"([{"bg":{"p:1":"warm"}}])", {}, {}, true},
        {"a zero byte inside", std::string("{\"bg\":{\"p:1\":\"warm\"}}\0junk", 25), {}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(AppFolderPath() / "chat-prefs.json.bad");
        WriteAppFile("chat-prefs.json", c.file);
        m_window.reset();
        auto& w = Build();
        w.LoadChatPrefs();
        EXPECT_EQ(WindowMaps(w), std::make_pair(c.bg, c.blocked));

        w.SetChatBg(100, false, u"sakura");
        Bg saved = c.bg;
        saved[u"p:100"] = u"sakura";
        EXPECT_EQ(FileMaps(), std::make_pair(saved, c.blocked));
        const std::filesystem::path bad = AppFolderPath() / "chat-prefs.json.bad";
        EXPECT_EQ(std::filesystem::exists(bad), c.keptAside);
        if (c.keptAside) {
            EXPECT_EQ(ReadBytes(bad), c.file);
        }
    }
}

// A full disk mid-write: the file on disk stays whole and as it was, nothing
// of the write is left beside it, and the change is written by the next save.
TEST_F(ChatPrefsTest, ASaveThatCannotCompleteLeavesTheOldFileWhole)
{
    const std::string stored = R"({"bg":{"p:1":"night","g:1":"moss"},"blocked":{"p:2":true}})";
    WriteAppFile("chat-prefs.json", stored);
    auto& w = Build();
    w.LoadChatPrefs();
    {
        // No file may grow past a few bytes while the save runs.
        veltra::test::ScopedFileSizeLimit full(8);
        ASSERT_TRUE(full.Set());
        w.SetChatBg(100, false, u"sakura");
    }
    EXPECT_EQ(ReadBytes(PrefsFile()), stored);
    EXPECT_EQ(w.m_chatBg.at(u"p:100"), u"sakura");
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(AppFolderPath()))
        if (e.path().filename().string().starts_with("chat-prefs.")) ++entries;
    EXPECT_EQ(entries, 1);

    w.SetChatBlocked(3, true);
    EXPECT_EQ(FileMaps(), std::make_pair(Bg{{u"p:1", u"night"}, {u"g:1", u"moss"}, {u"p:100", u"sakura"}},
                                         Blocked{{u"p:2", true}, {u"p:3", true}}));
}

// A change made before the first list load read the file must not replace
// the stored entries with itself.
TEST_F(ChatPrefsTest, ChangeBeforeFirstLoadKeepsStoredEntries)
{
    const std::string stored = R"({"bg":{"p:1":"night","g:1":"moss"},"blocked":{"p:2":true}})";
    struct Case {
        const char* name;
        void (*change)(winrt::VeltraIM::implementation::MainWindow&);
        Bg bg;
        Blocked blocked;
    };
    const Case cases[] = {
        {"background",
         [](auto& w) { w.SetChatBg(3, true, u"mint"); },
         {{u"p:1", u"night"}, {u"g:1", u"moss"}, {u"g:3", u"mint"}},
         {{u"p:2", true}}},
        {"background removed", [](auto& w) { w.SetChatBg(1, true, u"none"); }, {{u"p:1", u"night"}}, {{u"p:2", true}}},
        {"block",
         [](auto& w) { w.SetChatBlocked(4, true); },
         {{u"p:1", u"night"}, {u"g:1", u"moss"}},
         {{u"p:2", true}, {u"p:4", true}}},
        {"unblock", [](auto& w) { w.SetChatBlocked(2, false); }, {{u"p:1", u"night"}, {u"g:1", u"moss"}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteAppFile("chat-prefs.json", stored);
        m_window.reset();
        auto& w = Build();
        c.change(w);
        EXPECT_EQ(FileMaps(), std::make_pair(c.bg, c.blocked));
        // The next list load reads the same back.
        w.LoadChatPrefs();
        EXPECT_EQ(WindowMaps(w), std::make_pair(c.bg, c.blocked));
    }
}

// Backgrounds and blocked flags belong to the account that set them; those of
// files written before they were kept by account belong to none.
TEST_F(ChatPrefsTest, BackgroundsAndBlockedFlagsAreKeptByAccount)
{
    const std::string stored =
        R"({"bg":{"p:1":"warm"},"blocked":{"p:2":true},)"
        R"("bgBy":{"7":{"p:1":"night"},"8":{"p:1":5,"g:1":"moss"},"":{"p:9":"mint"},"9":"junk"},)"
        R"("blockedBy":{"7":{"p:3":true},"8":{"p:4":true,"p:5":"yes"},"":{"p:9":true},"9":"junk"}})";
    auto signInAs = [](std::int64_t id) {
        veltra::Api::Instance().ApplyLoginResponse(plat::JsonObject::Parse(
            R"({"success":true,"data":{"accessToken":"a)" + std::to_string(id) +
            R"(","refreshToken":"r","user":{"id":)" + std::to_string(id) + "}}}"));
    };
    struct Case {
        const char* name;
        std::int64_t account;  // 0: nobody signed in
        Bg bg;
        Blocked blocked;
    };
    const Case cases[] = {
        {"nobody signed in: the entries of none", 0, {{u"p:1", u"warm"}}, {{u"p:2", true}}},
        {"an account with entries", 7, {{u"p:1", u"night"}}, {{u"p:3", true}}},
        {"another account, wrong-typed entries passed over", 8, {{u"g:1", u"moss"}}, {{u"p:4", true}}},
        {"an account without entries", 5, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteAppFile("chat-prefs.json", stored);
        // Built signed out, so that nothing loads; then the account signs in.
        veltra::Api::Instance().ClearSignIn();
        m_window.reset();
        auto& w = Build();
        if (c.account != 0) signInAs(c.account);
        w.LoadChatPrefs();
        EXPECT_EQ(WindowMaps(w), std::make_pair(c.bg, c.blocked));
        EXPECT_EQ(w.IsPeerBlockedHere(2), c.account == 0);
        EXPECT_EQ(w.GetChatBg(1, false), c.bg.contains(u"p:1") ? c.bg.at(u"p:1") : u"");
    }

    // Account 7 chooses and blocks; account 8 signs in on the same window and
    // does too: each change goes to its own account, the rest is written back as read.
    WriteAppFile("chat-prefs.json", stored);
    veltra::Api::Instance().ClearSignIn();
    m_window.reset();
    auto& w = Build();
    signInAs(7);
    w.LoadChatPrefs();
    w.SetChatBlocked(6, true);
    w.SetChatBg(6, false, u"sakura");
    signInAs(8);
    EXPECT_FALSE(w.IsPeerBlockedHere(6)) << "account 7's flag, held for 7";
    EXPECT_EQ(w.GetChatBg(6, false), u"") << "account 7's background, held for 7";
    w.SetChatBlocked(6, true);
    w.SetChatBlocked(4, false);
    w.SetChatBg(6, false, u"purple");
    const plat::JsonObject root = plat::JsonObject::Parse(ReadBytes(PrefsFile()));
    EXPECT_EQ(root.GetNamedObject(u"blocked").Stringify(), u"{\"p:2\":true}");
    EXPECT_EQ(root.GetNamedObject(u"bg").Stringify(), u"{\"p:1\":\"warm\"}");
    std::map<std::u16string, Blocked> flags;
    for (const auto& [account, value] : root.GetNamedObject(u"blockedBy"))
        for (const auto& [key, flag] : value.GetObject()) flags[account][key] = flag.GetBoolean();
    EXPECT_EQ(flags, (std::map<std::u16string, Blocked>{{u"7", {{u"p:3", true}, {u"p:6", true}}},
                                                        {u"8", {{u"p:6", true}}}}));
    std::map<std::u16string, Bg> backgrounds;
    for (const auto& [account, value] : root.GetNamedObject(u"bgBy"))
        for (const auto& [key, preset] : value.GetObject()) backgrounds[account][key] = preset.GetString();
    EXPECT_EQ(backgrounds, (std::map<std::u16string, Bg>{{u"7", {{u"p:1", u"night"}, {u"p:6", u"sakura"}}},
                                                         {u"8", {{u"g:1", u"moss"}, {u"p:6", u"purple"}}}}));
    EXPECT_TRUE(w.IsPeerBlockedHere(6));
    EXPECT_EQ(w.GetChatBg(6, false), u"purple");
}

class ChatPrefsServiceTest : public veltra::test::ServiceWindowFixture {
protected:
    // Signs out, then in as that account through the screen, and waits for its list.
    void SignInAs(const std::u16string& account)
    {
        auto& w = W();
        w.OnLogoutClick(nullptr, {});
        w.AccountBox()->Text(account);
        w.PasswordField()->Password(u"demo123");
        w.LoginButton()->RaiseClick();
        const auto signedIn = [&] {
            return SignedInAndLoaded(w) &&
                   veltra::JsonGetStringAny(veltra::Api::Instance().CurrentUser(), {u"username"}) == account;
        };
        ASSERT_TRUE(plat::test::PumpUntil(signedIn, 10s))
            << SignInState(w);
    }
    // The open chat's background row in the detail panel, and whether the default paints it.
    std::u16string BgRow()
    {
        const std::vector<std::u16string> texts = veltra::test::TextsIn(*W().DetailPanel());
        const auto at = std::find(texts.begin(), texts.end(), u"聊天背景");
        return at == texts.end() || at + 1 == texts.end() ? u"" : *at + u"|" + at[1];
    }
    bool DefaultPainted() { return W().ChatScroll()->Background() == veltra::BrushRes(u"ContentBgBrush"); }
};

// Two accounts on one machine: the background demo chose for 刘洋's chat is
// demo's alone; wangfang's own chat with 刘洋 keeps the default and her own
// choice, and demo finds hers again.
TEST_F(ChatPrefsServiceTest, ABackgroundIsTheAccountsThatChoseIt)
{
    constexpr std::int64_t kLiuyang = 10005;
    auto& w = Build();
    SignIn();
    w.OpenConversation(w.FindConv(kLiuyang, false));
    w.OnBgPresetTapped(w.m_activeConv, u"night");
    EXPECT_EQ(BgRow(), u"聊天背景|夜空");
    EXPECT_FALSE(DefaultPainted());

    SignInAs(u"wangfang");
    w.OpenOrCreateChat(kLiuyang, u"刘洋", u"", false, u"", u"");
    EXPECT_EQ(BgRow(), u"聊天背景|默认");
    EXPECT_TRUE(DefaultPainted());
    w.OnBgPresetTapped(w.m_activeConv, u"mint");
    EXPECT_EQ(BgRow(), u"聊天背景|薄荷");

    SignInAs(u"demo");
    w.OpenConversation(w.FindConv(kLiuyang, false));
    EXPECT_EQ(BgRow(), u"聊天背景|夜空");
    EXPECT_FALSE(DefaultPainted());
}

// Signing out lets the backgrounds go, the account's own, the other
// accounts' and the older ones of the machine: none stays held under the
// sign-in screen.
TEST_F(ChatPrefsServiceTest, SigningOutLetsTheBackgroundsGo)
{
    WriteAppFile("chat-prefs.json", R"({"bg":{"p:10005":"moss"},"blocked":{},)"
                                    R"("bgBy":{"10001":{"p:10002":"night"},"10003":{"p:10005":"mint"}}})");
    auto& w = Build();
    SignIn();
    ASSERT_EQ(w.GetChatBg(10002, false), u"night");
    ASSERT_FALSE(w.m_chatBgOthers.empty());
    w.OnLogoutClick(nullptr, {});
    EXPECT_TRUE(w.m_chatBg.empty());
    EXPECT_TRUE(w.m_chatBgOthers.empty());
}

TEST_F(ChatPrefsServiceTest, StoredBlocksReachOnlyTheAccountThatSetThem)
{
    std::map<std::string, std::int64_t> ids;
    const plat::JsonObject state = plat::JsonObject::Parse(m_svc->Control("GET", "/_control/state").body);
    for (const auto& user : state.GetNamedObject(u"data").GetNamedArray(u"users"))
        ids[U8(user.GetObject().GetNamedString(u"username"))] =
            static_cast<std::int64_t>(user.GetObject().GetNamedNumber(u"id"));
    ASSERT_TRUE(ids.count("demo") && ids.count("zhangwei") && ids.count("wangfang") && ids.count("lina"));

    // demo's own block reaches demo's list; a "g:" key never blocks the private
    // chat of the same id; the flags of none and another account's stay theirs.
    std::ostringstream file;
    file << R"({"bg":{},"blocked":{"p:)" << ids["wangfang"] << R"(":true},"blockedBy":{")" << ids["demo"]
         << R"(":{"p:)" << ids["zhangwei"] << R"(":true,"g:)" << ids["wangfang"] << R"(":true},")"
         << ids["zhangwei"] << R"(":{"p:)" << ids["lina"] << R"(":true}}})";
    WriteAppFile("chat-prefs.json", file.str());
    auto& w = Build();
    SignIn();

    int blocked = 0, seen = 0;
    for (const auto& c : w.m_convs) {
        if (c.isGroup || (c.targetId != ids["zhangwei"] && c.targetId != ids["wangfang"] &&
                          c.targetId != ids["lina"])) {
            EXPECT_FALSE(c.blocked) << U8(c.title);
            continue;
        }
        ++seen;
        EXPECT_EQ(c.blocked, c.targetId == ids["zhangwei"]) << U8(c.title);
        blocked += c.blocked;
    }
    EXPECT_EQ(seen, 3);
    EXPECT_EQ(blocked, 1);
}

// Signing in reads the new account's blocks before its list comes (a push
// from a peer it blocked is dropped by them), and the account that left takes
// its blocks with it.
TEST_F(ChatPrefsServiceTest, SigningInReadsTheNewAccountsBlocksBeforeItsList)
{
    constexpr std::int64_t kDemo = 10001, kZhangwei = 10002, kWangfang = 10003, kLina = 10004;
    WriteAppFile("chat-prefs.json", R"({"bg":{},"blocked":{},"blockedBy":{")" + std::to_string(kDemo) +
                                        R"(":{"p:)" + std::to_string(kZhangwei) + R"(":true},")" +
                                        std::to_string(kWangfang) + R"(":{"p:)" + std::to_string(kLina) +
                                        R"(":true}}})");
    auto& w = Build();
    SignIn();
    SignInAs(u"wangfang");
    ASSERT_TRUE(w.IsPeerBlockedHere(kLina));

    // demo again, the list held back.
    w.OnLogoutClick(nullptr, {});
    m_svc->Control("POST", "/_control/fault",
                   R"({"method":"GET","path":"/api/messages/conversations","pass":true,"delayMs":3000})");
    w.AccountBox()->Text(u"demo");
    w.PasswordField()->Password(u"demo123");
    w.LoginButton()->RaiseClick();
    ASSERT_TRUE(plat::test::PumpUntil(
        [&] { return w.LoginOverlay()->Visibility() == plat::ui::Visibility::Collapsed; }, 10s));
    ASSERT_FALSE(w.m_convsLoaded);
    EXPECT_TRUE(w.IsPeerBlockedHere(kZhangwei));
    EXPECT_FALSE(w.IsPeerBlockedHere(kLina));
}

}  // namespace
