// Building requests: what the stack refuses and what content carries.
#include <gtest/gtest.h>

#include "platform/core/PlatformError.h"
#include "platform/net/HttpContent.h"
#include "platform/net/HttpRequestMessage.h"

using namespace plat;

TEST(HttpRequestMessage, HeadersTheStackRefusesAreLeftOut)
{
    // A CR or LF in a value would end the header line and start another, so both are refused. The
    // explicit length 3 keeps the embedded NUL; built from the pointer alone, the string would
    // stop after "a". An empty value is taken, an empty name is not.
    struct Case {
        std::u16string name, value;
        bool taken;
    } cases[] = {
        {u"X-Device-Id", u"abc", true},
        {u"X-Empty", u"", true},
        {u"Authorization", u"Bearer a\r\nX-Evil: 1", false},
        {u"X-Line", u"a\nb", false},
        {u"X-Nul", std::u16string(u"a\0b", 3), false},
        {u"Bad Name", u"v", false},
        {u"", u"v", false},
        {u"Content-Length", u"5", false},
        {u"X-中文", u"v", false},
    };
    for (const auto& c : cases) {
        // A fresh request for each case, so the entry count below is 0 or 1 and owes nothing to
        // earlier cases.
        HttpRequestMessage request(u"GET", Uri(u"http://127.0.0.1/"));
        EXPECT_EQ(request.Headers().TryAppendWithoutValidation(c.name, c.value), c.taken)
            << std::string(c.name.begin(), c.name.end());
        EXPECT_EQ(request.Headers().Entries().size(), c.taken ? 1u : 0u);
    }
}

TEST(HttpRequestMessage, MethodMustBeAToken)
{
    // A space cannot be part of an HTTP token; in the request line it separates the method from
    // the target.
    EXPECT_THROW(HttpRequestMessage(u"GE T", Uri(u"http://h/")), PlatformError);
    EXPECT_NO_THROW(HttpRequestMessage(u"PATCH", Uri(u"http://h/")));
}

TEST(HttpContent, StringContentIsUtf8WithCharset)
{
    HttpStringContent content(u"{\"a\":\"翎\"}", UnicodeEncoding::Utf8, u"application/json");
    // U+7FCE takes three bytes in UTF-8: E7, BF, 8E.
    EXPECT_EQ(content.Utf8(), "{\"a\":\"\xE7\xBF\x8E\"}");
    EXPECT_EQ(content.MediaType(), u"application/json; charset=utf-8");
}

TEST(HttpContent, MediaTypeValidation)
{
    // Parameters are optional, but a semicolon must be followed by one. A space is accepted inside
    // a quoted value, not within the subtype.
    struct Case {
        std::u16string text;
        bool valid;
    } cases[] = {
        {u"image/png", true},
        {u"application/json; charset=utf-8", true},
        {u"text/plain;format=\"a b\"", true},
        {u"", false},
        {u"image", false},
        {u"image/", false},
        {u"/png", false},
        {u"image/png extra", false},
        {u"image/p ng", false},
        {u"图片/png", false},
        {u"image/png;", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IHttpContent::IsValidMediaType(c.text), c.valid) << std::string(c.text.begin(), c.text.end());
    HttpStringContent content(u"x");
    EXPECT_THROW(content.SetMediaType(u"not a type"), PlatformError);
}

TEST(HttpContent, StreamFromWhatIsNotARegularFileFailsWithTheSystemMessage)
{
    struct Case {
        std::u16string path, message;
    };
    // The texts are the system's for ENOENT, EISDIR and EINVAL, compared word for word.
    const Case cases[] = {
        {u"/nonexistent/for/sure.bin", u"No such file or directory"},
        {u"/tmp", u"Is a directory"},
        {u"/dev/null", u"Invalid argument"},  // opens fine, but has no size to send
    };
    for (const auto& c : cases) {
        try {
            HttpStreamContent::FromFile(c.path);
            // Records the failure without leaving the loop, so the remaining paths are still
            // tried.
            ADD_FAILURE() << "no error for " << std::string(c.path.begin(), c.path.end());
        } catch (const PlatformError& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
}
