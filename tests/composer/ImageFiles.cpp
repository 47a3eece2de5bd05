/*
 * Builds small image files byte by byte and reads single facts back out of encoded ones, so image
 * tests can have inputs with exactly known properties. The Put helpers append numbers in the byte
 * order the format asks for: high byte first for PNG, JPEG and the Exif block, low byte first for
 * GIF. The header-only builders announce a size without the pixels to fill it. LuminanceTable and
 * StandardLuminanceTable give their entries in the same order, so the two can be compared
 * directly.
 */
#include "tests/composer/ImageFiles.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace veltra::test {

namespace {

// Only the low 16 bits of the value are written.
void PutBe16(std::string& out, int v)
{
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
    out.push_back(static_cast<char>(v & 0xFF));
}

void PutBe32(std::string& out, std::uint32_t v)
{
    PutBe16(out, static_cast<int>(v >> 16));
    PutBe16(out, static_cast<int>(v & 0xFFFF));
}

void PutLe16(std::string& out, int v)
{
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

// The CRC-32 that closes each PNG chunk, worked out bit by bit without a table. For "IEND" it
// gives 0xAE426082, the last four bytes of an ordinary PNG.
std::uint32_t Crc32(const std::string& bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : bytes) {
        crc ^= c;
        // The subtraction makes a mask: all ones when the low bit is set, zero otherwise. The
        // polynomial is thus mixed in without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

// LZW codes of 3 bits (minimum code size 2): a clear code before every two
// pixels keeps the table from growing into 4-bit codes.
std::string GifFrameData(int pixels, int colour)
{
    // With a minimum code size of 2, code 4 clears the table and 5 ends the data. Three pixels of
    // colour 1 become 4 1 1 4 1 5.
    std::vector<int> codes;
    for (int i = 0; i < pixels; i += 2) {
        codes.push_back(4);
        codes.push_back(colour);
        if (i + 1 < pixels) codes.push_back(colour);
    }
    codes.push_back(5);
    std::string packed;
    std::uint32_t bits = 0;
    int count = 0;
    for (int code : codes) {
        // Codes are packed from the low bit up. The six codes 4 1 1 4 1 5 take 18 bits and come
        // out as the bytes 4C 98 02.
        bits |= static_cast<std::uint32_t>(code) << count;
        count += 3;
        while (count >= 8) {
            packed.push_back(static_cast<char>(bits & 0xFF));
            bits >>= 8;
            count -= 8;
        }
    }
    // Writes the last, partly filled byte; without it the end code could be cut off.
    if (count > 0) packed.push_back(static_cast<char>(bits & 0xFF));
    std::string out(1, '\x02');
    // GIF data goes in blocks of at most 255 bytes, each after its length: 300 bytes become 255
    // and 45. The zero byte after the loop ends the list.
    for (std::size_t at = 0; at < packed.size(); at += 255) {
        const std::string block = packed.substr(at, 255);
        out.push_back(static_cast<char>(block.size()));
        out += block;
    }
    out.push_back('\0');
    return out;
}

}  // namespace

Bitmap MarkedPicture(PixelSize size, Rgba fill)
{
    Bitmap picture = Bitmap::Filled(size, fill);
    // The red square marks one corner only, so a turned or mirrored picture can be told from an
    // upright one.
    picture.FillRect(0, 0, 10, 10, kRed);
    return picture;
}

Bitmap NoisyPicture(PixelSize size)
{
    Bitmap picture = Bitmap::Filled(size, kGrey);
    // The fixed seed gives the same picture on every run. The arithmetic wraps at 32 bits, and the
    // top byte is used because the low bits of such a generator repeat after a short cycle.
    std::uint32_t seed = 12345;
    for (int y = 0; y < size.height; y += 2)
        for (int x = 0; x < size.width; x += 2) {
            seed = seed * 1664525u + 1013904223u;
            const auto v = static_cast<std::uint8_t>(seed >> 24);
            picture.FillRect(x, y, 2, 2, Rgba{v, static_cast<std::uint8_t>(255 - v), static_cast<std::uint8_t>(v / 2)});
        }
    return picture;
}

std::string WithOrientation(const std::string& jpeg, int orientation)
{
    std::string app1 = "\xFF\xE1";
    // The length counts its own 2 bytes, the 6 of the Exif mark and 26 of TIFF data: an 8-byte
    // header, a 2-byte entry count, one 12-byte entry and a 4-byte link.
    PutBe16(app1, 34);
    // The explicit length keeps the two zero bytes, at which a plain literal would end.
    app1 += std::string("Exif\0\0", 6);
    app1 += "MM";
    PutBe16(app1, 42);
    // The directory's offset, counted from the MM mark, so it follows the header directly.
    PutBe32(app1, 8);
    PutBe16(app1, 1);  // one entry
    PutBe16(app1, 0x0112);
    PutBe16(app1, 3);  // SHORT
    PutBe32(app1, 1);
    PutBe16(app1, orientation);
    // A SHORT fills only the first half of the entry's 4-byte value field; this pads the rest.
    PutBe16(app1, 0);
    PutBe32(app1, 0);  // no next directory
    // The block goes right after the 2-byte start marker, so the input must begin with one.
    return jpeg.substr(0, 2) + app1 + jpeg.substr(2);
}

std::string WithWideGamut(const std::string& png)
{
    std::string chunks;
    const auto chunk = [&](const std::string& typed) {
        // The length leaves out the 4-letter type, while the checksum covers type and data
        // together.
        PutBe32(chunks, static_cast<std::uint32_t>(typed.size() - 4));
        chunks += typed;
        PutBe32(chunks, Crc32(typed));
    };
    std::string chrm = "cHRM";  // white, red, green, blue: x and y in 1/100000
    for (std::uint32_t v : {31270u, 32900u, 68000u, 32000u, 26500u, 69000u, 15000u, 6000u}) PutBe32(chrm, v);
    chunk(chrm);
    std::string gama = "gAMA";
    PutBe32(gama, 45455);
    chunk(gama);
    // The signature takes 8 bytes and the IHDR chunk 4 + 4 + 13 + 4 = 25, which makes 33. Colour
    // chunks have to stand before the pixel data.
    return png.substr(0, 33) + chunks + png.substr(33);  // after the header
}

std::string ColourProfileOf(const std::string& jpeg)
{
    std::string profile;
    // Starts behind the 2-byte start marker and stops at the start of scan, since compressed data
    // rather than segments follows there.
    for (std::size_t pos = 2; pos + 4 <= jpeg.size() && jpeg[pos] == '\xFF' && jpeg[pos + 1] != '\xDA';) {
        const std::size_t length =
            static_cast<std::uint8_t>(jpeg[pos + 2]) << 8 | static_cast<std::uint8_t>(jpeg[pos + 3]);
        if (jpeg[pos + 1] == '\xE2' && jpeg.compare(pos + 4, 12, std::string("ICC_PROFILE\0", 12)) == 0)
            profile += jpeg.substr(pos + 18, length - 16);
        pos += 2 + length;
    }
    return profile;
}

std::string TwoFrameGif(PixelSize size, Rgba first, Rgba second)
{
    std::string gif = "GIF89a";
    PutLe16(gif, size.width);
    PutLe16(gif, size.height);
    gif += std::string("\x80\x00\x00", 3);  // a global table of two colours
    for (Rgba c : {first, second}) {
        gif.push_back(static_cast<char>(c.r));
        gif.push_back(static_cast<char>(c.g));
        gif.push_back(static_cast<char>(c.b));
    }
    gif += std::string("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    for (int colour : {0, 1}) {
        // The delay is 10 hundredths of a second per frame. The explicit length is needed for the
        // zero bytes.
        gif += std::string("\x21\xF9\x04\x00\x0A\x00\x00\x00", 8);
        gif += std::string("\x2C\x00\x00\x00\x00", 5);
        PutLe16(gif, size.width);
        PutLe16(gif, size.height);
        gif.push_back('\0');
        gif += GifFrameData(size.width * size.height, colour);
    }
    gif.push_back('\x3B');
    return gif;
}

// The chunks and their checksums are well formed, so a reader can take the size from the header,
// but the pixel stream breaks off after two bytes. The file is 59 bytes long whatever size it
// announces.
std::string PngHeaderOnly(PixelSize size)
{
    std::string png = "\x89PNG\r\n\x1A\n";
    std::string ihdr = "IHDR";
    PutBe32(ihdr, static_cast<std::uint32_t>(size.width));
    PutBe32(ihdr, static_cast<std::uint32_t>(size.height));
    ihdr += std::string("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA
    PutBe32(png, 13);
    png += ihdr;
    PutBe32(png, Crc32(ihdr));
    const std::string idat = std::string("IDAT\x78\x01", 6);  // the start of a stream, no pixels
    PutBe32(png, 2);
    png += idat;
    PutBe32(png, Crc32(idat));
    PutBe32(png, 0);
    png += "IEND";
    PutBe32(png, Crc32("IEND"));
    return png;
}

std::string ProgressiveJpegHeaderOnly(PixelSize size)
{
    const auto segment = [](unsigned char marker, const std::string& data) {
        std::string out{'\xFF', static_cast<char>(marker)};
        // A segment's length includes its own two bytes: the 65 bytes of the quantisation table
        // are written as 67.
        const std::size_t length = data.size() + 2;
        out += static_cast<char>(length >> 8);
        out += static_cast<char>(length & 0xFF);
        return out + data;
    };
    std::string jpeg = "\xFF\xD8";
    jpeg += segment(0xDB, std::string(1, '\0') + std::string(64, '\x01'));  // a quantisation table of ones
    // Height comes before width, and each has 16 bits, so a side can be at most 65535.
    std::string frame{8,
                      static_cast<char>(size.height >> 8),
                      static_cast<char>(size.height & 0xFF),
                      static_cast<char>(size.width >> 8),
                      static_cast<char>(size.width & 0xFF),
                      3};
    for (char c = 1; c <= 3; ++c) frame += std::string{c, '\x11', '\0'};
    jpeg += segment(0xC2, frame);
    // After the table's number comes a count of one 1-bit code; the 16 zeros are the other 15
    // counts and the code's symbol, 0. A zero bit therefore decodes as no difference.
    jpeg += segment(0xC4, std::string{0, 1} + std::string(16, '\0'));  // one DC code: no difference
    jpeg += segment(0xDA, std::string{3, 1, 0, 2, 0, 3, 0, 0, 0, 0});  // the first DC scan of all three
    // The zero bytes give 256 such codes, enough for 85 groups of three blocks; a larger frame
    // runs out of data.
    return jpeg + std::string(32, '\0') + "\xFF\xD9";
}

std::array<int, 64> LuminanceTable(const std::string& jpeg)
{
    std::array<int, 64> table{};
    std::size_t pos = 2;
    while (pos + 4 <= jpeg.size()) {
        const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(jpeg[at]); };
        const int marker = byte(pos + 1);
        const std::size_t length = (std::size_t(byte(pos + 2)) << 8) | byte(pos + 3);
        if (marker == 0xDA) break;
        if (marker == 0xDB) {
            // One segment may hold several tables, so the loop goes on to the segment's end.
            // Without a table numbered 0 the result stays all zeros.
            for (std::size_t at = pos + 4; at < pos + 2 + length;) {
                const int precision = byte(at) >> 4, id = byte(at) & 0x0F;
                ++at;
                for (int i = 0; i < 64; ++i) {
                    const int v = precision ? (byte(at) << 8) | byte(at + 1) : byte(at);
                    at += precision ? 2 : 1;
                    if (id == 0) table[i] = v;
                }
            }
        }
        // The length does not count the 2-byte marker, hence the extra 2.
        pos += 2 + length;
    }
    return table;
}

std::array<int, 64> StandardLuminanceTable(int quality)
{
    static constexpr int kBase[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                      14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                      18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                      49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
    static constexpr int kNaturalOrder[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                              12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                              35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                              58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
    // The scaling used by libjpeg. Quality 90 gives 200 - 180 = 20, and the first entry becomes
    // (16 * 20 + 50) / 100 = 3. Quality must be at least 1, as it is a divisor below 50.
    const int scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
    std::array<int, 64> table{};
    // The base table is in rows and is read here in zigzag order, the order in which a JPEG stores
    // it. The clamp matters at quality 100, where the scale is 0 and every entry would otherwise
    // be 0.
    for (int i = 0; i < 64; ++i) table[i] = std::clamp((kBase[kNaturalOrder[i]] * scale + 50) / 100, 1, 255);
    return table;
}

bool Near(Rgba a, Rgba b, int slack)
{
    // Alpha is left out of the comparison, and a difference of exactly the slack still passes.
    return std::abs(a.r - b.r) <= slack && std::abs(a.g - b.g) <= slack && std::abs(a.b - b.b) <= slack;
}

}  // namespace veltra::test
