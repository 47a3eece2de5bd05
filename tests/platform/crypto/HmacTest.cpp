/*
 * Compares HMAC-SHA256 with published vectors, then checks that the text overload and the
 * piecewise writer agree with the byte form. The small helpers build keys and data for the vector
 * table. The piecewise test needs no fixed results, as it takes the one-shot MAC of the joined
 * text as its reference.
 */
#include "platform/crypto/Hmac.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/crypto/Encoding.h"

namespace plat {
namespace {

Bytes Repeat(std::uint8_t byte, std::size_t count)
{
    return Bytes(count, byte);
}
Bytes Text(std::string_view text)
{
    return Bytes(text.begin(), text.end());
}
Bytes Counting(std::uint8_t from, std::uint8_t to)
{
    Bytes out;
    // The counter is an int because a std::uint8_t could never pass an upper bound of 255.
    // Counting(0x01, 0x19) gives 25 bytes.
    for (int b = from; b <= to; ++b) out.push_back(static_cast<std::uint8_t>(b));
    return out;
}

struct Vector {
    const char* name;
    Bytes key;
    Bytes data;
    std::u16string expected;
};

// RFC 4231 (case 5 checks a truncated output, which nothing here produces).
TEST(HmacSha256, MatchesRfc4231Vectors)
{
    // SHA-256 works on 64-byte blocks, so the 131-byte keys take the path where the key is hashed
    // first, while the shorter ones are padded.
    const Vector vectors[] = {
        {"case 1", Repeat(0x0b, 20), Text("Hi There"),
         u"b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"case 2", Text("Jefe"), Text("what do ya want for nothing?"),
         u"5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {"case 3", Repeat(0xaa, 20), Repeat(0xdd, 50),
         u"773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {"case 4", Counting(0x01, 0x19), Repeat(0xcd, 50),
         u"82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        {"case 6", Repeat(0xaa, 131), Text("Test Using Larger Than Block-Size Key - Hash Key First"),
         u"60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {"case 7", Repeat(0xaa, 131),
         Text("This is a test using a larger than block-size key and a larger than block-size data. "
              "The key needs to be hashed before being used by the HMAC algorithm."),
         u"9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
        {"empty key and data", {}, {}, u"b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad"},
    };
    for (const Vector& v : vectors) {
        SCOPED_TRACE(v.name);
        const Bytes mac = HmacSha256(v.key, v.data);
        EXPECT_EQ(mac.size(), 32u);
        EXPECT_EQ(ToHexLower(mac), v.expected);
    }
}

TEST(HmacSha256, TextsEnterAsTheirUtf8Bytes)
{
    // The expected value is that of case 2 above, so the UTF-16 overload must feed the same bytes
    // as the plain ones.
    EXPECT_EQ(ToHexLower(HmacSha256(u"Jefe", u"what do ya want for nothing?")),
              u"5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    // Chinese text and a character outside the BMP (a surrogate pair in UTF-16).
    EXPECT_EQ(ToHexLower(HmacSha256(u"密钥", u"消息 \U0001F600")),
              u"38051156f6e607e65b70b8f1920d288b8a567cbd2a8ade2dffa93cf9fee69d2c");
}

// Fed in pieces, the MAC is that of the whole text, wherever the cuts fall:
// between the halves of a pair, beside a lone half, and inside a text longer
// than the writer converts at a time.
TEST(HmacSha256, PiecesGiveTheMacOfTheWhole)
{
    std::u16string longText;
    // Three steps add 6 + 7 + 7 = 20 units, so the text ends at exactly 40000 with a surrogate
    // pair at offsets 3 and 4 of each 20. The substr(1) below shifts the pairs by one against any
    // fixed chunk size.
    for (int i = 0; longText.size() < 40000; ++i) longText += (i % 3 == 0) ? u"会议 \U0001F600 " : u"slides ";
    struct Case {
        const char* name;
        // Literals such as u"\xDE00" u"cd" are split because the hex escape would otherwise take
        // the letters c and d as further digits.
        std::vector<std::u16string> pieces;
    } cases[] = {
        {"a pair cut in two", {u"ab\xD83D", u"\xDE00" u"cd"}},
        {"a high half alone at a cut", {u"ab\xD83D", u"cd"}},
        {"a high half alone at the end", {u"ab", u"\xD83D"}},
        {"two high halves across cuts", {u"\xD83D", u"\xD83D", u"\xDE00"}},
        {"a low half alone after a cut", {u"ab", u"\xDE00", u""}},
        {"a long text", {u"key=", longText, u"&", longText.substr(1)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HmacSha256Writer writer(u"密钥");
        std::u16string whole;
        for (const std::u16string& piece : c.pieces) {
            // A high half at the end of a piece cannot be encoded yet: the next piece may bring
            // its low half, or Finish may show that it stands alone.
            writer.Append(piece);
            whole += piece;
        }
        EXPECT_EQ(ToHexLower(writer.Finish()), ToHexLower(HmacSha256(u"密钥", whole)));
    }
}

}  // namespace
}  // namespace plat
