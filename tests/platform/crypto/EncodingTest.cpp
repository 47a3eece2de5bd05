/*
 * Checks hex and Base64 in both directions, with fixed pairs for valid text and lists of malformed
 * text for which decoding must give nullopt. Empty text is valid in both and decodes to an empty
 * value, not to nullopt.
 */
#include "platform/crypto/Encoding.h"

#include <gtest/gtest.h>

namespace plat {
namespace {

TEST(Hex, WritesLowerCaseAndReadsEitherCase)
{
    const Bytes bytes{0x00, 0x0f, 0xa5, 0xf0, 0xff};
    EXPECT_EQ(ToHexLower(bytes), u"000fa5f0ff");
    EXPECT_EQ(FromHex(u"000fa5f0ff"), bytes);
    EXPECT_EQ(FromHex(u"000FA5F0FF"), bytes);
    EXPECT_EQ(ToHexLower({}), u"");
    EXPECT_EQ(FromHex(u""), Bytes{});

    Bytes all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<std::uint8_t>(b));
    EXPECT_EQ(FromHex(ToHexLower(all)), all);
}

TEST(Hex, RejectsWhatIsNotHex)
{
    // Covers odd lengths, a bad digit in either half of a pair, a space and a prefix. U+0130 and
    // U+0131 have the low bytes 0x30 and 0x31, so a decoder that cut units to eight bits would
    // read them as "01".
    for (const std::u16string_view text :
         {u"0", u"abc", u"0g", u"g0", u" 00", u"0x00", u"\uff10\uff11", u"\u0130\u0131"}) {
        SCOPED_TRACE(testing::PrintToString(std::u16string(text)));
        EXPECT_EQ(FromHex(text), std::nullopt);
    }
}

TEST(Base64, MatchesRfc4648Vectors)
{
    const std::pair<std::string_view, std::u16string_view> cases[] = {
        {"", u""},
        {"f", u"Zg=="},
        {"fo", u"Zm8="},
        {"foo", u"Zm9v"},
        {"foob", u"Zm9vYg=="},
        {"fooba", u"Zm9vYmE="},
        {"foobar", u"Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : cases) {
        SCOPED_TRACE(std::string(plain));
        const Bytes bytes(plain.begin(), plain.end());
        EXPECT_EQ(Base64Encode(bytes), encoded);
        EXPECT_EQ(Base64Decode(encoded), bytes);
    }
    // These bytes make the encoder use both '/' and '+'.
    const Bytes binary{0x00, 0xfb, 0xff, 0x3e, 0x80};
    EXPECT_EQ(Base64Encode(binary), u"APv/PoA=");
    EXPECT_EQ(Base64Decode(u"APv/PoA="), binary);
}

TEST(Base64, RejectsInvalidText)
{
    // U+0141 has the low byte of 'A', so it too catches cutting to eight bits.
    for (const std::u16string_view text : {u"Zg", u"Zg=", u"Z===", u"====", u"Zm=v", u"Zg==Zg==", u"Zm9v!A==", u" Zm9v",
                                           u"Zm9v\n", u"Zm9-", u"Zm9\u0141"}) {
        SCOPED_TRACE(testing::PrintToString(std::u16string(text)));
        EXPECT_EQ(Base64Decode(text), std::nullopt);
    }
}

}  // namespace
}  // namespace plat
