/*
 * Checks URI parsing against a table of accepted texts and their expected parts, then against
 * texts that must be refused, and ends with percent-encoding of a single component. Refusal is
 * tested through both entry points, the throwing constructor and TryParse.
 */
#include <gtest/gtest.h>

#include "platform/core/PlatformError.h"
#include "platform/core/Text.h"
#include "platform/core/Uri.h"

using namespace plat;

TEST(UriTest, ParsesTheFormsTheClientUses)
{
    struct Case {
        std::u16string text, scheme, host;
        int port;
        std::u16string path, query;
    };
    // Port falls back to the scheme's default (443 for https) and is -1 where there is none. Query
    // keeps its leading question mark, and the fragment "#x" appears in neither Path nor Query.
    const Case cases[] = {
        {u"https://api.example.com", u"https", u"api.example.com", 443, u"/", u""},
        {u"http://127.0.0.1:8787/api/users?keyword=a%20b#x", u"http", u"127.0.0.1", 8787, u"/api/users",
         u"?keyword=a%20b"},
        {u"ws://[::1]:9/socket.io/?EIO=4", u"ws", u"[::1]", 9, u"/socket.io/", u"?EIO=4"},
        {u"file:///C:/a/b.png", u"file", u"", -1, u"/C:/a/b.png", u""},
        {u"file:///tmp/x.png", u"file", u"", -1, u"/tmp/x.png", u""},
        {u"file:///tmp/my file.png", u"file", u"", -1, u"/tmp/my file.png", u""},
        {u"ms-appx:///App.xaml", u"ms-appx", u"", -1, u"/App.xaml", u""},
        {u"HTTPS://Host.Example/P", u"https", u"host.example", 443, u"/P", u""},
        {u"mailto:a@b.c", u"mailto", u"", -1, u"a@b.c", u""},
    };
    for (const auto& c : cases) {
        Uri uri(c.text);
        EXPECT_EQ(uri.AbsoluteUri(), c.text);
        EXPECT_EQ(uri.SchemeName(), c.scheme) << Utf16ToUtf8(c.text);
        EXPECT_EQ(uri.Host(), c.host) << Utf16ToUtf8(c.text);
        EXPECT_EQ(uri.Port(), c.port) << Utf16ToUtf8(c.text);
        EXPECT_EQ(uri.Path(), c.path) << Utf16ToUtf8(c.text);
        EXPECT_EQ(uri.Query(), c.query) << Utf16ToUtf8(c.text);
    }
}

TEST(UriTest, RefusesWhatIsNotAnAbsoluteUri)
{
    for (const std::u16string text : {u"", u"avatar/1.png", u"/abs/path", u"http://", u"https:///x", u"http://h:99999/",
                                      u"http://a b/", u"1http://x", u":x", u"http://h:8a/"}) {
        Uri out(u"http://placeholder");
        EXPECT_FALSE(Uri::TryParse(text, out)) << Utf16ToUtf8(text);
        EXPECT_THROW(Uri{text}, PlatformError) << Utf16ToUtf8(text);
    }
}

TEST(UriTest, EscapeComponentEncodesUtf8Bytes)
{
    EXPECT_EQ(Uri::EscapeComponent(u"a b&c=d~_.-"), u"a%20b%26c%3Dd~_.-");
    // One UTF-16 unit, U+5F20, is three bytes in UTF-8, so it grows to nine characters.
    EXPECT_EQ(Uri::EscapeComponent(u"张"), u"%E5%BC%A0");
}
