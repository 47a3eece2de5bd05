// Sign-in state and auth.json.
#include <sys/stat.h>

#include "ServiceTestSupport.h"
#include "platform/crypto/DataProtection.h"

using namespace veltra;
using namespace veltra::test;
using plat::JsonObject;

namespace {

// Turns a JSON literal into the envelope object that ApplyLoginResponse takes, so each case below
// can be written as it would arrive from the service.
JsonObject Reply(const char* json)
{
    return JsonObject::Parse(std::string_view(json));
}

}  // namespace

// Checks the file first, then the permissions, then a second start. The order matters: the last
// part makes the file read-only, which would spoil the 0600 check.
TEST_F(ServiceTest, FirstStartWritesADeviceIdOwnerOnlyAndNoUser)
{
    JsonObject file = AuthFile();
    EXPECT_EQ(file.GetNamedString(u"accessToken"), u"");
    EXPECT_EQ(file.GetNamedString(u"refreshToken"), u"");
    EXPECT_FALSE(file.HasKey(u"user"));
    std::u16string id = file.GetNamedString(u"deviceId");
    // 36 lower-case hex digits and hyphens fit the usual text form of a UUID, 32 digits and 4
    // hyphens. Braces or upper-case digits would fail the next line.
    EXPECT_EQ(id.size(), 36u);
    EXPECT_EQ(id.find_first_not_of(u"0123456789abcdef-"), std::u16string::npos);
    EXPECT_EQ(id, api().DeviceId());
    EXPECT_FALSE(api().HasSignIn());

    struct stat st {};
    // ASSERT, because after a failed stat the zeroed struct would make the mode check report a
    // misleading 0.
    ASSERT_EQ(::stat(AuthPath().c_str(), &st), 0);
    // st_mode also carries the file type, so the mask leaves just the permission bits to compare.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((m_folder + "/VeltraIM").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A second start keeps the id and writes nothing.
    struct stat before {};
    ::stat(AuthPath().c_str(), &before);
    ::chmod(AuthPath().c_str(), 0400);  // any write would replace the file and its mode
    // Drops the state in memory, so the next api() call has to load the file again. The other
    // tests use the same step to stand for a restart.
    Api::ResetForTesting();
    EXPECT_EQ(api().DeviceId(), id);
    struct stat after {};
    ::stat(AuthPath().c_str(), &after);
    // The same inode rules out a new file put in the place of the first, and the 0400 that is
    // still there rules out a mode set again on the same file.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 0777, 0400u);
}

TEST_F(ServiceTest, DamagedOrPartialFilesReadAsEmptyFields)
{
    // One damaged file. keepsDeviceId is true where the text is still a JSON object with a usable
    // deviceId, since one bad field must not cost the others.
    struct Case {
        const char* text;
        bool keepsDeviceId;
    } cases[] = {
        {"not json", false},
        {"", false},
        {"[1,2]", false},
        {R"({"accessToken":"at","deviceId":"dev-1","user":"someone"})", true},
        {R"({"accessToken":"at","deviceId":"dev-1"})", true},
        {R"({"accessToken":5,"deviceId":"dev-1","user":{"id":1}})", true},
    };
    for (const auto& c : cases) {
        WriteAuthFile(c.text);
        Api::ResetForTesting();
        // A token alone is no sign-in: the fourth and fifth rows have a token but no user object,
        // and the sixth has a user object but a number as its token.
        EXPECT_FALSE(api().HasSignIn()) << c.text;
        EXPECT_EQ(api().DeviceId() == u"dev-1", c.keepsDeviceId) << c.text;
        // "dev-1" has 5 characters; a newly made id has 36.
        EXPECT_EQ(api().DeviceId().size(), c.keepsDeviceId ? 5u : 36u) << c.text;
        // A new id must already be in the file, or the next start would make yet another and the
        // device would keep changing its identity.
        if (!c.keepsDeviceId) {
            EXPECT_EQ(AuthFile().GetNamedString(u"deviceId"), api().DeviceId()) << c.text;
        }
    }
    // The next save leaves out a user that is not an object.
    WriteAuthFile(R"({"accessToken":"at","deviceId":"dev-1","user":"someone"})");
    Api::ResetForTesting();
    api().SaveAuth();
    EXPECT_FALSE(AuthFile().HasKey(u"user"));
}

// Plain tokens are accepted on reading, but a save writes them in protected form. The reset in the
// middle shows that the protected form can be read back.
TEST_F(ServiceTest, PlainTokensAreReadAndSavedProtected)
{
    WriteAuthFile(
        R"({"accessToken":"at-plain","refreshToken":"rt-plain","deviceId":"dev-1","user":{"id":7,"nickname":"林晓"}})");
    Api::ResetForTesting();
    EXPECT_TRUE(api().HasSignIn());
    EXPECT_EQ(api().AccessToken(), u"at-plain");
    EXPECT_EQ(api().CurrentUser().GetNamedString(u"nickname"), u"林晓");

    api().SaveAuth();
    // Searches the whole file text rather than the two token fields, so a plain copy under another
    // key would be found too.
    std::string text = plat::Utf16ToUtf8(AuthFile().Stringify());
    EXPECT_EQ(text.find("at-plain"), std::string::npos);
    EXPECT_EQ(text.find("rt-plain"), std::string::npos);
    EXPECT_TRUE(AuthFile().GetNamedString(u"accessToken").starts_with(u"dp1:"));

    Api::ResetForTesting();
    EXPECT_EQ(api().AccessToken(), u"at-plain");
    EXPECT_TRUE(api().HasSignIn());

    // Protected under another key (another user or machine): read as empty.
    std::filesystem::remove(plat::Utf16ToUtf8(plat::UserKeyFilePath()));
    Api::ResetForTesting();
    EXPECT_EQ(api().AccessToken(), u"");
    // The device id does not depend on the key, so losing the key costs the token but not the
    // device's identity.
    EXPECT_EQ(api().DeviceId(), u"dev-1");
}

