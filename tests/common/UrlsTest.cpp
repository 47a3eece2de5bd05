/*
 * Checks how addresses found in replies become absolute ones: joining paths to the service's base,
 * refusing foreign schemes, choosing an avatar among several objects, and building a Uri from a
 * URL or a local path. The base address is global state, so the fixture sets it again before each
 * test.
 */
#include <gtest/gtest.h>

#include "common/Config.h"
#include "common/JsonHelpers.h"
#include "common/Urls.h"
#include "platform/core/PlatformError.h"
#include "platform/core/Text.h"

using namespace veltra;
using plat::JsonObject;

namespace {

JsonObject Obj(const char* json)
{
    return JsonObject::Parse(std::string_view(json));
}

class UrlsTest : public ::testing::Test {
protected:
    void SetUp() override { SetApiBaseUrlForTesting(u"https://api.example.com"); }
};

}  // namespace

TEST_F(UrlsTest, ResolveAvatarAndMedia)
{
    EXPECT_EQ(ResolveAvatarUrl(u"   "), u"");
    // The default avatar's path resolves to nothing, so that no picture is fetched for it;
    // ResolveMediaUrl has no such exception and joins the same path.
    EXPECT_EQ(ResolveAvatarUrl(u"uploads/default_avatar.png"), u"");
    EXPECT_EQ(ResolveAvatarUrl(u"uploads/a.png"), u"https://api.example.com/uploads/a.png");
    EXPECT_EQ(ResolveAvatarUrl(u"/uploads/a.png"), u"https://api.example.com/uploads/a.png");
    EXPECT_EQ(ResolveAvatarUrl(u"https://cdn.example.com/a.png"), u"https://cdn.example.com/a.png");
    EXPECT_EQ(ResolveAvatarUrl(u"HTTPS://cdn/a.png"), u"https://api.example.com/HTTPS://cdn/a.png");
    EXPECT_EQ(ResolveMediaUrl(u"uploads/default_avatar.png"), u"https://api.example.com/uploads/default_avatar.png");

    // Slashes ending the base and starting the path collapse into one.
    SetApiBaseUrlForTesting(u"https://api.example.com//");
    EXPECT_EQ(ResolveAvatarUrl(u"/a.png"), u"https://api.example.com/a.png");
}

// A peer's address of another scheme is refused, never joined to the service's
// base (where the launcher or the loader would then take it); paths still are.
TEST_F(UrlsTest, AddressesOfOtherSchemesAreRefusedNotJoinedToTheBase)
{
    // What precedes the colon decides. In "uploads/a:b.png" a slash comes first, and "2024" starts
    // with a digit, which a URI scheme cannot, so both stay paths. A leading blank or capitals do
    // not hide a scheme that is refused.
    const struct {
        const char16_t* text;
        const char16_t* resolved;
    } cases[] = {
        {u"file:///etc/passwd", u""},
        {u" javascript:alert(1)", u""},
        {u"file:///home/u/.local/share/applications/x.desktop", u""},
        {u"FILE:///etc/passwd", u""},
        {u"ms-appx:///Assets/logo.png", u""},
        {u"data:image/png;base64,AAAA", u""},
        {u"ftp://cdn/a.png", u""},
        {u"uploads/a:b.png", u"https://api.example.com/uploads/a:b.png"},
        {u"2024:01/a.png", u"https://api.example.com/2024:01/a.png"},
        {u"Http:/a.png", u"https://api.example.com/Http:/a.png"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ResolveMediaUrl(c.text), c.resolved) << plat::Utf16ToUtf8(c.text);
        EXPECT_EQ(ResolveAvatarUrl(c.text), c.resolved) << plat::Utf16ToUtf8(c.text);
    }
}

// The item is searched before its sub-objects, so its own "pic" beats the target's "avatar". An
// empty value is passed over. Which keys count depends on the object: "groupAvatar" is read from
// the group, but "peerAvatar" is not read from the target.
TEST_F(UrlsTest, PickAvatarSearchesItemThenSubObjects)
{
    const auto pick = [](const JsonObject& item) {
        return PickAvatarUrl(item, JsonGetObject(item, u"target"), JsonGetObject(item, u"friend"),
                             JsonGetObject(item, u"user"), JsonGetObject(item, u"group"));
    };
    EXPECT_EQ(pick(Obj(R"({"avatar":"","target":{"headImg":"h.png"}})")), u"https://api.example.com/h.png");
    EXPECT_EQ(pick(Obj(R"({"target":{"peerAvatar":"p.png"}})")), u"");
    EXPECT_EQ(pick(Obj(R"({"group":{"groupAvatar":"https://x/g.png"}})")), u"https://x/g.png");
    EXPECT_EQ(pick(Obj(R"({"pic":"q.png","target":{"avatar":"t.png"}})")), u"https://api.example.com/q.png");
}

// Backslashes become slashes and blanks stay unescaped. Relative and empty texts throw, so callers
// holding outside text must be ready to catch.
TEST_F(UrlsTest, MakeUriForUrlsAndPaths)
{
    EXPECT_EQ(MakeUri(u"C:\\a\\b.png").AbsoluteUri(), u"file:///C:/a/b.png");
    EXPECT_EQ(MakeUri(u"ms-appx:///Assets/logo.png").AbsoluteUri(), u"ms-appx:///Assets/logo.png");
    EXPECT_EQ(MakeUri(u"/tmp/a b.png").AbsoluteUri(), u"file:///tmp/a b.png");
    EXPECT_EQ(MakeUri(u"https://x.example/a").Host(), u"x.example");
    EXPECT_THROW(MakeUri(u"relative/path.png"), plat::PlatformError);
    EXPECT_THROW(MakeUri(u""), plat::PlatformError);
}
