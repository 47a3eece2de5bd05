// Request signing: the canonical body text and signature vectors computed
// independently with `openssl dgst -sha256 -hmac`.
#include <gtest/gtest.h>

#include <set>

#include "common/BuildConfig.h"
#include "platform/core/Text.h"
#include "platform/json/JsonObject.h"
#include "service/Signing.h"

using namespace veltra;
using plat::JsonObject;

// Keys come out in ordinal order, so "A" precedes "a" and "a" precedes "ab". Null, array and
// object values drop out with their keys, while an empty string keeps its key as "s=". Values go
// in unescaped. Whole numbers lose their fraction and others get six decimals, and 9.2e18 already
// takes the decimal form.
TEST(CanonicalBody, Cases)
{
    struct Case {
        const char* json;
        std::u16string canonical;
    } cases[] = {
        {R"({"b":2,"a":"x y","c":true,"d":null,"e":[1]})", u"a=x y&b=2&c=true"},
        {R"({"b":"1","A":"2","a":"3","ab":"4"})", u"A=2&a=3&ab=4&b=1"},
        {R"({"n":3.0})", u"n=3"},
        {R"({"n":-0.5})", u"n=-0.500000"},
        {R"({"n":-7})", u"n=-7"},
        {R"({"n":1e19})", u"n=10000000000000000000.000000"},
        {R"({"n":9.2e18})", u"n=9200000000000000000.000000"},
        {R"({"k":"a&b=c"})", u"k=a&b=c"},
        {R"({"o":{"x":1},"a":[]})", u""},
        {R"({})", u""},
        {R"({"k":null,"z":false})", u"z=false"},
        {R"({"s":"","t":"你好"})", u"s=&t=你好"},
        // Ordinal UTF-16 order: a surrogate pair (U+1F600) sorts below U+FF01.
        {R"({"！":"1","😀":"2"})", u"😀=2&！=1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CanonicalBody(JsonObject::Parse(std::string_view(c.json))), c.canonical) << c.json;
    // An object made from nullptr must give the same empty text as {}, without throwing.
    EXPECT_EQ(CanonicalBody(JsonObject(nullptr)), u"");
}

TEST(Signing, VectorsMatchOpenSsl)
{
    // printf '<message>' | openssl dgst -sha256 -hmac 'k7-veltra-desktop-sign-2024-a1b2c'
    const std::u16string key = u"k7-veltra-desktop-sign-2024-a1b2c";
    struct Case {
        std::u16string canonical, hex;
    } cases[] = {
        {u"a=x y&b=2&c=true", u"316424df0388e28772e13bab8cf67f908a50549d83d53fed40e52e7087d1912e"},
        {u"", u"4e201d9c0a2d1b23797333bd6d5405e8cefb28fb1c24298bdb49f293bc4d5ebe"},
        {u"content=你好&targetId=42", u"c3d3326c4abd0067cba0d8c6a44ab8f4814c615ba6fef3dcd8dad4a53d0bd0a5"},
    };
    for (const auto& c : cases) {
        // Timestamp and nonce are fixed here because the digests were computed over them; changing
        // either, the key or a canonical text means computing the hex values again.
        std::u16string message =
            SignedMessage(u"veltra-desktop-win-app", u"1700000000000", u"0123456789abcdef", c.canonical);
        EXPECT_EQ(HmacSha256Hex(key, message), c.hex) << plat::Utf16ToUtf8(c.canonical);
    }
    // An empty body still leaves the newline after the nonce, so the message always has its three
    // separators.
    EXPECT_EQ(SignedMessage(u"k", u"1", u"n", u""), u"k\n1\nn\n");
}

// Signed from the body, the signature is that of its canonical text, also
// for a long text with pairs and lone halves in it.
TEST(Signing, ABodyIsSignedAsItsCanonicalText)
{
    // Each round adds 23 UTF-16 units, so the text ends at 100004. As 23 is odd, the surrogate
    // pairs start at even and odd offsets alike.
    std::u16string longText;
    while (longText.size() < 100000) longText += u"明天开会 \U0001F600 and the slides\n";
    // The high half is followed by "&" and the low half ends the text, so neither finds a partner.
    const std::u16string odd = u"x\xD83D&y\xDE00";
    JsonObject body;
    body.Insert(u"content", plat::JsonValue::CreateStringValue(longText));
    body.Insert(u"targetId", plat::JsonValue::CreateNumberValue(42));
    body.Insert(u"a", plat::JsonValue::CreateStringValue(odd));
    body.Insert(u"flag", plat::JsonValue::CreateBooleanValue(true));
    body.Insert(u"nested", JsonObject());
    for (const JsonObject& b : {body, JsonObject(), JsonObject(nullptr)}) {
        // SignRequest picks its own time and nonce, so the expected value is rebuilt from the ones
        // it returns.
        const RequestSignature s = SignRequest(b);
        EXPECT_EQ(s.signature, HmacSha256Hex(kSigningKey, SignedMessage(kAppKey, s.timestamp, s.nonce, CanonicalBody(b))));
    }
}

TEST(Signing, EachSignatureHasItsOwnNonceInTheExpectedForm)
{
    std::set<std::u16string> nonces, signatures;
    for (int i = 0; i < 20; ++i) {
        RequestSignature s = SignRequest(u"a=1");
        EXPECT_EQ(s.timestamp.size(), 13u);
        EXPECT_EQ(s.nonce.size(), 16u);
        EXPECT_EQ(s.signature.size(), 64u);
        EXPECT_EQ(s.nonce.find_first_not_of(u"0123456789abcdef"), std::u16string::npos);
        EXPECT_EQ(s.signature, HmacSha256Hex(kSigningKey, SignedMessage(kAppKey, s.timestamp, s.nonce, u"a=1")));
        nonces.insert(s.nonce);
        signatures.insert(s.signature);
    }
    // The sets drop duplicates, so one repeated nonce would leave fewer than 20. The body never
    // changes, and timestamps may coincide, which leaves the nonce to keep signatures apart.
    EXPECT_EQ(nonces.size(), 20u);
    EXPECT_EQ(signatures.size(), 20u);
}