TEST_F(ServiceTest, ApplyLoginResponse)
{
    // Aliases of both tokens, and the user.
    api().ApplyLoginResponse(
        Reply(R"({"success":true,"data":{"access_token":"a1","refreshKey":"r1","user":{"id":7}}})"));
    // access_token is read like token, the name used in the next reply.
    EXPECT_EQ(api().AccessToken(), u"a1");
    EXPECT_EQ(api().CurrentUser().GetNamedNumber(u"id"), 7);
    EXPECT_TRUE(api().HasSignIn());

    // The same account without a refresh token keeps the stored one.
    api().ApplyLoginResponse(Reply(R"({"success":true,"data":{"token":"a2","user":{"id":7}}})"));
    EXPECT_EQ(api().AccessToken(), u"a2");
    // The file holds the protected form, so the text can't be compared with r1. An absent token is
    // saved as empty text, so non-empty is enough to show it was kept.
    EXPECT_FALSE(AuthFile().GetNamedString(u"refreshToken").empty());

    // Nothing stored, nothing saved: not a success, or data not an object.
    auto written = std::filesystem::last_write_time(AuthPath());
    // The three replies fail in different ways: success is a string and not a boolean, data is an
    // array, and data is missing. Each must leave a2 in place.
    for (const char* reply : {R"({"success":"true","data":{"token":"x","user":{"id":9}}})",
                              R"({"success":true,"data":[{"token":"x"}]})", R"({"success":true})"}) {
        api().ApplyLoginResponse(Reply(reply));
        EXPECT_EQ(api().AccessToken(), u"a2") << reply;
    }
    // A null object must be ignored as well. The write time, taken before the loop, then covers
    // all four calls at once.
    api().ApplyLoginResponse(JsonObject(nullptr));
    EXPECT_EQ(std::filesystem::last_write_time(AuthPath()), written);
}

TEST_F(ServiceTest, ANewAccountNeverInheritsTheRefreshToken)
{
    api().ApplyLoginResponse(Reply(R"({"success":true,"data":{"token":"a1","refreshToken":"r1","user":{"id":7}}})"));
    // Account 8 comes without a refresh token. If r1 stayed, a later refresh could bring account
    // 7's tokens into account 8's session.
    api().ApplyLoginResponse(Reply(R"({"success":true,"data":{"token":"b1","user":{"id":8}}})"));
    EXPECT_EQ(api().AccessToken(), u"b1");
    Api::ResetForTesting();
    // Only the file shows the refresh token; it must be empty now.
    EXPECT_EQ(AuthFile().GetNamedString(u"refreshToken"), u"");
}

TEST_F(ServiceTest, ClearingKeepsTheDeviceId)
{
    api().ApplyLoginResponse(Reply(R"({"success":true,"data":{"token":"a1","refreshToken":"r1","user":{"id":7}}})"));
    std::u16string id = api().DeviceId();
    // Clearing must reach the file as well as the memory, or the next start would sign the user in
    // again. The user key is removed, not left empty.
    api().ClearSignIn();
    EXPECT_FALSE(api().HasSignIn());
    JsonObject file = AuthFile();
    EXPECT_EQ(file.GetNamedString(u"accessToken"), u"");
    EXPECT_EQ(file.GetNamedString(u"refreshToken"), u"");
    EXPECT_EQ(file.GetNamedString(u"deviceId"), id);
    EXPECT_FALSE(file.HasKey(u"user"));
}

TEST_F(ServiceTest, CurrentUserIsAFreshObjectEachTime)
{
    WriteAuthFile(R"({"accessToken":"at","deviceId":"dev-1","user":{"id":7}})");
    Api::ResetForTesting();
    JsonObject a = api().CurrentUser();
    // If CurrentUser gave out the stored object itself, this insert would show up in the next
    // call.
    a.Insert(u"changed", plat::JsonValue::CreateBooleanValue(true));
    EXPECT_FALSE(api().CurrentUser().HasKey(u"changed"));
}

TEST_F(ServiceTest, LongLocalAppDataFallsBackToTheTemporaryFolder)
{
    // The two lengths sit on either side of the limit: a base of 259 characters is still used, one
    // of 260 is not.
    struct Case {
        std::size_t length;
        bool underTemp;
    } cases[] = {{259, false}, {260, true}};
    for (const auto& c : cases) {
        std::string base = m_folder + "/";
        // Pads the folder to exactly c.length; a 40-character base gets 219 more for the 259 case.
        // The base must be shorter than that, since the subtraction is unsigned and would wrap.
        base += std::string(c.length - base.size(), 'd');
        plat::SetEnv(u"LOCALAPPDATA", plat::Utf8ToUtf16(base));
        std::u16string path = AuthFilePath();
        // The second condition is needed because the test's own folder may lie under the temporary
        // folder. The first alone would then hold for the 259 case too.
        EXPECT_EQ(path.starts_with(plat::TempFolder()) && !path.starts_with(plat::Utf8ToUtf16(base)), c.underTemp)
            << c.length;
    }
}
